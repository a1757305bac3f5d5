// The libunwind functions that glog walks the stack with, as the static link
// gives them (src/link/GlogStackTrace.cpp): from a known chain of calls they
// must give the instruction pointers innermost first, each frame's the
// return address into its caller, and end cleanly.
#define UNW_LOCAL_ONLY
#include <gtest/gtest.h>
#include <libunwind.h>

#include <vector>

namespace quorvin {
namespace {

struct Walk {
  std::vector<unw_word_t> ips;       // as unw_get_reg gave them, innermost first
  int lastStep = 1;                  // what unw_step returned last
  int otherRegister = 0;             // unw_get_reg's answer for a register other than the IP
  const void* intoInner = nullptr;   // return address of the call to Inner
  const void* intoMiddle = nullptr;  // return address of the call to Middle
};

// Walks the stack the way glog's GetStackTrace does.
__attribute__((noinline)) void Inner(Walk* walk) {
  walk->intoInner = __builtin_return_address(0);
  unw_context_t context;
  unw_cursor_t cursor;
  ASSERT_EQ(unw_getcontext(&context), 0);
  ASSERT_EQ(unw_init_local(&cursor, &context), 0);
  unw_word_t value = 0;
  walk->otherRegister = unw_get_reg(&cursor, UNW_X86_64_RSP, &value);
  while (walk->ips.size() < 100) {
    unw_word_t ip = 0;
    if (unw_get_reg(&cursor, UNW_REG_IP, &ip) < 0) break;
    walk->ips.push_back(ip);
    walk->lastStep = unw_step(&cursor);
    if (walk->lastStep <= 0) break;
  }
}

__attribute__((noinline)) void Middle(Walk* walk) {
  walk->intoMiddle = __builtin_return_address(0);
  Inner(walk);
  asm volatile("" ::: "memory");  // no tail call: Middle stays on the stack
}

__attribute__((noinline)) void Outer(Walk* walk) {
  Middle(walk);
  asm volatile("" ::: "memory");
}

TEST(GlogStackTrace, GivesTheCallersInstructionPointersInnermostFirst) {
  Walk walk;
  Outer(&walk);
  ASSERT_GE(walk.ips.size(), 4u);  // Inner, Middle, Outer, this test and further out
  EXPECT_EQ(walk.ips[1], reinterpret_cast<unw_word_t>(walk.intoInner));
  EXPECT_EQ(walk.ips[2], reinterpret_cast<unw_word_t>(walk.intoMiddle));
  EXPECT_EQ(walk.lastStep, 0);  // the walk reached the outermost frame
  EXPECT_EQ(walk.otherRegister, -UNW_EBADREG);
}

TEST(GlogStackTrace, PastTheOutermostFrameThereIsNoInstructionPointer) {
  unw_context_t context;
  unw_cursor_t cursor;
  ASSERT_EQ(unw_init_local(&cursor, &context), 0);
  while (unw_step(&cursor) > 0) {
  }
  unw_word_t ip = 0;
  EXPECT_EQ(unw_get_reg(&cursor, UNW_REG_IP, &ip), -UNW_EBADREG);
  EXPECT_EQ(unw_step(&cursor), 0);
}

}  // namespace
}  // namespace quorvin
