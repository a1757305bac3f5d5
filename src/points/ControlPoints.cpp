#include "points/ControlPoints.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <utility>

#include "text/TextEncoding.h"

namespace quorvin {

namespace {

// The field's value as atof gives it. A field of plain decimal digits (an
// optional '-', digits with at most one '.', an optional exponent of up to
// three digits, nothing else) is converted by std::from_chars, correctly
// rounded as atof's strtod is, several times faster; a field with anything
// else (blanks, a '+', hexadecimal, "inf", trailing text, a value beyond the
// doubles) by atof itself.
double FieldValue(const char* first, const char* last, std::string* token) {
  const char* p = first;
  if (p != last && *p == '-') ++p;
  const char* digits = p;
  while (p != last && *p >= '0' && *p <= '9') ++p;
  bool anyDigit = p != digits;
  if (p != last && *p == '.') {
    ++p;
    const char* fraction = p;
    while (p != last && *p >= '0' && *p <= '9') ++p;
    anyDigit = anyDigit || p != fraction;
  }
  bool plain = anyDigit;
  if (plain && p != last && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != last && (*p == '-' || *p == '+')) ++p;
    const char* exponent = p;
    while (p != last && *p >= '0' && *p <= '9' && p - exponent < 3) ++p;
    plain = p != exponent;
  }
  if (plain && p == last) {
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(first, last, value);
    if (r.ec == std::errc() && r.ptr == last) return value;
  }
  token->assign(first, last);
  return std::atof(token->c_str());
}

}  // namespace

// Compatibility: fields convert as atof does, and one to three fields left
// over at the end are dropped; callers' lists depend on both.
std::vector<ControlPoint> ParseControlPoints(const std::string& text) {
  std::vector<ControlPoint> points;
  // N fields give N div 4 points: reserve them, so the list is held once.
  const std::size_t fields =
      static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1;
  points.reserve(fields / 4);
  ControlPoint pending;
  std::string token;
  // Field position within the current group of four: 0 name, 1 x, 2 y, 3 z.
  int field = 0;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type comma = text.find(',', start);
    const bool last = comma == std::string::npos;
    // The field after the last comma ends the text; it completes a point only
    // when it is a z field, otherwise it belongs to a dropped partial group.
    if (last && field != 3) break;
    const std::string::size_type end = last ? text.size() : comma;
    const char* first = text.data() + start;
    const char* stop = text.data() + end;
    switch (field) {
      case 0:
        pending.name.assign(first, stop);
        break;
      case 1:
        pending.x = FieldValue(first, stop, &token);
        break;
      case 2:
        pending.y = FieldValue(first, stop, &token);
        break;
      case 3:
        pending.z = FieldValue(first, stop, &token);
        points.push_back(pending);
        break;
    }
    if (last) break;
    field = (field + 1) % 4;
    start = comma + 1;
  }
  return points;
}

NameRepairs RepairNames(std::vector<ControlPoint>* points) {
  NameRepairs repairs;
  for (std::size_t i = 0; i < points->size(); ++i) {
    std::string& name = (*points)[i].name;
    if (IsValidUtf8(name)) continue;
    NameRepair how = NameRepair::kNone;
    std::string repaired = RepairedUtf8(name, &how);
    if (repairs.Count() == 0) {
      repairs.firstPoint = i;
      repairs.firstOriginal = name;
      repairs.firstRepaired = repaired;
    }
    if (how == NameRepair::kFromGb18030) {
      ++repairs.fromGb18030;
    } else {
      ++repairs.replaced;
    }
    name = std::move(repaired);
  }
  return repairs;
}

}  // namespace quorvin
