// The second look at a list text: which number fields are not numbers or not
// finite, and which fields are left over, always agreeing with the parser on
// the number of points.
#include "points/ListDiagnostics.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "points/ControlPoints.h"

using namespace quorvin;

namespace {

TEST(IsNumberField, AcceptsWhatAtofReadsWhole) {
  for (const char* number :
       {"0", "-0", "+1", "12.5", ".5", "5.", "1e3", "1E-3", "-1.5e+300", "  7.683", "7.683 ",
        "\t4319161.398\n", "inf", "-INF", "Infinity", "nan", "NaN", "1e999"}) {
    EXPECT_TRUE(IsNumberField(number)) << number;
  }
  for (const char* text :
       {"", " ", "E", "name", "12.5m", "116:21:30.05", "0x10", "1e", "1e+", ".", "-", "+-1",
        "1,5", "1 2", "infinite", "nan(1)", "--1", "1.2.3", "\xef\xbc\x91"}) {
    EXPECT_FALSE(IsNumberField(text)) << text;
  }
}

TEST(DiagnoseList, CountsAndNamesTheFirstOfEachKind) {
  const ListDiagnosis d =
      DiagnoseList("name,E,N,H,a,1,2,3m,b,inf,nan,3,c,4,5,,d,1");
  EXPECT_EQ(d.points, 4u);
  EXPECT_EQ(d.notNumbers, 5u);  // E, N, H, 3m, and the empty height of c
  EXPECT_FALSE(d.allNotNumbersReadZero);  // 3m reads 3
  EXPECT_EQ(d.firstNotNumber.point, 0u);
  EXPECT_EQ(d.firstNotNumber.field, 1);
  EXPECT_EQ(d.firstNotNumber.text, "E");
  EXPECT_EQ(d.firstNotNumber.value, 0.0);
  EXPECT_EQ(d.notFinite, 2u);
  EXPECT_EQ(d.firstNotFinite.point, 2u);
  EXPECT_EQ(d.firstNotFinite.field, 1);
  EXPECT_EQ(d.firstNotFinite.text, "inf");
  EXPECT_EQ(d.leftover, (std::vector<std::string>{"d", "1"}));
}

TEST(DiagnoseList, Leftovers) {
  struct Case {
    std::string text;
    std::vector<std::string> leftover;
  };
  const std::vector<Case> cases = {
      {"A,1,2,3", {}},
      {"A,1,2,3,", {}},  // a trailing comma
      {"A,1,2,3,,", {"", ""}},
      {"A,1,2,3,B", {"B"}},
      {"A,1,2,3,B,4,5", {"B", "4", "5"}},
      {"A,1,2", {"A", "1", "2"}},
      {"points.csv", {"points.csv"}},
      {"   ", {"   "}},
      {",", {"", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DiagnoseList(c.text).leftover, c.leftover) << c.text;
  }
}

TEST(DiagnoseList, AgreesWithTheParserOnThePoints) {
  for (const char* text : {"", ",", "A,1,2,3", "A,1,2,3,", ",A,1,2,3", "A,1,2,3,B,4,5,6",
                           "A,1,2,", "a,,,,,,,,", "x", ",,,,,,,,,,,,,,"}) {
    EXPECT_EQ(DiagnoseList(text).points, ParseControlPoints(text).size()) << text;
  }
  // A clean list has nothing to say.
  const ListDiagnosis clean = DiagnoseList("a,493991.668,4319161.398,7.683,b,1e3,-2,+3.5");
  EXPECT_EQ(clean.notNumbers, 0u);
  EXPECT_EQ(clean.notFinite, 0u);
  EXPECT_TRUE(clean.leftover.empty());
}

}  // namespace
