// What a control-point list text holds that ParseControlPoints reads without
// a word: number fields that are not numbers, numbers that are not finite,
// and fields left over at the end. The parser's rules stay as they are; this
// is a second look at the same text, for telling the user.
#ifndef QUORVIN_POINTS_LISTDIAGNOSTICS_H_
#define QUORVIN_POINTS_LISTDIAGNOSTICS_H_

#include <cstddef>
#include <string>
#include <vector>

namespace quorvin {

// One number field of a complete point.
struct FieldNote {
  std::size_t point = 0;  // index of the point in the parsed list
  int field = 0;          // 1, 2 or 3: the point's x, y or z
  std::string text;       // the field as it stands in the list
  double value = 0.0;     // what the parser reads from it (atof)
};

struct ListDiagnosis {
  std::size_t points = 0;  // complete points, as ParseControlPoints gives them

  // Number fields that are not a decimal number (optional sign, digits with
  // an optional point, optional exponent, blanks around it allowed) nor
  // inf, infinity or nan: "E", "12.5m", "116:21:30.05", "0x10", "" and so on.
  std::size_t notNumbers = 0;
  bool allNotNumbersReadZero = true;  // every one of them reads 0
  FieldNote firstNotNumber;

  // Number fields that read as an infinity or NaN ("inf", "nan", "1e999").
  std::size_t notFinite = 0;
  FieldNote firstNotFinite;

  // The one to three fields of an incomplete last group, which the parser
  // drops. A single empty field after a complete point (a trailing comma)
  // is not counted.
  std::vector<std::string> leftover;

  // Number fields of one to three digits (sign allowed) that the fields
  // after them seem to continue, as a number written with commas between
  // its thousands splits ("1,234.5" read as 1 and then "234.5"): fields of
  // three digits, the last with a fraction, or two or more of them. Counted
  // only when the list has fields left over, as such a split leaves.
  std::size_t splitNumbers = 0;
  FieldNote firstSplit;         // the field the number starts in
  std::string firstSplitWhole;  // the number as written, "1,234.5"
};

// Whether the field is a number as described at ListDiagnosis::notNumbers.
bool IsNumberField(const std::string& field);

// Looks at a list text as ParseControlPoints splits it (at every comma, in
// groups of four: name, x, y, z). Linear in the length of the text.
ListDiagnosis DiagnoseList(const std::string& text);

}  // namespace quorvin

#endif  // QUORVIN_POINTS_LISTDIAGNOSTICS_H_
