// glog's stack traces through the compiler's own unwinder.
//
// glog prints the stack when a check fails or a fatal message is logged, and
// walks it with four functions of libunwind's local-unwinding interface.
// Debian's libunwind archive cannot go into a position-independent
// executable, and its shared library (with liblzma, which it needs) would be
// loaded at every start for a trace that is never printed in a normal run.
// With the numerical libraries linked statically (cmake/QuorvinStaticLink.cmake)
// these four functions are defined here instead, on top of libgcc's
// _Unwind_Backtrace, which also unwinds C++ exceptions: unw_init_local
// gathers the caller's frames at once into the cursor, unw_get_reg hands out
// the current frame's instruction pointer and unw_step moves to the next.
// No other register is available, which is all glog asks for.
// glog calls the local-only variants (_UL... names), as programs that unwind
// only themselves do.
#define UNW_LOCAL_ONLY
#include <libunwind.h>
#include <unwind.h>

namespace quorvin {
namespace {

// The cursor's opaque words: [0] the frame count, [1] the current frame,
// [2...] the frames' instruction pointers, innermost first.
constexpr int kCountWord = 0;
constexpr int kCurrentWord = 1;
constexpr int kFirstFrameWord = 2;
constexpr int kMaxFrames = UNW_TDEP_CURSOR_LEN - kFirstFrameWord;

_Unwind_Reason_Code GatherFrame(_Unwind_Context* context, void* data) {
  unw_word_t* words = static_cast<unw_cursor_t*>(data)->opaque;
  if (words[kCountWord] == static_cast<unw_word_t>(kMaxFrames)) return _URC_END_OF_STACK;
  words[kFirstFrameWord + words[kCountWord]++] = _Unwind_GetIP(context);
  return _URC_NO_REASON;
}

}  // namespace

extern "C" {

// Nothing to capture: unw_init_local starts from its own caller.
int unw_getcontext(unw_context_t*) { return 0; }

// The calling thread's frames, the caller's own first; 0 (glog checks for
// success).
int unw_init_local(unw_cursor_t* cursor, unw_context_t*) {
  cursor->opaque[kCountWord] = 0;
  _Unwind_Backtrace(GatherFrame, cursor);
  // The first frame gathered is this function's own.
  cursor->opaque[kCurrentWord] = 1;
  return 0;
}

// The current frame's instruction pointer in *value and 0, or -UNW_EBADREG
// for any other register or past the outermost frame.
int unw_get_reg(unw_cursor_t* cursor, unw_regnum_t reg, unw_word_t* value) {
  const unw_word_t* words = cursor->opaque;
  if (reg != UNW_REG_IP || words[kCurrentWord] >= words[kCountWord]) return -UNW_EBADREG;
  *value = words[kFirstFrameWord + words[kCurrentWord]];
  return 0;
}

// Moves to the next outer frame: a positive value while there is one, 0 past
// the outermost.
int unw_step(unw_cursor_t* cursor) {
  unw_word_t* words = cursor->opaque;
  if (words[kCurrentWord] < words[kCountWord]) ++words[kCurrentWord];
  return words[kCurrentWord] < words[kCountWord] ? 1 : 0;
}

}  // extern "C"
}  // namespace quorvin
