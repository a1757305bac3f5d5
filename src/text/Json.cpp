#include "text/Json.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "text/Quoting.h"
#include "text/TextEncoding.h"
#include "text/Translate.h"

// Why this reader is the project's own and not RapidJSON's: Debian 12's
// RapidJSON 1.1.0 reads some numbers wrongly in full precision (0e-100 as
// 1.01e31, 1e-325 written out in full as -2.2e307) or crashes on them, its
// reader recurses once per nesting level (110,000 levels overflow the
// stack), it keeps the first of two equal keys, and UBSan stops inside its
// internal stack (a null pointer plus an offset) on every document. Reading
// its numbers as strings and converting them ourselves would still leave
// the recursion and its exponent arithmetic (an int that overflows after
// some 200 MB of fraction zeros). This reader is iterative, checks the
// grammar itself and leaves each number's conversion to std::from_chars.
//
// Why std::from_chars for the numbers: libstdc++ 12 converts decimal text
// correctly rounded (Lemire's fast_float, with its exact slow path for hard
// cases and for any number of digits), independent of the locale, without
// needing a terminating zero byte; bench/bench_json.cpp measures it at
// several times the speed of strtod_l in the C locale on a result
// document's numbers (docs/performance.md has the figures). It says
// result_out_of_range without a value beyond the double range in either
// direction; below it the correctly rounded value is a signed zero, which is
// given here, and above it the number is refused.

namespace quorvin {

namespace {

// Where a value being read stands: the open object or array and where its
// children start on the stack of values waiting for their container.
struct Frame {
  bool object = false;
  std::size_t firstChild = 0;  // index into the pending stack
  // Keys seen so far, once an object has more members than a linear search
  // should scan; key -> the byte where it stands.
  std::unique_ptr<std::unordered_map<std::string, std::uint32_t>> keys;
};

constexpr std::size_t kLinearKeySearch = 16;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendUtf8(std::uint32_t code, std::string* out) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (code >> 18));
    *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The length of the well-formed UTF-8 sequence at text[at] (RFC 3629), or 0.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = byte(at);
  const std::size_t left = text.size() - at;
  const auto tail = [&](std::size_t i) { return (byte(at + i) & 0xC0) == 0x80; };
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && tail(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !tail(1) || !tail(2)) return 0;
    const unsigned char c1 = byte(at + 1);
    if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
    if (c == 0xED && c1 > 0x9F) return 0;  // a surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !tail(1) || !tail(2) || !tail(3)) return 0;
    const unsigned char c1 = byte(at + 1);
    if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
    if (c == 0xF4 && c1 > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// A key's place for a message: a JSON pointer (RFC 6901) with every byte
// outside printable ASCII escaped.
std::string PointerSegment(std::string_view key) {
  std::string segment = "/";
  for (const char c : key) {
    if (c == '~') {
      segment += "~0";
    } else if (c == '/') {
      segment += "~1";
    } else {
      segment += c;
    }
  }
  return segment;
}

}  // namespace

// ------------------------------------------------------------------ parsing

class JsonParser {
 public:
  JsonParser(std::string_view text, JsonDocument* document, std::string* error)
      : text_(text), nodes_(document->nodes_), strings_(document->strings_), error_(error) {}

  bool Parse() {
    if (text_.size() > kJsonTextLimit) {
      *error_ = Msg("not JSON: the text is longer than {limit} bytes (at byte 0)")
                    .With("limit", std::to_string(kJsonTextLimit))
                    .Translated();
      return false;
    }
    if (text_.size() >= 3 && text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    // A result document holds a value per 11 bytes or so; reserving fewer
    // spares most of the copies as the nodes grow, and untouched reserved
    // memory costs no more than its addresses.
    nodes_.reserve(text_.size() / 16 + 1);
    SkipSpace();
    if (pos_ == text_.size()) return Syntax(N_("The document is empty."), pos_);
    for (;;) {
      // A value starts at pos_ (white space skipped).
      bool opened = false;
      if (!Value(&opened)) return false;
      if (opened) continue;
      // A value is complete: close the containers it completes, then find
      // where the next value starts.
      for (;;) {
        if (frames_.empty()) {
          SkipSpace();
          if (pos_ != text_.size()) {
            return Syntax(N_("The document root must not be followed by other values."), pos_);
          }
          nodes_.push_back(pending_.back());
          return true;
        }
        SkipSpace();
        const char c = Peek();
        Frame& frame = frames_.back();
        if (frame.object) {
          if (c == ',') {
            ++pos_;
            SkipSpace();
            if (!MemberKey()) return false;
            break;
          }
          if (c != '}' || AtEnd()) {
            return Syntax(N_("Missing a comma or '}' after an object member."), pos_);
          }
        } else {
          if (c == ',') {
            ++pos_;
            SkipSpace();
            break;
          }
          if (c != ']' || AtEnd()) {
            return Syntax(N_("Missing a comma or ']' after an array element."), pos_);
          }
        }
        ++pos_;
        Close();
      }
    }
  }

 private:
  using Node = JsonDocument::Node;

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void SkipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }

