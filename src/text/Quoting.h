// Texts quoted for where they are shown: as a JSON string (the one JSON
// string writer of the programs, RapidJSON's, so that a name reads the same
// in every document and message), as a short quoted text in a message, and
// as escaped bytes where the bytes themselves matter.
#ifndef QUORVIN_TEXT_QUOTING_H_
#define QUORVIN_TEXT_QUOTING_H_

#include <string>

namespace quorvin {

// bytes as a JSON string: in double quotes, with \" \\ \b \t \n \f \r for those
// characters, \u00XX (upper-case hex) for the other bytes below 0x20, and every
// other byte (0x7F and 0x80 upwards included) copied unchanged. Bytes that are
// not valid UTF-8 are first mended by RepairedUtf8 (text/TextEncoding.h):
// GB18030 converted, otherwise U+FFFD for each invalid byte.
std::string JsonQuoted(const std::string& bytes);

// A text shown in a message: valid UTF-8 (mended as a name is), quoted and
// escaped as a JSON string, and cut after 40 characters with "..." inside
// the quotes.
std::string QuotedForMessage(const std::string& text);

// bytes for a message: printable ASCII as it is (backslash and double quote
// escaped with a backslash), every other byte as \xNN (upper-case hex), e.g.
// "\xB5\xE3" "1" for the GBK bytes of a name; a hex digit right after an
// escape is set off by " " as in C. No quotes around the whole.
std::string EscapedBytes(const std::string& bytes);

}  // namespace quorvin

#endif  // QUORVIN_TEXT_QUOTING_H_
