# What `cmake --install` puts where, and what the Debian packages carry.
#
#   bin/<program>                          the programs
#   share/man/man1/<program>.1.gz          their manual pages (docs/man/,
#                                          compressed as Debian wants them)
#   share/man/zh_CN/man1/<program>.1.gz    their Chinese manual pages
#                                          (docs/man/zh_CN/), which man shows
#                                          in a zh_CN locale
#   share/bash-completion/completions/<program>
#                                          their bash completion
#                                          (src/completion/quorvin.bash)
#   share/doc/quorvin/                     README.md, README.zh-CN.md, docs/*.md,
#                                          docs/zh-CN/glossary.md, the calibration
#                                          file's schema, examples/
#   lib/libquorvin_<subsystem>.a           the subsystem libraries
#   include/quorvin/<subsystem>/*.h        their headers; they include each
#                                          other as "points/ControlPoints.h",
#                                          so consumers get include/quorvin
#   lib/cmake/Quorvin/                     the CMake package: find_package(Quorvin)
#                                          gives Quorvin::<subsystem>
#
# Two install components, one Debian package each: `runtime` (programs,
# manual pages, completion, documentation) and `development` (libraries,
# headers, CMake package). To ship another library or program, add it to the
# lists below; a library's include directory must be wrapped in
# $<BUILD_INTERFACE:...> in its own CMakeLists.txt, as the source path must
# not leak into the package.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Library targets quorvin_<name> (quorvin_add_library) with headers
# src/<name>/*.h, installed as Quorvin::<name>. This list is the only place
# that names them: the package config (QuorvinConfig.cmake.in) and the
# development package's description take it from here.
set(QUORVIN_INSTALL_SUBSYSTEMS text points geodesy calibration fitting results driver crs report apply)
# Program targets, each with its manual page docs/man/<program>.1 and its
# Chinese translation docs/man/zh_CN/<program>.1.
set(QUORVIN_INSTALL_PROGRAMS Quorvin quorvin-report quorvin-apply)
# User documentation, relative to the source tree.
set(QUORVIN_INSTALL_DOCS README.md README.zh-CN.md docs/zh-CN/glossary.md docs/usage.md docs/result-format.md docs/accuracy.md
  docs/report.md docs/calibration-format.md docs/calibration.schema.json docs/performance.md
  docs/compatibility.md docs/images/report-example.png docs/workbench.md
  docs/images/workbench.png)

set(QUORVIN_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvin)
set(QUORVIN_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/quorvin)
set(QUORVIN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvin)

# Manual pages are installed compressed, with gzip's highest level and no
# name or time stamp in the header (the same bytes from every build).
find_program(QUORVIN_GZIP gzip REQUIRED)
# Each language's pages are compressed in a folder of its own under man/ in
# the build tree: "" for English, zh_CN for Chinese.
set(QUORVIN_MAN_PAGES_GZ)
set(QUORVIN_MAN_LANGUAGES "" zh_CN)
foreach(program IN LISTS QUORVIN_INSTALL_PROGRAMS)
  foreach(language IN LISTS QUORVIN_MAN_LANGUAGES)
    if(language STREQUAL "")
      set(folder man)
      set(destination ${CMAKE_INSTALL_MANDIR}/man1)
    else()
      set(folder man/${language})
      set(destination ${CMAKE_INSTALL_MANDIR}/${language}/man1)
    endif()
    set(page ${PROJECT_SOURCE_DIR}/docs/${folder}/${program}.1)
    set(compressed ${PROJECT_BINARY_DIR}/${folder}/${program}.1.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E copy ${page} ${PROJECT_BINARY_DIR}/${folder}/${program}.1
      COMMAND ${QUORVIN_GZIP} -9nf ${PROJECT_BINARY_DIR}/${folder}/${program}.1
      DEPENDS ${page} VERBATIM)
    list(APPEND QUORVIN_MAN_PAGES_GZ ${compressed})
    install(FILES ${compressed} DESTINATION ${destination} COMPONENT runtime)
  endforeach()
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  # bash-completion loads a command's completion from the file of its name;
  # one script serves the three programs.
  install(FILES ${PROJECT_SOURCE_DIR}/src/completion/quorvin.bash
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
          RENAME ${program} COMPONENT runtime)
endforeach()
add_custom_target(quorvin_man_pages ALL DEPENDS ${QUORVIN_MAN_PAGES_GZ})
# Quorvin linked as a static position-independent executable
# (QUORVIN_STATIC_LIBC, cmake/QuorvinStaticLink.cmake) needs no shared
# library, which lintian takes for a shared library without its
# prerequisites: the package says what the program is.
if(QUORVIN_STATIC_LIBC_ACTIVE)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/quorvin.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME quorvin
          COMPONENT runtime)
endif()
# Each document keeps its place relative to README.md, so that the links
# between them still work where they are installed.
foreach(document IN LISTS QUORVIN_INSTALL_DOCS)
  get_filename_component(folder ${document} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${document}
          DESTINATION ${QUORVIN_INSTALL_DOCDIR}/${folder} COMPONENT runtime)
endforeach()
# The workbench page, where the build made it (src/report/workbench/): opened in a
# browser, the two point files dropped into it.
if(QUORVIN_WORKBENCH_PAGE)
  install(FILES ${QUORVIN_WORKBENCH_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvin
          COMPONENT runtime)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${QUORVIN_INSTALL_DOCDIR}/examples COMPONENT runtime)

foreach(subsystem IN LISTS QUORVIN_INSTALL_SUBSYSTEMS)
  set_target_properties(quorvin_${subsystem} PROPERTIES EXPORT_NAME ${subsystem})
  # The headers are C++17; consumers compile them as such.
  target_compile_features(quorvin_${subsystem} PUBLIC cxx_std_17)
  install(TARGETS quorvin_${subsystem} EXPORT QuorvinTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
          INCLUDES DESTINATION ${QUORVIN_INSTALL_INCLUDEDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/${subsystem}/
          DESTINATION ${QUORVIN_INSTALL_INCLUDEDIR}/${subsystem} COMPONENT development
          FILES_MATCHING PATTERN "*.h")
endforeach()

install(EXPORT QuorvinTargets NAMESPACE Quorvin:: FILE QuorvinTargets.cmake
        DESTINATION ${QUORVIN_INSTALL_CMAKEDIR} COMPONENT development)
# The package config names every installed library.
list(JOIN QUORVIN_INSTALL_SUBSYSTEMS " " QUORVIN_PACKAGE_LIBRARIES)
list(TRANSFORM QUORVIN_INSTALL_SUBSYSTEMS PREPEND "Quorvin::" OUTPUT_VARIABLE QUORVIN_PACKAGE_TARGETS)
list(JOIN QUORVIN_PACKAGE_TARGETS ", " QUORVIN_PACKAGE_TARGET_TEXT)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuorvinConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuorvinConfig.cmake
  INSTALL_DESTINATION ${QUORVIN_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuorvinConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuorvinConfig.cmake
              ${PROJECT_BINARY_DIR}/QuorvinConfigVersion.cmake
        DESTINATION ${QUORVIN_INSTALL_CMAKEDIR} COMPONENT development)
