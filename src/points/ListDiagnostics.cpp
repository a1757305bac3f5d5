#include "points/ListDiagnostics.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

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
  kFinite,  // a decimal number without exponent: finite whatever atof reads
  kNumber,  // a number that may read as an infinity or NaN
};

FieldKind Classify(std::string_view field) {
  std::size_t begin = 0;
  std::size_t end = field.size();
  while (begin < end && IsBlank(field[begin])) ++begin;
  while (end > begin && IsBlank(field[end - 1])) --end;
  std::size_t i = begin;
  if (i < end && (field[i] == '+' || field[i] == '-')) ++i;
  // The words start with a letter; a number with a digit or '.'.
  if (i < end && !IsDigit(field[i]) && field[i] != '.') {
    const std::string_view word = field.substr(i, end - i);
    if (EqualsIgnoringCase(word, "inf") || EqualsIgnoringCase(word, "infinity") ||
        EqualsIgnoringCase(word, "nan")) {
      return FieldKind::kNumber;
    }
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

// One to three digits with an optional sign, blanks around allowed: how a
// number split at a thousands separator begins.
bool IsThousandsHead(std::string_view field) {
  std::size_t begin = 0, end = field.size();
  while (begin < end && IsBlank(field[begin])) ++begin;
  while (end > begin && IsBlank(field[end - 1])) --end;
  if (begin < end && (field[begin] == '+' || field[begin] == '-')) ++begin;
  if (end - begin < 1 || end - begin > 3) return false;
  for (std::size_t i = begin; i < end; ++i) {
    if (!IsDigit(field[i])) return false;
  }
  return true;
}

// Three digits, optionally a decimal point and at least one more digit
// (*fraction), blanks around allowed: a group after a thousands separator.
bool IsThousandsGroup(std::string_view field, bool* fraction) {
  std::size_t begin = 0, end = field.size();
  while (begin < end && IsBlank(field[begin])) ++begin;
  while (end > begin && IsBlank(field[end - 1])) --end;
  const std::string_view t = field.substr(begin, end - begin);
  if (t.size() < 3 || !IsDigit(t[0]) || !IsDigit(t[1]) || !IsDigit(t[2])) return false;
  *fraction = t.size() > 3;
  if (!*fraction) return true;
  if (t[3] != '.' || t.size() == 4) return false;
  for (std::size_t i = 4; i < t.size(); ++i) {
    if (!IsDigit(t[i])) return false;
  }
  return true;
}

}  // namespace

bool IsNumberField(const std::string& field) { return Classify(field) != FieldKind::kNotNumber; }

ListDiagnosis DiagnoseList(const std::string& text) {
  ListDiagnosis diagnosis;
  const std::string_view all(text);
  // Fields split like a number with thousands separators: the field's
  // point and place, and where the number it starts begins and ends.
  struct Split {
    std::size_t point;
    int field;
    std::string_view::size_type begin, end;
  };
  std::vector<Split> splits;
  // The open candidate: a head field, and the groups seen after it.
  bool candidate = false;
  Split open{};
  int groups = 0;
  // The fields of the group being read: name, x, y, z (views into text).
  std::string_view group[4];
  int field = 0;
  std::string_view::size_type start = 0;
  for (;;) {
    const std::string_view::size_type comma = all.find(',', start);
    const std::string_view::size_type end = comma == std::string_view::npos ? all.size() : comma;
    group[field] = all.substr(start, end - start);
    // A number split at its thousands separators: a short head, then groups
    // of three digits up to one with a fraction (or two groups or more).
    bool fraction = false;
    if (candidate && IsThousandsGroup(group[field], &fraction)) {
      ++groups;
      open.end = end;
      if (fraction) {
        splits.push_back(open);
        candidate = false;
      }
    } else {
      if (candidate && groups >= 2) splits.push_back(open);
      candidate = false;
      if (field >= 1 && IsThousandsHead(group[field])) {
        candidate = true;
        open = Split{diagnosis.points, field, start, end};
        groups = 0;
      }
    }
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
  if (candidate && groups >= 2) splits.push_back(open);
  // The text ended inside a group (field < 3): its fields are dropped.
  if (field != 3) {
    const bool trailingComma = field == 0 && group[0].empty() && diagnosis.points > 0;
    if (!trailingComma) {
      for (int k = 0; k <= field; ++k) diagnosis.leftover.emplace_back(group[k]);
    }
  }
  // Only a list that a split has left uneven counts them.
  if (!diagnosis.leftover.empty() && !splits.empty()) {
    diagnosis.splitNumbers = splits.size();
    const Split& first = splits.front();
    const std::string_view head = all.substr(first.begin, all.find(',', first.begin) - first.begin);
    diagnosis.firstSplit.point = first.point;
    diagnosis.firstSplit.field = first.field;
    diagnosis.firstSplit.text = std::string(head);
    diagnosis.firstSplit.value = std::atof(diagnosis.firstSplit.text.c_str());
    diagnosis.firstSplitWhole = std::string(all.substr(first.begin, first.end - first.begin));
  }
  return diagnosis;
}

}  // namespace quorvin
