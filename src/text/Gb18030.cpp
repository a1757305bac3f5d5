#include "text/Gb18030.h"

#include <algorithm>
#include <cstdint>

#include "text/Utf8.h"

namespace quorvin {

namespace gb18030 {

// The tables MakeGb18030Tables writes (Gb18030Tables.cpp in the build tree).
struct Run {
  std::uint32_t from;   // the first key of a run of consecutive keys
  std::uint32_t count;  // keys in the run
  std::uint32_t to;     // the first key's value; the others follow it
};
// Per byte: its code point as a one-byte sequence, or -1.
extern const std::int32_t kOneByte[256];
// Per two-byte sequence, (lead - 0x81) * 190 + the trail's place among
// 40..7E, 80..FE: its code point, or 0.
extern const std::uint32_t kTwoByte[126 * 190];
// Four-byte sequences by their linear number to code points; code points
// to one-byte sequences and to four-byte linear numbers; sorted by key.
extern const std::size_t kFourByteDecodeCount;
extern const Run kFourByteDecode[];
extern const std::size_t kOneByteEncodeCount;
extern const Run kOneByteEncode[];
extern const std::size_t kFourByteEncodeCount;
extern const Run kFourByteEncode[];
// Code points to two-byte sequences (lead * 256 + trail), sorted by code
// point: those of the Basic Multilingual Plane in 16 bits, the few beyond
// it apart.
extern const std::size_t kTwoByteEncodeCount;
extern const std::uint16_t kTwoByteEncode[][2];
extern const std::size_t kTwoByteEncodeBeyondBmpCount;
extern const std::uint32_t kTwoByteEncodeBeyondBmp[][2];

}  // namespace gb18030

namespace {

bool InRange(unsigned char c, unsigned char low, unsigned char high) {
  return c >= low && c <= high;
}

// The value of key in runs (sorted by from), or false.
bool FindInRuns(const gb18030::Run* runs, std::size_t count, std::uint32_t key,
                std::uint32_t* value) {
  const gb18030::Run* end = runs + count;
  const gb18030::Run* after = std::upper_bound(
      runs, end, key, [](std::uint32_t k, const gb18030::Run& run) { return k < run.from; });
  if (after == runs) return false;
  const gb18030::Run& run = *(after - 1);
  if (key - run.from >= run.count) return false;
  *value = run.to + (key - run.from);
  return true;
}

// The value of key in count pairs {key, value} sorted by key, or false.
template <typename T>
bool FindPair(const T (*pairs)[2], std::size_t count, std::uint32_t key, std::uint32_t* value) {
  const T(*end)[2] = pairs + count;
  const T(*found)[2] = std::lower_bound(
      pairs, end, key, [](const T(&pair)[2], std::uint32_t k) { return pair[0] < k; });
  if (found == end || (*found)[0] != key) return false;
  *value = (*found)[1];
  return true;
}

}  // namespace

std::size_t DecodeGb18030(std::string_view bytes, std::size_t at, char32_t* codePoint) {
  if (at >= bytes.size()) return 0;
  const std::size_t left = bytes.size() - at;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
  const unsigned char lead = byte(0);
  if (gb18030::kOneByte[lead] >= 0) {
    *codePoint = static_cast<char32_t>(gb18030::kOneByte[lead]);
    return 1;
  }
  if (!InRange(lead, 0x81, 0xFE) || left < 2) return 0;
  const unsigned char second = byte(1);
  if (InRange(second, 0x40, 0x7E) || InRange(second, 0x80, 0xFE)) {
    const std::size_t slot = static_cast<std::size_t>(lead - 0x81) * 190 +
                             (second < 0x7F ? second - 0x40 : second - 0x41);
    const std::uint32_t cp = gb18030::kTwoByte[slot];
    if (cp == 0) return 0;
    *codePoint = cp;
    return 2;
  }
  if (!InRange(second, 0x30, 0x39) || left < 4) return 0;
  const unsigned char third = byte(2), fourth = byte(3);
  if (!InRange(third, 0x81, 0xFE) || !InRange(fourth, 0x30, 0x39)) return 0;
  const std::uint32_t linear =
      ((lead - 0x81u) * 10 + (second - 0x30u)) * 1260 + (third - 0x81u) * 10 + (fourth - 0x30u);
  std::uint32_t cp = 0;
  if (!FindInRuns(gb18030::kFourByteDecode, gb18030::kFourByteDecodeCount, linear, &cp)) return 0;
  *codePoint = cp;
  return 4;
}

bool AppendGb18030(char32_t codePoint, std::string* out) {
  const std::uint32_t cp = codePoint;
  std::uint32_t value = 0;
  if (FindInRuns(gb18030::kOneByteEncode, gb18030::kOneByteEncodeCount, cp, &value)) {
    out->push_back(static_cast<char>(value));
    return true;
  }
  if (FindPair(gb18030::kTwoByteEncode, gb18030::kTwoByteEncodeCount, cp, &value) ||
      FindPair(gb18030::kTwoByteEncodeBeyondBmp, gb18030::kTwoByteEncodeBeyondBmpCount, cp,
               &value)) {
    out->push_back(static_cast<char>(value >> 8));
    out->push_back(static_cast<char>(value & 0xFF));
    return true;
  }
  if (!FindInRuns(gb18030::kFourByteEncode, gb18030::kFourByteEncodeCount, cp, &value)) {
    return false;
  }
  const char bytes[4] = {
      static_cast<char>(0x81 + value / 12600), static_cast<char>(0x30 + value / 1260 % 10),
      static_cast<char>(0x81 + value / 10 % 126), static_cast<char>(0x30 + value % 10)};
  out->append(bytes, 4);
  return true;
}

std::size_t DecodeUtf8(std::string_view bytes, std::size_t at, char32_t* codePoint) {
  const std::size_t length = Utf8SequenceLength(bytes, at);
  if (length == 0) return 0;
  const unsigned char lead = static_cast<unsigned char>(bytes[at]);
  std::uint32_t cp = length == 1 ? lead : lead & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(bytes[at + k]) & 0x3Fu);
  }
  *codePoint = cp;
  return length;
}

void AppendUtf8(char32_t codePoint, std::string* out) {
  std::uint32_t cp = codePoint;
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool Utf8ToGb18030(std::string_view utf8, std::string* gb18030) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8(utf8, i, &cp);
    if (length == 0 || !AppendGb18030(cp, &out)) return false;
    i += length;
  }
  *gb18030 = std::move(out);
  return true;
}

bool Gb18030TextToUtf8(std::string_view bytes, std::string* utf8) {
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    const std::size_t length = DecodeGb18030(bytes, i, &cp);
    if (length == 0) return false;
    AppendUtf8(cp, &out);
    i += length;
  }
  *utf8 = std::move(out);
  return true;
}

}  // namespace quorvin
