#include "points/ListDiagnostics.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace quorvin {

namespace {

// White space as atof skips it in the C locale.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EqualsIgnoringCase(const std::string& text, std::size_t from, std::size_t to,
                        const char* word) {
  const std::size_t length = std::strlen(word);
  if (to - from != length) return false;
  for (std::size_t k = 0; k < length; ++k) {
    char c = text[from + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[k]) return false;
  }
  return true;
}

}  // namespace

bool IsNumberField(const std::string& field) {
  std::size_t begin = 0;
  std::size_t end = field.size();
  while (begin < end && IsBlank(field[begin])) ++begin;
  while (end > begin && IsBlank(field[end - 1])) --end;
  std::size_t i = begin;
  if (i < end && (field[i] == '+' || field[i] == '-')) ++i;
  if (EqualsIgnoringCase(field, i, end, "inf") ||
      EqualsIgnoringCase(field, i, end, "infinity") ||
      EqualsIgnoringCase(field, i, end, "nan")) {
    return true;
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
  if (digits == 0) return false;
  if (i < end && (field[i] == 'e' || field[i] == 'E')) {
    ++i;
    if (i < end && (field[i] == '+' || field[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < end && IsDigit(field[i])) {
      ++i;
      ++exponentDigits;
    }
    if (exponentDigits == 0) return false;
  }
  return i == end;
}

ListDiagnosis DiagnoseList(const std::string& text) {
  ListDiagnosis diagnosis;
  // The fields of the group being read: name, x, y, z.
  std::string group[4];
  int field = 0;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type comma = text.find(',', start);
    const std::string::size_type end = comma == std::string::npos ? text.size() : comma;
    group[field].assign(text, start, end - start);
    if (field == 3) {
      for (int k = 1; k <= 3; ++k) {
        const double value = std::atof(group[k].c_str());
        const auto note = [&] {
          FieldNote n;
          n.point = diagnosis.points;
          n.field = k;
          n.text = group[k];
          n.value = value;
          return n;
        };
        if (!IsNumberField(group[k])) {
          if (diagnosis.notNumbers++ == 0) diagnosis.firstNotNumber = note();
          if (value != 0.0) diagnosis.allNotNumbersReadZero = false;
        } else if (!std::isfinite(value)) {
          if (diagnosis.notFinite++ == 0) diagnosis.firstNotFinite = note();
        }
      }
      ++diagnosis.points;
    }
    if (comma == std::string::npos) break;
    field = (field + 1) % 4;
    start = comma + 1;
  }
  // The text ended inside a group (field < 3): its fields are dropped.
  if (field != 3) {
    const bool trailingComma = field == 0 && group[0].empty() && diagnosis.points > 0;
    if (!trailingComma) diagnosis.leftover.assign(group, group + field + 1);
  }
  return diagnosis;
}

}  // namespace quorvin
