# Debian packages built by `cpack -G DEB` from the install rules of
# QuorvinInstall.cmake, one per install component:
#   quorvin      the programs, their manual pages and the user documentation
#                (component runtime); its Depends come from dpkg-shlibdeps,
#                so they name only what the programs still link shared (see
#                QuorvinStaticLink.cmake)
#   quorvin-dev  the static libraries, headers and CMake package
#                (component development), for programs built on them
# Both install under /usr. The first line of a component's description is the
# package's one-line summary.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvin)
set(CPACK_PACKAGE_VENDOR "Quorvin developers")
set(CPACK_PACKAGE_CONTACT "Quorvin developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quorvin developers")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME quorvin)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
if(QUORVIN_STATIC_LINK_ACTIVE AND QUORVIN_LINKER_PACKS_RELOCATIONS)
  # Packed relative relocations need glibc 2.36's loader, which
  # dpkg-shlibdeps does not see from the symbols.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6 (>= 2.36)")
endif()
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
"site calibration from control points for surveyors
Quorvin ties a local grid to geodetic coordinates. From control points
known both as longitude, latitude and ellipsoidal height and as local
easting, northing and height, it projects the geodetic points with a
Gauss-Krueger (transverse Mercator) series, fits a horizontal similarity
(shift, scale, rotation) and optionally an inclined-plane or
quadratic-surface height adjustment by least squares, prints every
residual and writes the calibration as a JSON document. quorvin-report
checks a calibration point by point; quorvin-apply carries it to new
points, from GNSS to the site grid and back for stake-out.")

# quorvin-report and quorvin-apply load PROJ's library when --crs or
# --flags-for names an EPSG code (src/crs/), which dpkg-shlibdeps cannot see;
# everything else runs without it.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "${QUORVIN_PROJ_PACKAGE}")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME quorvin-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libceres-dev (>= 2.1)")
# The installed libraries as QuorvinInstall.cmake lists them
# (QUORVIN_PACKAGE_TARGET_TEXT).
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
"site calibration from control points - static libraries and headers
The Quorvin subsystems (control points and point files, Gauss-Krueger
projection and its inverse, the calibration value, least-squares fits,
result document, whole calibration runs, EPSG codes through PROJ, report,
apply) as static
libraries with their C++17 headers and a CMake package:
find_package(Quorvin) gives ${QUORVIN_PACKAGE_TARGET_TEXT}.")

include(CPack)
