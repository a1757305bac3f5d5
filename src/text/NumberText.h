// Numbers as text for files people and programs read back: the fewest
// significant digits that read back as the same double.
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

}  // namespace quorvin

#endif  // QUORVIN_TEXT_NUMBERTEXT_H_