  // what is a text marked with N_.
  bool Syntax(const char* what, std::size_t at) {
    *error_ = Msg("not JSON: {what} (at byte {at})")
                  .With("what", MsgText(what))
                  .With("at", std::to_string(at))
                  .Translated();
    return false;
  }

  Node NewNode(JsonKind kind, std::size_t offset) const {
    Node node;
    node.kind = kind;
    node.offset = static_cast<std::uint32_t>(offset);
    return node;
  }

  // Reads the value at pos_ onto the pending stack, or opens its object or
  // array (*opened; then pos_ is where its first child starts, or a value
  // is complete when it was empty).
  bool Value(bool* opened) {
    const std::size_t start = pos_;
    const char c = Peek();
    if (AtEnd()) return Syntax(N_("Invalid value."), pos_);
    switch (c) {
      case '{':
      case '[': {
        if (frames_.size() >= static_cast<std::size_t>(kJsonNestingLimit)) {
          *error_ = "nested deeper than " + std::to_string(kJsonNestingLimit) + " levels at byte " +
                    std::to_string(start);
          return false;
        }
        const bool object = c == '{';
        ++pos_;
        Frame frame;
        frame.object = object;
        pending_.push_back(NewNode(object ? JsonKind::kObject : JsonKind::kArray, start));
        frame.firstChild = pending_.size();
        frames_.push_back(std::move(frame));
        SkipSpace();
        if (Peek() == (object ? '}' : ']') && !AtEnd()) {
          ++pos_;
          Close();
          return true;  // a complete (empty) value
        }
        if (object && !MemberKey()) return false;
        *opened = true;
        return true;
      }
      case '"': {
        Node node = NewNode(JsonKind::kString, start);
        if (!String(&node)) return false;
        pending_.push_back(node);
        return true;
      }
      case 't':
        return Literal("true", JsonKind::kTrue);
      case 'f':
        return Literal("false", JsonKind::kFalse);
      case 'n':
        return Literal("null", JsonKind::kNull);
      default:
        if (c == '-' || IsDigit(c)) return NumberValue();
        return Syntax(N_("Invalid value."), pos_);
    }
  }

  bool Literal(std::string_view word, JsonKind kind) {
    const std::size_t start = pos_;
    for (const char w : word) {
      if (AtEnd() || text_[pos_] != w) return Syntax(N_("Invalid value."), pos_);
      ++pos_;
    }
    pending_.push_back(NewNode(kind, start));
    return true;
  }

  // A member's key at pos_, its duplicate check, and the colon after it;
  // pos_ is then where the member's value starts.
  bool MemberKey() {
    if (Peek() != '"' || AtEnd()) return Syntax(N_("Missing a name for object member."), pos_);
    Node key = NewNode(JsonKind::kString, pos_);
    if (!String(&key)) return false;
    if (!CheckKey(key)) return false;
    pending_.push_back(key);
    SkipSpace();
    if (Peek() != ':' || AtEnd()) {
      return Syntax(N_("Missing a colon after a name of object member."), pos_);
    }
    ++pos_;
    SkipSpace();
    return true;
  }

  std::string_view KeyText(const Node& key) const {
    return std::string_view(strings_).substr(key.span.start, key.span.size);
  }

