// The encoding of point names: checking for UTF-8, and mending names that
// are not, so that whatever shows a name (the JSON result document, console
// lines, the report page) always carries valid UTF-8.
//
// Field controllers and Windows tools in China often write names in GBK, of
// which GB18030 is the superset; such a name is converted from GB18030 by the
// codec of Gb18030.h (glibc's GB18030 mapping, without iconv). Any other name
// that is not UTF-8 keeps its valid sequences and gets U+FFFD (the
// replacement character, bytes EF BF BD) for each byte that belongs to none.
#ifndef QUORVIN_TEXT_TEXTENCODING_H_
#define QUORVIN_TEXT_TEXTENCODING_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "text/Utf8.h"

namespace quorvin {

// How a name was mended.
enum class NameRepair {
  kNone,         // it was valid UTF-8 and stays as it is
  kFromGb18030,  // the whole name was valid GB18030 and is converted
  kReplaced,     // each byte outside a valid UTF-8 sequence became U+FFFD
};

// bytes as valid UTF-8: unchanged when it already is; otherwise converted
// from GB18030 when the whole text is valid GB18030 (as glibc's iconv reads
// it: Gb18030.h); otherwise with each byte that is not part of a well-formed
// UTF-8 sequence replaced by U+FFFD. *how (when given) tells which.
std::string RepairedUtf8(const std::string& bytes, NameRepair* how = nullptr);

// The GB18030 text bytes in UTF-8 (Gb18030TextToUtf8 of Gb18030.h); false
// (and *utf8 untouched) when bytes are not valid, complete GB18030.
bool Gb18030ToUtf8(const std::string& bytes, std::string* utf8);

// bytes with every byte outside a well-formed UTF-8 sequence replaced by
// U+FFFD; valid sequences are kept.
std::string ReplaceInvalidUtf8(const std::string& bytes);

}  // namespace quorvin

#endif  // QUORVIN_TEXT_TEXTENCODING_H_
