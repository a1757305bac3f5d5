// The parameter texts and their fixed-point numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "results/ParameterText.h"
#include "text/Format.h"

using namespace quorvin;

namespace {

// The comparison is on text, so the sign of a zero and the number of decimals are pinned along
// with the value. A finite number gets exactly the decimals asked for, and an infinity or NaN
// becomes the bare word null whatever its sign.
TEST(FixedOrNull, PrintsFixedPointOrNull) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int decimals;
    std::string text;
  };
  // Rounding to zero keeps the minus sign: -1e-7 with six decimals is -0.000000. The two rows with
  // no decimals show the tie rule from both sides, 0.5 going down to 0 and 1.5 going up to 2, and
  // neither text ends in a decimal point.
  const std::vector<Case> cases = {
      {117.0, 6, "117.000000"},
      {0.0, 6, "0.000000"},
      {-0.0, 6, "-0.000000"},
      {500000.0, 6, "500000.000000"},
      {-3.227, 3, "-3.227"},
      {115.93063518, 8, "115.93063518"},
      {1e-7, 6, "0.000000"},
      {-1e-7, 6, "-0.000000"},
      {0.5, 0, "0"},  // an exact tie rounds to even
      {1.5, 0, "2"},
      {inf, 6, "null"},
      {-inf, 6, "null"},
      {std::nan(""), 6, "null"},
  };
  for (const Case& c : cases) {
    // The loop checks every row from one statement, so the expected text is streamed to tell which
    // row failed.
    EXPECT_EQ(FixedOrNull(c.value, c.decimals), c.text) << c.text;
  }
}

// The exact binary value is printed in full: 1e300 has 301 integer digits.
TEST(FixedOrNull, IsNeverTruncated) {
  const std::string text = FixedOrNull(1e300, 6);
  // After the integer digits come the point and six decimals, seven characters.
  EXPECT_EQ(text.size(), 301u + 7u);
  // The double nearest to 1e300 is not a round power of ten: after the 1 and sixteen zeros its
  // digits go on with 525. A text padded with zeros after 17 significant digits would fail here.
  EXPECT_EQ(text.substr(0, 24), "100000000000000005250476");
  EXPECT_EQ(text.substr(text.size() - 7), ".000000");
  // The largest finite double has 309 integer digits. The minus sign makes 310, and with no
  // decimals there is no point to count.
  EXPECT_EQ(FixedOrNull(-1.7976931348623157e308, 0).size(), 310u);
}

// Texts of every length around the stack buffer's come out whole.
TEST(PrintfText, IsWholeAtEveryLength) {
  // The number takes 18 characters: 493 of filler make 511, the most that
  // fits beside the terminating null.
  for (std::size_t n : {0u, 1u, 492u, 493u, 494u, 495u, 1000u, 5000u}) {
    const std::string filler(n, 'x');
    // The number stands last, so a cut at the end of the buffer would take its final digits. With
    // 494 of filler the text has 512 characters, the first length that no longer fits beside the
    // null.
    const std::string text = PrintfText("%s|%.8f", filler.c_str(), -4321987.123456789);
    EXPECT_EQ(text, filler + "|-4321987.12345679") << n;
  }
  // The loop's shortest text has 18 characters, so a formatted length of zero needs its own check.
  EXPECT_EQ(PrintfText("%s", ""), "");
}

// ---------------------------------------------------------------------------
// The ellipsoidparam text.

projectinfo Info(double L0, double B0, double FE, double FN, const std::string& name, double h) {
  // The arguments come in the order in which the text prints its members, so a table row can be
  // read side by side with its expected text.
  projectinfo info;
  info.centralMeridian = L0;
  info.originLatitude = B0;
  info.falseEasting = FE;
  info.falseNorthing = FN;
  info.ellipsoidName = name;
  info.projectionHeight = h;
  return info;
}

