// Well-formed UTF-8 (RFC 3629): whether a text is, and how long the sequence
// is that starts at a byte. The ground the encodings stand on: the mending of
// names (TextEncoding.h) and the GB18030 codec (Gb18030.h) both use it.
#ifndef QUORVIN_TEXT_UTF8_H_
#define QUORVIN_TEXT_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvin {

// Whether bytes are well-formed UTF-8 (RFC 3629): no overlong form, no
// surrogate (U+D800..U+DFFF), nothing above U+10FFFF, no truncated sequence.
// The empty text, ASCII and control bytes (the zero byte included) are valid.
bool IsValidUtf8(const std::string& bytes);

// Length in bytes of the well-formed UTF-8 sequence that starts at
// bytes[at], or 0 when none starts there (at past the end included).
std::size_t Utf8SequenceLength(const std::string& bytes, std::size_t at);
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t at);

}  // namespace quorvin

#endif  // QUORVIN_TEXT_UTF8_H_
