#include "text/Format.h"

#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace quorvin {

std::string PrintfText(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  // Formatted once into a buffer on the stack, which holds every line the
  // programs print; only a longer text is formatted a second time, to its
  // length.
  char buffer[512];
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::string text;
  if (length > 0 && static_cast<std::size_t>(length) < sizeof buffer) {
    text.assign(buffer, static_cast<std::string::size_type>(length));
  } else if (length > 0) {
    text.resize(static_cast<std::string::size_type>(length) + 1);
    std::vsnprintf(&text[0], text.size(), format, again);
    text.resize(static_cast<std::string::size_type>(length));
  }
  va_end(again);
  return text;
}

std::string FixedOrNull(double value, int decimals) {
  if (!std::isfinite(value)) return "null";
  return PrintfText("%.*f", decimals, value);
}

}  // namespace quorvin