struct TextCase {
  const char* what;
  projectinfo info;
  std::string expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TextCase. Without it a failure would show the parameter as raw bytes instead of its label.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

// The fixture only supplies the parameter type. The plain TEST further down shares the suite name
// but does not derive from this class, and the table's tests run under the Cases/ prefix.
class EllipsoidParamText : public testing::TestWithParam<TextCase> {};

TEST_P(EllipsoidParamText, IsExactlyTheFormattedObject) {
  const TextCase& c = GetParam();
  EXPECT_EQ(FormatEllipsoidParam(c.info), c.expected);
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each row expects the complete object, key order and punctuation included. The UTF-8 and GBK rows
// expect the same bytes for the name, so both encodings must end up as UTF-8. In the control byte
// row the zero is appended as a character, because a literal converted to std::string would end
// there, and the name must continue past it.
INSTANTIATE_TEST_SUITE_P(
    Cases, EllipsoidParamText,
    testing::Values(
        TextCase{"default flags", Info(117, 0, 500000, 0, "WGS84", 0),
                 "{\"centralMeridianLongitude\":117.000000,\"centralOriginLatitude\":0.000000,"
                 "\"Eastoffset\":500000.000000,\"Northoffset\":0.000000,\"Ellipsoid\":\"WGS84\","
                 "\"Projectalt\":0.000000}"},
        TextCase{"the name as typed, not the one selected",
                 Info(116, 22.5, 38500000, -2000.25, "Cgcs2000", 52.4),
                 "{\"centralMeridianLongitude\":116.000000,\"centralOriginLatitude\":22.500000,"
                 "\"Eastoffset\":38500000.000000,\"Northoffset\":-2000.250000,"
                 "\"Ellipsoid\":\"Cgcs2000\",\"Projectalt\":52.400000}"},
        TextCase{"leading blank, rounding to six decimals, negative zero",
                 Info(-0.0000004, 1e-7, 0.0000005, 123456.7890126, " WGS84", -0.0),
                 "{\"centralMeridianLongitude\":-0.000000,\"centralOriginLatitude\":0.000000,"
                 "\"Eastoffset\":0.000000,\"Northoffset\":123456.789013,"
                 "\"Ellipsoid\":\" WGS84\",\"Projectalt\":-0.000000}"},
        TextCase{"empty name", Info(117, 0, 500000, 0, "", 0),
                 "{\"centralMeridianLongitude\":117.000000,\"centralOriginLatitude\":0.000000,"
                 "\"Eastoffset\":500000.000000,\"Northoffset\":0.000000,\"Ellipsoid\":\"\","
                 "\"Projectalt\":0.000000}"},
        TextCase{"quote, backslash and control bytes escaped",
                 Info(117, 0, 500000, 0, std::string("a\"b\\c\td\x01\x1f") + '\0' + "e\x7f", 0),
                 "{\"centralMeridianLongitude\":117.000000,\"centralOriginLatitude\":0.000000,"
                 "\"Eastoffset\":500000.000000,\"Northoffset\":0.000000,"
                 "\"Ellipsoid\":\"a\\\"b\\\\c\\td\\u0001\\u001F\\u0000e\x7f\","
                 "\"Projectalt\":0.000000}"},
        TextCase{"UTF-8 bytes above 0x7f copied unchanged",
                 Info(117, 0, 500000, 0, "\xe6\xa4\xad\xe7\x90\x83", 0),
                 "{\"centralMeridianLongitude\":117.000000,\"centralOriginLatitude\":0.000000,"
                 "\"Eastoffset\":500000.000000,\"Northoffset\":0.000000,"
                 "\"Ellipsoid\":\"\xe6\xa4\xad\xe7\x90\x83\",\"Projectalt\":0.000000}"},
        TextCase{"GBK bytes read as GB18030 and written as UTF-8",
                 Info(117, 0, 500000, 0, "\xcd\xd6\xc7\xf2", 0),
                 "{\"centralMeridianLongitude\":117.000000,\"centralOriginLatitude\":0.000000,"
                 "\"Eastoffset\":500000.000000,\"Northoffset\":0.000000,"
                 "\"Ellipsoid\":\"\xe6\xa4\xad\xe7\x90\x83\",\"Projectalt\":0.000000}"},
        TextCase{"non-finite numbers as null", Info(kNaN, kInf, -kInf, kNaN, "BJ54", kInf),
                 "{\"centralMeridianLongitude\":null,\"centralOriginLatitude\":null,"
                 "\"Eastoffset\":null,\"Northoffset\":null,\"Ellipsoid\":\"BJ54\","
                 "\"Projectalt\":null}"}));

TEST(EllipsoidParamText, HugeNumbersPrintEveryDigit) {
  // %lf of 1e300 is its exact decimal value: 301 integer digits and six
  // decimals. Several of them and a long name make a text far above 511
  // characters, which is kept whole.
  const std::string name(1000, 'N');
  const std::string text = FormatEllipsoidParam(Info(1e300, -1e300, 1e300, 0, name, 0));
  char digits[400];
  // The C library supplies the reference digits. Their length and first 20 digits are checked
  // below before they are used, so a library that prints fewer exact digits is told apart from a
  // wrong parameter text.
  std::snprintf(digits, sizeof digits, "%lf", 1e300);
  const std::string big = digits;
  ASSERT_EQ(big.size(), 301u + 7u);
  EXPECT_EQ(big.compare(0, 20, "10000000000000000525"), 0);
  EXPECT_EQ(text, "{\"centralMeridianLongitude\":" + big + ",\"centralOriginLatitude\":-" + big +
                      ",\"Eastoffset\":" + big + ",\"Northoffset\":0.000000,\"Ellipsoid\":\"" +
                      name + "\",\"Projectalt\":0.000000}");
  // Three numbers of 308 characters, one minus sign and the name's 1000 make 1925 before any key
  // is counted.
  EXPECT_GT(text.size(), 1900u);
}

}  // namespace
