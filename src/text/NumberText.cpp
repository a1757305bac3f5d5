#include "text/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace quorvin {

namespace {

constexpr std::uint64_t kPowersOfTen[18] = {1ULL,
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

// Writes value in decimal with at least minimumDigits digits (zeros in
// front), ending just before end; gives where it starts.
char* WriteDigits(std::uint64_t value, int minimumDigits, char* end) {
  char* p = end;
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
    --minimumDigits;
  } while (value != 0);
  while (minimumDigits-- > 0) *--p = '0';
  return p;
}

// value * 10^decimals rounded to an integer as printf rounds it (to nearest,
// an exact half to even), for finite values; false where that integer does
// not fit 64 bits.
bool ScaledUnits(double value, int decimals, std::uint64_t* units) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int exponentBits = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent;  // |value| = mantissa * 2^exponent
  if (exponentBits == 0) {
    exponent = -1074;
  } else {
    mantissa |= std::uint64_t{1} << 52;
    exponent = exponentBits - 1075;
  }
  // Below 2^53 * 10^17 < 2^110: exact.
  unsigned __int128 product =
      static_cast<unsigned __int128>(mantissa) * kPowersOfTen[decimals];
  if (exponent >= 0) {
    // At least 2^52 here: beyond 2^64 units once shifted by 12.
    if (exponent > 11) return false;
    product <<= exponent;
    if ((product >> 64) != 0) return false;
    *units = static_cast<std::uint64_t>(product);
    return true;
  }
  const int shift = -exponent;
  if (shift > 111) {  // below a half unit
    *units = 0;
    return true;
  }
  unsigned __int128 whole = product >> shift;
  const unsigned __int128 rest = product - (whole << shift);
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
  if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
  if ((whole >> 64) != 0) return false;
  *units = static_cast<std::uint64_t>(whole);
  return true;
}

}  // namespace

void AppendPrintfFixed(double value, int decimals, std::string* out) {
  std::uint64_t units = 0;
  if (decimals >= 0 && decimals <= 17 && std::isfinite(value) &&
      ScaledUnits(value, decimals, &units)) {
    char text[48];
    char* const end = text + sizeof text;
    char* p = end;
    const std::uint64_t unit = kPowersOfTen[decimals];
    const std::uint64_t integer = units / unit;
    if (decimals > 0) {
      p = WriteDigits(units - integer * unit, decimals, p);
      *--p = '.';
    }
    p = WriteDigits(integer, 1, p);
    if (std::signbit(value)) *--p = '-';
    out->append(p, end);
    return;
  }
  const int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  if (length <= 0) return;
  const std::size_t start = out->size();
  out->resize(start + static_cast<std::size_t>(length) + 1);
  std::snprintf(&(*out)[start], static_cast<std::size_t>(length) + 1, "%.*f", decimals, value);
  out->resize(start + static_cast<std::size_t>(length));
}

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
