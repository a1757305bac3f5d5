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

// Writes v (below 10^n) as exactly n digits (zeros in front) ending just
// before end, two at a time. In 32 bits where it fits, whose divisions by
// 100 are shorter.
template <typename Unsigned>
inline void WriteDigitsBefore(Unsigned v, int n, char* end) {
  char* p = end;
  for (; n >= 2; n -= 2) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (v % 100), 2);
    v /= 100;
  }
  if (n == 1) *--p = static_cast<char>('0' + v);
}

inline void WriteDigitsBefore64(std::uint64_t v, int n, char* end) {
  if (v <= 0xffffffffULL) {
    WriteDigitsBefore(static_cast<std::uint32_t>(v), n, end);
  } else {
    WriteDigitsBefore(v, n, end);
  }
}

// The count of decimal digits of v, 1 for 0: from its bit length and one
// comparison.
inline int DecimalDigits(std::uint64_t v) {
  const int bits = 64 - __builtin_clzll(v | 1);
  const int guess = (bits * 1233) >> 12;  // bits * log10(2), rounded down
  return guess + 1 - ((v | 1) < kPowersOfTen[guess] ? 1 : 0);
}

// units split into its integer part and its last `decimals` digits, each
// by a division by a constant.
template <int kDecimals>
inline void SplitUnits(std::uint64_t units, std::uint64_t* whole, std::uint64_t* fraction) {
  *whole = units / kPowersOfTen[kDecimals];
  *fraction = units % kPowersOfTen[kDecimals];
}

inline void SplitUnits(std::uint64_t units, int decimals, std::uint64_t* whole,
                       std::uint64_t* fraction) {
  switch (decimals) {
    // clang-format off
    case 0: *whole = units; *fraction = 0; return;
    case 1: SplitUnits<1>(units, whole, fraction); return;
    case 2: SplitUnits<2>(units, whole, fraction); return;
    case 3: SplitUnits<3>(units, whole, fraction); return;
    case 4: SplitUnits<4>(units, whole, fraction); return;
    case 5: SplitUnits<5>(units, whole, fraction); return;
    case 6: SplitUnits<6>(units, whole, fraction); return;
    case 7: SplitUnits<7>(units, whole, fraction); return;
    case 8: SplitUnits<8>(units, whole, fraction); return;
    case 9: SplitUnits<9>(units, whole, fraction); return;
    case 10: SplitUnits<10>(units, whole, fraction); return;
    case 11: SplitUnits<11>(units, whole, fraction); return;
    case 12: SplitUnits<12>(units, whole, fraction); return;
    case 13: SplitUnits<13>(units, whole, fraction); return;
    case 14: SplitUnits<14>(units, whole, fraction); return;
    case 15: SplitUnits<15>(units, whole, fraction); return;
    case 16: SplitUnits<16>(units, whole, fraction); return;
    default: SplitUnits<17>(units, whole, fraction); return;
      // clang-format on
  }
}

// value * 10^decimals rounded to an integer as printf rounds it (to nearest,
// an exact half to even), for finite values; false where that integer does
// not fit 64 bits.
bool ScaledUnits(double value, int decimals, std::uint64_t* units) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int exponentBits = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  const int fractionBits = 1075 - exponentBits;
  if (exponentBits != 0 && fractionBits >= 1 && fractionBits <= 63) {
    // The common case, a normal value with 1 to 63 bits below the binary
    // point once scaled: the 128-bit product's halves shifted and rounded in
    // 64-bit operations, the same integer as below.
    mantissa |= std::uint64_t{1} << 52;
    const unsigned __int128 product =
        static_cast<unsigned __int128>(mantissa) * kPowersOfTen[decimals];
    const std::uint64_t low = static_cast<std::uint64_t>(product);
    const std::uint64_t high = static_cast<std::uint64_t>(product >> 64);
    if ((high >> fractionBits) != 0) return false;
    std::uint64_t whole = (high << (64 - fractionBits)) | (low >> fractionBits);
    const std::uint64_t rest = low & ((std::uint64_t{1} << fractionBits) - 1);
    const std::uint64_t half = std::uint64_t{1} << (fractionBits - 1);
    if ((rest > half || (rest == half && (whole & 1) != 0)) && ++whole == 0) return false;
    *units = whole;
    return true;
  }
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
  // The integer part (one digit at least) and the decimals written apart,
  // right to left from where each ends, neither waiting for the other.
  std::uint64_t whole = 0, fraction = 0;
  SplitUnits(units, decimals, &whole, &fraction);
  const int integerDigits = DecimalDigits(whole);
  const bool minus = std::signbit(value) && (minusOfZero || units != 0);
  char* p = buffer;
  if (minus) *p++ = '-';
  p += integerDigits;
  WriteDigitsBefore64(whole, integerDigits, p);
  if (decimals > 0) {
    *p++ = '.';
    p += decimals;
    WriteDigitsBefore64(fraction, decimals, p);
  }
  return p;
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
