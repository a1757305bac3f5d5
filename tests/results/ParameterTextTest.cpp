// Fixed-point numbers of the parameter texts.
#include "results/ParameterText.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace quorvin;

namespace {

TEST(FixedOrNull, PrintsFixedPointOrNull) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int decimals;
    std::string text;
  };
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
    EXPECT_EQ(FixedOrNull(c.value, c.decimals), c.text) << c.text;
  }
}

// The exact binary value is printed in full: 1e300 has 301 integer digits.
TEST(FixedOrNull, IsNeverTruncated) {
  const std::string text = FixedOrNull(1e300, 6);
  EXPECT_EQ(text.size(), 301u + 7u);
  EXPECT_EQ(text.substr(0, 24), "100000000000000005250476");
  EXPECT_EQ(text.substr(text.size() - 7), ".000000");
  EXPECT_EQ(FixedOrNull(-1.7976931348623157e308, 0).size(), 310u);
}

}  // namespace
