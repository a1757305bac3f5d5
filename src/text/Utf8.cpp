/*
 * Recognises well-formed UTF-8 one sequence at a time. The lead byte settles the length and the
 * range of the second byte, and IsValidUtf8 steps through a text by these lengths until one is 0.
 */
#include "text/Utf8.h"

namespace quorvin {

namespace {

bool InRange(unsigned char c, unsigned char low, unsigned char high) {
  return c >= low && c <= high;
}

}  // namespace

std::size_t Utf8SequenceLength(const std::string& bytes, std::size_t at) {
  return Utf8SequenceLength(std::string_view(bytes), at);
}

std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t at) {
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
    // E0 9F BF would spell U+07FF, which fits in two bytes.
    low = 0xA0;
  } else if (InRange(lead, 0xE1, 0xEC) || InRange(lead, 0xEE, 0xEF)) {
    length = 3;
  } else if (lead == 0xED) {
    length = 3;
    // ED A0 80 would be U+D800, the first surrogate.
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
    // A continuation byte (80..BF), C0, C1 or F5..FF cannot begin a sequence.
    return 0;
  }
  // The length is tested first, so that byte(1) and the loop never read past the end.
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

}  // namespace quorvin
