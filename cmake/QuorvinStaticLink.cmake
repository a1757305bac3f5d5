# How the programs are linked.
#
# Quorvin runs once per calibration, often many times in a row from scripts
# and controllers, so what happens before main counts as much as the fits.
# With every library shared, the dynamic loader opened, mapped and relocated
# two dozen of them (Ceres' CHOLMOD, CXSparse and LAPACK pull in AMD, CAMD,
# COLAMD, CCOLAMD, METIS, ATLAS, gfortran, quadmath and gomp; glog adds
# libunwind and lzma), searching hardware-capability folders that do not
# exist for each one that carries a $ORIGIN run path.
#
# With QUORVIN_STATIC_LINK (on by default; sanitizer and fuzzer builds always
# link dynamically, their runtimes expect it) every shared library that Ceres
# and gflags bring is replaced by its static archive beside it where the
# system ships one: glog, gflags, SuiteSparse (CHOLMOD, SPQR, AMD, CAMD,
# COLAMD, CCOLAMD, config), CXSparse, and LAPACK and BLAS as the system's
# alternatives select them, with the Fortran runtime they need
# (libgfortran, libquadmath). The programs also take libstdc++ and libgcc
# statically; CHOLMOD's OpenMP regions run on a team of one
# (src/link/SerialOpenMP.cpp), so that libgomp is not linked. glog's use of
# libunwind is served by src/link/GlogStackTrace.cpp. METIS, of which Debian
# ships no archive, is opened only if a sparse ordering calls it
# (src/link/MetisOnDemand.cpp). What stays shared: libc and libm, but in
# Quorvin itself, which takes them from their archives too
# (QUORVIN_STATIC_LIBC, below). The programs stay position-independent
# executables (address-space layout randomisation keeps working).
#
# The replacement applies to the imported targets themselves, so that tests,
# benchmarks and tools link the same archives as the programs they test.
#
#   quorvin_use_static_archives()  after find_package(Ceres) and gflags
#   quorvin_program_link(<target>) a program's own link (quorvin_add_program)
#   quorvin_static_libc(<target>)  libc and libm statically too (Quorvin)

option(QUORVIN_STATIC_LINK
  "Link the programs with the static archives of the numerical libraries, libstdc++ and libgcc" ON)
# QUORVIN_STATIC_LIBC (on by default, taking effect with QUORVIN_STATIC_LINK):
# Quorvin itself linked as a static position-independent executable, libc and
# libm taken from their archives too, so that the loader maps and relocates
# nothing at start-up (see quorvin_static_libc below and
# docs/performance.md). quorvin-report and quorvin-apply open PROJ's shared
# library and stay as they are.
option(QUORVIN_STATIC_LIBC
  "Link Quorvin as a static position-independent executable, libc and libm included" ON)
if(QUORVIN_STATIC_LINK AND NOT QUORVIN_SANITIZE AND NOT QUORVIN_BUILD_FUZZERS)
  set(QUORVIN_STATIC_LINK_ACTIVE ON)
else()
  set(QUORVIN_STATIC_LINK_ACTIVE OFF)
endif()

if(QUORVIN_STATIC_LINK_ACTIVE)
  # gflags' package gives the static library as the `gflags` target when
  # asked before anything finds it (Ceres finds it through glog).
  set(GFLAGS_SHARED OFF)
endif()

