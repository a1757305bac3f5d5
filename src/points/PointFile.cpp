#include "points/PointFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

#include "text/FileEncoding.h"
#include "text/Terminal.h"
#include "text/Translate.h"

namespace quorvin {

namespace {

// The most entries a column list may have: every field up to the last
// coordinate is split out of each line, so this bounds the work per line.
constexpr int kMaxListedColumns = 32;
constexpr std::size_t kMissing = std::string_view::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Lower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string Trimmed(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// A field's text for a message: in double quotes, at most 40 bytes of it,
// with quotes, backslashes and unprintable bytes escaped.
std::string Quoted(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string quoted = "\"";
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      static const char kHex[] = "0123456789abcdef";
      quoted += "\\x";
      quoted += kHex[c >> 4];
      quoted += kHex[c & 15];
    } else {
      quoted += static_cast<char>(c);
    }
  }
  if (text.size() > kShown) quoted += "...";
  quoted += '"';
  return quoted;
}

// The character that separates the fields of a comma-, semicolon- or
// tab-separated line.
char SeparatorOf(FieldDelimiter delimiter) {
  switch (delimiter) {
    case FieldDelimiter::kComma:
      return ',';
    case FieldDelimiter::kSemicolon:
      return ';';
    default:
      return '\t';
  }
}

// The spans of the first `wanted` fields of line; gives how many it found
// (fewer when the line has fewer).
int SplitFields(std::string_view line, FieldDelimiter delimiter, int wanted, FieldSpan* spans) {
  const std::size_t size = line.size();
  int found = 0;
  if (delimiter == FieldDelimiter::kBlank) {
    std::size_t pos = 0;
    while (found < wanted) {
      while (pos < size && IsBlank(line[pos])) ++pos;
      if (pos == size) break;
      const std::size_t begin = pos;
      while (pos < size && !IsBlank(line[pos])) ++pos;
      spans[found++] = FieldSpan{begin, pos};
    }
    return found;
  }
  const char separator = SeparatorOf(delimiter);
  std::size_t pos = 0;
  while (found < wanted) {
    std::size_t end = pos;
    while (end < size && line[end] != separator) ++end;
    std::size_t begin = pos, last = end;
    while (begin < last && IsBlank(line[begin])) ++begin;
    while (last > begin && IsBlank(line[last - 1])) --last;
    spans[found++] = FieldSpan{begin, last};
    if (end == size) break;
    pos = end + 1;
  }
  return found;
}

// Every field of the line, counted (for the message about a short line).
int CountFields(std::string_view line, FieldDelimiter delimiter) {
  if (delimiter == FieldDelimiter::kBlank) {
    int count = 0;
    std::size_t pos = 0;
    for (;;) {
      while (pos < line.size() && IsBlank(line[pos])) ++pos;
      if (pos == line.size()) return count;
      ++count;
      while (pos < line.size() && !IsBlank(line[pos])) ++pos;
    }
  }
  const char separator = SeparatorOf(delimiter);
  return 1 + static_cast<int>(std::count(line.begin(), line.end(), separator));
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The strict grammar [+-]digits[.digits][(e|E)[+-]digits] with at least one
// mantissa digit, or the C library's inf/infinity/nan.
bool FullySpelled(std::string_view text, std::size_t start) {
  std::size_t pos = start;
  const std::size_t size = text.size();
  std::size_t digits = 0;
  while (pos < size && IsDigit(text[pos])) ++pos, ++digits;
  if (pos < size && text[pos] == '.') {
    ++pos;
    while (pos < size && IsDigit(text[pos])) ++pos, ++digits;
  }
  if (digits == 0) return false;
  if (pos < size && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < size && (text[pos] == '+' || text[pos] == '-')) ++pos;
    std::size_t exponentDigits = 0;
    while (pos < size && IsDigit(text[pos])) ++pos, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  return pos == size;
}

// One to three digits, with an optional sign: how a number split at a
// thousands separator begins.
bool IsThousandsHead(std::string_view text) {
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  const std::size_t digits = text.size() - pos;
  if (digits < 1 || digits > 3) return false;
  for (; pos < text.size(); ++pos) {
    if (!IsDigit(text[pos])) return false;
  }
  return true;
}

// Three digits, then optionally a decimal point and at least one digit: a
// group after a thousands separator. *fraction tells whether it has one.
bool IsThousandsGroup(std::string_view text, bool* fraction) {
  if (text.size() < 3 || !IsDigit(text[0]) || !IsDigit(text[1]) || !IsDigit(text[2])) {
    return false;
  }
  *fraction = text.size() > 3;
  if (!*fraction) return true;
  if (text[3] != '.' || text.size() == 4) return false;
  for (std::size_t pos = 4; pos < text.size(); ++pos) {
    if (!IsDigit(text[pos])) return false;
  }
  return true;
}

// The field of a comma-separated line that starts at pos, blanks around it
// left out; *next is where the field after it starts (npos: none).
FieldSpan CommaFieldAt(std::string_view line, std::size_t pos, std::size_t* next) {
  std::size_t end = line.find(',', pos);
  *next = end == std::string_view::npos ? std::string_view::npos : end + 1;
  if (end == std::string_view::npos) end = line.size();
  std::size_t begin = pos, last = end;
  while (begin < last && IsBlank(line[begin])) ++begin;
  while (last > begin && IsBlank(line[last - 1])) --last;
  return FieldSpan{begin, last};
}

// Where the groups that continue the number of the field ending at
// fieldEnd end, when the fields after it read as groups after thousands
// separators: the last with a fraction, or two groups or more. 0 otherwise.
std::size_t ThousandsGroupsEnd(std::string_view line, std::size_t fieldEnd) {
  std::size_t next = line.find(',', fieldEnd);
  if (next == std::string_view::npos) return 0;
  ++next;
  int groups = 0;
  std::size_t end = 0;
  bool fraction = false;
  while (next != std::string_view::npos && !fraction) {
    std::size_t after = 0;
    const FieldSpan span = CommaFieldAt(line, next, &after);
    if (!IsThousandsGroup(line.substr(span.begin, span.end - span.begin), &fraction)) break;
    ++groups;
    end = span.end;
    next = after;
  }
  return fraction || groups >= 2 ? end : 0;
}

}  // namespace

bool ParseDecimal(std::string_view text, double* value) {
  if (text.empty()) return false;
  std::size_t pos = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    pos = 1;
  }
  const std::string_view unsigned_text = text.substr(pos);
  if (unsigned_text.empty()) return false;

