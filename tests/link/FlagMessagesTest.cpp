// The static link's vsnprintf for the static libraries (src/link/
// FlagMessages.cpp) against glibc's: the same text, truncation, terminating
// NUL and length for formats of text and "%s" (which it formats itself) and
// for every other format and a null string (which it hands to glibc), with
// buffers from none at all to larger than the text, strings of megabytes
// among them.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int __wrap___vsnprintf_chk(char* s, std::size_t maxlen, int flag, std::size_t slen,
                                      const char* format, va_list ap);

namespace {

struct Formatted {
  int length;
  std::string text;  // the buffer up to and with its NUL, or "<untouched>"
};

Formatted Ours(std::size_t size, const char* format, ...) {
  std::vector<char> buffer(size + 1, '#');
  va_list ap;
  va_start(ap, format);
  const int length = __wrap___vsnprintf_chk(buffer.data(), size, 1, buffer.size(), format, ap);
  va_end(ap);
  return {length, size == 0 ? std::string(buffer.data(), 1) : std::string(buffer.data())};
}

Formatted Glibc(std::size_t size, const char* format, ...) {
  std::vector<char> buffer(size + 1, '#');
  va_list ap;
  va_start(ap, format);
  const int length = std::vsnprintf(buffer.data(), size, format, ap);
  va_end(ap);
  return {length, size == 0 ? std::string(buffer.data(), 1) : std::string(buffer.data())};
}

#define EXPECT_SAME_FORMATTING(size, ...)                 \
  do {                                                    \
    const Formatted ours = Ours(size, __VA_ARGS__);       \
    const Formatted glibc = Glibc(size, __VA_ARGS__);     \
    EXPECT_EQ(ours.length, glibc.length) << #__VA_ARGS__; \
    EXPECT_EQ(ours.text, glibc.text) << #__VA_ARGS__;     \
  } while (0)

TEST(FlagMessages, TheSameTextAsGlibcForEveryBuffer) {
  const std::string list(4 << 20, 'x');
  const std::string name = "GAUSSpoints";
  for (std::size_t size : {0u, 1u, 2u, 7u, 12u, 13u, 1024u, 4u << 20, (4u << 20) + 40}) {
    SCOPED_TRACE(size);
    EXPECT_SAME_FORMATTING(size, "%s set to %s\n", name.c_str(), list.c_str());
    EXPECT_SAME_FORMATTING(size, "%s set to %s\n", "", "");
    EXPECT_SAME_FORMATTING(size, "plain text, 100%% of it");
    EXPECT_SAME_FORMATTING(size, "");
    EXPECT_SAME_FORMATTING(size, "%s%s%%%s", "a", "", "bc");
    // Handed to glibc: other conversions, widths, precisions, a null string.
    EXPECT_SAME_FORMATTING(size, "%d points, %.3f m", 12, 0.0125);
    EXPECT_SAME_FORMATTING(size, "%5s|%-4s|%.2s", "ab", "c", "defg");
    EXPECT_SAME_FORMATTING(size, "%s and %s", "first", static_cast<const char*>(nullptr));
    EXPECT_SAME_FORMATTING(size, "%s set to %d", name.c_str(), 3);
  }
}

}  // namespace
