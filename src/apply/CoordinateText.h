// How quorvin-apply writes its numbers: a fixed number of decimals, or the
// shortest text that reads back as the same double.
#ifndef QUORVIN_APPLY_COORDINATETEXT_H_
#define QUORVIN_APPLY_COORDINATETEXT_H_

#include <cstddef>
#include <string>

namespace quorvin {

// The decimals of the coordinates written: metres and degrees separately,
// or the shortest round-trip form for both.
struct Decimals {
  bool shortest = false;
  int metres = 4;   // 0.1 mm
  int degrees = 9;  // 0.1 mm of latitude
};

// The most decimals of metres --decimals accepts (degrees get 5 more).
constexpr int kMaxMetreDecimals = 12;

// Reads the --decimals value: "full" (shortest round-trip numbers), or N from
// 0 to kMaxMetreDecimals for N decimals of metres and N + 5 of degrees (a
// hundred-thousandth of a degree is about a metre, so both then resolve the
// same ground distance: the default 4 gives 0.1 mm and 9 decimals of
// degree). False, with *error, for anything else.
bool ParseDecimals(const std::string& text, Decimals* decimals, std::string* error);

// Appends value with exactly `decimals` decimals (0 to 17), rounded
// correctly from its binary value as printf("%.*f") rounds it, except that a
// value that rounds to zero is written without a minus sign ("0.0000", never
// "-0.0000"). value must be finite.
void AppendFixed(double value, int decimals, std::string* out);

// The most bytes WriteFixed writes.
constexpr std::size_t kMaxFixedText = 400;

// Writes the text AppendFixed appends into out, which has room for
// kMaxFixedText bytes; returns where it ends. For a run of numbers into one
// buffer without a string's bookkeeping for each.
char* WriteFixed(double value, int decimals, char* out);

// Appends the shortest fixed-point text (no exponent) that reads back as the
// same double, e.g. "4319161.39215618", "-3.227", "0"; negative zero is
// written "0". value must be finite.
void AppendShortest(double value, std::string* out);

}  // namespace quorvin

#endif  // QUORVIN_APPLY_COORDINATETEXT_H_