  // Fast path (Clinger): up to 19 significant digits and a power of ten that
  // is itself exact give the correctly rounded value in one operation when
  // the digits fit in 53 bits.
  std::uint64_t mantissa = 0;
  int significant = 0;
  int exponent = 0;
  bool anyDigit = false;
  bool point = false;
  bool fast = true;
  std::size_t p = pos;
  const std::size_t size = text.size();
  for (; p < size; ++p) {
    const unsigned digit = static_cast<unsigned char>(text[p]) - unsigned{'0'};
    if (digit < 10) {
      anyDigit = true;
      if (significant < 19) {
        mantissa = mantissa * 10 + digit;
        significant += mantissa != 0;
      } else {
        fast = false;
      }
      exponent -= point;
    } else if (text[p] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (fast && anyDigit && p < size && (text[p] == 'e' || text[p] == 'E')) {
    ++p;
    bool negativeExponent = false;
    if (p < size && (text[p] == '+' || text[p] == '-')) {
      negativeExponent = text[p] == '-';
      ++p;
    }
    int written = 0;
    int digits = 0;
    while (p < size && IsDigit(text[p])) {
      if (written < 10000) written = written * 10 + (text[p] - '0');
      ++digits;
      ++p;
    }
    if (digits == 0) return false;
    exponent += negativeExponent ? -written : written;
  }
  if (fast && anyDigit && p == size && mantissa <= (std::uint64_t{1} << 53) && exponent >= -22 &&
      exponent <= 22) {
    double v = static_cast<double>(static_cast<std::int64_t>(mantissa));
    v = exponent < 0 ? v / kPowersOfTen[-exponent] : v * kPowersOfTen[exponent];
    *value = negative ? -v : v;
    return true;
  }

  // Everything else: the library's correctly rounded conversion.
  const std::string_view lower = unsigned_text;
  const bool named = lower.size() >= 3 && (Lower(std::string(lower)) == "inf" ||
                                           Lower(std::string(lower)) == "infinity" ||
                                           Lower(std::string(lower)) == "nan");
  if (!named && !FullySpelled(text, pos)) return false;
  double v = 0.0;
  const char* first = text.data() + pos;
  const char* last = text.data() + text.size();
  const std::from_chars_result r = std::from_chars(first, last, v);
  if (r.ptr != last) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow reads as an infinity, underflow as the nearest tiny value;
    // strtod says which.
    const std::string copy(first, last);
    v = std::strtod(copy.c_str(), nullptr);
  } else if (r.ec != std::errc()) {
    return false;
  }
  *value = negative ? -v : v;
  return true;
}

const char* EastFieldName(PointKind kind) {
  return kind == PointKind::kGeodetic ? N_("longitude") : N_("easting");
}
const char* NorthFieldName(PointKind kind) {
  return kind == PointKind::kGeodetic ? N_("latitude") : N_("northing");
}
const char* HeightFieldName(PointKind) { return N_("height"); }

bool ParsePointColumns(const std::string& text, PointColumns* columns, std::string* error) {
  PointColumns parsed;
  parsed.name = parsed.east = parsed.north = parsed.height = -1;
  int index = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string entry =
        Trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (index == kMaxListedColumns) {
      *error = Msg("more than {limit} columns")
                   .With("limit", std::to_string(kMaxListedColumns))
                   .Translated();
      return false;
    }
    const std::string key = Lower(entry);
    int* role = nullptr;
    if (key.empty()) {
      *error = Msg("entry {entry} is empty (write - for a field that is no coordinate)")
                   .With("entry", std::to_string(index + 1))
                   .Translated();
      return false;
    } else if (key == "name" || key == "point" || key == "p" || key == "id") {
      role = &parsed.name;
    } else if (key == "e" || key == "lon" || key == "longitude" || key == "easting") {
      role = &parsed.east;
    } else if (key == "n" || key == "lat" || key == "latitude" || key == "northing") {
      role = &parsed.north;
    } else if (key == "h" || key == "z" || key == "height" || key == "alt") {
      role = &parsed.height;
    } else if (key == "x" || key == "y") {
      *error = Msg("\"{entry}\" is ambiguous (surveyors write X for the northing, this "
                   "program's lists for the easting): write E or N (lon or lat)")
                   .With("entry", FromTerminal(entry))
                   .Translated();
      return false;
    } else if (key != "-") {
      *error = Msg("unknown column \"{entry}\" (known: name, E, N, H, lon, lat, h, -)")
                   .With("entry", FromTerminal(entry))
                   .Translated();
      return false;
    }
    if (role != nullptr) {
      if (*role >= 0) {
        *error = Msg("\"{entry}\" names a column given before")
                     .With("entry", FromTerminal(entry))
                     .Translated();
        return false;
      }
      *role = index;
    }
    ++index;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (parsed.east < 0) {
    *error = Tr("no east column (E, lon, easting or longitude)");
    return false;
  }
  if (parsed.north < 0) {
    *error = Tr("no north column (N, lat, northing or latitude)");
    return false;
  }
  if (parsed.height < 0) {
    *error = Tr("no height column (H, h, Z or height)");
    return false;
  }
  parsed.listed = index;
  *columns = parsed;
  return true;
}

FieldDelimiter DetectDelimiter(std::string_view line, int listed) {
  if (1 + std::count(line.begin(), line.end(), ';') >= listed) return FieldDelimiter::kSemicolon;
  if (line.find(',') != std::string_view::npos) return FieldDelimiter::kComma;
  if (line.find('\t') != std::string_view::npos) return FieldDelimiter::kTab;
  return FieldDelimiter::kBlank;
}

std::string_view WithoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

LineKind ClassifyLine(std::string_view line) {
  for (const char c : line) {
    if (IsBlank(c) || c == '\r') continue;
    return c == '#' ? LineKind::kComment : LineKind::kPoint;
  }
  return LineKind::kBlank;
}

bool LineSplitter::Next(std::string_view* line, std::string_view* end) {
  const std::size_t size = text_.size();
  if (pos_ >= size) return false;
  if (!newlineKnown_ || newline_ < pos_) {
    const void* found = std::memchr(text_.data() + pos_, '\n', size - pos_);
    newline_ =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data()) : size;
    newlineKnown_ = true;
  }
  const void* found = std::memchr(text_.data() + pos_, '\r', newline_ - pos_);
  if (found != nullptr) {
    const std::size_t cr = static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
    const bool crlf = cr + 1 == newline_ && newline_ < size;
    *line = text_.substr(pos_, cr - pos_);
    *end = text_.substr(cr, crlf ? 2 : 1);
    pos_ = cr + (crlf ? 2 : 1);
    return true;
  }
  *line = text_.substr(pos_, newline_ - pos_);
  *end = text_.substr(newline_, newline_ < size ? 1 : 0);
  pos_ = newline_ < size ? newline_ + 1 : size;
  return true;
}

