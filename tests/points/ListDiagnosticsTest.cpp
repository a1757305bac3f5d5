// The second look at a list text: which number fields are not numbers or not
// finite, and which fields are left over, always agreeing with the parser on
// the number of points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "points/ControlPoints.h"
#include "points/ListDiagnostics.h"

using namespace quorvin;

namespace {

TEST(IsNumberField, AcceptsWhatAtofReadsWhole) {
  for (const char* number :
       {"0", "-0", "+1", "12.5", ".5", "5.", "1e3", "1E-3", "-1.5e+300", "  7.683", "7.683 ",
        "\t4319161.398\n", "inf", "-INF", "Infinity", "nan", "NaN", "1e999"}) {
    EXPECT_TRUE(IsNumberField(number)) << number;
  }
  for (const char* text :
       {"", " ", "E", "name", "12.5m", "116:21:30.05", "0x10", "1e", "1e+", ".", "-", "+-1", "1,5",
        "1 2", "infinite", "nan(1)", "--1", "1.2.3", "\xef\xbc\x91"}) {
    EXPECT_FALSE(IsNumberField(text)) << text;
  }
}

TEST(DiagnoseList, CountsAndNamesTheFirstOfEachKind) {
  const ListDiagnosis d = DiagnoseList("name,E,N,H,a,1,2,3m,b,inf,nan,3,c,4,5,,d,1");
  EXPECT_EQ(d.points, 4u);
  EXPECT_EQ(d.notNumbers, 5u);            // E, N, H, 3m, and the empty height of c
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

TEST(DiagnoseList, NumbersSplitAtAThousandsSeparator) {
  struct Case {
    std::string text;
    std::size_t count;
    std::size_t point;
    int field;
    std::string head, whole;
  };
  const std::vector<Case> cases = {
      {"a,1,2,1,234.5,b,4,5,6", 1, 0, 3, "1", "1,234.5"},
      {"a,1,2,3,b,4,319,161.398,5,c,1,2,3", 1, 1, 1, "4", "4,319,161.398"},
      {"a,1,2,3,b,4,5,6,c,12,345,678,9", 1, 2, 1, "12", "12,345,678"},
      {"a,1,2,1,234.5,b,5,1,234.5,6,c,1,2", 2, 0, 3, "1", "1,234.5"},
      // Counted as the parser groups the fields: after a split the second
      // head stands where a name is read, and is not counted.
      {"a,1,2,1,234.5,b,1,2,2,345.5,c,1,2", 1, 0, 3, "1", "1,234.5"},
      {"a, 1,2,-1, 234.5 ,b,4,5,6", 1, 0, 3, "-1", "-1, 234.5 "},
      // Not counted: an even list, a group alone without a fraction, a
      // numeric name before a longitude, a head with a fraction.
      {"a,500,100.5,7,b,1,2,3", 0, 0, 0, "", ""},
      {"a,1,2,1,234,b,4,5", 0, 0, 0, "", ""},
      {"1,115.9,39.0,7.5,2,115.8", 0, 0, 0, "", ""},
      {"a,1,2,1.5,234.5,b,4,5", 0, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ListDiagnosis d = DiagnoseList(c.text);
    EXPECT_EQ(d.splitNumbers, c.count);
    if (c.count == 0) continue;
    EXPECT_EQ(d.firstSplit.point, c.point);
    EXPECT_EQ(d.firstSplit.field, c.field);
    EXPECT_EQ(d.firstSplit.text, c.head);
    EXPECT_EQ(d.firstSplitWhole, c.whole);
  }
}

TEST(DiagnoseList, AgreesWithTheParserOnThePoints) {
  for (const char* text : {"", ",", "A,1,2,3", "A,1,2,3,", ",A,1,2,3", "A,1,2,3,B,4,5,6", "A,1,2,",
                           "a,,,,,,,,", "x", ",,,,,,,,,,,,,,"}) {
    EXPECT_EQ(DiagnoseList(text).points, ParseControlPoints(text).size()) << text;
  }
  // A clean list has nothing to say.
  const ListDiagnosis clean = DiagnoseList("a,493991.668,4319161.398,7.683,b,1e3,-2,+3.5");
  EXPECT_EQ(clean.notNumbers, 0u);
  EXPECT_EQ(clean.notFinite, 0u);
  EXPECT_TRUE(clean.leftover.empty());
}

}  // namespace
