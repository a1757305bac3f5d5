/*
 * Loads PROJ's shared library at run time and binds the listed functions by name into one
 * process-wide table, whose loaded member must be checked before a pointer is called. A failure is
 * kept as a translated message, so later calls give the same answer without trying again.
 */
#include "crs/ProjLibrary.h"

#include <dlfcn.h>

#include "text/Terminal.h"
#include "text/Translate.h"

namespace quorvin {

const ProjLibrary& Proj() {
  static const ProjLibrary library = [] {
    ProjLibrary l;
    // RTLD_NOW resolves the symbols here, so an unresolved one fails the load instead of a later
    // call; the handle is never closed, which keeps the pointers valid.
    void* handle = ::dlopen(QUORVIN_PROJ_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = ::dlerror();
      l.failure = (reason != nullptr
                       ? Msg("cannot load PROJ's library {library} (Debian's {package}): {reason}")
                             .With("reason", FromTerminal(reason))
                       : Msg("cannot load PROJ's library {library} (Debian's {package})"))
                      .With("library", QUORVIN_PROJ_LIBRARY)
                      .With("package", QUORVIN_PROJ_PACKAGE)
                      .Translated();
      return l;
    }
// Only the first missing name is reported, and a single one leaves loaded false.
#define QUORVIN_PROJ_LOOKUP(name)                                          \
  l.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));    \
  if (l.name == nullptr && l.failure.empty()) {                            \
    l.failure = Msg("PROJ's library {library} has no function {function}") \
                    .With("library", QUORVIN_PROJ_LIBRARY)                 \
                    .With("function", #name)                               \
                    .Translated();                                         \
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
