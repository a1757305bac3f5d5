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

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,
                                   1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
constexpr std::uint64_t kIntegerPowersOfTen[] = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL};

// Writes value in decimal, at least minimumDigits digits (zeros in front),
// ending just before end; gives where it starts.
char* WriteUnsigned(std::uint64_t value, int minimumDigits, char* end) {
  char* p = end;
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
    --minimumDigits;
  } while (value != 0);
  while (minimumDigits-- > 0) *--p = '0';
  return p;
}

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

char* WriteFixed(double value, int decimals, char* out) {
  const double magnitude = std::fabs(value);
  if (decimals >= 0 && decimals <= 17 && magnitude < 1e15) {
    // value * 10^decimals rounded to an integer, unless it lies too near a
    // half for the one rounding of the product to be sure which way.
    const double scaled = magnitude * kPowersOfTen[decimals];
    if (scaled < 4e15) {
      const double whole = std::floor(scaled);
      const double fraction = scaled - whole;  // exact
      const double doubt = scaled * 2.3e-16 + 1e-300;
      if (std::fabs(fraction - 0.5) > doubt) {
        const std::uint64_t units =
            static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
        const std::uint64_t unit = kIntegerPowersOfTen[decimals];
        char text[48];
        char* const end = text + sizeof text;
        char* p = end;
        const std::uint64_t integer = units / unit;
        if (decimals > 0) {
          p = WriteUnsigned(units - integer * unit, decimals, p);
          *--p = '.';
        }
        p = WriteUnsigned(integer, 1, p);
        if (value < 0 && units != 0) *--p = '-';
        const std::size_t length = static_cast<std::size_t>(end - p);
        std::memcpy(out, p, length);
        return out + length;
      }
    }
  }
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
