#include "text/Quoting.h"

#include <rapidjson/writer.h>

#include <cstddef>

#include "text/TextEncoding.h"

namespace quorvin {

namespace {

const std::size_t kShownCharacters = 40;

// The writer's output, straight into a string. RapidJSON's own StringBuffer
// is not used: its internal stack adds an offset to a null pointer on its
// first write, which UBSan reports.
class StringOutput {
 public:
  typedef char Ch;
  explicit StringOutput(std::string* text) : text_(text) {}
  void Put(char c) { text_->push_back(c); }
  void Flush() {}

 private:
  std::string* text_;
};

}  // namespace

std::string JsonQuoted(const std::string& bytes) {
  // The document writer's own escaping, so a name reads the same in a
  // parameter text as in a record. Text that is not UTF-8 is mended first:
  // JSON text is UTF-8.
  // A lone string needs none of the writer's nesting stack.
  std::string quoted;
  StringOutput output(&quoted);
  rapidjson::Writer<StringOutput> writer(output);
  const std::string text = RepairedUtf8(bytes);
  quoted.reserve(text.size() + 2);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return quoted;
}

std::string QuotedForMessage(const std::string& text) {
  std::string utf8 = RepairedUtf8(text);
  std::size_t at = 0;
  std::size_t characters = 0;
  while (at < utf8.size() && characters < kShownCharacters) {
    const std::size_t length = Utf8SequenceLength(utf8, at);
    at += length == 0 ? 1 : length;
    ++characters;
  }
  if (at < utf8.size()) {
    utf8.resize(at);
    utf8 += "...";
  }
  return JsonQuoted(utf8);
}

std::string EscapedBytes(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  bool afterEscape = false;
  for (const char c : bytes) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
      const bool hexDigit =
          (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (afterEscape && hexDigit) text += "\" \"";
      if (c == '\\' || c == '"') text += '\\';
      text += c;
      afterEscape = false;
    } else {
      text += "\\x";
      text += kHex[u >> 4];
      text += kHex[u & 0xF];
      afterEscape = true;
    }
  }
  return text;
}

}  // namespace quorvin
