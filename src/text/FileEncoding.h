// What the first bytes of a text file say of its encoding: a UTF-8
// byte-order mark (EF BB BF, which Excel's "CSV UTF-8" and Notepad write
// before the text; the programs read UTF-8 and drop it), and the marks and
// patterns of UTF-16 and UTF-32 (Excel's "Unicode Text", PowerShell's
// redirections), which the programs do not read.
#ifndef QUORVIN_TEXT_FILEENCODING_H_
#define QUORVIN_TEXT_FILEENCODING_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvin {

// The UTF-8 byte-order mark.
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

// 3 when start begins with the UTF-8 byte-order mark, 0 otherwise.
std::size_t Utf8MarkLength(std::string_view start);

// The name of the encoding start shows when it is one the programs do not
// read: "UTF-32LE" or "UTF-32BE" (by their marks), "UTF-16LE" or "UTF-16BE"
// (by their marks, or, without one, by a zero byte beside every ASCII byte of
// the first line, as such text of digits, commas and Latin names has); empty
// for anything else. start is the file's first bytes (a line or more).
std::string UnreadEncoding(std::string_view start);

// What a refusal of a file in such an encoding says after the file's name:
//   it is UTF-16LE text (as Excel's "Unicode Text" saves it); save it as
//   "CSV UTF-8" or plain UTF-8 text
// (the parenthesis only for UTF-16LE), in the process's language.
std::string UnreadEncodingRefusal(const std::string& encoding);

}  // namespace quorvin

#endif  // QUORVIN_TEXT_FILEENCODING_H_
