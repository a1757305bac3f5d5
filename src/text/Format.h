// printf formatting into a string, for the console lines, the parameter
// texts and every message that prints a number with a fixed layout.
#ifndef QUORVIN_TEXT_FORMAT_H_
#define QUORVIN_TEXT_FORMAT_H_

#include <string>

namespace quorvin {

// The text that printf(format, ...) would write, with no length limit.
std::string PrintfText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// value as "%.*f" with the given number of decimals (e.g. 117 with 6 gives
// "117.000000"; 1e300 gives all 301 integer digits), or "null" when value is
// NaN or infinite. Never truncated.
std::string FixedOrNull(double value, int decimals);

}  // namespace quorvin

#endif  // QUORVIN_TEXT_FORMAT_H_
