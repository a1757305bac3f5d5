// The documents' JSON reader: numbers against the C library's strtod in the
// C locale (glibc's own correctly rounded conversion, not the from_chars the
// reader uses), the numbers that Debian's RapidJSON read wrongly or crashed
// on, counts, refusals with their bytes, nesting, duplicate keys, UTF-8, and
// the member reader's messages.
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "text/Json.h"

using namespace quorvin;

namespace {

// The oracle: strtod_l in the C locale.
double Strtod(const std::string& text) {
  // Made on the first call and kept for the life of the process. Passing the locale explicitly
  // keeps the decimal point a "." whatever locale the process itself runs in.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  // With no end pointer, strtod_l says nothing about text left over after the number, so the
  // callers pass texts that are one number from first to last byte.
  return strtod_l(text.c_str(), nullptr, c);
}

// The bit pattern of a double, because == cannot tell 0.0 from -0.0: the first is all zero bits,
// the second has the sign bit set. memcpy reads the bytes without breaking the aliasing rules.
std::uint64_t Bits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The number a one-number document reads as; fails the test when refused.
double Read(const std::string& text) {
  // EXPECT rather than ASSERT here: the fatal form returns without a value, which a function that
  // returns double cannot do. A refused text is therefore recorded as a failure and the calling
  // test runs on.
  JsonDocument document;
  std::string error;
  EXPECT_TRUE(document.Parse(text, &error)) << text << ": " << error;
  EXPECT_TRUE(document.Root().IsNumber()) << text;
  return document.Root().Number();
}

// The counterpart of Read: the text must be refused and leave no root behind. Gives the message,
// which most callers compare whole, byte position included.
std::string Refusal(const std::string& text) {
  JsonDocument document;
  std::string error;
  EXPECT_FALSE(document.Parse(text, &error)) << text;
  EXPECT_FALSE(document.Root());
  return error;
}

// Compares bits, so the sign of a zero counts and a result one unit off in the last place fails.
// Not for texts beyond the largest double: strtod gives infinity for those while the reader
// refuses them, so they go through Refusal.
void ExpectLikeStrtod(const std::string& text) {
  const double expected = Strtod(text);
  const double read = Read(text);
  EXPECT_EQ(Bits(read), Bits(expected))
      << text << " reads " << read << ", strtod gives " << expected;
}

TEST(JsonNumbers, AreCorrectlyRoundedLikeStrtod) {
  // Two of the ties: 9007199254740993 lies midway between ...992 and ...994 and goes down to
  // ...992, while 9007199254740995 lies midway between ...994 and ...996 and goes up to ...996,
  // the even significand both times. At the bottom, half the smallest subnormal is about
  // 2.47032822920623272e-324, so the text ending in 328 rounds up to the subnormal and the one
  // ending in 327 down to zero.
  const std::string cases[] = {
      "0",
      "-0",
      "0.0",
      "-0.0",
      "0e0",
      "-0E+5",
      "1",
      "-1",
      "0.1",
      "0.2",
      "0.3",
      "1e-5",
      "115.93063518",
      "39.00590114",
      "-3.227",
      "4319161.398",
      "493991.6784399555",
      "2.1131868348852887e-05",
      "-0.0002533147926442325",
      "0.9999999153347625",
      "6378137",
      "0.003352810681182319",
      "37490000.123456789",
      // Around 2^53 and 2^64: ties go to even.
      "9007199254740992",
      "9007199254740993",
      "9007199254740995",
      "18446744073709551615",
      "18446744073709551616",
      "123456789012345678901234567890",
      // Exactly halfway between 1 and the next double, and just above it.
      "1.00000000000000011102230246251565404236316680908203125",
      "1.000000000000000111022302462515654042363166809082031250000001",
      // The exact value of the double nearest 0.1, written out in full.
      "0.1000000000000000055511151231257827021181583404541015625",
      // The largest double, and texts that round to it or beyond it.
      "1.7976931348623157e308",
      "1.7976931348623158e308",
      "1.797693134862315807e308",
      // The smallest normal and subnormal doubles, and halfway below them.
      "2.2250738585072014e-308",
      "2.2250738585072011e-308",
      "2.2250738585072012e-308",
      "4.9406564584124654e-324",
      "4.9e-324",
      "5e-324",
      "2.4703282292062328e-324",
      "2.4703282292062327e-324",
      "1e-320",
      "-1e-310",
      // Below the smallest subnormal: zero, keeping the sign.
      "1e-400",
      "-1e-400",
      "1e-99999999999999999999",
      // Exponents written long.
      "1e0000000000000000000000000005",
      "100000e-5",
      "0.00001e5",
      "1E+2",
      "1e-0",
  };
  for (const std::string& text : cases) ExpectLikeStrtod(text);
}

TEST(JsonNumbers, TheNumbersDebiansRapidJsonReadWronglyReadRight) {
  // A valid tiny number written out in full crashed quorvin-apply; 1e-325
  // written out in full read as -2.2e307; 0e-100 read as 1.01e31. All three
  // are zero to the nearest double.
  const std::string crashed = "0." + std::string(340, '0') + "887209126591987712";
  // The 1 stands at the 325th decimal place. Half the smallest subnormal is about 2.47e-324, and
  // anything below that rounds to zero.
  const std::string wrongSign = "0." + std::string(324, '0') + "1";
  for (const std::string& text : {crashed, wrongSign, std::string("0e-100")}) {
    // The first 20 characters are enough for the trace, as two of the texts run to hundreds of
    // digits; substr simply gives all of a shorter one.
    SCOPED_TRACE(text.substr(0, 20));
    // Compared as bits, since a zero with the wrong sign would pass a plain comparison of doubles.
    EXPECT_EQ(Bits(Read(text)), Bits(0.0));
    ExpectLikeStrtod(text);
    // The sign has to survive even though the magnitude is rounded away.
    EXPECT_EQ(Bits(Read("-" + text)), Bits(-0.0));
  }
  // Smallest subnormal written out in full, with 2000 more digits.
  const std::string subnormal =
      "0." + std::string(323, '0') + "49406564584124654" + std::string(2000, '7');
  // 323 zeros put the first 4 at the 324th decimal place, so the value is about 4.94e-324. The
  // 2000 sevens change it far too little to reach another double, but they have to be read without
  // upsetting the result.
  ExpectLikeStrtod(subnormal);
  // States the value outright, so that this check does not rest on strtod alone.
  EXPECT_EQ(Read(subnormal), std::numeric_limits<double>::denorm_min());
}

TEST(JsonNumbers, NegativeZeroIsNegative) {
  // Each text is tested twice, as -0.0 == 0.0 holds: signbit checks the sign, the comparison
  // checks that the value is zero at all.
  for (const char* text : {"-0", "-0.0", "-0e10", "-0.000e-3"}) {
    EXPECT_TRUE(std::signbit(Read(text))) << text;
    EXPECT_EQ(Read(text), 0.0) << text;
  }
  // The control: a reader that marked every zero negative would pass the loop above.
  EXPECT_FALSE(std::signbit(Read("0")));
}

TEST(JsonNumbers, RandomTextsAgreeWithStrtod) {
  // Digits of every length, points anywhere, exponents across the range.
  std::mt19937_64 random(20240924);
  // Draws one random number for each digit. The seed is fixed and the values are taken with %
  // rather than through a distribution, whose results may differ between libraries, so each run
  // tests the same texts.
  const auto digits = [&](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += static_cast<char>('0' + random() % 10);
    return text;
  };
  for (int k = 0; k < 20000; ++k) {
    std::string text = random() % 4 == 0 ? "-" : "";
    // 0 to 24 digits before the point, more than the 17 significant digits that identify a double,
    // so that rounding is really exercised.
    const int integer = static_cast<int>(random() % 25);
    const std::string lead = digits(integer);
    // JSON wants a digit before the point and allows no leading zero, so an empty run and one such
    // as "0734" both become a plain "0".
    if (integer == 0 || lead[0] == '0') {
      text += "0";
    } else {
      text += lead;
    }
    // At least one digit after the point, up to 40: "1." is not a JSON number.
    if (random() % 2) text += "." + digits(1 + static_cast<int>(random() % 40));
    if (random() % 2) {
      text += random() % 2 ? "e" : "E";
      // From -350 to 349, past both ends of the double range, so some texts underflow to zero and
      // others overflow.
      const int exponent = static_cast<int>(random() % 700) - 350;
      // The sign is written apart from the absolute value so that a positive exponent can come
      // with or without its "+", as in e+12 and e12.
      text += (exponent < 0 ? "-" : random() % 2 ? "+" : "") + std::to_string(std::abs(exponent));
    }
    const double expected = Strtod(text);
    // The oracle decides which outcome is right: infinity from strtod means the text must be
    // refused, anything else must match bit for bit.
    if (std::isinf(expected)) {
      EXPECT_NE(Refusal(text).find("Number too big"), std::string::npos) << text;
    } else {
      ExpectLikeStrtod(text);
    }
  }
}

TEST(JsonNumbers, BeyondTheLargestDoubleAreRefusedWithTheirByte) {
  EXPECT_EQ(Refusal("1e309"), "not JSON: Number too big to be stored in double. (at byte 0)");
  // The byte is where the number starts, its minus sign included: "[0, " takes bytes 0 to 3.
  EXPECT_EQ(Refusal("[0, -1.7976931348623159e308]"),
            "not JSON: Number too big to be stored in double. (at byte 4)");
  // Overflow without an exponent: 1 followed by 400 zeros. The first digit is at byte 6, after
  // {"a": and a space.
  EXPECT_EQ(Refusal("{\"a\": 1" + std::string(400, '0') + "}"),
            "not JSON: Number too big to be stored in double. (at byte 6)");
}

TEST(JsonNumbers, CountsAreExactAndOnlyDigits) {
  struct Case {
    const char* text;
    bool count;
    std::uint64_t value;
  };
  // A count is digits only, so "1.0" and "1e1" are none although their values are whole, nor is
  // "-0". 9007199254740993 would come back as ...992 if it went through a double, and
  // 18446744073709551616 is 2^64, one more than 64 bits hold.
  const Case cases[] = {
      {"0", true, 0},
      {"17", true, 17},
      {"9007199254740993", true, 9007199254740993u},  // not a double
      {"18446744073709551615", true, 18446744073709551615u},
      {"18446744073709551616", false, 0},
      {"-0", false, 0},
      {"-3", false, 0},
      {"1.0", false, 0},
      {"1e1", false, 0},
      {"0.5", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JsonDocument document;
    std::string error;
    ASSERT_TRUE(document.Parse(c.text, &error)) << error;
    // A value that no case expects, so a Count that succeeds without storing its result is
    // noticed.
    std::uint64_t value = 12345;
    EXPECT_EQ(document.Root().Count(&value), c.count);
    if (c.count) {
      EXPECT_EQ(value, c.value);
    }
    // A text that is no count must still read as an ordinary number, and one that is a count has
    // both readings.
    ExpectLikeStrtod(c.text);
  }
}

TEST(JsonText, RefusalsNameTheByte) {
  struct Case {
    // A std::string and not a char pointer, because some texts contain a zero byte and are built
    // with an explicit length.
    std::string text;
    std::string error;
  };
  // Positions count from 0 and include a byte order mark. Syntax faults are placed at the byte
  // where reading could not go on: "tru" fails at 3, its end, and "01" at 1, since 0 is already a
  // whole number and the 1 follows it. A bad escape is placed at its backslash, bad UTF-8 at the
  // first byte of the broken sequence, and an unclosed string at the end of the text.
  const Case cases[] = {
      {"", "The document is empty. (at byte 0)"},
      {" \n\t\r", "The document is empty. (at byte 4)"},
      {"\xEF\xBB\xBF", "The document is empty. (at byte 3)"},
      {"{\"records\":[]", "Missing a comma or '}' after an object member. (at byte 13)"},
      {"{\"a\":1 \"b\":2}", "Missing a comma or '}' after an object member. (at byte 7)"},
      {"[1 2]", "Missing a comma or ']' after an array element. (at byte 3)"},
      {"[1,]", "Invalid value. (at byte 3)"},
      {"[", "Invalid value. (at byte 1)"},
      {"{\"a\":1,}", "Missing a name for object member. (at byte 7)"},
      {"{1:2}", "Missing a name for object member. (at byte 1)"},
      {"{\"a\" 1}", "Missing a colon after a name of object member. (at byte 5)"},
      {"{\"a\"", "Missing a colon after a name of object member. (at byte 4)"},
      {"1 2", "The document root must not be followed by other values. (at byte 2)"},
      {"01", "The document root must not be followed by other values. (at byte 1)"},
      {"{} x", "The document root must not be followed by other values. (at byte 3)"},
      {std::string("1\0", 2),
       "The document root must not be followed by other values. (at byte 1)"},
      {"-", "Invalid value. (at byte 1)"},
      {"-x", "Invalid value. (at byte 1)"},
      {"+1", "Invalid value. (at byte 0)"},
      {".5", "Invalid value. (at byte 0)"},
      {"1.", "Miss fraction part in number. (at byte 2)"},
      {"1.e5", "Miss fraction part in number. (at byte 2)"},
      {"1e", "Miss exponent in number. (at byte 2)"},
      {"1e+", "Miss exponent in number. (at byte 3)"},
      {"NaN", "Invalid value. (at byte 0)"},
      {"-Infinity", "Invalid value. (at byte 1)"},
      {"tru", "Invalid value. (at byte 3)"},
      {"nul1", "Invalid value. (at byte 3)"},
      {"True", "Invalid value. (at byte 0)"},
      {"\"abc", "Missing a closing quotation mark in string. (at byte 4)"},
      {"\"abc\\", "Missing a closing quotation mark in string. (at byte 5)"},
      {"[\"a\\x\"]", "Invalid escape character in string. (at byte 3)"},
      {"\"\\u12G4\"", "Incorrect hex digit after \\u escape in string. (at byte 1)"},
      {"\"\\u12\"", "Incorrect hex digit after \\u escape in string. (at byte 1)"},
      {"\"\\uD800\"", "The surrogate pair in string is invalid. (at byte 1)"},
      {"\"\\uDC00\"", "The surrogate pair in string is invalid. (at byte 1)"},
      {"\"\\uD800\\u0041\"", "The surrogate pair in string is invalid. (at byte 1)"},
      {"\"\\uD800\\n\"", "The surrogate pair in string is invalid. (at byte 1)"},
      {"\"a\nb\"", "Control character in string: write it as an escape. (at byte 2)"},
      {"\"a\tb\"", "Control character in string: write it as an escape. (at byte 2)"},
      {std::string("\"a\0b\"", 5),
       "Control character in string: write it as an escape. (at byte 2)"},
      // Not UTF-8 inside a string: Latin-1, a lone continuation byte, an
      // overlong form, a surrogate, beyond U+10FFFF, a cut sequence.
      {"{\"name\": \"n\xE9\"}", "Invalid encoding in string: not UTF-8. (at byte 11)"},
      {"\"\x80\"", "Invalid encoding in string: not UTF-8. (at byte 1)"},
      {"\"\xC0\xAF\"", "Invalid encoding in string: not UTF-8. (at byte 1)"},
      {"\"\xE0\x80\xAF\"", "Invalid encoding in string: not UTF-8. (at byte 1)"},
      {"\"\xED\xA0\x80\"", "Invalid encoding in string: not UTF-8. (at byte 1)"},
      {"\"\xF4\x90\x80\x80\"", "Invalid encoding in string: not UTF-8. (at byte 1)"},
      {"\"\xF8\x88\x80\x80\x80\"", "Invalid encoding in string: not UTF-8. (at byte 1)"},
      {"\"\xE4\xB8\"", "Invalid encoding in string: not UTF-8. (at byte 1)"},
      {"\"\xE4\xB8", "Invalid encoding in string: not UTF-8. (at byte 1)"},
      {"\xE4\xB8\xAD", "Invalid value. (at byte 0)"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF{}", "Invalid value. (at byte 3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Faults of syntax and number range carry this prefix; the messages for nesting and duplicate
    // keys do not.
    EXPECT_EQ(Refusal(c.text), "not JSON: " + c.error);
  }
}

TEST(JsonText, ReadsValuesStringsAndEscapes) {
  const std::string text =
      "\xEF\xBB\xBF {\"s\": \"\xE7\x82\xB9 1 \\\"\\\\\\/\\b\\f\\n\\r\\t\\u0041\\u00e9\\u4E2D"
      "\\uD83D\\uDE00\\u0000z\", \"a\": [true, false, null, [], {}, -2.5, 7],"
      " \"\": {\"k\": \"\"}}";
  JsonDocument document;
  std::string error;
  ASSERT_TRUE(document.Parse(text, &error)) << error;
  const JsonValue root = document.Root();
  ASSERT_TRUE(root.IsObject());
  // Three bytes of byte order mark and one space come before the brace; offsets count in the text
  // as given.
  EXPECT_EQ(root.Offset(), 4u);
  ASSERT_EQ(root.Size(), 3u);
  // Members keep the order of the document, and an empty key is a key like any other.
  EXPECT_EQ(root.Key(0).Text(), "s");
  EXPECT_EQ(root.Key(2).Text(), "");
  EXPECT_EQ(
      root.Find("s").Text(),
      std::string("\xE7\x82\xB9 1 \"\\/\b\f\n\r\tA\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\0z", 26));
  const JsonValue a = root.Find("a");
  ASSERT_TRUE(a.IsArray());
  ASSERT_EQ(a.Size(), 7u);
  EXPECT_TRUE(a.Element(0).IsBool() && a.Element(0).Bool());
  EXPECT_TRUE(a.Element(1).IsBool() && !a.Element(1).Bool());
  EXPECT_TRUE(a.Element(2).IsNull());
  EXPECT_TRUE(a.Element(3).IsArray() && a.Element(3).Size() == 0);
  EXPECT_TRUE(a.Element(4).IsObject() && a.Element(4).Size() == 0);
  EXPECT_EQ(a.Element(5).Number(), -2.5);
  EXPECT_EQ(a.Element(6).Number(), 7.0);
  // One past the last element gives an empty value, which tests false, rather than undefined
  // behaviour.
  EXPECT_FALSE(a.Element(7));
  EXPECT_EQ(root.Find("").Find("k").Text(), "");
  // What a value does not have.
  EXPECT_FALSE(root.Find("missing"));
  // Asking a value of the wrong kind is allowed too: an array has no members, an object no
  // elements, and the scalar getters give 0.0 or the empty text.
  EXPECT_FALSE(a.Find("s"));
  EXPECT_FALSE(root.Element(0));
  EXPECT_EQ(root.Find("s").Number(), 0.0);
  EXPECT_EQ(a.Element(5).Text(), "");
  // A failed Count must leave the caller's variable as it was.
  std::uint64_t count = 9;
  EXPECT_FALSE(a.Element(5).Count(&count));
  EXPECT_EQ(count, 9u);
  // An absent value is not JSON null: callers can tell a missing member from one written as null.
  EXPECT_FALSE(JsonValue().IsNull());
  EXPECT_FALSE(JsonDocument().Root());
}

TEST(JsonText, AFailedParseLeavesNoValue) {
  JsonDocument document;
  std::string error;
  ASSERT_TRUE(document.Parse("{\"a\": 1}", &error));
  // The document held a value before, so this checks that a failure drops the old one as well. The
  // same object must then be usable for another parse.
  EXPECT_FALSE(document.Parse("{\"a\": 1", &error));
  EXPECT_FALSE(document.Root());
  ASSERT_TRUE(document.Parse("[2]", &error));
  EXPECT_EQ(document.Root().Element(0).Number(), 2.0);
}

TEST(JsonText, RunningOutOfMemoryIsARefusalNotACrash) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory needs more address space than the limit";
#else
  // In a child whose address space is held to 512 MiB: 40 million values
  // need some 640 MB.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Soft and hard limit alike, 536870912 bytes. Set in the child only, as the test process could
    // not raise its own hard limit again without privilege.
    const rlimit limit{512u << 20, 512u << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    std::string text = "[";
    // Reserved in one piece: growing step by step would hold the old and new buffers together and
    // might use up the limit before Parse is reached.
    text.reserve(80000002);
    for (int i = 0; i < 40000000; ++i) text += "0,";
    // The last comma becomes the closing bracket, which makes the text 1 + 2 * 40000000 = 80000001
    // bytes, the number in the expected message.
    text.back() = ']';
    JsonDocument document;
    std::string error;
    if (document.Parse(text, &error)) _exit(1);
    // Exit status 0 is the expected refusal, 1 a parse that succeeded, 2 another message and 3 a
    // limit that could not be set. _exit leaves out the exit handlers and output buffers the child
    // inherited from the test process.
    _exit(error == "cannot hold the values of 80000001 bytes of JSON in memory" ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // An exception that escaped in the child, or a crash, ends it by a signal and fails here.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

// Nested(3, "[", "]") gives "[[[]]]". With an empty close only the opening half is made, so that a
// caller can put a value in the middle.
std::string Nested(int levels, const std::string& open, const std::string& close) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += open;
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

TEST(JsonNesting, IsLimitedTo128Levels) {
  JsonDocument document;
  std::string error;
  // The limit is inclusive: 128 levels are read, and the bracket at byte 128 opens the 129th. The
  // expected messages spell these numbers out, so they change along with kJsonNestingLimit.
  EXPECT_TRUE(document.Parse(Nested(kJsonNestingLimit, "[", "]"), &error)) << error;
  std::string objects = Nested(kJsonNestingLimit, "{\"a\":", "");
  EXPECT_TRUE(document.Parse(objects + "1" + std::string(kJsonNestingLimit, '}'), &error)) << error;
  EXPECT_EQ(Refusal(Nested(kJsonNestingLimit + 1, "[", "]")),
            "nested deeper than 128 levels at byte 128");
  // {"a":{"a":... : the 129th object opens at byte 5 * 128.
  objects = Nested(200, "{\"a\":", "") + "1" + std::string(200, '}');
  EXPECT_EQ(Refusal(objects), "nested deeper than 128 levels at byte 640");
}

TEST(JsonNesting, AnUnreadMember110000DeepIsRefusedNotOverflowingTheStack) {
  // 229 KB, the text that overflowed the stack of the earlier reader; the
  // top-level object is the first level, so the 128th bracket is refused.
  const std::string text = "{\"records\": [], \"x\": " + Nested(110000, "[", "]") + "}";
  // The text before the brackets is 21 bytes long, so the 128th bracket is at 21 + 127 = 148. The
  // array of "records" is closed by then and does not count.
  EXPECT_EQ(Refusal(text), "nested deeper than 128 levels at byte 148");
  // Cut short, too: the limit is met before the end is.
  EXPECT_EQ(Refusal(std::string(2000000, '[')), "nested deeper than 128 levels at byte 128");
  // 127 levels are within the limit, so the fault is the missing value at the end of the text: 127
  // + 1000 = 1127.
  EXPECT_EQ(Refusal(Nested(127, "[", "") + std::string(1000, ' ')),
            "not JSON: Invalid value. (at byte 1127)");
}

TEST(JsonKeys, ARepeatedKeyIsRefusedWithBothBytesAndItsPlace) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"{\"a\":1,\"a\":2}",
       "duplicate key \"a\" at byte 7 (first at byte 1) in the top-level object"},
      {"{\"a\":1,\"\\u0061\":2}",
       "duplicate key \"a\" at byte 7 (first at byte 1) in the top-level object"},
      {"{\"x\": [{\"b\": 1}, {\"b\": 1, \"c\": {}, \"b\": 2}]}",
       "duplicate key \"b\" at byte 35 (first at byte 18) in /x/1"},
      {"{\"h/v~\": {\"p\": {\"Offsetx\": 1, \"Offsetx\": 2}}}",
       "duplicate key \"Offsetx\" at byte 30 (first at byte 16) in /h~1v~0/p"},
      {"{\"\xE7\x82\xB9\": {\"\\n\":0,\"\\n\":1}}",
       "duplicate key \"\\n\" at byte 16 (first at byte 9) in /\\xE7\\x82\\xB9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Refusal(c.text), c.error);
  }
  // Equal keys in different objects are no repetition.
  JsonDocument document;
  std::string error;
  EXPECT_TRUE(document.Parse("{\"a\": {\"a\": 1}, \"b\": [{\"a\": 1}, {\"a\": 2}]}", &error))
      << error;
}

TEST(JsonKeys, ARepeatedKeyInALargeObjectIsFoundToo) {
  // Past the members a linear search scans, the keys are hashed.
  std::string text = "{";
  for (int i = 0; i < 1000; ++i)
    text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
  // Taken before the repeated key is appended, so it is the byte of that key's opening quote.
  const std::size_t at = text.size();
  text += "\"k17\": 0}";
  // The quotes belong to the search, or "k170" could match; find gives the earlier of the two
  // keys.
  const std::size_t first = text.find("\"k17\"");
  EXPECT_EQ(Refusal(text), "duplicate key \"k17\" at byte " + std::to_string(at) +
                               " (first at byte " + std::to_string(first) +
                               ") in the top-level object");
  // Replaces the five bytes of the repeated key with another of the same length. All 1001 keys are
  // now different, and the same large object must be accepted and searched correctly.
  text.replace(at, 5, "\"new\"");
  JsonDocument document;
  std::string error;
  ASSERT_TRUE(document.Parse(text, &error)) << error;
  EXPECT_EQ(document.Root().Size(), 1001u);
  EXPECT_EQ(document.Root().Find("k999").Number(), 999.0);
  EXPECT_EQ(document.Root().Find("new").Number(), 0.0);
}

TEST(JsonObjectReader, ReadsMembersAndNamesWhereEachFaultIs) {
  JsonDocument document;
  std::string error;
  ASSERT_TRUE(
      document.Parse("{\"n\": -0, \"null\": null, \"s\": \"x\", \"c\": 3, \"f\": true, \"o\": {},"
                     " \"name\": \"\xEF\xBF\xBD"
                     "1\", \"nameHex\": \"b5E331\", \"bad\": \"ab\", \"badHex\": \"-1\","
                     " \"odd\": \"ab\", \"oddHex\": \"abc\", \"num\": \"ab\", \"numHex\": 12}",
                     &error))
      << error;
  // The reader puts this prefix before each message and writes it to error, the string that the
  // cases below inspect.
  const JsonObjectReader r(document.Root(), "point 3: ", &error);
  double number = 1;
  EXPECT_TRUE(r.Number("n", &number));
  EXPECT_TRUE(std::signbit(number) && number == 0.0);
  // The third argument lets null stand for a number, read as NaN. Without it null is refused, and
  // even with it a string is, as the cases below check.
  EXPECT_TRUE(r.Number("null", &number, true));
  EXPECT_TRUE(std::isnan(number));
  std::size_t count = 0;
  EXPECT_TRUE(r.Count("c", &count));
  EXPECT_EQ(count, 3u);
  bool flag = false;
  EXPECT_TRUE(r.Flag("f", &flag));
  EXPECT_TRUE(flag);
  std::string text;
  EXPECT_TRUE(r.Text("s", &text));
  EXPECT_EQ(text, "x");
  // There is no "sHex" member, so the name is the text of "s" itself.
  EXPECT_TRUE(r.Name("s", "sHex", &text));
  EXPECT_EQ(text, "x");
  // When the hex member is there, its bytes win over the text, which here holds only a replacement
  // character. Upper and lower case digits may be mixed.
  EXPECT_TRUE(r.Name("name", "nameHex", &text));
  EXPECT_EQ(text,
            "\xB5\xE3"
            "1");
  EXPECT_TRUE(r.Object("o"));

  std::string s;
  bool b = false;
  struct Case {
    std::function<bool()> read;
    const char* error;
  };
  // The three hex faults differ: "-1" has an even length but is not all digits, "abc" has an odd
  // length, and 12 is not a string. All give the same message, naming the hex member and not the
  // text member.
  const Case cases[] = {
      {[&] { return r.Number("missing", &number); }, "point 3: no \"missing\" member"},
      {[&] { return r.Number("null", &number); }, "point 3: \"null\" is not a number"},
      {[&] { return r.Number("s", &number, true); }, "point 3: \"s\" is not a number"},
      {[&] { return r.Count("n", &count); }, "point 3: \"n\" is not a count"},
      {[&] { return r.Count("s", &count); }, "point 3: \"s\" is not a count"},
      {[&] { return r.Text("c", &s); }, "point 3: \"c\" is not a string"},
      {[&] { return r.Flag("null", &b); }, "point 3: \"null\" is not true or false"},
      {[&] { return r.Name("bad", "badHex", &s); }, "point 3: \"badHex\" is not a hex string"},
      {[&] { return r.Name("odd", "oddHex", &s); }, "point 3: \"oddHex\" is not a hex string"},
      {[&] { return r.Name("num", "numHex", &s); }, "point 3: \"numHex\" is not a hex string"},
      {[&] { return static_cast<bool>(r.Object("s")); }, "point 3: \"s\" is not an object"},
      {[&] { return static_cast<bool>(r.Object("missing")); }, "point 3: no \"missing\" member"},
  };
  for (const Case& c : cases) {
    // Emptied before each read, or the message of the previous case could pass for this one's.
    error.clear();
    EXPECT_FALSE(c.read()) << c.error;
    EXPECT_EQ(error, c.error);
  }
  error.clear();
  // With false, a missing member is no fault: the value is empty and no message is written.
  EXPECT_FALSE(r.Find("missing", false));
  EXPECT_EQ(error, "");
}

}  // namespace

namespace {

TEST(JsonTopLevelString, FindsAMembersStringWithoutReadingTheRest) {
  struct Case {
    std::string text;
    bool found;
    std::string value;
  };
  const Case cases[] = {
      {"{\"format\": \"quorvin-calibration\", \"points\": []}", true, "quorvin-calibration"},
      {"\xEF\xBB\xBF {\"records\": [{\"a\": \"]}\\\"\", \"b\": [1, {\"c\": null}]}], \"n\": -1.5e3,"
       " \"t\": true, \"format\": \"x\"}",
       true, "x"},
      {"{\"form\\u0061t\": \"quorvin\\u002dcalibration\"}", true, "quorvin-calibration"},
      {"{\"format\": 1}", false, ""},
      {"{\"format\": \"unclosed}", false, ""},
      {"{\"records\": []}", false, ""},
      {"{\"nested\": {\"format\": \"x\"}}", false, ""},
      {"[\"format\", \"x\"]", false, ""},
      {"{\"records\": [[[", false, ""},
      {"not json", false, ""},
      {"", false, ""},
      // The rest is not checked: read the text before trusting it.
      {"{\"format\": \"x\" garbage", true, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string value;
    EXPECT_EQ(JsonTopLevelString(c.text, "format", &value), c.found);
    // What value holds after a failed search is left open.
    if (c.found) {
      EXPECT_EQ(value, c.value);
    }
  }
  // 110,000 levels are stepped over without recursion.
  std::string value;
  // The nesting limit of Parse does not apply here: the deep member is skipped and the one after
  // it is still found.
  EXPECT_TRUE(JsonTopLevelString(
      "{\"x\": " + std::string(110000, '[') + std::string(110000, ']') + ", \"format\": \"y\"}",
      "format", &value));
  EXPECT_EQ(value, "y");
}

}  // namespace