std::size_t WholeLinesLength(std::string_view block, bool atEnd) {
  if (atEnd || block.empty()) return block.size();
  const std::size_t newline = block.rfind('\n');
  const std::size_t afterNewline = newline == std::string_view::npos ? 0 : newline + 1;
  // A lone CR after the last LF ends a line too; one as the last byte may be
  // the first half of a CRLF. (A CR before the last LF ends no more.)
  std::size_t afterCr = 0;
  for (std::size_t i = block.size() - 1; i-- > afterNewline;) {
    if (block[i] == '\r') {
      afterCr = i + 1;
      break;
    }
  }
  return std::max(afterNewline, afterCr);
}

std::size_t CountLineEnds(std::string_view text) {
  // The LFs, counted in runs short enough for a byte counter, which the
  // compiler turns into wide compares.
  std::size_t count = 0;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t start = 0; start < text.size(); start += 255) {
    const std::size_t end = std::min(text.size(), start + 255);
    unsigned char run = 0;
    for (std::size_t i = start; i < end; ++i) run += bytes[i] == '\n';
    count += run;
  }
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (at < end) {
    const void* found = std::memchr(at, '\r', static_cast<std::size_t>(end - at));
    if (found == nullptr) break;
    const char* cr = static_cast<const char*>(found);
    if (cr + 1 == end || cr[1] != '\n') ++count;  // a lone CR
    at = cr + 1;
  }
  return count;
}

