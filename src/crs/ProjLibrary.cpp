#include "crs/ProjLibrary.h"

#include <dlfcn.h>

namespace quorvin {

const ProjLibrary& Proj() {
  static const ProjLibrary library = [] {
    ProjLibrary l;
    void* handle = ::dlopen(QUORVIN_PROJ_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = ::dlerror();
      l.failure = std::string("cannot load PROJ's library " QUORVIN_PROJ_LIBRARY " (Debian's ") +
                  QUORVIN_PROJ_PACKAGE + ")" + (reason != nullptr ? std::string(": ") + reason : "");
      return l;
    }
#define QUORVIN_PROJ_LOOKUP(name)                                                        \
  l.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));                   \
  if (l.name == nullptr && l.failure.empty()) {                                          \
    l.failure = "PROJ's library " QUORVIN_PROJ_LIBRARY " has no function " #name;        \
  }
    QUORVIN_PROJ_FUNCTIONS(QUORVIN_PROJ_LOOKUP)
#undef QUORVIN_PROJ_LOOKUP
    l.loaded = l.failure.empty();
    return l;
  }();
  return library;
}

void KeepLastProjMessage(void* data, int level, const char* message) {
  if (level <= PJ_LOG_ERROR && message != nullptr) {
    *static_cast<std::string*>(data) = message;
  }
}

}  // namespace quorvin
