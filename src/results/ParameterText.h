// Pieces of the JSON parameter texts (ellipsoidparam, planeparam,
// verticalparam) that the result document embeds verbatim, and the printf
// formatting into a string that they and the fits' console lines share.
//
// Numbers use printf's fixed-point form ("%.*f"); a non-finite value is written
// as null so that a text is always valid JSON. Strings are quoted and escaped by
// the same rules as the result document's own strings.
#ifndef QUORVIN_RESULTS_PARAMETERTEXT_H_
#define QUORVIN_RESULTS_PARAMETERTEXT_H_

#include <string>

namespace quorvin {

// The text that printf(format, ...) would write, with no length limit.
std::string PrintfText(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// value as "%.*f" with the given number of decimals (e.g. 117 with 6 gives
// "117.000000"; 1e300 gives all 301 integer digits), or "null" when value is
// NaN or infinite. Never truncated.
std::string FixedOrNull(double value, int decimals);

// bytes as a JSON string: in double quotes, with \" \\ \b \t \n \f \r for those
// characters, \u00XX (upper-case hex) for the other bytes below 0x20, and every
// other byte (0x7F and 0x80 upwards included) copied unchanged. Bytes that are
// not valid UTF-8 are first mended by RepairedUtf8 (points/TextEncoding.h):
// GB18030 converted, otherwise U+FFFD for each invalid byte.
std::string JsonQuoted(const std::string& bytes);

}  // namespace quorvin

#endif  // QUORVIN_RESULTS_PARAMETERTEXT_H_