namespace {

// A coordinate field's number: in a semicolon-separated file, where
// spreadsheets of many locales write a decimal comma, a field with one comma
// and no full stop reads with the comma as its decimal separator (*comma
// says so).
bool ParseField(std::string_view text, FieldDelimiter delimiter, double* value, bool* comma) {
  *comma = false;
  if (delimiter == FieldDelimiter::kSemicolon) {
    const std::size_t at = text.find(',');
    if (at != std::string_view::npos && text.find(',', at + 1) == std::string_view::npos &&
        text.find('.') == std::string_view::npos && text.size() <= 64) {
      char buffer[64];
      text.copy(buffer, text.size());
      buffer[at] = '.';
      *comma = true;
      return ParseDecimal(std::string_view(buffer, text.size()), value);
    }
  }
  return ParseDecimal(text, value);
}

}  // namespace

bool ReadPointLine(std::string_view rawLine, const PointFileLayout& layout, bool mayBeHeader,
                   PointLine* out, std::string* error) {
  const std::string_view line = WithoutCarriageReturn(rawLine);
  const LineKind kind = ClassifyLine(line);
  if (kind != LineKind::kPoint) {
    out->kind = kind;
    return true;
  }
  const PointColumns& c = layout.columns;
  const int wanted = std::max(std::max(c.name, c.east), std::max(c.north, c.height)) + 1;
  FieldSpan spans[kMaxListedColumns];
  const int found = SplitFields(line, layout.delimiter, wanted, spans);

  struct Coordinate {
    int index;
    const char* name;
    double* value;
    FieldSpan* span;
  };
  Coordinate coordinates[3] = {
      {c.east, EastFieldName(layout.kind), &out->east, &out->eastField},
      {c.north, NorthFieldName(layout.kind), &out->north, &out->northField},
      {c.height, HeightFieldName(layout.kind), &out->height, &out->heightField},
  };
  // Checked in the order the fields stand in the line, so the first bad one
  // is reported.
  const auto order = [&coordinates](int i, int j) {
    if (coordinates[j].index < coordinates[i].index) std::swap(coordinates[i], coordinates[j]);
  };
  order(0, 1);
  order(1, 2);
  order(0, 1);

  out->name = c.name >= 0 && c.name < found
                  ? line.substr(spans[c.name].begin, spans[c.name].end - spans[c.name].begin)
                  : std::string_view();

  if (mayBeHeader) {
    bool anyNumber = false;
    for (Coordinate& k : coordinates) {
      double v = 0.0;
      if (k.index < found) {
        const FieldSpan s = spans[k.index];
        *k.span = s;
        bool comma = false;
        if (ParseField(line.substr(s.begin, s.end - s.begin), layout.delimiter, &v, &comma)) {
          anyNumber = true;
        }
      } else {
        *k.span = FieldSpan{kMissing, kMissing};
      }
    }
    if (!anyNumber) {
      out->kind = LineKind::kHeader;
      return true;
    }
  }

  bool commaDecimals = false;
  for (Coordinate& k : coordinates) {
    const auto field = [&k] {
      return Msg("{coordinate} (field {field})")
          .With("coordinate", MsgText(k.name))
          .With("field", std::to_string(k.index + 1));
    };
    if (k.index >= found) {
      const int count = CountFields(line, layout.delimiter);
      *error =
          MsgN("{field} is missing: the line has {n} field",
               "{field} is missing: the line has {n} fields", static_cast<unsigned long>(count))
              .With("field", field())
              .Translated();
      return false;
    }
    const FieldSpan s = spans[k.index];
    const std::string_view text = line.substr(s.begin, s.end - s.begin);
    *k.span = s;
    if (text.empty()) {
      *error = Msg("{field} is empty").With("field", field()).Translated();
      return false;
    }
    bool comma = false;
    if (!ParseField(text, layout.delimiter, k.value, &comma)) {
      *error = Msg("{field} is not a number: {text}")
                   .With("field", field())
                   .With("text", Quoted(text))
                   .Translated();
      return false;
    }
    commaDecimals = commaDecimals || comma;
    if (!std::isfinite(*k.value)) {
      *error = Msg("{field} is not finite: {text}")
                   .With("field", field())
                   .With("text", Quoted(text))
                   .Translated();
      return false;
    }
    if (layout.kind == PointKind::kGeodetic && k.value == &out->north && std::fabs(*k.value) > 90) {
      *error = Msg("{field} is beyond 90 degrees: {text}")
                   .With("field", field())
                   .With("text", Quoted(text))
                   .Translated();
      return false;
    }
  }
  if (c.name >= found) {
    const int count = CountFields(line, layout.delimiter);
    *error = MsgN("name (field {field}) is missing: the line has {n} field",
                  "name (field {field}) is missing: the line has {n} fields",
                  static_cast<unsigned long>(count))
                 .With("field", std::to_string(c.name + 1))
                 .Translated();
    return false;
  }
  out->kind = LineKind::kPoint;
  out->commaDecimals = commaDecimals;
  out->splitField = -1;
  out->splitEnd = 0;
  if (layout.delimiter == FieldDelimiter::kComma) {
    for (const Coordinate& k : coordinates) {
      const FieldSpan s = *k.span;
      if (!IsThousandsHead(line.substr(s.begin, s.end - s.begin))) continue;
      const std::size_t end = ThousandsGroupsEnd(line, s.end);
      if (end == 0 || CountFields(line, layout.delimiter) <= c.listed) continue;
      out->splitField = k.index;
      out->splitEnd = end;
      break;
    }
  }
  return true;
}