# The path of a file the compiler finds in its own library folders, or "".
function(_quorvin_compiler_file name out)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    set(${out} "${path}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# The static archive beside the shared library <library> ("" if there is
# none): /x/libfoo.so[.N...] -> /x/libfoo.a, the same folder, so that an
# alternatives link for the .so is matched by the alternatives link for the
# .a of the same choice.
function(_quorvin_archive_for library out)
  set(${out} "" PARENT_SCOPE)
  if(NOT library MATCHES "^(/.*/lib[^/]+)\\.so(\\.[0-9.]+)?$")
    return()
  endif()
  set(archive "${CMAKE_MATCH_1}.a")
  if(EXISTS "${archive}")
    set(${out} "${archive}" PARENT_SCOPE)
  endif()
endfunction()

# Rewrites one shared-library path; appends what it did to the lists
# _quorvin_static and _quorvin_shared of the caller's caller.
macro(_quorvin_rewrite_path item result)
  set(${result} "${item}")
  if("${item}" MATCHES "^/.*\\.so(\\.[0-9.]+)?$")
    _quorvin_archive_for("${item}" _archive)
    if(_archive)
      set(${result} "${_archive}")
      list(APPEND _quorvin_static "${_archive}")
    else()
      list(APPEND _quorvin_shared "${item}")
    endif()
  endif()
endmacro()

# Switches <target> and, recursively, the imported targets it links to
# their static archives.
function(_quorvin_static_target target)
  get_property(seen GLOBAL PROPERTY _QUORVIN_STATIC_SEEN)
  if(target IN_LIST seen)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY _QUORVIN_STATIC_SEEN ${target})
  get_target_property(imported ${target} IMPORTED)
  if(NOT imported)
    return()
  endif()
  set(_quorvin_static)
  set(_quorvin_shared)

  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(configurations ${target} IMPORTED_CONFIGURATIONS)
    set(properties IMPORTED_LOCATION)
    foreach(configuration IN LISTS configurations)
      list(APPEND properties IMPORTED_LOCATION_${configuration})
    endforeach()
    foreach(property IN LISTS properties)
      get_target_property(location ${target} ${property})
      if(location)
        _quorvin_rewrite_path("${location}" rewritten)
        set_target_properties(${target} PROPERTIES ${property} "${rewritten}")
      endif()
    endforeach()
  endif()

  get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  if(links)
    set(rewritten_links)
    foreach(item IN LISTS links)
      set(dependency "${item}")
      if(dependency MATCHES "^\\$<LINK_ONLY:([^$<>]+)>$")
        set(dependency "${CMAKE_MATCH_1}")
      endif()
      if(dependency STREQUAL "METIS::METIS")
        # Shared only; opened on demand instead (see quorvin_use_static_archives).
        list(APPEND rewritten_links quorvin_metis_on_demand)
      elseif(TARGET "${dependency}")
        _quorvin_static_target(${dependency})
        list(APPEND rewritten_links "${item}")
      else()
        _quorvin_rewrite_path("${item}" rewritten)
        list(APPEND rewritten_links "${rewritten}")
      endif()
    endforeach()
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${rewritten_links}")
  endif()

  set_property(GLOBAL APPEND PROPERTY _QUORVIN_STATIC_ARCHIVES ${_quorvin_static})
  set_property(GLOBAL APPEND PROPERTY _QUORVIN_SHARED_LIBRARIES ${_quorvin_shared})
endfunction()

function(quorvin_use_static_archives)
  if(NOT QUORVIN_STATIC_LINK_ACTIVE)
    message(STATUS "Quorvin programs: shared libraries (QUORVIN_STATIC_LINK off, or a sanitizer or fuzzer build)")
    return()
  endif()
  foreach(required Ceres::ceres glog::glog gflags)
    if(NOT TARGET ${required})
      message(FATAL_ERROR "QUORVIN_STATIC_LINK: no target ${required}; find its package first")
    endif()
  endforeach()
  get_target_property(gflags_type gflags TYPE)
  if(NOT gflags_type STREQUAL "STATIC_LIBRARY")
    message(FATAL_ERROR "QUORVIN_STATIC_LINK: gflags was found as a shared library; "
      "include QuorvinStaticLink.cmake before the first find_package that finds gflags")
  endif()

  _quorvin_static_target(Ceres::ceres)
  _quorvin_static_target(gflags)

  # The static CHOLMOD calls two METIS functions, which its shared library
  # brought itself. Debian ships METIS shared only, and no fit of these
  # programs orders a sparse matrix: src/link/MetisOnDemand.cpp gives the two
  # functions, opening libmetis.so.5 at the first call, so that METIS is not
  # loaded at start-up. Its header (libmetis-dev) gives their declarations.
  get_property(archives GLOBAL PROPERTY _QUORVIN_STATIC_ARCHIVES)
  if(archives MATCHES "/libcholmod\\.a")
    find_path(QUORVIN_METIS_INCLUDE_DIR metis.h)
    if(NOT QUORVIN_METIS_INCLUDE_DIR)
      message(FATAL_ERROR "QUORVIN_STATIC_LINK: the static CHOLMOD needs METIS (libmetis-dev)")
    endif()
    if(NOT TARGET METIS::METIS)  # else METIS::METIS was replaced above
      set_property(TARGET SuiteSparse::CHOLMOD APPEND PROPERTY INTERFACE_LINK_LIBRARIES
        quorvin_metis_on_demand)
    endif()
  endif()

  # The static glog walks the stack for its failure messages with four
  # functions of libunwind, whose archive cannot go into a position-
  # independent executable; src/link/GlogStackTrace.cpp gives them on top of
  # libgcc's unwinder, so that no libunwind (nor the liblzma it needs) is
  # loaded at start-up.
  set_property(TARGET glog::glog APPEND PROPERTY INTERFACE_LINK_LIBRARIES quorvin_glog_stack_trace)

  # LAPACK and BLAS are Fortran: their archives need the Fortran runtime's
  # archives after them (only the members they use are taken). CHOLMOD is
  # built with OpenMP, and libgomp's archive would initialise itself before
  # main in every run; src/link/SerialOpenMP.cpp gives CHOLMOD's parallel
  # regions a team of one instead (no fit makes a sparse factorisation).
  set(runtimes)
  foreach(runtime libgfortran.a libquadmath.a)
    _quorvin_compiler_file(${runtime} path)
    if(NOT path)
      message(FATAL_ERROR "QUORVIN_STATIC_LINK: the compiler finds no ${runtime}. Install "
        "scripts/install-deps.sh's packages (libgfortran-12-dev), or configure with "
        "-DQUORVIN_STATIC_LINK=OFF to link every library shared.")
    endif()
    list(APPEND runtimes ${path})
  endforeach()
  set_property(TARGET Ceres::ceres APPEND PROPERTY INTERFACE_LINK_LIBRARIES
    ${runtimes} quorvin_serial_openmp)

  get_property(archives GLOBAL PROPERTY _QUORVIN_STATIC_ARCHIVES)
  get_property(shared GLOBAL PROPERTY _QUORVIN_SHARED_LIBRARIES)
  list(REMOVE_DUPLICATES archives)
  list(REMOVE_DUPLICATES shared)
  get_target_property(configurations gflags IMPORTED_CONFIGURATIONS)
  list(GET configurations 0 configuration)
  get_target_property(gflags_archive gflags IMPORTED_LOCATION_${configuration})
  set(names)
  foreach(archive IN LISTS archives gflags_archive runtimes)
    get_filename_component(name ${archive} NAME)
    list(APPEND names ${name})
  endforeach()
  list(JOIN names " " names)
  message(STATUS "Quorvin programs: static archives ${names}, libstdc++ and libgcc")
  if(shared)
    set(names)
    foreach(library IN LISTS shared)
      get_filename_component(name ${library} NAME)
      list(APPEND names ${name})
    endforeach()
    list(JOIN names " " names)
    message(STATUS "Quorvin programs: still shared besides libc and libm: ${names}")
  endif()
