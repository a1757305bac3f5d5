// gflags' messages about the flags it sets, formatted without glibc's slow
// path for text beyond a buffer.
//
// For every flag it sets, gflags formats "<name> set to <value>" with
// vsnprintf, first into a buffer of 1 KB and, when that is too small, again
// into one of the right size; the message is then dropped. A point list of a
// flag file is one such value, megabytes long, and glibc's vsnprintf writes
// what does not fit its buffer through a scratch area of 64 bytes, one call
// of its overflow handler each: 94 % of gflags' time with 100,000 points,
// more than the fits took. The programs' static link (-Wl,--wrap=
// __vsnprintf_chk, cmake/QuorvinStaticLink.cmake) sends the fortified
// vsnprintf of the static libraries (gflags, glog, the solver) here. A
// format of plain text and "%s" conversions alone (gflags' messages) is
// formatted here by copying the strings: the same text, the same truncation
// to the buffer, the same length returned, the same check of the buffer's
// size. Any other format, or a null string (which glibc prints as
// "(null)"), goes to glibc's own. libc's own calls are not redirected.
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstring>

extern "C" int __real___vsnprintf_chk(char* s, std::size_t maxlen, int flag, std::size_t slen,
                                      const char* format, va_list ap);
extern "C" [[noreturn]] void __chk_fail(void);

namespace quorvin {

namespace {

// Whether format holds nothing but text, "%%" and "%s".
bool PlainStrings(const char* format) {
  for (const char* f = format; *f != '\0'; ++f) {
    if (*f != '%') continue;
    if (f[1] != 's' && f[1] != '%') return false;
    ++f;
  }
  return true;
}

// The length of the text, or -1 for a null string or a text longer than
// INT_MAX bytes.
long long PlainLength(const char* format, va_list ap) {
  long long length = 0;
  for (const char* f = format; *f != '\0'; ++f) {
    if (*f == '%' && f[1] == 's') {
      const char* text = va_arg(ap, const char*);
      if (text == nullptr) return -1;
      length += static_cast<long long>(std::strlen(text));
      ++f;
    } else {
      if (*f == '%') ++f;  // "%%"
      ++length;
    }
    if (length > INT_MAX) return -1;
  }
  return length;
}

void WritePlain(char* s, std::size_t room, const char* format, va_list ap) {
  std::size_t at = 0;
  const auto put = [&](const char* text, std::size_t n) {
    const std::size_t kept = n < room - at ? n : room - at;
    std::memcpy(s + at, text, kept);
    at += kept;
  };
  for (const char* f = format; *f != '\0' && at < room; ++f) {
    if (*f == '%' && f[1] == 's') {
      const char* text = va_arg(ap, const char*);
      put(text, std::strlen(text));
      ++f;
    } else {
      if (*f == '%') ++f;
      put(f, 1);
    }
  }
  s[at] = '\0';
}

}  // namespace

extern "C" int __wrap___vsnprintf_chk(char* s, std::size_t maxlen, int flag, std::size_t slen,
                                      const char* format, va_list ap) {
  if (slen < maxlen) __chk_fail();
  if (!PlainStrings(format)) return __real___vsnprintf_chk(s, maxlen, flag, slen, format, ap);
  va_list counting;
  va_copy(counting, ap);
  const long long length = PlainLength(format, counting);
  va_end(counting);
  if (length < 0) return __real___vsnprintf_chk(s, maxlen, flag, slen, format, ap);
  if (maxlen > 0) WritePlain(s, maxlen - 1, format, ap);
  return static_cast<int>(length);
}

}  // namespace quorvin
