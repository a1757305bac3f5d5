#include "points/ListDiagnostics.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace quorvin {

namespace {

// White space as atof skips it in the C locale.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EqualsIgnoringCase(std::string_view text, const char* word) {
  const std::size_t length = std::strlen(word);
  if (text.size() != length) return false;
  for (std::size_t k = 0; k < length; ++k) {
    char c = text[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[k]) return false;
  }
  return true;
}

enum class FieldKind {
  kNotNumber,
  kFinite,     // a decimal number without exponent: finite whatever atof reads
  kNumber,     // a number that may read as an infinity or NaN
};

FieldKind Classify(std::string_view field) {
  std::size_t begin = 0;
  std::size_t end = field.size();
  while (begin < end && IsBlank(field[begin])) ++begin;
  while (end > begin && IsBlank(field[end - 1])) --end;
  std::size_t i = begin;
  if (i < end && (field[i] == '+' || field[i] == '-')) ++i;
  const std::string_view word = field.substr(i, end - i);
  if (EqualsIgnoringCase(word, "inf") || EqualsIgnoringCase(word, "infinity") ||
      EqualsIgnoringCase(word, "nan")) {
    return FieldKind::kNumber;
  }
  std::size_t digits = 0;
  while (i < end && IsDigit(field[i])) {
    ++i;
    ++digits;
  }
  if (i < end && field[i] == '.') {
    ++i;
    while (i < end && IsDigit(field[i])) {
      ++i;
      ++digits;
    }
  }
  if (digits == 0) return FieldKind::kNotNumber;
  bool exponent = false;
  if (i < end && (field[i] == 'e' || field[i] == 'E')) {
    exponent = true;
    ++i;
    if (i < end && (field[i] == '+' || field[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < end && IsDigit(field[i])) {
      ++i;
      ++exponentDigits;
    }
    if (exponentDigits == 0) return FieldKind::kNotNumber;
  }
  if (i != end) return FieldKind::kNotNumber;
  // Without an exponent only more than 308 digits can overflow a double.
  return exponent || digits > 300 ? FieldKind::kNumber : FieldKind::kFinite;
}

}  // namespace

bool IsNumberField(const std::string& field) {
  return Classify(field) != FieldKind::kNotNumber;
}

ListDiagnosis DiagnoseList(const std::string& text) {
  ListDiagnosis diagnosis;
  const std::string_view all(text);
  // The fields of the group being read: name, x, y, z (views into text).
  std::string_view group[4];
  int field = 0;
  std::string_view::size_type start = 0;
  for (;;) {
    const std::string_view::size_type comma = all.find(',', start);
    const std::string_view::size_type end = comma == std::string_view::npos ? all.size() : comma;
    group[field] = all.substr(start, end - start);
    if (field == 3) {
      for (int k = 1; k <= 3; ++k) {
        const FieldKind kind = Classify(group[k]);
        if (kind == FieldKind::kFinite) continue;
        const std::string fieldText(group[k]);
        const double value = std::atof(fieldText.c_str());
        const auto note = [&] {
          FieldNote n;
          n.point = diagnosis.points;
          n.field = k;
          n.text = fieldText;
          n.value = value;
          return n;
        };
        if (kind == FieldKind::kNotNumber) {
          if (diagnosis.notNumbers++ == 0) diagnosis.firstNotNumber = note();
          if (value != 0.0) diagnosis.allNotNumbersReadZero = false;
        } else if (!std::isfinite(value)) {
          if (diagnosis.notFinite++ == 0) diagnosis.firstNotFinite = note();
        }
      }
      ++diagnosis.points;
    }
    if (comma == std::string_view::npos) break;
    field = (field + 1) % 4;
    start = comma + 1;
  }
  // The text ended inside a group (field < 3): its fields are dropped.
  if (field != 3) {
    const bool trailingComma = field == 0 && group[0].empty() && diagnosis.points > 0;
    if (!trailingComma) {
      for (int k = 0; k <= field; ++k) diagnosis.leftover.emplace_back(group[k]);
    }
  }
  return diagnosis;
}

}  // namespace quorvin
