// Names as UTF-8: the validity check against RFC 3629's table of
// well-formed sequences, the GB18030 conversion against code points of the
// GB 18030 standard, and U+FFFD for what is neither.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "points/ControlPoints.h"
#include "text/Quoting.h"
#include "text/TextEncoding.h"

using namespace quorvin;

namespace {

const std::string kFffd = "\xef\xbf\xbd";

TEST(IsValidUtf8, FollowsTheTableOfWellFormedSequences) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"", true},
      {"GP07", true},
      {std::string("a\0b\x01\x7f", 5), true},
      {"\xc2\x80", true},           // U+0080, the first two-byte character
      {"\xdf\xbf", true},           // U+07FF
      {"\xe0\xa0\x80", true},       // U+0800
      {"\xe7\x82\xb9", true},       // 点
      {"\xed\x9f\xbf", true},       // U+D7FF, just below the surrogates
      {"\xee\x80\x80", true},       // U+E000, just above them
      {"\xef\xbf\xbf", true},       // U+FFFF
      {"\xf0\x90\x80\x80", true},   // U+10000
      {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF, the last
      {"\x80", false},              // a continuation byte alone
      {"\xc0\x80", false},          // overlong NUL
      {"\xc1\xbf", false},          // overlong
      {"\xe0\x9f\xbf", false},      // overlong three-byte
      {"\xf0\x8f\xbf\xbf", false},  // overlong four-byte
      {"\xed\xa0\x80", false},      // U+D800, a surrogate
      {"\xed\xbf\xbf", false},      // U+DFFF
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\xff", false},
      {"\xe7\x82", false},  // truncated
      {"\xe7\x82"
       "1",
       false},
      {"\xb5\xe3", false},  // GBK
      {"ok\xc3", false},    // truncated at the very end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << EscapedBytes(c.bytes);
  }
}

TEST(RepairedUtf8, KeepsUtf8ConvertsGb18030AndReplacesTheRest) {
  struct Case {
    std::string bytes;
    std::string repaired;
    NameRepair how;
  };
  const std::vector<Case> cases = {
      {"GP07", "GP07", NameRepair::kNone},
      {"\xe7\x82\xb9"
       "1",
       "\xe7\x82\xb9"
       "1",
       NameRepair::kNone},
      // GBK two-byte characters: 点 (B5E3), 中心 (D6D0 D0C4), 椭球 (CDD6 C7F2).
      {"\xb5\xe3"
       "1",
       "\xe7\x82\xb9"
       "1",
       NameRepair::kFromGb18030},
      {"\xd6\xd0\xd0\xc4", "\xe4\xb8\xad\xe5\xbf\x83", NameRepair::kFromGb18030},
      {"K1 \xcd\xd6\xc7\xf2", "K1 \xe6\xa4\xad\xe7\x90\x83", NameRepair::kFromGb18030},
      // GB18030's four-byte forms: 81308130 is U+0080, 90308130 is U+10000.
      {"\x81\x30\x81\x30", "\xc2\x80", NameRepair::kFromGb18030},
      {"\x90\x30\x81\x30", "\xf0\x90\x80\x80", NameRepair::kFromGb18030},
      // Neither: 0xFF is no GB18030 byte, a lone lead byte is incomplete.
      {"\xff\xfe\xc3", kFffd + kFffd + kFffd, NameRepair::kReplaced},
      {"\xb5", kFffd, NameRepair::kReplaced},
      {"A\xff\xe7\x82\xb9", "A" + kFffd + "\xe7\x82\xb9", NameRepair::kReplaced},
      {"\xed\xa0\x80", kFffd + kFffd + kFffd, NameRepair::kReplaced},
  };
  for (const Case& c : cases) {
    NameRepair how = NameRepair::kNone;
    const std::string repaired = RepairedUtf8(c.bytes, &how);
    EXPECT_EQ(repaired, c.repaired) << EscapedBytes(c.bytes);
    EXPECT_EQ(how, c.how) << EscapedBytes(c.bytes);
    EXPECT_TRUE(IsValidUtf8(repaired));
    EXPECT_EQ(RepairedUtf8(repaired), repaired) << "mending twice changes nothing";
  }
}

TEST(ReplaceInvalidUtf8, EveryByteOutsideAValidSequenceBecomesOneReplacement) {
  EXPECT_EQ(ReplaceInvalidUtf8("\xe2\x82"
                               "b"),
            kFffd + kFffd + "b");
  EXPECT_EQ(ReplaceInvalidUtf8("\xc3\xa9\xc3"), "\xc3\xa9" + kFffd);
  EXPECT_EQ(ReplaceInvalidUtf8(std::string("\0\x80", 2)), std::string("\0", 1) + kFffd);
  // Every single byte: valid ASCII stays, every other byte alone is replaced.
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(ReplaceInvalidUtf8(one), b < 0x80 ? one : kFffd) << b;
  }
}

TEST(EscapedBytes, ShowsBytesAsCWould) {
  EXPECT_EQ(EscapedBytes("GP07"), "GP07");
  EXPECT_EQ(EscapedBytes("\xb5\xe3"
                         "1"),
            "\\xB5\\xE3\" \"1");
  EXPECT_EQ(EscapedBytes("\xb5\xe3x"), "\\xB5\\xE3x");
  EXPECT_EQ(EscapedBytes("a\"b\\c\tz"), "a\\\"b\\\\c\\x09z");
  EXPECT_EQ(EscapedBytes("\td"), "\\x09\" \"d");
  EXPECT_EQ(EscapedBytes(""), "");
}

TEST(RepairNames, MendsInPlaceAndCountsByKind) {
  std::vector<ControlPoint> points(5);
  points[0].name = "ok";
  points[1].name = "\xb5\xe3";
  points[2].name = "\xff";
  points[3].name = "\xd6\xd0";
  points[4].name = "\xe7\x82\xb9";
  points[2].x = 1.5;
  const NameRepairs repairs = RepairNames(&points);
  EXPECT_EQ(repairs.Count(), 3u);
  EXPECT_EQ(repairs.fromGb18030, 2u);
  EXPECT_EQ(repairs.replaced, 1u);
  EXPECT_EQ(repairs.firstPoint, 1u);
  EXPECT_EQ(repairs.firstOriginal, "\xb5\xe3");
  EXPECT_EQ(repairs.firstRepaired, "\xe7\x82\xb9");
  EXPECT_EQ(points[0].name, "ok");
  EXPECT_EQ(points[1].name, "\xe7\x82\xb9");
  EXPECT_EQ(points[2].name, kFffd);
  EXPECT_EQ(points[2].x, 1.5);
  EXPECT_EQ(points[3].name, "\xe4\xb8\xad");
  EXPECT_EQ(points[4].name, "\xe7\x82\xb9");

  std::vector<ControlPoint> clean(2);
  EXPECT_EQ(RepairNames(&clean).Count(), 0u);
}

}  // namespace
