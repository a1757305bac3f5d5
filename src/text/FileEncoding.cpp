#include "text/FileEncoding.h"

#include "text/Translate.h"

namespace quorvin {

std::size_t Utf8MarkLength(std::string_view start) {
  return start.compare(0, 3, kUtf8Mark) == 0 ? 3 : 0;
}

std::string UnreadEncoding(std::string_view start) {
  const auto begins = [start](std::string_view mark) {
    return start.size() >= mark.size() && start.compare(0, mark.size(), mark) == 0;
  };
  using namespace std::string_view_literals;
  if (begins("\xFF\xFE\0\0"sv)) return "UTF-32LE";
  if (begins("\0\0\xFE\xFF"sv)) return "UTF-32BE";
  if (begins("\xFF\xFE"sv)) return "UTF-16LE";
  if (begins("\xFE\xFF"sv)) return "UTF-16BE";
  // Without a mark: the first line's ASCII bytes each paired with a zero
  // (its line end not counted, so that the first line alone decides).
  std::size_t pairs = 0;
  int order = -1;  // 0: the zero follows (little-endian), 1: it leads
  for (std::size_t i = 0; i + 1 < start.size(); i += 2) {
    const unsigned char a = static_cast<unsigned char>(start[i]);
    const unsigned char b = static_cast<unsigned char>(start[i + 1]);
    int pair = -1;
    if (b == 0 && a != 0 && a < 0x80) pair = 0;
    if (a == 0 && b != 0 && b < 0x80) pair = 1;
    if (pair < 0 || (order >= 0 && pair != order)) break;
    const unsigned char c = pair == 0 ? a : b;
    if (c == '\n' || c == '\r') break;
    order = pair;
    ++pairs;
  }
  if (pairs >= 2) return order == 0 ? "UTF-16LE" : "UTF-16BE";
  return "";
}

std::string UnreadEncodingRefusal(const std::string& encoding) {
  return (encoding == "UTF-16LE"
              ? Msg("it is {encoding} text (as Excel's \"Unicode Text\" saves it); save it as "
                    "\"CSV UTF-8\" or plain UTF-8 text")
              : Msg("it is {encoding} text; save it as \"CSV UTF-8\" or plain UTF-8 text"))
      .With("encoding", encoding)
      .Translated();
}

}  // namespace quorvin