  bool CheckKey(const Node& key) {
    Frame& frame = frames_.back();
    const std::string_view text = KeyText(key);
    const std::size_t members = (pending_.size() - frame.firstChild) / 2;
    std::uint32_t first = 0;
    bool repeated = false;
    if (frame.keys) {
      const auto found = frame.keys->find(std::string(text));
      if (found != frame.keys->end()) {
        repeated = true;
        first = found->second;
      }
    } else {
      for (std::size_t m = 0; m < members && !repeated; ++m) {
        const Node& other = pending_[frame.firstChild + 2 * m];
        if (KeyText(other) == text) {
          repeated = true;
          first = other.offset;
        }
      }
    }
    if (repeated) {
      std::string place;
      for (std::size_t f = 0; f + 1 < frames_.size(); ++f) {
        const std::size_t childEnd = frames_[f + 1].firstChild - 1;  // the child container
        if (frames_[f].object) {
          place += PointerSegment(KeyText(pending_[childEnd - 1]));
        } else {
          place += "/" + std::to_string(childEnd - frames_[f].firstChild);
        }
      }
      *error_ = Msg("duplicate key {key} at byte {at} (first at byte {first}) in {place}")
                    .With("key", QuotedForMessage(std::string(text)))
                    .With("at", std::to_string(key.offset))
                    .With("first", std::to_string(first))
                    .With("place", place.empty() ? Msg("the top-level object")
                                                 : Verbatim(EscapedBytes(place)))
                    .Translated();
      return false;
    }
    if (!frame.keys && members + 1 > kLinearKeySearch) {
      frame.keys = std::make_unique<std::unordered_map<std::string, std::uint32_t>>();
      for (std::size_t m = 0; m < members; ++m) {
        const Node& other = pending_[frame.firstChild + 2 * m];
        frame.keys->emplace(std::string(KeyText(other)), other.offset);
      }
    }
    if (frame.keys) frame.keys->emplace(std::string(text), key.offset);
    return true;
  }

  // Ends the innermost object or array: its children move, in order, to
  // the document's nodes, and it becomes one complete value.
  void Close() {
    const Frame& frame = frames_.back();
    Node& container = pending_[frame.firstChild - 1];
    const std::size_t children = pending_.size() - frame.firstChild;
    container.span.start = static_cast<std::uint32_t>(nodes_.size());
    container.span.size = static_cast<std::uint32_t>(frame.object ? children / 2 : children);
    nodes_.insert(nodes_.end(), pending_.begin() + static_cast<std::ptrdiff_t>(frame.firstChild),
                  pending_.end());
    pending_.resize(frame.firstChild);
    frames_.pop_back();
  }

  // The string at pos_ (its opening quote), decoded into the document's
  // string bytes.
  bool String(Node* node) {
    ++pos_;
    const std::size_t begin = strings_.size();
    for (;;) {
      // Plain bytes up to the next quote, escape, control byte or non-ASCII.
      std::size_t run = pos_;
      while (run < text_.size()) {
        const unsigned char b = static_cast<unsigned char>(text_[run]);
        if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
        ++run;
      }
      strings_.append(text_.data() + pos_, run - pos_);
      pos_ = run;
      if (AtEnd()) return Syntax(N_("Missing a closing quotation mark in string."), pos_);
      const unsigned char b = static_cast<unsigned char>(text_[pos_]);
      if (b == '"') {
        ++pos_;
        break;
      }
      if (b < 0x20) {
        return Syntax(N_("Control character in string: write it as an escape."), pos_);
      }
      if (b >= 0x80) {
        const std::size_t length = Utf8Length(text_, pos_);
        if (length == 0) return Syntax(N_("Invalid encoding in string: not UTF-8."), pos_);
        strings_.append(text_.data() + pos_, length);
        pos_ += length;
        continue;
      }
      // An escape.
      const std::size_t escape = pos_;
      ++pos_;
      if (AtEnd()) return Syntax(N_("Missing a closing quotation mark in string."), pos_);
      const char e = text_[pos_++];
      switch (e) {
        case '"':
          strings_ += '"';
          break;
        case '\\':
          strings_ += '\\';
          break;
        case '/':
          strings_ += '/';
          break;
        case 'b':
          strings_ += '\b';
          break;
        case 'f':
          strings_ += '\f';
          break;
        case 'n':
          strings_ += '\n';
          break;
        case 'r':
          strings_ += '\r';
          break;
        case 't':
          strings_ += '\t';
          break;
        case 'u': {
          std::uint32_t code = 0;
          if (!Hex4(escape, &code)) return false;
          if (code >= 0xDC00 && code <= 0xDFFF) {
            return Syntax(N_("The surrogate pair in string is invalid."), escape);
          }
          if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
              return Syntax(N_("The surrogate pair in string is invalid."), escape);
            }
            pos_ += 2;
            if (!Hex4(escape, &low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) {
              return Syntax(N_("The surrogate pair in string is invalid."), escape);
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(code, &strings_);
          break;
        }
        default:
          return Syntax(N_("Invalid escape character in string."), escape);
      }
    }
    node->span.start = static_cast<std::uint32_t>(begin);
    node->span.size = static_cast<std::uint32_t>(strings_.size() - begin);
    return true;
  }

  bool Hex4(std::size_t escape, std::uint32_t* code) {
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k) {
      const int digit = AtEnd() ? -1 : HexValue(text_[pos_]);
      if (digit < 0) return Syntax(N_("Incorrect hex digit after \\u escape in string."), escape);
      value = value * 16 + static_cast<std::uint32_t>(digit);
      ++pos_;
    }
    *code = value;
    return true;
  }

