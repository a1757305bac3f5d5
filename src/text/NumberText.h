// Numbers as text for files people and programs read back: the fewest
// significant digits that read back as the same double, and printf's
// fixed-point form without printf.
#ifndef QUORVIN_TEXT_NUMBERTEXT_H_
#define QUORVIN_TEXT_NUMBERTEXT_H_

#include <string>

namespace quorvin {

// Appends the fewest significant digits that read back as value (a finite
// double) to *out: in fixed-point form for magnitudes from 1e-4 up to 1e15
// and for zero (500000, 0.0001234, -0) and with an exponent beyond (1.5e-07,
// 2e+15); or, with alwaysFixed, in fixed-point form whatever the magnitude
// (0.00000015, 2000000000000000).
void AppendShortestDecimal(double value, std::string* out, bool alwaysFixed = false);

// The text AppendShortestDecimal appends, exponent beyond 1e-4 and 1e15.
std::string ShortestDecimal(double value);

// Appends value exactly as printf("%.*f", decimals, value) writes it in the
// C locale: the binary value rounded to the decimals, an exact half to
// even; a minus sign before every negative value and negative zero, even
// where the digits are all zeros ("-0.000000"); "nan", "-nan", "inf" and
// "-inf". Values up to 2^64 units of the last decimal (with 6 decimals, up
// to 1.8e13) and 0 to 17 decimals are written by integer arithmetic, a few
// times faster than printf; the others by the C library's snprintf. The
// console lines and coordinate files print every number this way.
void AppendPrintfFixed(double value, int decimals, std::string* out);

// The room WritePrintfFixed needs.
constexpr int kPrintfFixedRoom = 48;

// The integer-arithmetic part of AppendPrintfFixed, into a buffer of at least
// kPrintfFixedRoom bytes: writes the same text and gives its end, or gives
// null (writing nothing) for a value AppendPrintfFixed hands to snprintf.
// With minusOfZero false, a value whose digits are all zeros is written
// without its minus sign ("0.000", never "-0.000").
char* WritePrintfFixed(double value, int decimals, char* buffer, bool minusOfZero = true);

}  // namespace quorvin

#endif  // QUORVIN_TEXT_NUMBERTEXT_H_
