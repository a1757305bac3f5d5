#include "text/TextEncoding.h"

#include <iconv.h>

#include <utility>

namespace quorvin {

namespace {

const char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD

bool InRange(unsigned char c, unsigned char low, unsigned char high) {
  return c >= low && c <= high;
}

}  // namespace

std::size_t Utf8SequenceLength(const std::string& bytes, std::size_t at) {
  if (at >= bytes.size()) return 0;
  const std::size_t left = bytes.size() - at;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  // The second byte's range depends on the lead (this excludes overlong
  // forms, surrogates and values above U+10FFFF); later ones are 80..BF.
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (InRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (lead == 0xE0) {
    length = 3;
    low = 0xA0;
  } else if (InRange(lead, 0xE1, 0xEC) || InRange(lead, 0xEE, 0xEF)) {
    length = 3;
  } else if (lead == 0xED) {
    length = 3;
    high = 0x9F;
  } else if (lead == 0xF0) {
    length = 4;
    low = 0x90;
  } else if (InRange(lead, 0xF1, 0xF3)) {
    length = 4;
  } else if (lead == 0xF4) {
    length = 4;
    high = 0x8F;
  } else {
    return 0;
  }
  if (left < length || !InRange(byte(1), low, high)) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!InRange(byte(k), 0x80, 0xBF)) return 0;
  }
  return length;
}

bool IsValidUtf8(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // ASCII runs are the common case.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool Gb18030ToUtf8(const std::string& bytes, std::string* utf8) {
  const iconv_t converter = ::iconv_open("UTF-8", "GB18030");
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  // One GB18030 byte gives at most three UTF-8 bytes (a two-byte character
  // of the BMP), four bytes at most four.
  std::string out(bytes.size() * 3 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* next = &out[0];
  std::size_t outLeft = out.size();
  bool converted = ::iconv(converter, &in, &inLeft, &next, &outLeft) != static_cast<std::size_t>(-1) &&
                   inLeft == 0 &&
                   ::iconv(converter, nullptr, nullptr, &next, &outLeft) != static_cast<std::size_t>(-1);
  ::iconv_close(converter);
  if (!converted) return false;
  out.resize(out.size() - outLeft);
  // What the converter gives is UTF-8 by its contract; a text that is not
  // would defeat the purpose, so it counts as a failed conversion.
  if (!IsValidUtf8(out)) return false;
  *utf8 = std::move(out);
  return true;
}

std::string ReplaceInvalidUtf8(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = Utf8SequenceLength(bytes, i);
    if (length == 0) {
      text += kReplacementCharacter;
      ++i;
    } else {
      text.append(bytes, i, length);
      i += length;
    }
  }
  return text;
}

std::string RepairedUtf8(const std::string& bytes, NameRepair* how) {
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
