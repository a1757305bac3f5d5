// PROJ's shared library, loaded on the first use and kept until the program
// ends: the EPSG look-ups (CrsLookup.h) and the geoid grids (GeoidGrid.h)
// call PROJ through it. Most runs need neither, and PROJ's library brings
// some forty shared libraries (SQLite, libcurl, libtiff and theirs) whose
// loading would multiply the programs' start-up time; a system without it
// runs everything else, and what needs it says which package to install.
//
// Internal to src/crs: it includes PROJ's header for the prototypes.
#ifndef QUORVIN_CRS_PROJLIBRARY_H_
#define QUORVIN_CRS_PROJLIBRARY_H_

#include <proj.h>

#include <memory>
#include <string>

namespace quorvin {

// The functions of PROJ the project calls, looked up by name with the
// prototypes of its header.
#define QUORVIN_PROJ_FUNCTIONS(X)        \
  X(proj_context_create)                 \
  X(proj_context_destroy)                \
  X(proj_context_errno)                  \
  X(proj_context_errno_string)           \
  X(proj_context_set_enable_network)     \
  X(proj_coordoperation_get_method_info) \
  X(proj_coordoperation_get_param)       \
  X(proj_coordoperation_get_param_count) \
  X(proj_create_argv)                    \
  X(proj_create_from_database)           \
  X(proj_crs_get_coordinate_system)      \
  X(proj_crs_get_coordoperation)         \
  X(proj_crs_get_datum)                  \
  X(proj_crs_get_datum_ensemble)         \
  X(proj_cs_get_axis_count)              \
  X(proj_cs_get_axis_info)               \
  X(proj_destroy)                        \
  X(proj_ellipsoid_get_parameters)       \
  X(proj_errno)                          \
  X(proj_errno_reset)                    \
  X(proj_get_ellipsoid)                  \
  X(proj_get_id_auth_name)               \
  X(proj_get_id_code)                    \
  X(proj_get_name)                       \
  X(proj_get_non_deprecated)             \
  X(proj_get_prime_meridian)             \
  X(proj_get_type)                       \
  X(proj_grid_info)                      \
  X(proj_info)                           \
  X(proj_is_deprecated)                  \
  X(proj_list_destroy)                   \
  X(proj_list_get)                       \
  X(proj_list_get_count)                 \
  X(proj_log_func)                       \
  X(proj_prime_meridian_get_parameters)  \
  X(proj_trans)

struct ProjLibrary {
#define QUORVIN_PROJ_POINTER(name) decltype(&::name) name = nullptr;
  QUORVIN_PROJ_FUNCTIONS(QUORVIN_PROJ_POINTER)
#undef QUORVIN_PROJ_POINTER
  bool loaded = false;
  // Why it could not be loaded, naming the library and Debian's package
  // that holds it.
  std::string failure;
};

// The library, loaded on the first call (once, also when several threads
// call at once). Its functions may be called only when it is loaded.
const ProjLibrary& Proj();

// PROJ objects and contexts, released when they go.
struct ProjContextDeleter {
  void operator()(PJ_CONTEXT* context) const { Proj().proj_context_destroy(context); }
};
struct ProjObjectDeleter {
  void operator()(PJ* object) const { Proj().proj_destroy(object); }
};
struct ProjListDeleter {
  void operator()(PJ_OBJ_LIST* list) const { Proj().proj_list_destroy(list); }
};
using ProjContext = std::unique_ptr<PJ_CONTEXT, ProjContextDeleter>;
using ProjObject = std::unique_ptr<PJ, ProjObjectDeleter>;
using ProjObjectList = std::unique_ptr<PJ_OBJ_LIST, ProjListDeleter>;

// A log function for proj_log_func that keeps PROJ's last error message in
// the std::string its data points to, instead of PROJ's printing it on
// standard error.
void KeepLastProjMessage(void* data, int level, const char* message);

}  // namespace quorvin

#endif  // QUORVIN_CRS_PROJLIBRARY_H_
