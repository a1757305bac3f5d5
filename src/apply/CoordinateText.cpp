#include "apply/CoordinateText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "text/NumberText.h"
#include "text/Terminal.h"
#include "text/Translate.h"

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

// The same for the text [begin, end): gives its new end.
char* DropNegativeZero(char* begin, char* end) {
  if (begin == end || *begin != '-') return end;
  for (const char* p = begin + 1; p < end; ++p) {
    if (*p != '0' && *p != '.') return end;
  }
  std::memmove(begin, begin + 1, static_cast<std::size_t>(end - begin - 1));
  return end - 1;
}

char* WriteWithLibrary(double value, int decimals, char* out) {
  const std::to_chars_result r =
      std::to_chars(out, out + kMaxFixedText, value, std::chars_format::fixed, decimals);
  return DropNegativeZero(out, r.ptr);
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
    *error = Msg("\"{value}\" is neither a number of decimals from 0 to {limit} nor full")
                 .With("value", FromTerminal(text))
                 .With("limit", std::to_string(kMaxMetreDecimals))
                 .Translated();
    return false;
  }
  decimals->shortest = false;
  decimals->metres = n;
  decimals->degrees = n + 5;
  return true;
}

static_assert(kMaxFixedText >= kPrintfFixedRoom, "WriteFixed's room holds WritePrintfFixed's");

char* WriteFixed(double value, int decimals, char* out) {
  // printf's digits by integer arithmetic (held to snprintf byte for byte),
  // a text of zeros without its minus sign; the library's conversion for
  // the rest, which gives the same digits.
  if (char* const end = WritePrintfFixed(value, decimals, out, false)) return end;
  return WriteWithLibrary(value, decimals, out);
}

void AppendFixed(double value, int decimals, std::string* out) {
  char text[kMaxFixedText];
  out->append(text, WriteFixed(value, decimals, text));
}

void AppendShortest(double value, std::string* out) {
  const std::size_t start = out->size();
  AppendShortestDecimal(value, out, true);
  DropNegativeZero(out, start);
}

}  // namespace quorvin
