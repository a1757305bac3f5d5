// The GB18030 character set (GB 18030; GBK and GB2312 are subsets of it) and
// UTF-8, converted both ways without iconv: by tables made at build time from
// the build machine's iconv (MakeGb18030Tables), so that a conversion gives
// what glibc's GB18030 converter gives, also in a statically linked program,
// whose C library would have to load that converter at run time.
//
// GB18030 sequences: one byte 00..7F (ASCII); two bytes, the first 81..FE,
// the second 40..7E or 80..FE; four bytes 81..FE 30..39 81..FE 30..39. Every
// Unicode code point but the surrogates has one.
#ifndef QUORVIN_TEXT_GB18030_H_
#define QUORVIN_TEXT_GB18030_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvin {

// The character of the GB18030 sequence that starts at bytes[at]: its length
// in bytes (1, 2 or 4) with the code point in *codePoint, or 0 when no
// character starts there (a byte or sequence GB18030 does not assign, a
// truncated sequence, at past the end).
std::size_t DecodeGb18030(std::string_view bytes, std::size_t at, char32_t* codePoint);

// Appends the GB18030 bytes of codePoint to *out; false, with nothing
// appended, when it has none (a surrogate, a value above U+10FFFF).
bool AppendGb18030(char32_t codePoint, std::string* out);

// The code point of the well-formed UTF-8 sequence at bytes[at] and its
// length (Utf8SequenceLength of TextEncoding.h), or 0 when none starts there.
std::size_t DecodeUtf8(std::string_view bytes, std::size_t at, char32_t* codePoint);

// Appends the UTF-8 bytes of codePoint (a surrogate or a value above
// U+10FFFF gives U+FFFD).
void AppendUtf8(char32_t codePoint, std::string* out);

// utf8 in GB18030; false (and *gb18030 untouched) when utf8 is not valid
// UTF-8.
bool Utf8ToGb18030(std::string_view utf8, std::string* gb18030);

// The GB18030 text bytes in UTF-8; false (and *utf8 untouched) when bytes are
// not valid, complete GB18030. (TextEncoding.h's Gb18030ToUtf8 is this.)
bool Gb18030TextToUtf8(std::string_view bytes, std::string* utf8);

}  // namespace quorvin

#endif  // QUORVIN_TEXT_GB18030_H_