  // A number at pos_: JSON's grammar checked here, the value converted by
  // std::from_chars from the same text.
  bool NumberValue() {
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const char* const first = begin + pos_;
    const char* p = first;
    const bool negative = *p == '-';
    if (negative) ++p;
    const auto digits = [&](const char* q) {
      while (q != end && IsDigit(*q)) ++q;
      return q;
    };
    if (p == end || !IsDigit(*p)) {
      return Syntax(N_("Invalid value."), static_cast<std::size_t>(p - begin));
    }
    p = *p == '0' ? p + 1 : digits(p);
    const char* const integerEnd = p;
    if (p != end && *p == '.') {
      ++p;
      if (p == end || !IsDigit(*p)) {
        return Syntax(N_("Miss fraction part in number."), static_cast<std::size_t>(p - begin));
      }
      p = digits(p);
    }
    const char* exponentDigits = nullptr;
    if (p != end && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p != end && (*p == '+' || *p == '-')) ++p;
      if (p == end || !IsDigit(*p)) {
        return Syntax(N_("Miss exponent in number."), static_cast<std::size_t>(p - begin));
      }
      exponentDigits = p;
      p = digits(p);
    }
    const char* const last = p;
    pos_ = static_cast<std::size_t>(last - begin);
    Node node = NewNode(JsonKind::kNumber, static_cast<std::size_t>(first - begin));
    // Digits only: kept exactly when it fits 64 bits (a count).
    if (integerEnd == last && !negative && last - first <= 20) {
      std::uint64_t integer = 0;
      const std::from_chars_result r = std::from_chars(first, last, integer);
      if (r.ec == std::errc() && r.ptr == last) {
        node.isCount = true;
        node.integer = integer;
        pending_.push_back(node);
        return true;
      }
    }
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(first, last, value);
    if (r.ptr != last || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
      return Syntax(N_("Invalid value."), node.offset);  // not expected: the grammar is checked
    }
    if (r.ec == std::errc::result_out_of_range) {
      if (BelowTheSmallestDouble(first + (negative ? 1 : 0), integerEnd, last, exponentDigits)) {
        value = negative ? -0.0 : 0.0;
      } else {
        return Syntax(N_("Number too big to be stored in double."), node.offset);
      }
    }
    node.number = value;
    pending_.push_back(node);
    return true;
  }

  // Whether a number that from_chars found beyond the doubles lies below
  // them rather than above: its first significant digit stands after the
  // decimal point, counting the exponent in. digits is where the unsigned
  // number starts, integerEnd where its integer part ends, exponentDigits
  // its exponent's digits (or none).
  static bool BelowTheSmallestDouble(const char* digits, const char* integerEnd, const char* last,
                                     const char* exponentDigits) {
    // The value is 0.d... times ten to the power `magnitude`.
    std::int64_t magnitude = 0;
    if (*digits != '0') {
      magnitude = integerEnd - digits;
    } else {
      const char* q = integerEnd;
      if (q != last && *q == '.') ++q;
      while (q != last && *q == '0') {
        --magnitude;
        ++q;
      }
    }
    std::int64_t exponent = 0;
    if (exponentDigits != nullptr) {
      for (const char* q = exponentDigits; q != last && IsDigit(*q); ++q) {
        if (exponent < 1000000000) exponent = exponent * 10 + (*q - '0');
      }
      if (exponentDigits[-1] == '-') exponent = -exponent;
    }
    return magnitude + exponent <= 0;
  }

  std::string_view text_;
  std::vector<Node>& nodes_;
  std::string& strings_;
  std::string* error_;
  std::size_t pos_ = 0;
  std::vector<Node> pending_;
  std::vector<Frame> frames_;
};

