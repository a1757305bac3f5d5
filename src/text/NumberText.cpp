#include "text/NumberText.h"

#include <charconv>
#include <cmath>

namespace quorvin {

void AppendShortestDecimal(double value, std::string* out, bool alwaysFixed) {
  // 400 characters hold the longest fixed-point double (1e308 and the
  // smallest subnormals' digits).
  char text[400];
  const double size = std::fabs(value);
  const std::to_chars_result r =
      alwaysFixed || size == 0.0 || (size >= 1e-4 && size < 1e15)
          ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
          : std::to_chars(text, text + sizeof text, value);
  out->append(text, r.ptr);
}

std::string ShortestDecimal(double value) {
  std::string text;
  AppendShortestDecimal(value, &text);
  return text;
}

}  // namespace quorvin
