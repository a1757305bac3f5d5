// The GB18030 codec against the C library's iconv, its oracle: every code
// point encoded, every one-, two- and four-byte sequence decoded, as iconv
// does it; whole texts both ways; and the names mended from GB18030 as
// before the codec.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

#include "text/Gb18030.h"
#include "text/TextEncoding.h"

namespace {

using quorvin::AppendGb18030;
using quorvin::AppendUtf8;
using quorvin::DecodeGb18030;
using quorvin::DecodeUtf8;

// The C library's converter from one character set to another, kept open.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
  ~Iconv() {
    if (open()) ::iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool open() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // The whole of in converted; false when iconv refuses it.
  bool operator()(const std::string& in, std::string* out) const {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string buffer(in.size() * 4 + 16, '\0');
    char* inp = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outp = &buffer[0];
    std::size_t outLeft = buffer.size();
    const bool ok = ::iconv(cd_, &inp, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1) &&
                    inLeft == 0 &&
                    ::iconv(cd_, nullptr, nullptr, &outp, &outLeft) != static_cast<std::size_t>(-1);
    if (!ok) return false;
    buffer.resize(buffer.size() - outLeft);
    *out = buffer;
    return true;
  }

 private:
  iconv_t cd_;
};

std::string Utf32(char32_t cp) {
  const std::uint32_t v = cp;
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

// iconv's code point of a GB18030 sequence, or -1.
long IconvDecode(const Iconv& decode, const std::string& bytes) {
  std::string out;
  if (!decode(bytes, &out) || out.size() != 4) return -1;
  const unsigned char* u = reinterpret_cast<const unsigned char*>(out.data());
  return static_cast<long>(u[0] | (u[1] << 8) | (u[2] << 16) |
                           (static_cast<std::uint32_t>(u[3]) << 24));
}

TEST(Gb18030, EveryCodePointEncodesAsIconvEncodesIt) {
  const Iconv encode("GB18030", "UTF-32LE");
  ASSERT_TRUE(encode.open());
  std::size_t compared = 0;
  for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      std::string none;
      EXPECT_FALSE(AppendGb18030(cp, &none)) << std::hex << cp;
      EXPECT_TRUE(none.empty());
      continue;
    }
    std::string expected;
    const bool iconvHasIt = encode(Utf32(cp), &expected);
    std::string ours;
    const bool oursHasIt = AppendGb18030(cp, &ours);
    ASSERT_EQ(oursHasIt, iconvHasIt) << "U+" << std::hex << cp;
    ASSERT_EQ(ours, iconvHasIt ? expected : std::string()) << "U+" << std::hex << cp;
    ++compared;
  }
  EXPECT_EQ(compared, 0x110000u - 0x800u);
  std::string beyond;
  EXPECT_FALSE(AppendGb18030(0x110000, &beyond));
}

TEST(Gb18030, EverySequenceDecodesAsIconvDecodesIt) {
  const Iconv decode("UTF-32LE", "GB18030");
  ASSERT_TRUE(decode.open());
  std::size_t valid = 0;
  const auto check = [&](const std::string& bytes) {
    const long expected = IconvDecode(decode, bytes);
    char32_t cp = 0;
    const std::size_t length = DecodeGb18030(bytes, 0, &cp);
    if (expected < 0) {
      // A sequence iconv refuses starts no character of that length.
      EXPECT_NE(length, bytes.size()) << std::hex << static_cast<int>(bytes[0] & 0xFF);
      return;
    }
    ASSERT_EQ(length, bytes.size());
    ASSERT_EQ(static_cast<long>(cp), expected);
    ++valid;
  };
  for (unsigned b = 0; b < 256; ++b) check(std::string(1, static_cast<char>(b)));
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      check(std::string{static_cast<char>(lead), static_cast<char>(trail)});
    }
  }
  for (unsigned b1 = 0x81; b1 <= 0xFE; ++b1) {
    for (unsigned b2 = 0x30; b2 <= 0x39; ++b2) {
      for (unsigned b3 = 0x81; b3 <= 0xFE; ++b3) {
        for (unsigned b4 = 0x30; b4 <= 0x39; ++b4) {
          check(std::string{static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3),
                            static_cast<char>(b4)});
        }
      }
    }
  }
  // ASCII, every two-byte slot and the four-byte ones glibc maps.
  EXPECT_GT(valid, 128u + 23940u + 1000000u);
}

TEST(Gb18030, TruncatedAndStraySequencesStartNoCharacter) {
  char32_t cp = 0;
  const struct {
    const char* bytes;
    std::size_t at;
  } cases[] = {
      {"\xB5", 0},              // a lead byte at the end
      {"\x81\x30", 0},          // half a four-byte sequence
      {"\x81\x30\x81", 0},      // three of four
      {"\x81\x30\x81\x20", 0},  // a fourth byte out of range
      {"\x80", 0},              // no one-byte character
      {"\xFF", 0},
      {"\xB5\x20", 0},  // a trail byte out of range
      {"A", 1},         // past the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeGb18030(c.bytes, c.at, &cp), 0u) << c.bytes;
  }
}

TEST(Gb18030, TextsBothWaysAsIconv) {
  // A GBK point name, a four-byte character (U+20000), ASCII, a euro sign.
  const std::string utf8 =
      "\xE7\x82\xB9\xE5\x90\x8D"
      "1 \xF0\xA0\x80\x80 \xE2\x82\xAC";
  std::string expected;
  ASSERT_TRUE(Iconv("GB18030", "UTF-8")(utf8, &expected));
  std::string gb;
  ASSERT_TRUE(quorvin::Utf8ToGb18030(utf8, &gb));
  EXPECT_EQ(gb, expected);
  std::string back;
  ASSERT_TRUE(quorvin::Gb18030TextToUtf8(gb, &back));
  EXPECT_EQ(back, utf8);
  // Not UTF-8, not GB18030: refused, the output untouched.
  std::string untouched = "x";
  EXPECT_FALSE(quorvin::Utf8ToGb18030("\xC3", &untouched));
  EXPECT_FALSE(quorvin::Gb18030TextToUtf8("\xB5\xE3\xB5", &untouched));
  EXPECT_EQ(untouched, "x");
}

TEST(Gb18030, Utf8CodePointsRoundTrip) {
  for (std::uint32_t cp : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::string text;
    AppendUtf8(cp, &text);
    ASSERT_TRUE(quorvin::IsValidUtf8(text)) << std::hex << cp;
    char32_t back = 0;
    EXPECT_EQ(DecodeUtf8(text, 0, &back), text.size());
    EXPECT_EQ(static_cast<std::uint32_t>(back), cp);
  }
  std::string surrogate;
  AppendUtf8(0xD800, &surrogate);
  EXPECT_EQ(surrogate, "\xEF\xBF\xBD");
}

TEST(Gb18030, NamesAreMendedAsIconvReadsThem) {
  // GBK bytes of 点名1: converted; a truncated GBK name: U+FFFD.
  quorvin::NameRepair how;
  EXPECT_EQ(quorvin::RepairedUtf8("\xB5\xE3\xC3\xFB"
                                  "1",
                                  &how),
            "\xE7\x82\xB9\xE5\x90\x8D"
            "1");
  EXPECT_EQ(how, quorvin::NameRepair::kFromGb18030);
  EXPECT_EQ(quorvin::RepairedUtf8("A\xB5", &how), "A\xEF\xBF\xBD");
  EXPECT_EQ(how, quorvin::NameRepair::kReplaced);
}

}  // namespace
