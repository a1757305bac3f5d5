/*
 * Mends text into valid UTF-8 by trying the least change first: RepairedUtf8 keeps valid input,
 * then tries the whole text as GB18030, and last has ReplaceInvalidUtf8 substitute single bytes.
 */
#include "text/TextEncoding.h"

#include <utility>

#include "text/Gb18030.h"
#include "text/Utf8.h"

namespace quorvin {

namespace {

const char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

bool Gb18030ToUtf8(const std::string& bytes, std::string* utf8) {
  return Gb18030TextToUtf8(bytes, utf8);
}

std::string ReplaceInvalidUtf8(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = Utf8SequenceLength(bytes, i);
    if (length == 0) {
      text += kReplacementCharacter;
      // Only one byte is skipped, so a truncated E4 B8 becomes two replacement characters.
      ++i;
    } else {
      text.append(bytes, i, length);
      i += length;
    }
  }
  return text;
}

std::string RepairedUtf8(const std::string& bytes, NameRepair* how) {
  // UTF-8 is tested first because its bytes can also read as valid GB18030.
  if (IsValidUtf8(bytes)) {
    if (how) *how = NameRepair::kNone;
    return bytes;
  }
  std::string converted;
  if (Gb18030ToUtf8(bytes, &converted)) {
    if (how) *how = NameRepair::kFromGb18030;
    return converted;
  }
  if (how) *how = NameRepair::kReplaced;
  return ReplaceInvalidUtf8(bytes);
}

}  // namespace quorvin