endfunction()

# Start-up work that the run does not use, removed by the link:
#  - glog names its log files after the user and, when USER is unset, looks
#    the user up in the password database (nsswitch.conf, the nscd socket,
#    /etc/passwd) before main. The programs never write glog's log files, so
#    the link sends that lookup to quorvin_startup (src/link/), which finds
#    no one; glog then calls the user "uid<N>". Only the static glog's call
#    is redirected; libc's own calls are not touched.
#  - libquadmath registers printf extensions for __float128 before main,
#    which nothing prints, and which would send every printf of the run
#    through glibc's slower positional path; its registration calls are
#    declined there too.
#  - gflags formats a message "<flag> set to <value>" for every flag it sets,
#    a list of a million points among them, with the fortified vsnprintf,
#    whose text beyond its buffer glibc writes 64 bytes at a time; the
#    static libraries' calls of it go to quorvin_startup, which formats the
#    same text in one pass (src/link/FlagMessages.cpp).
#  - Sections of the archives that nothing references are dropped
#    (--gc-sections), and shared libraries that nothing references are not
#    loaded (--as-needed).
#  - The few thousand relative relocations of a position-independent
#    executable (vtables, pointer tables) are stored packed
#    (-z pack-relative-relocs, glibc 2.36 and later) where the linker can:
#    about a hundredth of the size for the loader to read and apply.
include(CheckLinkerFlag)
function(quorvin_program_link target)
  if(NOT QUORVIN_STATIC_LINK_ACTIVE)
    return()
  endif()
  check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" QUORVIN_LINKER_PACKS_RELOCATIONS)
  if(QUORVIN_LINKER_PACKS_RELOCATIONS)
    target_link_options(${target} PRIVATE LINKER:-z,pack-relative-relocs)
  endif()
  target_link_libraries(${target} PRIVATE quorvin_startup)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
    LINKER:--wrap=getpwuid_r LINKER:--wrap=register_printf_type
    LINKER:--wrap=register_printf_modifier LINKER:--wrap=register_printf_specifier
    LINKER:--wrap=__vsnprintf_chk
    LINKER:--gc-sections LINKER:--as-needed)
endfunction()

