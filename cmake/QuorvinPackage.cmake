# Debian packages built by `cpack -G DEB` from the install rules of
# QuorvinInstall.cmake, one per install component:
#   quorvin      the programs, their manual pages and the user documentation
#                (component runtime); its Depends come from dpkg-shlibdeps,
#                so they name only what the programs still link shared (see
#                QuorvinStaticLink.cmake)
#   quorvin-dev  the static libraries, headers and CMake package
#                (component development), for programs built on them
# Both install under /usr. The first line of a component's description is the
# package's one-line summary. Each package carries what Debian's policy and
# lintian ask of it in usr/share/doc/<package>/: a machine-readable copyright
# file (cmake/debian/copyright.in, with LICENSE's text and, when the programs
# link the numerical libraries statically, what they hold of them:
# cmake/debian/linked-libraries.txt) and the changelog (cmake/debian/
# changelog.in). The package is native (its version has no Debian revision),
# so the changelog is changelog.gz.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvin)
set(CPACK_PACKAGE_VENDOR "Quorvin developers")
set(QUORVIN_MAINTAINER "Quorvin developers <quorvin@example.org>")
set(CPACK_PACKAGE_CONTACT "${QUORVIN_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORVIN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME quorvin)
# The programs' Depends are dpkg-shlibdeps' for the built programs, worked
# out when cpack runs (cmake/QuorvinCPackProject.cmake.in) rather than by
# CPack itself, so that a lower bound of our own joins the one dpkg-shlibdeps
# gives for the same package instead of standing beside it: packed relative
# relocations need glibc 2.36's loader, which dpkg-shlibdeps does not see
# from the symbols (it says libc6 (>= 2.35)).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS OFF)
set(QUORVIN_RUNTIME_LIBC_MINIMUM "")
if(QUORVIN_STATIC_LINK_ACTIVE AND QUORVIN_LINKER_PACKS_RELOCATIONS)
  set(QUORVIN_RUNTIME_LIBC_MINIMUM 2.36)
endif()
set(QUORVIN_PACKAGE_PROGRAM_FILES)
foreach(program IN LISTS QUORVIN_INSTALL_PROGRAMS)
  string(APPEND QUORVIN_PACKAGE_PROGRAM_FILES "$<TARGET_FILE:${program}>\n")
endforeach()
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/QuorvinPackagePrograms.txt
     CONTENT "${QUORVIN_PACKAGE_PROGRAM_FILES}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/QuorvinCPackProject.cmake.in
               ${PROJECT_BINARY_DIR}/QuorvinCPackProject.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/QuorvinCPackProject.cmake)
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
# (QUORVIN_PACKAGE_TARGETS), wrapped to lines of at most 72 characters, as
# Debian's descriptions want them.
set(QUORVIN_PACKAGE_TARGET_LINES "")
set(_line "find_package(Quorvin) gives")
list(LENGTH QUORVIN_PACKAGE_TARGETS _count)
set(_index 0)
foreach(_target IN LISTS QUORVIN_PACKAGE_TARGETS)
  math(EXPR _index "${_index} + 1")
  if(_index LESS _count)
    set(_word "${_target},")
  else()
    set(_word "${_target}.")
  endif()
  string(LENGTH "${_line} ${_word}" _length)
  if(_length GREATER 72)
    string(APPEND QUORVIN_PACKAGE_TARGET_LINES "${_line}\n")
    set(_line "${_word}")
  else()
    set(_line "${_line} ${_word}")
  endif()
endforeach()
string(APPEND QUORVIN_PACKAGE_TARGET_LINES "${_line}")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
"site calibration from control points - static libraries and headers
The Quorvin subsystems (control points and point files, Gauss-Krueger
projection and its inverse, the calibration value, least-squares fits,
result document, whole calibration runs, EPSG codes through PROJ, report,
apply) as static libraries with their C++17 headers and a CMake package:
${QUORVIN_PACKAGE_TARGET_LINES}")

# usr/share/doc/<package>/copyright and changelog.gz of both packages.
# DEP-5's formatted text: each line after the first indented by one space,
# an empty line written as " .".
function(_quorvin_dep5_text text out)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text "${text}")
  set(${out} " ${text}" PARENT_SCOPE)
endfunction()
file(READ ${PROJECT_SOURCE_DIR}/LICENSE QUORVIN_LICENSE)
string(FIND "${QUORVIN_LICENSE}" "Redistribution and use" QUORVIN_LICENSE_START)
if(QUORVIN_LICENSE_START LESS 0)
  message(FATAL_ERROR "LICENSE holds no BSD-3-Clause text")
endif()
string(SUBSTRING "${QUORVIN_LICENSE}" ${QUORVIN_LICENSE_START} -1 QUORVIN_LICENSE_TEXT)
_quorvin_dep5_text("${QUORVIN_LICENSE_TEXT}" QUORVIN_LICENSE_TEXT)
set(QUORVIN_COPYRIGHT_LINKED_COMMENT "")
if(QUORVIN_STATIC_LINK_ACTIVE)
  file(READ ${PROJECT_SOURCE_DIR}/cmake/debian/linked-libraries.txt QUORVIN_LINKED)
  if(QUORVIN_STATIC_LIBC_ACTIVE)
    file(READ ${PROJECT_SOURCE_DIR}/cmake/debian/linked-libc.txt QUORVIN_LINKED_LIBC)
    string(APPEND QUORVIN_LINKED "${QUORVIN_LINKED_LIBC}")
  endif()
  _quorvin_dep5_text("${QUORVIN_LINKED}" QUORVIN_LINKED)
  set(QUORVIN_COPYRIGHT_LINKED_COMMENT "Comment:\n${QUORVIN_LINKED}\n")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in
               ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
               ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
  COMMAND ${QUORVIN_GZIP} -9nkf ${PROJECT_BINARY_DIR}/debian/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog VERBATIM)
add_custom_target(quorvin_package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
foreach(component_package IN ITEMS "runtime;quorvin" "development;quorvin-dev")
  list(GET component_package 0 component)
  list(GET component_package 1 package)
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

include(CPack)
