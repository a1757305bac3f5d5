/*
 * Measures the formatted text first, then writes it into a string of that size.
 */
#include "fitting/FitText.h"

#include <cstdarg>
#include <cstdio>

std::string PrintfText(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  // A formatting error gives a negative length and so an empty string.
  if (length > 0) {
    // One more for vsnprintf's terminating null: "abc" needs 4, then is cut to 3.
    text.resize(static_cast<std::string::size_type>(length) + 1);
    std::vsnprintf(&text[0], text.size(), format, again);
    text.resize(static_cast<std::string::size_type>(length));
  }
  va_end(again);
  return text;
}
