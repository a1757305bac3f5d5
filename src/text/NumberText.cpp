#include "text/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace quorvin {

namespace {

// 10^0 to 10^19: the scales of up to 17 decimals, and the bounds that count
// the digits of a 64-bit number.
// clang-format off
constexpr std::uint64_t kPowersOfTen[20] = {
    1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL, 100000000ULL,
    1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL, 10000000000000ULL,
    100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL,
    1000000000000000000ULL, 10000000000000000000ULL};
// clang-format on

// "00" to "99".
constexpr char kDigitPairs[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546"
    "474849"
    "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596"
    "979899";

// Writes value in decimal with at least minimumDigits digits (zeros in
// front), ending just before end, two digits at a time; gives where it
// starts.
char* WriteDigits(std::uint64_t value, int minimumDigits, char* end) {
  char* p = end;
  while (value >= 100) {
    const unsigned pair = static_cast<unsigned>(value % 100);
    value /= 100;
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * pair, 2);
    minimumDigits -= 2;
  }
  if (value >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * value, 2);
    minimumDigits -= 2;
  } else {
    *--p = static_cast<char>('0' + value);
    --minimumDigits;
  }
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
  unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * kPowersOfTen[decimals];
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

char* WritePrintfFixed(double value, int decimals, char* buffer, bool minusOfZero) {
  std::uint64_t units = 0;
  if (!(decimals >= 0 && decimals <= 17 && std::isfinite(value) &&
        ScaledUnits(value, decimals, &units))) {
    return nullptr;
  }
  // The length first, so that the digits go straight to their places,
  // right to left: the integer part has the digits beyond the decimals, one
  // (a zero) at least.
  int digits = 1;
  while (digits < 20 && units >= kPowersOfTen[digits]) ++digits;
  const int integerDigits = digits > decimals ? digits - decimals : 1;
  const bool minus = std::signbit(value) && (minusOfZero || units != 0);
  char* p = buffer + (minus ? 1 : 0) + integerDigits + (decimals > 0 ? decimals + 1 : 0);
  char* const end = p;
  int fraction = decimals;
  for (; fraction >= 2; fraction -= 2) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (units % 100), 2);
    units /= 100;
  }
  if (fraction == 1) {
    *--p = static_cast<char>('0' + units % 10);
    units /= 10;
  }
  if (decimals > 0) *--p = '.';
  p = WriteDigits(units, 1, p);
  if (minus) *--p = '-';
  return end;
}

void AppendPrintfFixed(double value, int decimals, std::string* out) {
  char text[kPrintfFixedRoom];
  if (char* const end = WritePrintfFixed(value, decimals, text)) {
    out->append(text, static_cast<std::size_t>(end - text));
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
