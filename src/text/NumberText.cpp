#include "text/NumberText.h"

#include <charconv>
#include <cmath>

namespace quorvin {

std::string ShortestDecimal(double value) {
  char text[400];
  const double size = std::fabs(value);
  const std::to_chars_result r =
      size == 0.0 || (size >= 1e-4 && size < 1e15)
          ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
          : std::to_chars(text, text + sizeof text, value);
  return std::string(text, r.ptr);
}

}  // namespace quorvin
