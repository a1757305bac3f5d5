// The C functions the workbench page calls in the WebAssembly build of the
// core: a session is made once, and each call passes an operation's name
// and its JSON request (UTF-8, NUL-terminated) and gets the JSON reply,
// which stays valid until the session's next call (WorkbenchSession.h).
#include <string>

#include "driver/CalibrationFlags.h"
#include "workbench/WorkbenchSession.h"

namespace quorvin {

// The program version the calibration files name (the native programs take
// it from the driver library, which this build leaves out with gflags).
const char kVersion[] = QUORVIN_VERSION;

}  // namespace quorvin

extern "C" {

__attribute__((used, visibility("default"))) void* qw_new() {
  return new quorvin::WorkbenchSession();
}

__attribute__((used, visibility("default"))) void qw_delete(void* session) {
  delete static_cast<quorvin::WorkbenchSession*>(session);
}

__attribute__((used, visibility("default"))) const char* qw_call(void* session, const char* op,
                                                                const char* request) {
  auto* s = static_cast<quorvin::WorkbenchSession*>(session);
  s->reply = quorvin::WorkbenchCall(s, op, request);
  return s->reply.c_str();
}

}  // extern "C"
