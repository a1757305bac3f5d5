// The C functions the workbench page calls in the WebAssembly build of the
// core: a session is made once, and each call passes an operation's name,
// its JSON request (UTF-8, NUL-terminated) and a file's bytes, and gets the
// JSON reply, which stays valid until the session's next call, as do the
// bytes a save or an apply gave (WorkbenchSession.h).
#include <string>

#include "report/workbench/WorkbenchSession.h"

extern "C" {

__attribute__((used, visibility("default"))) void* qw_new() {
  return new quorvin::WorkbenchSession();
}

__attribute__((used, visibility("default"))) void qw_delete(void* session) {
  delete static_cast<quorvin::WorkbenchSession*>(session);
}

// data (size bytes, may be null when size is 0) is the file of the
// operations that read one.
__attribute__((used, visibility("default"))) const char* qw_call(void* session, const char* op,
                                                                 const char* request,
                                                                 const char* data,
                                                                 unsigned long size) {
  auto* s = static_cast<quorvin::WorkbenchSession*>(session);
  s->reply =
      quorvin::WorkbenchCall(s, op, request, size == 0 ? std::string() : std::string(data, size));
  return s->reply.c_str();
}

// The bytes the last save or apply gave, and how many.
__attribute__((used, visibility("default"))) const char* qw_data(void* session) {
  return static_cast<quorvin::WorkbenchSession*>(session)->data.data();
}

__attribute__((used, visibility("default"))) unsigned long qw_data_size(void* session) {
  return static_cast<quorvin::WorkbenchSession*>(session)->data.size();
}

}  // extern "C"
