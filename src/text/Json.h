// JSON text (RFC 8259) read into a tree of values, and a reader of one
// object's members that names where each fault is: the one JSON reader of
// the documents the programs read back (the calibration file of
// quorvin-report --save, the result document of Quorvin).
//
// What a document read here can rely on:
// - Every number is the correctly rounded double of its decimal text
//   (round-half-even, as the C library's strtod in the C locale gives it);
//   -0 is negative zero; a magnitude below the smallest subnormal double is
//   zero with the number's sign; one beyond the largest double is refused.
//   A number written with digits only (no sign, fraction or exponent) that
//   fits 64 bits is also kept exactly as a count.
// - Values nest at most kJsonNestingLimit levels (an object or array at the
//   top is level 1); the text is read without recursion, so no text can
//   exhaust the stack.
// - No object holds the same key twice.
// - The text is UTF-8: every string is well-formed UTF-8 (RFC 3629) after
//   its escapes are decoded, a \u escape of half a surrogate pair without
//   its other half is refused, and bytes outside strings are JSON's own.
//   A UTF-8 byte-order mark before the text is skipped, as the earlier
//   reader did.
// - Anything else is refused with one line naming the byte (counted from 0,
//   the byte-order mark included) where the fault was found, e.g.
//     not JSON: Missing a comma or '}' after an object member. (at byte 412)
//     not JSON: Invalid encoding in string: not UTF-8. (at byte 88)
//     nested deeper than 128 levels at byte 3071
//     duplicate key "Offsetx" at byte 530 (first at byte 412) in /horizontal/parameters
//   Syntax errors keep the wording of RapidJSON's English messages, which
//   the documents' readers showed before.
#ifndef QUORVIN_TEXT_JSON_H_
#define QUORVIN_TEXT_JSON_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/Translate.h"

namespace quorvin {

// The deepest nesting a document may have.
constexpr int kJsonNestingLimit = 128;

// The longest text ParseJson reads: offsets are kept in 32 bits.
constexpr std::size_t kJsonTextLimit = 0xFFFFFFFEu;

enum class JsonKind : std::uint8_t { kNull, kFalse, kTrue, kNumber, kString, kArray, kObject };

class JsonDocument;

// One value of a parsed document: a small view, valid while its document
// lives and is not parsed again. A default-constructed JsonValue is no value
// (it tests false); Find gives it for a missing member. Asking a value for
// what its kind does not have (Number of a string, Element of an object,
// anything of no value) gives 0, false, an empty text or no value.
class JsonValue {
 public:
  JsonValue() = default;

  explicit operator bool() const { return document_ != nullptr; }

  JsonKind Kind() const;
  bool IsNull() const { return *this && Kind() == JsonKind::kNull; }
  bool IsBool() const;
  bool IsNumber() const { return *this && Kind() == JsonKind::kNumber; }
  bool IsString() const { return *this && Kind() == JsonKind::kString; }
  bool IsArray() const { return *this && Kind() == JsonKind::kArray; }
  bool IsObject() const { return *this && Kind() == JsonKind::kObject; }

  // true for `true`.
  bool Bool() const;
  // The correctly rounded double of the number's text (always finite).
  double Number() const;
  // The number as a count: true, with *count, when its text is decimal
  // digits only ("0", "17", not "-0", "1.0", "1e1") and below 2^64.
  bool Count(std::uint64_t* count) const;
  // The string's bytes with its escapes decoded (valid UTF-8; may hold
  // zero bytes written as \u0000).
  std::string_view Text() const;

  // An array's elements or an object's members; 0 for any other value.
  std::size_t Size() const;
  // Element i (from 0) of an array.
  JsonValue Element(std::size_t i) const;
  // The key (a string value) and the value of member i (from 0), in the
  // order of the text.
  JsonValue Key(std::size_t i) const;
  JsonValue Member(std::size_t i) const;
  // The value of the object's member named key, or no value.
  JsonValue Find(std::string_view key) const;

  // The byte of the text where the value starts.
  std::size_t Offset() const;