namespace {

// Eight bytes as a little-endian word.
inline std::uint64_t LoadEight(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// How many of the eight bytes of word (the first in its lowest byte) are
// decimal digits before the first that is not one.
inline int LeadingDigits(std::uint64_t word) {
  // A byte's high bit set where it is below '0' or above '9'.
  const std::uint64_t notDigit =
      ((word - 0x3030303030303030ULL) | (word + 0x4646464646464646ULL)) & 0x8080808080808080ULL;
  return notDigit == 0 ? 8 : __builtin_ctzll(notDigit) / 8;
}

// The number the eight digits of word spell, its first byte the most
// significant: pairs, then fours, then the eight, each step one multiply.
inline std::uint64_t EightDigitsValue(std::uint64_t word) {
  word -= 0x3030303030303030ULL;
  word = (word * 10) + (word >> 8);
  word = (((word & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
          (((word >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
         32;
  return word;
}

// 10^0 to 10^7, to make room for 0 to 7 digits.
constexpr std::uint64_t kDigitScales[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Adds the digits from p on to *mantissa (times ten per digit, wrapping past
// 64 bits) and gives the end of the digits: eight at a time while eight
// bytes of the text remain, then one at a time.
inline const char* AccumulateDigits(const char* p, const char* end, std::uint64_t* mantissa) {
  std::uint64_t m = *mantissa;
  while (end - p >= 8) {
    const std::uint64_t word = LoadEight(p);
    const int n = LeadingDigits(word);
    if (n == 8) {
      m = m * 100000000ULL + EightDigitsValue(word);
      p += 8;
      continue;
    }
    if (n > 0) {
      // The n digits moved to the top, zeros (as digits) below them.
      const std::uint64_t zeros = 0x3030303030303030ULL;
      const int shift = 8 * (8 - n);
      m = m * kDigitScales[n] + EightDigitsValue((word << shift) | (zeros >> (64 - shift)));
      p += n;
    }
    *mantissa = m;
    return p;
  }
  while (p != end) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit >= 10) break;
    m = m * 10 + digit;
    ++p;
  }
  *mantissa = m;
  return p;
}

// A plain decimal ([+-]digits[.digits], at most 19 digits) starting at p,
// converted as ParseDecimal's fast path converts it; gives where it ends,
// or null for anything else before a byte that is not part of a number.
const char* PlainDecimal(const char* p, const char* end, double* value) {
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  std::uint64_t mantissa = 0;
  const char* const digitsStart = p;
  p = AccumulateDigits(p, end, &mantissa);
  std::ptrdiff_t digits = p - digitsStart;
  std::ptrdiff_t fraction = 0;
  if (p != end && *p == '.') {
    const char* const fractionStart = ++p;
    p = AccumulateDigits(p, end, &mantissa);
    fraction = p - fractionStart;
    digits += fraction;
  }
  if (digits == 0 || digits > 19 || mantissa > (std::uint64_t{1} << 53) || fraction > 22) {
    return nullptr;
  }
  const double v =
      static_cast<double>(static_cast<std::int64_t>(mantissa)) / kPowersOfTen[fraction];
  *value = negative ? -v : v;
  return p;
}

}  // namespace

bool ReadPlainPointLine(std::string_view line, const PointFileLayout& layout, PointLine* out) {
  const PointColumns& c = layout.columns;
  const int wanted = std::max(std::max(c.name, c.east), std::max(c.north, c.height)) + 1;
  if (wanted > kMaxListedColumns || line.empty() || line.back() == '\r') return false;
  // What each field up to the last wanted is: 1, 2, 3 the coordinates.
  signed char role[kMaxListedColumns] = {};
  role[c.east] = 1;
  role[c.north] = 2;
  role[c.height] = 3;
  double* const values[4] = {nullptr, &out->east, &out->north, &out->height};
  FieldSpan* const spans[4] = {nullptr, &out->eastField, &out->northField, &out->heightField};
  const char* const text = line.data();
  const char* const end = text + line.size();
  const bool blankSeparated = layout.delimiter == FieldDelimiter::kBlank;
  const bool comma = layout.delimiter == FieldDelimiter::kComma;
  const char separator = SeparatorOf(layout.delimiter);
  const char* p = text;
  while (p != end && IsBlank(*p)) ++p;
  if (p == end || *p == '#' || *p == '\r') return false;  // blank, a comment, or a CR
  if (!blankSeparated) p = text;
  for (int k = 0; k < wanted; ++k) {
    // The field's start, blanks before it passed.
    while (p != end && IsBlank(*p)) ++p;
    if (blankSeparated && p == end) return false;  // too few fields
    const char* const begin = p;
    const char* last;  // the field's end, blanks after it left out
    if (role[k] != 0) {
      p = PlainDecimal(p, end, values[static_cast<int>(role[k])]);
      if (p == nullptr) return false;
      last = p;
      if (!blankSeparated) {
        while (p != end && IsBlank(*p)) ++p;
        if (p != end && *p != separator) return false;
      } else if (p != end && !IsBlank(*p)) {
        return false;
      }
      if (comma && last - begin <= 4 &&
          IsThousandsHead(std::string_view(begin, static_cast<std::size_t>(last - begin)))) {
        return false;  // perhaps a number split at a thousands separator
      }
      *spans[static_cast<int>(role[k])] =
          FieldSpan{static_cast<std::size_t>(begin - text), static_cast<std::size_t>(last - text)};
    } else if (blankSeparated) {
      while (p != end && !IsBlank(*p)) ++p;
      last = p;
    } else {
      while (p != end && *p != separator) ++p;
      last = p;
      while (last > begin && IsBlank(last[-1])) --last;
    }
    if (k == c.name) {
      out->name = std::string_view(begin, static_cast<std::size_t>(last - begin));
    }
    if (!blankSeparated) {
      // Past the separator; the line ends where the last field does.
      if (p == end) {
        if (k + 1 < wanted) return false;  // too few fields
      } else {
        ++p;
      }
    }
  }
  if (layout.kind == PointKind::kGeodetic && std::fabs(out->north) > 90) return false;
  if (c.name < 0) out->name = std::string_view();
  out->kind = LineKind::kPoint;
  out->commaDecimals = false;
  out->splitField = -1;
  out->splitEnd = 0;
  return true;
}

std::string SplitNumberPhrase(std::string_view rawLine, const PointLine& point,
                              const PointFileLayout& layout) {
  const std::string_view line = WithoutCarriageReturn(rawLine);
  const PointColumns& c = layout.columns;
  const char* name = point.splitField == c.east    ? EastFieldName(layout.kind)
                     : point.splitField == c.north ? NorthFieldName(layout.kind)
                                                   : HeightFieldName(layout.kind);
  const FieldSpan s = point.splitField == c.east    ? point.eastField
                      : point.splitField == c.north ? point.northField
                                                    : point.heightField;
  const std::string_view whole = line.substr(s.begin, point.splitEnd - s.begin);
  const bool several = whole.find(',') != whole.rfind(',');
  return (several ? Msg("{coordinate} (field {field}) and the fields after it read like one "
                        "number with a thousands separator, {whole}: the {coordinate} is taken "
                        "as {taken}")
                  : Msg("{coordinate} (field {field}) and the field after it read like one "
                        "number with a thousands separator, {whole}: the {coordinate} is taken "
                        "as {taken}"))
      .With("coordinate", MsgText(name))
      .With("field", std::to_string(point.splitField + 1))
      .With("whole", Quoted(whole))
      .With("taken", std::string(line.substr(s.begin, s.end - s.begin)))
      .Translated();
}

std::string SplitNumberWarning(const std::string& file, std::size_t count, std::size_t first,
                               const std::string& phrase) {
  return (count > 1 ? Msg("warning: {file}:{line}: {phrase}; {count} lines in all look like "
                          "this (write numbers without separators)")
                          .With("count", std::to_string(count))
                    : Msg("warning: {file}:{line}: {phrase} (write numbers without separators)"))
      .With("file", FromTerminal(file))
      .With("line", std::to_string(first))
      .With("phrase", phrase)
      .Translated();
}

PointFileReader::PointFileReader(std::istream& in, std::string fileName, PointKind kind,
                                 const PointColumns& columns)
    : in_(in), fileName_(std::move(fileName)) {
  layout_.kind = kind;
  layout_.columns = columns;
}

bool PointFileReader::NextLine(std::string_view* line) {
  for (;;) {
    if (chunkOpen_) {
      const std::string_view chunk(chunk_);
      const std::size_t cr = chunk.find('\r', chunkPos_);
      const bool crlf =
          cr != std::string_view::npos && cr + 1 == chunk.size() && chunkEndsWithNewline_;
      if (cr != std::string_view::npos && !crlf) {
        // A lone CR ends a line inside the chunk.
        *line = chunk.substr(chunkPos_, cr - chunkPos_);
        chunkPos_ = cr + 1;
        if (chunkPos_ == chunk.size() && !chunkEndsWithNewline_) chunkOpen_ = false;
        return true;
      }
      chunkOpen_ = false;
      if (chunkPos_ == chunk.size() && !chunkEndsWithNewline_) continue;  // nothing left
      *line = chunk.substr(chunkPos_, (crlf ? cr : chunk.size()) - chunkPos_);
      return true;
    }
    if (!std::getline(in_, chunk_)) return false;
    if (!started_) {
      // The file's first bytes: UTF-16 is refused, a UTF-8 byte-order mark
      // (Excel's "CSV UTF-8") is no part of the first name.
      started_ = true;
      const std::string encoding = UnreadEncoding(chunk_);
      if (!encoding.empty()) {
        error_ = Msg("cannot read point file \"{file}\": {error}")
                     .With("file", FromTerminal(fileName_))
                     .With("error", UnreadEncodingRefusal(encoding))
                     .Translated();
        return false;
      }
      chunk_.erase(0, Utf8MarkLength(chunk_));
    }
    chunkEndsWithNewline_ = !in_.eof();
    chunkPos_ = 0;
    chunkOpen_ = true;
  }
}

bool PointFileReader::Next(FilePoint* point) {
  if (!error_.empty()) return false;
  std::string_view line;
  while (NextLine(&line)) {
    ++lineNumber_;
    if (ClassifyLine(line) != LineKind::kPoint) continue;
    const bool first = !layoutKnown_;
    if (first) {
      layout_.delimiter = DetectDelimiter(line, layout_.columns.listed);
      layoutKnown_ = true;
    }
    PointLine read;
    std::string problem;
    if (!ReadPointLine(line, layout_, first, &read, &problem)) {
      error_ = Msg("{file}:{line}: {problem}")
                   .With("file", FromTerminal(fileName_))
                   .With("line", std::to_string(lineNumber_))
                   .With("problem", problem)
                   .Translated();
      return false;
    }
    if (read.kind == LineKind::kHeader) {
      header_ = std::string(line);
      hasHeader_ = true;
      continue;
    }
    if (read.splitField >= 0 && splitLines_++ == 0) {
      firstSplitLine_ = lineNumber_;
      firstSplitPhrase_ = SplitNumberPhrase(line, read, layout_);
    }
    point->name = std::string(read.name);
    point->east = read.east;
    point->north = read.north;
    point->height = read.height;
    point->line = lineNumber_;
    return true;
  }
  if (in_.bad()) {
    error_ = Msg("cannot read point file \"{file}\": {error}")
                 .With("file", FromTerminal(fileName_))
                 .With("error", SystemErrorText(errno))
                 .Translated();
  }
  return false;
}

std::vector<std::string> PointFileReader::warnings() const {
  if (splitLines_ == 0) return {};
  return {SplitNumberWarning(fileName_, splitLines_, firstSplitLine_, firstSplitPhrase_)};
}

bool ReadPointFile(const std::string& path, PointKind kind, const PointColumns& columns,
                   std::vector<FilePoint>* points, std::string* error,
                   std::vector<std::string>* warnings) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = Msg("cannot read point file \"{file}\": {error}")
                 .With("file", FromTerminal(path))
                 .With("error", SystemErrorText(errno))
                 .Translated();
    return false;
  }
  PointFileReader reader(in, path, kind, columns);
  FilePoint point;
  while (reader.Next(&point)) points->push_back(point);
  if (warnings != nullptr) *warnings = reader.warnings();
  if (!reader.error().empty()) {
    *error = reader.error();
    return false;
  }
  return true;
}

}  // namespace quorvin
