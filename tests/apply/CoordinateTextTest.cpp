// The numbers quorvin-apply writes: fixed decimals as printf rounds them
// (without "-0"), shortest round-trip texts, and the --decimals values.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <random>
#include <string>

#include "apply/CoordinateText.h"

using namespace quorvin;

namespace {

// Gives the expected text through std::to_chars, independently of AppendFixed; 400 characters hold
// even the largest double's 309 integer digits with the decimals asked for here.
std::string Library(double value, int decimals) {
  char text[400];
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  std::string s(text, r.ptr);
  // Drops the sign only if no nonzero digit is left: "-0.00" becomes "0.00", while "-0.01" stays.
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

TEST(CoordinateText, FixedDecimalsRoundAsTheLibraryDoes) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> any(-1e7, 1e7);
  for (int i = 0; i < 300000; ++i) {
    // 3 and 13 share no factor, so both magnitudes, up to 1e7 and up to 100, meet every count of
    // decimals from 0 to 12.
    const double v = i % 3 == 0 ? any(rng) : any(rng) / 1e5;
    const int decimals = i % 13;
    std::string out;
    AppendFixed(v, decimals, &out);
    ASSERT_EQ(out, Library(v, decimals)) << v << " " << decimals;
  }
  // Halfway values exactly representable, and the cases around them.
  const double exact[] = {0.5, 1.5, 2.5, 0.125, 0.375, -0.125, 4319161.39215, 1e15, 123456789.0625};
  // Exact ties go to the even digit: 2.5 gives "2" at no decimals, 0.375 gives "0.38" at two.
  for (double v : exact) {
    for (int d = 0; d <= 6; ++d) {
      std::string out;
      AppendFixed(v, d, &out);
      EXPECT_EQ(out, Library(v, d)) << v << " " << d;
    }
  }
}

TEST(CoordinateText, NoNegativeZero) {
  std::string out;
  AppendFixed(-0.00004, 4, &out);
  out += " ";
  AppendFixed(-0.0, 2, &out);
  out += " ";
  // The nearest double lies just beyond the tie, so a nonzero digit survives and the sign stays.
  AppendFixed(-0.00005, 4, &out);
  out += " ";
  AppendShortest(-0.0, &out);
  out += " ";
  AppendShortest(-3.227, &out);
  out += " ";
  AppendShortest(4319161.3921561800, &out);
  EXPECT_EQ(out, "0.0000 0.00 -0.0001 0 -3.227 4319161.39215618");
}

TEST(CoordinateText, ShortestReadsBackExactly) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> any(-2e7, 2e7);
  for (int i = 0; i < 100000; ++i) {
    // Even i shrinks the range to 20 either side of zero.
    const double v = any(rng) / (i % 2 ? 1 : 1e6);
    std::string out;
    AppendShortest(v, &out);
    EXPECT_EQ(out.find('e'), std::string::npos);
    ASSERT_EQ(std::strtod(out.c_str(), nullptr), v) << out;
  }
}

TEST(CoordinateText, DecimalsOption) {
  Decimals d;
  std::string error;
  ASSERT_TRUE(ParseDecimals("4", &d, &error));
  EXPECT_EQ(d.metres, 4);
  // Degrees get five decimals more than metres, as 1e-5 degree of latitude is about 1.1 m.
  EXPECT_EQ(d.degrees, 9);
  EXPECT_FALSE(d.shortest);
  ASSERT_TRUE(ParseDecimals("0", &d, &error));
  EXPECT_EQ(d.degrees, 5);
  ASSERT_TRUE(ParseDecimals("12", &d, &error));
  EXPECT_EQ(d.degrees, 17);
  ASSERT_TRUE(ParseDecimals("full", &d, &error));
  EXPECT_TRUE(d.shortest);
  // Just past the upper limit of 12, wrong case and a trailing blank are refused too.
  for (const char* bad : {"", "-1", "13", "4.5", "Full", "4 "}) {
    Decimals other;
    EXPECT_FALSE(ParseDecimals(bad, &other, &error)) << bad;
  }
}

}  // namespace
