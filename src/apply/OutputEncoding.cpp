/*
 * Decides which encoding a text is in and rewrites it in the one asked for, a line at a time. The
 * input is recognised from its first block, and that answer then steers both the conversion and
 * the search for Chinese fields. ASCII reads the same in UTF-8 and GB18030, so such text is passed
 * through unconverted.
 */
#include "apply/OutputEncoding.h"

#include "text/Gb18030.h"
#include "text/Quoting.h"
#include "text/TextEncoding.h"
#include "text/Translate.h"

namespace quorvin {

namespace {

// Covers the CJK ideograph blocks, their extensions and the compatibility forms; Chinese
// punctuation and full-width letters do not count.
bool IsIdeograph(char32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Stops at the first byte that does not decode, so only an ideograph before it is found.
bool HasIdeograph(const std::string& utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(utf8, i, &c);
    if (length == 0) return false;
    if (IsIdeograph(c)) return true;
    i += length;
  }
  return false;
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

bool ParseOutputEncoding(const std::string& text, OutputEncoding* encoding, std::string* error) {
  if (text == "utf-8") {
    *encoding = OutputEncoding::kUtf8;
  } else if (text == "utf-8-bom") {
    *encoding = OutputEncoding::kUtf8WithMark;
  } else if (text == "gb18030") {
    *encoding = OutputEncoding::kGb18030;
  } else {
    *error = Msg("{value} is not utf-8, utf-8-bom or gb18030")
                 .With("value", JsonQuoted(text))
                 .Translated();
    return false;
  }
  return true;
}

// UTF-8 is tried first because its rules are stricter; plain ASCII passes it and so is not taken
// for GB18030. A block that ends inside a UTF-8 character fails that test.
bool InputIsGb18030(std::string_view firstBlock) {
  const std::string bytes(firstBlock);
  std::string utf8;
  return !IsValidUtf8(bytes) && Gb18030ToUtf8(bytes, &utf8);
}

void EncodeLines(OutputEncoding encoding, bool inputGb18030, bool first, std::string* text) {
  // To GB18030 from any input but a GB18030 one; to UTF-8 (under its mark)
  // from a GB18030 one; otherwise the bytes stay.
  const bool toGb18030 = encoding == OutputEncoding::kGb18030 && !inputGb18030;
  const bool toUtf8 = encoding == OutputEncoding::kUtf8WithMark && inputGb18030;
  if (!(toGb18030 || toUtf8) || IsAscii(*text)) return;
  std::string out;
  out.reserve(text->size());
  std::size_t at = 0;
  // The mark belongs to UTF-8 and would turn into a stray character in GB18030.
  if (toGb18030 && first && text->compare(0, 3, kUtf8Mark) == 0) at = 3;
  while (at < text->size()) {
    // Neither encoding uses the CR or LF byte inside a longer character, so this cannot split one.
    std::size_t end = text->find_first_of("\r\n", at);
    end = end == std::string::npos ? text->size() : end;
    const std::string_view line(text->data() + at, end - at);
    std::string converted;
    // A line that does not convert keeps its original bytes, and the lines around it are still
    // converted.
    if (!IsAscii(line) && (toGb18030 ? Utf8ToGb18030(line, &converted)
                                     : Gb18030ToUtf8(std::string(line), &converted))) {
      out += converted;
    } else {
      out.append(line.data(), line.size());
    }
    // The line end as it stands: LF, CR or CRLF.
    std::size_t next = end;
    if (next < text->size()) {
      next += (*text)[next] == '\r' && next + 1 < text->size() && (*text)[next + 1] == '\n' ? 2 : 1;
    }
    out.append(*text, end, next - end);
    at = next;
  }
  *text = std::move(out);
}

std::string OutputStart(OutputEncoding encoding, std::string_view start) {
  if (encoding != OutputEncoding::kUtf8WithMark) return "";
  if (start.substr(0, 3) == kUtf8Mark) return "";
  return kUtf8Mark;
}

bool HoldsChinese(std::string_view field, bool inputGb18030) {
  const std::string bytes(field);
  // Input known to be GB18030 skips the UTF-8 test, since its bytes can happen to form valid
  // UTF-8.
  if (!inputGb18030 && IsValidUtf8(bytes)) return HasIdeograph(bytes);
  std::string utf8;
  return Gb18030ToUtf8(bytes, &utf8) && HasIdeograph(utf8);
}

// column must be 0, 1 or 2; it indexes the tables unchecked.
std::string ChineseColumnName(bool toLocal, int column, bool gb18030) {
  static const char* const kLocal[3] = {"\xE4\xB8\x9C\xE5\x9D\x90\xE6\xA0\x87",      // 东坐标
                                        "\xE5\x8C\x97\xE5\x9D\x90\xE6\xA0\x87",      // 北坐标
                                        "\xE9\xAB\x98\xE7\xA8\x8B"};                 // 高程
  static const char* const kGeodetic[3] = {"\xE7\xBB\x8F\xE5\xBA\xA6",               // 经度
                                           "\xE7\xBA\xAC\xE5\xBA\xA6",               // 纬度
                                           "\xE5\xA4\xA7\xE5\x9C\xB0\xE9\xAB\x98"};  // 大地高
  const std::string name = (toLocal ? kLocal : kGeodetic)[column];
  if (!gb18030) return name;
  std::string converted;
  Utf8ToGb18030(name, &converted);
  return converted;
}

}  // namespace quorvin
