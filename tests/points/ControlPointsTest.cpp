/*
 * Checks ParseControlPoints, which cuts one comma-separated text into points of four fields each:
 * name, x, y and z. A table of short texts with their expected points sets out how fields are
 * grouped and how odd fields convert. Further tests take non-finite and huge values, the number of
 * points for 1 to 13 fields, and a corpus of over 200000 field texts. Expected values are literals
 * or come from std::atof on the same text, so the parser is not measured against itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "points/ControlPoints.h"

using namespace quorvin;

namespace {

struct ParseCase {
  // Shown by PrintTo when a case fails; the test names themselves carry only the index of the
  // case.
  const char* what;
  std::string text;
  // Empty where the text holds fewer than four fields.
  std::vector<ControlPoint> expected;
};

ControlPoint P(const std::string& name, double x, double y, double z) {
  ControlPoint p;
  p.name = name;
  p.x = x;
  p.y = y;
  p.z = z;
  return p;
}

// GoogleTest finds this function through the namespace of ParseCase, so it must stay beside the
// type; without it a failing case would be printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.what; }

class ParseControlPointsTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseControlPointsTest, GivesThePointsOfCompleteGroups) {
  const ParseCase& c = GetParam();
  const std::vector<ControlPoint> got = ParseControlPoints(c.text);
  // An assertion, not an expectation: the loop below indexes both vectors by the size of one.
  ASSERT_EQ(got.size(), c.expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].name, c.expected[i].name);
    // Exact comparison: the conversion is atof's, digit for digit.
    EXPECT_EQ(got[i].x, c.expected[i].x);
    EXPECT_EQ(got[i].y, c.expected[i].y);
    EXPECT_EQ(got[i].z, c.expected[i].z);
  }
}

// The number of fields, not their content, decides what is kept. "A,1,2" has three fields and
// gives nothing, while "A,1,2," has a fourth, empty one and gives a point with z = 0. A decimal
// comma is just a separator: "A,1,5,2.5,3" reads x = 1, y = 5, z = 2.5 and drops the 3.
INSTANTIATE_TEST_SUITE_P(
    ListFormat, ParseControlPointsTest,
    testing::Values(
        ParseCase{"one point", "A,1,2,3", {P("A", 1, 2, 3)}},
        ParseCase{"two points in order", "A,1,2,3,B,4,5,6", {P("A", 1, 2, 3), P("B", 4, 5, 6)}},
        ParseCase{"trailing comma after a complete entry", "A,1,2,3,", {P("A", 1, 2, 3)}},
        ParseCase{"trailing comma makes an empty z", "A,1,2,", {P("A", 1, 2, 0)}},
        ParseCase{"incomplete last entry dropped", "A,1,2,3,B,4,5", {P("A", 1, 2, 3)}},
        ParseCase{"three fields give nothing", "A,1,2", {}},
        ParseCase{"extra field dropped", "A,1,2,3,4", {P("A", 1, 2, 3)}},
        ParseCase{"no comma", "A", {}}, ParseCase{"white space only", "   ", {}},
        ParseCase{"empty text", "", {}},
        ParseCase{"leading comma shifts every field", ",A,1,2,3", {P("", 0, 1, 2)}},
        ParseCase{"doubled comma is an empty field",
                  "A,,2,3,B,4,5,6",
                  {P("A", 0, 2, 3), P("B", 4, 5, 6)}},
        ParseCase{"names keep their spaces, numbers skip leading blanks",
                  " A ,  1.5,\t-2e3,\n7",
                  {P(" A ", 1.5, -2000, 7)}},
        ParseCase{"trailing text after a number is ignored",
                  "A,12.5m,0x10,1e-320",
                  {P("A", 12.5, 16, 1e-320)}},
        ParseCase{"a field without a leading number is zero", "A,m12,.,-", {P("A", 0, 0, 0)}},
        ParseCase{"duplicate names stay separate points",
                  "A,1,2,3,A,1,2,3",
                  {P("A", 1, 2, 3), P("A", 1, 2, 3)}},
        ParseCase{"decimal point is the full stop", "A,1,5,2.5,3", {P("A", 1, 5, 2.5)}},
        ParseCase{"sample geodetic entry",
                  "name1,115.93063518,39.00590114,-3.227",
                  {P("name1", 115.93063518, 39.00590114, -3.227)}},
        ParseCase{"bytes of any encoding pass through",
                  "\xb5\xe3\x31,1,2,3",
                  {P("\xb5\xe3\x31", 1, 2, 3)}}));

TEST(ParseControlPoints, NonFiniteAndHugeFieldsConvertAsTheCLibraryDoes) {
  const std::vector<ControlPoint> got = ParseControlPoints("A,inf,nan,1e400,B,-1e308,-0,1e-400");
  // Eight fields make two points; the checks below index both, so a wrong count must stop the test
  // here.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(std::isinf(got[0].x) && got[0].x > 0);
  EXPECT_TRUE(std::isnan(got[0].y));
  // 1e400 lies beyond the largest double and overflows to infinity; 1e-400 below goes the other
  // way and becomes zero.
  EXPECT_TRUE(std::isinf(got[0].z));
  EXPECT_EQ(got[1].x, -1e308);
  EXPECT_EQ(got[1].y, 0.0);
  // The comparison with 0.0 above also holds for -0.0, so the sign needs a check of its own.
  EXPECT_TRUE(std::signbit(got[1].y));
  EXPECT_EQ(got[1].z, 0.0);
}

TEST(ParseControlPoints, EveryFieldCountGivesItsQuotientOfPoints) {
  // N fields (N - 1 commas) give N div 4 points, whatever the fields hold.
  std::string text = "f";
  for (int fields = 1; fields <= 13; ++fields) {
    // The text holds exactly this many fields here, as the next one is appended only after the
    // check. Three fields give 0 points, 4 to 7 give 1, and 13 give 3, so each remainder is met at
    // several lengths.
    EXPECT_EQ(ParseControlPoints(text).size(), static_cast<size_t>(fields / 4)) << text;
    text += ",f";
  }
}

}  // namespace

namespace {

// The fields of a list convert exactly as atof converts them, bit for bit,
// over a large corpus: the decimal texts of coordinates and heights as
// surveyors and programs write them (every number of digits and decimals,
// exponents, zeros of both signs, values at the ends of the doubles and
// beyond), and the texts atof reads in its own way (blanks, '+', hexadecimal,
// "inf" and "nan", trailing text, a bare '.', '-' or exponent).
std::uint64_t Bits(double v) {
  std::uint64_t b;
  // Comparing the bytes tells -0.0 from 0.0 and lets a NaN match itself, neither of which == would
  // do.
  std::memcpy(&b, &v, sizeof b);
  return b;
}

TEST(ParseControlPoints, FieldsConvertBitForBitAsAtofDoes) {
  std::mt19937_64 random(31337);
  // No text here may contain a comma: it would split into two fields and shift every point after
  // it in the joined list.
  std::vector<std::string> fields = {"0",
                                     "-0",
                                     "0.0",
                                     "-0.000",
                                     ".5",
                                     "-.5",
                                     "5.",
                                     "1e5",
                                     "1E5",
                                     "1e+05",
                                     "1e-05",
                                     "-2.5e-3",
                                     "1e308",
                                     "1.7976931348623157e308",
                                     "1.7976931348623159e308",
                                     "1e309",
                                     "2e-308",
                                     "4.9e-324",
                                     "2.4e-324",
                                     "1e-400",
                                     "1e400",
                                     "123456789012345678901234567890",
                                     "0.000000000000000000000000000000000000001",
                                     " 12.5",
                                     "\t3",
                                     "+4.25",
                                     "0x1p3",
                                     "0X1.8p1",
                                     "inf",
                                     "-INF",
                                     "nan",
                                     "NaN(12)",
                                     "12.5abc",
                                     "12.5 ",
                                     "1e",
                                     "1e+",
                                     "-",
                                     ".",
                                     "",
                                     "e5",
                                     "--1",
                                     "1.2.3",
                                     "1;5",
                                     "115.930635180",
                                     "4319161.3980",
                                     "-3.2270",
                                     std::string(400, '9'),
                                     "0." + std::string(350, '0') + "1",
                                     "1e0001"};
  for (int i = 0; i < 200000; ++i) {
    char text[64];
    const int decimals = static_cast<int>(random() % 12);
    // A power of two from 2^-20 to 2^39, so the values run from tiny fractions to twelve integer
    // digits.
    const double magnitude = std::ldexp(1.0, static_cast<int>(random() % 60) - 20);
    // The bracket runs from -1 to 1 in steps of a millionth and thus gives both signs.
    const double value = (static_cast<double>(random() % 2000001) / 1e6 - 1.0) * magnitude;
    // At most a sign, 12 integer digits, the point and 11 decimals, 25 characters in all, so the
    // buffer of 64 never cuts a text short.
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    fields.push_back(text);
    if (i % 8 == 0) {
      std::snprintf(text, sizeof text, "%.*e", decimals, value);
      fields.push_back(text);
    }
    if (i % 16 == 0) {
      // Seventeen significant digits are enough to name any double uniquely.
      std::snprintf(text, sizeof text, "%.17g", value);
      fields.push_back(text);
    }
  }
  std::string list;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    // Each text serves as x of one point, y of the point before and z of the one before that,
    // wrapping round at the end. With three texts a, b, c the list is P0,a,b,c,P1,b,c,a,P2,c,a,b,
    // so every text is converted in all three places.
    list += "P" + std::to_string(k) + "," + fields[k] + "," + fields[(k + 1) % fields.size()] +
            "," + fields[(k + 2) % fields.size()] + (k + 1 < fields.size() ? "," : "");
  }
  const std::vector<ControlPoint> points = ParseControlPoints(list);
  ASSERT_EQ(points.size(), fields.size());
  int wrong = 0;
  // Stops after a few failures instead of printing thousands. The count is looked at between
  // points, so up to seven can appear: four, then three from one point.
  for (std::size_t k = 0; k < points.size() && wrong < 5; ++k) {
    const double expected[3] = {std::atof(fields[k].c_str()),
                                std::atof(fields[(k + 1) % fields.size()].c_str()),
                                std::atof(fields[(k + 2) % fields.size()].c_str())};
    const double got[3] = {points[k].x, points[k].y, points[k].z};
    for (int c = 0; c < 3; ++c) {
      if (Bits(got[c]) != Bits(expected[c])) {
        ++wrong;
        // Coordinate c of point k came from the text c places after k, the same wrap as in
        // building the list.
        ADD_FAILURE() << "field \"" << fields[(k + c) % fields.size()] << "\": " << got[c]
                      << ", atof gives " << expected[c];
      }
    }
  }
}

}  // namespace