bool JsonDocument::Parse(std::string_view text, std::string* error) {
  nodes_.clear();
  strings_.clear();
  parsed_ = false;
  JsonParser parser(text, this, error);
  bool parsed = false;
  try {
    parsed = parser.Parse();
  } catch (const std::bad_alloc&) {
    // Some 16 bytes a value: a text of a billion tiny values needs more than
    // a machine may have.
    *error = Msg("cannot hold the values of {size} bytes of JSON in memory")
                 .With("size", std::to_string(text.size()))
                 .Translated();
  }
  if (!parsed) {
    nodes_ = std::vector<Node>();
    strings_ = std::string();
    return false;
  }
  parsed_ = true;
  return true;
}

JsonValue JsonDocument::Root() const {
  if (!parsed_ || nodes_.empty()) return JsonValue();
  return JsonValue(this, nodes_.size() - 1);
}

// ------------------------------------------------------------------ values

JsonKind JsonValue::Kind() const {
  return *this ? document_->nodes_[index_].kind : JsonKind::kNull;
}

bool JsonValue::IsBool() const {
  return *this && (Kind() == JsonKind::kTrue || Kind() == JsonKind::kFalse);
}

bool JsonValue::Bool() const { return *this && Kind() == JsonKind::kTrue; }

double JsonValue::Number() const {
  if (!IsNumber()) return 0.0;
  const JsonDocument::Node& node = document_->nodes_[index_];
  // An integer's conversion to double rounds to nearest, as from_chars does.
  return node.isCount ? static_cast<double>(node.integer) : node.number;
}

bool JsonValue::Count(std::uint64_t* count) const {
  if (!IsNumber()) return false;
  const JsonDocument::Node& node = document_->nodes_[index_];
  if (!node.isCount) return false;
  *count = node.integer;
  return true;
}

std::string_view JsonValue::Text() const {
  if (!IsString()) return std::string_view();
  const JsonDocument::Node& node = document_->nodes_[index_];
  return std::string_view(document_->strings_).substr(node.span.start, node.span.size);
}

std::size_t JsonValue::Size() const {
  if (!IsArray() && !IsObject()) return 0;
  return document_->nodes_[index_].span.size;
}

JsonValue JsonValue::Element(std::size_t i) const {
  if (!IsArray() || i >= Size()) return JsonValue();
  return JsonValue(document_, document_->nodes_[index_].span.start + i);
}

JsonValue JsonValue::Key(std::size_t i) const {
  if (!IsObject() || i >= Size()) return JsonValue();
  return JsonValue(document_, document_->nodes_[index_].span.start + 2 * i);
}

JsonValue JsonValue::Member(std::size_t i) const {
  if (!IsObject() || i >= Size()) return JsonValue();
  return JsonValue(document_, document_->nodes_[index_].span.start + 2 * i + 1);
}

JsonValue JsonValue::Find(std::string_view key) const {
  const std::size_t n = IsObject() ? Size() : 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (Key(i).Text() == key) return Member(i);
  }
  return JsonValue();
}

std::size_t JsonValue::Offset() const { return *this ? document_->nodes_[index_].offset : 0; }

// ------------------------------------------------------------------ scanning

