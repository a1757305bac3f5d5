# How Quorvin's own targets are made. Every library and program of the
# project is declared with one of the functions below, so that each gets the
# same warnings, the same name inside the build as in the installed package,
# and (for the programs) the same link.
#
#   quorvin_add_library(<name> <source>...)
#       The static library quorvin_<name> from src/<name>/, also known inside
#       the build as Quorvin::<name>, the name that find_package(Quorvin) gives
#       consumers of the installed package; link it by that name. Its headers
#       are included as "<name>/Header.h". To install it, add <name> to
#       QUORVIN_INSTALL_SUBSYSTEMS in QuorvinInstall.cmake.
#
#   quorvin_add_program(<name> <source>...)
#       A command-line program, put beside Quorvin at the top of the build
#       tree, position-independent, and linked as QuorvinStaticLink.cmake says
#       (the numerical libraries from their static archives in the default
#       build); tests/link checks that link for every program so made. To
#       install it, add it to QUORVIN_INSTALL_PROGRAMS.
#
#   quorvin_target_warnings(<target>)
#       The project's compiler warnings on one target, as a property of that
#       target alone: -Wall -Wextra, and -Werror when QUORVIN_WERROR is on (CI
#       turns it on; a user's newer compiler with a new warning still builds).
#       The two functions above call it; the top-level CMakeLists.txt calls it
#       last for every target of the project that has not had it, so a test,
#       benchmark or tool added with plain add_executable gets it too.
#
# A new source file of an existing library or program needs nothing: it is
# compiled with its target's options.

option(QUORVIN_WERROR "Treat compiler warnings in Quorvin's own code as errors" OFF)

set(QUORVIN_WARNING_OPTIONS -Wall -Wextra)
if(QUORVIN_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC's own documentation warns that sanitizers raise false positives of
  # -Wmaybe-uninitialized; under ASan it fires inside libstdc++'s <regex>.
  list(APPEND QUORVIN_WARNING_OPTIONS -Wno-maybe-uninitialized)
endif()
if(QUORVIN_WERROR)
  list(APPEND QUORVIN_WARNING_OPTIONS -Werror)
endif()

function(quorvin_target_warnings target)
  get_target_property(done ${target} QUORVIN_WARNINGS)
  if(done)
    return()
  endif()
  target_compile_options(${target} PRIVATE ${QUORVIN_WARNING_OPTIONS})
  set_target_properties(${target} PROPERTIES QUORVIN_WARNINGS ON)
endfunction()

function(quorvin_add_library name)
  add_library(quorvin_${name} STATIC ${ARGN})
  add_library(Quorvin::${name} ALIAS quorvin_${name})
  target_include_directories(quorvin_${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>)
  # Programs are position-independent executables, and so is all code linked
  # into them, whatever the compiler's default.
  set_target_properties(quorvin_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  quorvin_target_warnings(quorvin_${name})
endfunction()

function(quorvin_add_program name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  quorvin_target_warnings(${name})
  quorvin_program_link(${name})
  set_property(GLOBAL APPEND PROPERTY QUORVIN_PROGRAMS ${name})
endfunction()

# Every target defined in <directory> and below.
function(quorvin_targets_in directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    quorvin_targets_in(${subdirectory} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The warnings for every compiled target of the project that has not got them.
function(quorvin_warnings_everywhere)
  quorvin_targets_in(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      quorvin_target_warnings(${target})
    endif()
  endforeach()
endfunction()