# Quorvin as a static position-independent executable (QUORVIN_STATIC_LIBC):
# libc and libm from their archives, still position-independent (address-
# space layout randomisation keeps working). Sets QUORVIN_STATIC_LIBC_ACTIVE
# in the caller's scope. Without QUORVIN_STATIC_LINK (or in a sanitizer or
# fuzzer build) the program stays as quorvin_program_link made it.
#  - libgfortran and libgcc's thread wrappers refer to the pthread functions
#    weakly and call them once they see them linked: in a static link a weak
#    reference pulls no member of libc.a in, so those functions would be
#    missing while the check that they are present passes on another one.
#    The functions are forced in (-u) so that every weak reference resolves.
#  - The C library's converters other than its built-in ones (UTF-8, ASCII,
#    UCS) are modules that a static libc would load at run time through its
#    static dlopen, where they must come from exactly the glibc linked in,
#    which an installed program cannot promise. Quorvin converts UTF-8 and
#    GB18030 with a codec of its own (src/text/); the one call of iconv_open
#    left, for a terminal in another character set (src/text/Terminal.cpp),
#    is answered by src/link/NoConverterModules.cpp, which finds no converter
#    the program would have to load: such a terminal sees '?' for the
#    characters outside ASCII, as Terminal.h says. METIS, which the other
#    programs open at CHOLMOD's first sparse ordering, would also come
#    through the static dlopen: no fit of Quorvin orders a sparse matrix, and
#    src/link/NoMetisModule.cpp refuses the two calls instead.
#  - valgrind's memcheck cannot replace a static malloc: the tests run it
#    against Quorvin-libc-shared, the same objects linked with libc shared
#    (built with the tests, never installed).
#  - lintian takes a static position-independent executable, which needs no
#    shared library, for a shared library that lacks its prerequisites; the
#    package carries an override saying what the program is
#    (cmake/debian/quorvin.lintian-overrides, QuorvinInstall.cmake). A static
#    executable that is not position-independent would be lintian's error
#    statically-linked-binary and lose address-space randomisation.
macro(quorvin_static_libc target)
  set(QUORVIN_STATIC_LIBC_ACTIVE OFF)
  if(QUORVIN_STATIC_LIBC AND NOT QUORVIN_STATIC_LINK_ACTIVE)
    message(STATUS "Quorvin programs: ${target} takes libc shared (QUORVIN_STATIC_LIBC needs QUORVIN_STATIC_LINK, and no sanitizer or fuzzer)")
  elseif(QUORVIN_STATIC_LIBC)
    _quorvin_static_libc(${target})
    set(QUORVIN_STATIC_LIBC_ACTIVE ON)
  endif()
endmacro()

function(_quorvin_static_libc target)
  foreach(archive libc.a libm.a)
    _quorvin_compiler_file(${archive} path)
    if(NOT path)
      message(FATAL_ERROR "QUORVIN_STATIC_LIBC: the compiler finds no ${archive} (libc6-dev); "
        "configure with -DQUORVIN_STATIC_LIBC=OFF to take libc shared")
    endif()
  endforeach()
  set(forced)
  foreach(function pthread_once pthread_key_create pthread_key_delete pthread_getspecific
                   pthread_setspecific pthread_mutex_lock pthread_mutex_unlock
                   pthread_mutex_trylock pthread_mutex_init pthread_mutex_destroy
                   pthread_cond_wait pthread_cond_signal pthread_cond_broadcast
                   pthread_cond_destroy pthread_self pthread_equal pthread_create
                   pthread_join pthread_detach pthread_cancel pthread_sigmask
                   __pthread_key_create)
    list(APPEND forced "LINKER:-u,${function}")
  endforeach()
  # -static-libstdc++ would have the compiler driver name libstdc++ between
  # -Bstatic and -Bdynamic, which takes libm and libc shared after it: the
  # static-pie link takes every library statically without it.
  get_target_property(options ${target} LINK_OPTIONS)
  list(REMOVE_ITEM options -static-libstdc++ -static-libgcc)
  set_target_properties(${target} PROPERTIES LINK_OPTIONS "${options}")
  target_link_libraries(${target} PRIVATE quorvin_no_converter_modules)
  target_link_options(${target} PRIVATE LINKER:--wrap=iconv_open)
  if(TARGET quorvin_no_metis_module AND QUORVIN_METIS_INCLUDE_DIR)
    # CHOLMOD's calls of METIS refused: nothing reaches the static dlopen.
    target_link_libraries(${target} PRIVATE quorvin_no_metis_module)
    target_link_options(${target} PRIVATE LINKER:--wrap=METIS_NodeND
                        LINKER:--wrap=METIS_ComputeVertexSeparator)
  endif()
  # Among the libraries, where it comes after the -pie that the target's
  # POSITION_INDEPENDENT_CODE puts among the link options, which it must
  # follow to take effect.
  target_link_options(${target} PRIVATE ${forced})
  target_link_libraries(${target} PRIVATE -static-pie)
  message(STATUS "Quorvin programs: ${target} linked as a static-pie executable (QUORVIN_STATIC_LIBC)")
endfunction()