namespace {

// The end of the string token that starts (with its quote) at text[at], just
// past its closing quote; npos when it does not close.
std::size_t StringTokenEnd(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// The bytes a string token stands for; false when it is no valid string.
bool DecodedToken(std::string_view token, std::string* bytes) {
  if (token.find('\\') == std::string_view::npos) {
    bytes->assign(token.substr(1, token.size() - 2));
    return true;
  }
  JsonDocument document;
  std::string error;
  if (!document.Parse(token, &error)) return false;
  bytes->assign(document.Root().Text());
  return true;
}

}  // namespace

bool JsonTopLevelString(std::string_view text, std::string_view key, std::string* value) {
  std::size_t pos = text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  const auto skipSpace = [&] {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
  };
  skipSpace();
  if (pos >= text.size() || text[pos] != '{') return false;
  ++pos;
  std::string name;
  for (;;) {
    skipSpace();
    if (pos >= text.size() || text[pos] != '"') return false;
    const std::size_t keyEnd = StringTokenEnd(text, pos);
    if (keyEnd == std::string_view::npos) return false;
    const std::string_view keyToken = text.substr(pos, keyEnd - pos);
    pos = keyEnd;
    skipSpace();
    if (pos >= text.size() || text[pos] != ':') return false;
    ++pos;
    skipSpace();
    if (pos >= text.size()) return false;
    if (DecodedToken(keyToken, &name) && name == key) {
      if (text[pos] != '"') return false;
      const std::size_t end = StringTokenEnd(text, pos);
      return end != std::string_view::npos && DecodedToken(text.substr(pos, end - pos), value);
    }
    // Step over the value.
    if (text[pos] == '"') {
      pos = StringTokenEnd(text, pos);
      if (pos == std::string_view::npos) return false;
    } else if (text[pos] == '{' || text[pos] == '[') {
      std::size_t depth = 0;
      do {
        const char c = text[pos];
        if (c == '"') {
          pos = StringTokenEnd(text, pos);
          if (pos == std::string_view::npos) return false;
          continue;
        }
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') --depth;
        ++pos;
      } while (depth > 0 && pos < text.size());
      if (depth > 0) return false;
    } else {
      while (pos < text.size() && text[pos] != ',' && text[pos] != '}' && !IsSpace(text[pos])) {
        ++pos;
      }
    }
    skipSpace();
    if (pos >= text.size() || text[pos] != ',') return false;
    ++pos;
  }
}

// ------------------------------------------------------------------ members

JsonValue JsonObjectReader::Find(const char* key, bool required) const {
  // The readers ask for members mostly in the order the writers wrote them:
  // the search starts after the member found last. Keys are unique, so the
  // order of the search changes nothing found.
  const std::string_view wanted(key);
  const std::size_t n = object_.Size();
  std::size_t i = next_ < n ? next_ : 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (object_.Key(i).Text() == wanted) {
      next_ = i + 1;
      return object_.Member(i);
    }
    if (++i == n) i = 0;
  }
  if (required) Fail(Msg("no \"{key}\" member").With("key", key));
  return JsonValue();
}

bool JsonObjectReader::Number(const char* key, double* value, bool nullable) const {
  const JsonValue v = Find(key);
  if (!v) return false;
  if (nullable && v.IsNull()) {
    *value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (!v.IsNumber()) return Fail(Msg("\"{key}\" is not a number").With("key", key));
  *value = v.Number();
  return true;
}

bool JsonObjectReader::Count(const char* key, std::size_t* value) const {
  const JsonValue v = Find(key);
  if (!v) return false;
  std::uint64_t count = 0;
  if (!v.Count(&count) || count > std::numeric_limits<std::size_t>::max()) {
    return Fail(Msg("\"{key}\" is not a count").With("key", key));
  }
  *value = static_cast<std::size_t>(count);
  return true;
}

bool JsonObjectReader::Text(const char* key, std::string* value) const {
  const JsonValue v = Find(key);
  if (!v) return false;
  if (!v.IsString()) return Fail(Msg("\"{key}\" is not a string").With("key", key));
  value->assign(v.Text());
  return true;
}

bool JsonObjectReader::Flag(const char* key, bool* value) const {
  const JsonValue v = Find(key);
  if (!v) return false;
  if (!v.IsBool()) return Fail(Msg("\"{key}\" is not true or false").With("key", key));
  *value = v.Bool();
  return true;
}

bool JsonObjectReader::Name(const char* key, const char* hexKey, std::string* name) const {
  std::string text;
  if (!Text(key, &text)) return false;
  const JsonValue hex = Find(hexKey, false);
  if (!hex) {
    *name = std::move(text);
    return true;
  }
  const std::string_view digits = hex.Text();
  if (!hex.IsString() || digits.size() % 2 != 0) {
    return Fail(Msg("\"{key}\" is not a hex string").With("key", hexKey));
  }
  std::string bytes;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int high = HexValue(digits[i]);
    const int low = HexValue(digits[i + 1]);
    if (high < 0 || low < 0) {
      return Fail(Msg("\"{key}\" is not a hex string").With("key", hexKey));
    }
    bytes += static_cast<char>(high * 16 + low);
  }
  *name = std::move(bytes);
  return true;
}

JsonValue JsonObjectReader::Object(const char* key, bool required) const {
  const JsonValue v = Find(key, required);
  if (!v) return v;
  if (!v.IsObject()) {
    Fail(Msg("\"{key}\" is not an object").With("key", key));
    return JsonValue();
  }
  return v;
}

bool JsonObjectReader::Fail(const Message& what) const {
  *error_ = where_ + what.Translated();
  return false;
}

}  // namespace quorvin