 private:
  friend class JsonDocument;
  JsonValue(const JsonDocument* document, std::size_t index) : document_(document), index_(index) {}

  const JsonDocument* document_ = nullptr;
  std::size_t index_ = 0;
};

// A parsed JSON text, holding every value (16 bytes each) and the bytes of
// every string.
class JsonDocument {
 public:
  // Parses text (at most kJsonTextLimit bytes), replacing what the document
  // held. Returns false, with *error the one line described at the top of
  // this file, when text is not one JSON value as described there; the
  // document then holds no value. Memory running out while the values are
  // stored is refused too ("cannot hold the values of N bytes of JSON in
  // memory"), not thrown.
  bool Parse(std::string_view text, std::string* error);

  // The top-level value; no value before a successful Parse.
  JsonValue Root() const;

 private:
  friend class JsonValue;
  friend class JsonParser;

  // 16 bytes: a text of at most kJsonTextLimit bytes holds fewer values,
  // and fewer string bytes, than 32 bits count.
  struct Span {
    std::uint32_t start;  // string: first byte in strings_; array, object:
                          // first child in nodes_ (an object's children are
                          // key, value, key, value, ...)
    std::uint32_t size;   // string: bytes; array: elements; object: members
  };
  struct Node {
    JsonKind kind = JsonKind::kNull;
    bool isCount = false;      // a number kept as `integer`
    std::uint32_t offset = 0;  // where it starts in the text
    union {
      double number;          // a number (not isCount)
      std::uint64_t integer;  // a number (isCount)
      Span span;              // a string, array or object
    };
    Node() : integer(0) {}
  };

  std::vector<Node> nodes_;
  std::string strings_;
  bool parsed_ = false;
};

// The string value of member key of the object that text holds, found by
// scanning its top level and skipping every other value unread (strings,
// brackets and scalars are stepped over, not checked). Fast for telling one
// kind of document from another; true, with *value decoded, only when a
// top-level member key is met before the scan ends or meets what it cannot
// step over, and its value is a string. Every valid JSON object whose key
// is unique and a string gives its value; other texts may give one too, so
// read the text with JsonDocument before trusting it.
bool JsonTopLevelString(std::string_view text, std::string_view key, std::string* value);

// Reads the members of one JSON object and says what is wrong, and where:
// every message starts with the reader's place (e.g. "point 3: geodetic: ",
// or nothing at the top) and goes to *error; the functions return false
// after setting it. A member's value that is of the wrong kind is refused
// with its key named ("\"longitude\" is not a number").
class JsonObjectReader {
 public:
  // object must be an object value of a document that outlives the reader.
  JsonObjectReader(JsonValue object, std::string where, std::string* error)
      : object_(object), where_(std::move(where)), error_(error) {}

  // The member's value; no value when there is none, after failing with
  // "no \"key\" member" when it is required.
  JsonValue Find(const char* key, bool required = true) const;

  // A number; with nullable, null gives NaN (a value that was not finite
  // when written).
  bool Number(const char* key, double* value, bool nullable = false) const;
  // A count: digits only, below 2^64 ("\"key\" is not a count" otherwise).
  bool Count(const char* key, std::size_t* value) const;
  bool Text(const char* key, std::string* value) const;
  // true or false.
  bool Flag(const char* key, bool* value) const;
  // The name at key; when the object also has hexKey, the name is the bytes
  // that its text of hex digit pairs spells (either case), which may be any
  // bytes, not only UTF-8.
  bool Name(const char* key, const char* hexKey, std::string* name) const;
  // The member's value as an object; no value after failing when it is
  // missing (if required) or not an object.
  JsonValue Object(const char* key, bool required = true) const;

  // Sets *error to the place and what, in the process's language; returns
  // false.
  bool Fail(const Message& what) const;

  const std::string& where() const { return where_; }
  std::string* error() const { return error_; }

 private:
  JsonValue object_;
  std::string where_;
  std::string* error_;
  mutable std::size_t next_ = 0;  // where Find starts looking
};

}  // namespace quorvin

#endif  // QUORVIN_TEXT_JSON_H_
