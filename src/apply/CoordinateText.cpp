#include "apply/CoordinateText.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "text/NumberText.h"

namespace quorvin {

namespace {

// Drops the minus sign of a text that shows only zeros: "-0.000" -> "0.000".
void DropNegativeZero(std::string* out, std::size_t start) {
  if (start >= out->size() || (*out)[start] != '-') return;
  for (std::size_t i = start + 1; i < out->size(); ++i) {
    const char c = (*out)[i];
    if (c != '0' && c != '.') return;
  }
  out->erase(start, 1);
}

}  // namespace

bool ParseDecimals(const std::string& text, Decimals* decimals, std::string* error) {
  if (text == "full") {
    decimals->shortest = true;
    return true;
  }
  int n = -1;
  const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || n < 0 ||
      n > kMaxMetreDecimals) {
    *error = "\"" + text + "\" is neither a number of decimals from 0 to " +
             std::to_string(kMaxMetreDecimals) + " nor full";
    return false;
  }
  decimals->shortest = false;
  decimals->metres = n;
  decimals->degrees = n + 5;
  return true;
}

void AppendFixed(double value, int decimals, std::string* out) {
  const std::size_t start = out->size();
  AppendPrintfFixed(value, decimals, out);
  DropNegativeZero(out, start);
}

void AppendShortest(double value, std::string* out) {
  const std::size_t start = out->size();
  AppendShortestDecimal(value, out, true);
  DropNegativeZero(out, start);
}

}  // namespace quorvin
