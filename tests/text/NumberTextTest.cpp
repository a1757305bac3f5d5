// printf's fixed-point form without printf (AppendPrintfFixed) against the C
// library's snprintf("%.*f"), byte for byte, over millions of numbers: the
// residuals, coordinates and parameters the programs print, random bit
// patterns of every magnitude, exact halves and their neighbours, zeros of
// both signs, subnormals, the largest doubles, NaN and the infinities, with
// every number of decimals from 0 to 17: nearly six million texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "text/NumberText.h"

using namespace quorvin;

namespace {

std::string Printf(double value, int decimals) {
  char text[512];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Ours(double value, int decimals) {
  std::string text = "prefix";
  AppendPrintfFixed(value, decimals, &text);
  return text.substr(6);
}

// Checks one value with every number of decimals; gives the mismatches.
int Mismatches(double value) {
  int wrong = 0;
  for (int decimals = 0; decimals <= 17; ++decimals) {
    const std::string expected = Printf(value, decimals);
    const std::string got = Ours(value, decimals);
    if (got != expected) {
      if (++wrong <= 3) {
        ADD_FAILURE() << "value " << std::hexfloat << value << " with " << decimals
                      << " decimals: " << got << ", printf writes " << expected;
      }
    }
  }
  return wrong;
}

TEST(PrintfFixed, TheNumbersTheProgramsPrint) {
  std::mt19937_64 random(424242);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  int wrong = 0;
  for (int i = 0; i < 25000 && wrong < 10; ++i) {
    const double scales[] = {1e-3, 0.05, 2.0, 120.0, 5e5, 4.4e6, 1e9, 3e12};
    for (double scale : scales) wrong += Mismatches(unit(random) * scale);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(PrintfFixed, RandomBitPatternsOfEveryMagnitude) {
  std::mt19937_64 random(77);
  int wrong = 0;
  for (int i = 0; i < 20000 && wrong < 10; ++i) {
    const std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    wrong += Mismatches(value);
  }
  EXPECT_EQ(wrong, 0);
}

// Values that lie exactly halfway between two outputs (k + 1/2 units of the
// last decimal, where that is a binary fraction), and the doubles on either
// side of them.
TEST(PrintfFixed, ExactHalvesAndTheirNeighbours) {
  std::mt19937_64 random(9);
  int wrong = 0;
  for (int i = 0; i < 25000 && wrong < 10; ++i) {
    const int power = static_cast<int>(random() % 40);
    const double k = static_cast<double>(random() % (std::uint64_t{1} << 40));
    const double half = (2 * k + 1) / std::ldexp(1.0, power + 1);
    for (double v : {half, -half, std::nextafter(half, 0.0), std::nextafter(half, 1e300)}) {
      wrong += Mismatches(v);
    }
  }
  for (double v : {0.5, 1.5, 2.5, 0.125, 0.375, 1e-7 * 5, 2.5e-6, 0.0000005, 1234.5}) {
    wrong += Mismatches(v);
    wrong += Mismatches(-v);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(PrintfFixed, ZerosSubnormalsLimitsAndNonFinite) {
  const double cases[] = {0.0,
                          -0.0,
                          1e-7,
                          -1e-7,
                          -4e-7,
                          -5e-7,
                          -6e-7,
                          std::numeric_limits<double>::denorm_min(),
                          -std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::min(),
                          std::numeric_limits<double>::max(),
                          -std::numeric_limits<double>::max(),
                          1.8446744073709552e19,
                          1.8446744073709550e13,
                          1.8446744073709555e13,
                          9007199254740992.0,
                          9007199254740993.0,
                          4503599627370496.5,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN(),
                          -std::numeric_limits<double>::quiet_NaN()};
  int wrong = 0;
  for (double v : cases) wrong += Mismatches(v);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Ours(-0.0, 6), "-0.000000");
  EXPECT_EQ(Ours(-1e-9, 6), "-0.000000");
  EXPECT_EQ(Ours(2.5, 0), "2");
  EXPECT_EQ(Ours(0.125, 2), "0.12");
}

// The edges of the shorter ways: values with 1, 63 and 64 binary digits
// below the point (the 64-bit rounding takes 1 to 63), halves among them,
// integer parts and decimals on either side of 2^32 (written in 32 bits
// below it) and units on either side of 2^64, each with every number of
// decimals, against snprintf.
TEST(PrintfFixed, TheEdgesOfTheShorterWays) {
  std::mt19937_64 random(6464);
  int wrong = 0;
  for (int i = 0; i < 4000 && wrong < 10; ++i) {
    const double mantissa = std::ldexp(static_cast<double>((random() >> 11) | (1ULL << 52)), -52);
    for (int binaryExponent : {51, 52, -10, -11, -12, 31, 32, 33}) {
      const double v = std::ldexp(mantissa, binaryExponent);
      for (double w : {v, -v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)}) {
        wrong += Mismatches(w);
      }
    }
  }
  for (double v : {4294967295.0, 4294967296.0, 4294967295.5, 4294967296.5, 4294967295.99999,
                   0.4294967295, 0.4294967296, 0.0004294967296, 1.8446744073709550e13,
                   1.8446744073709551e19, 0.5 + std::ldexp(1.0, -12), std::ldexp(1.0, -11),
                   std::ldexp(3.0, -12), std::ldexp(1.0, 52) + 0.5, std::ldexp(1.0, 51) + 0.5}) {
    wrong += Mismatches(v);
    wrong += Mismatches(-v);
  }
  EXPECT_EQ(wrong, 0);
}

// The form written into a buffer, as quorvin-apply writes its coordinates:
// with minusOfZero false a text of zeros has no minus sign ("0.000"), any
// other text is printf's byte for byte; null only where the text is left to
// snprintf, and nothing written beyond the end it gives.
TEST(PrintfFixed, IntoABufferWithoutTheMinusOfZero) {
  std::mt19937_64 random(2718);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const double scales[] = {1e-9, 1e-4, 0.5, 90.0, 180.0, 5e5, 4.4e6, 3e12};
  int wrong = 0;
  int written = 0;
  for (int i = 0; i < 40000 && wrong < 10; ++i) {
    double value = unit(random) * scales[i % 8];
    if (i % 5 == 0) {
      const std::uint64_t bits = random();
      std::memcpy(&value, &bits, sizeof value);
    }
    for (int decimals = 0; decimals <= 17; ++decimals) {
      for (bool minusOfZero : {false, true}) {
        char buffer[kPrintfFixedRoom + 8];
        std::memset(buffer, '#', sizeof buffer);
        char* const end = WritePrintfFixed(value, decimals, buffer, minusOfZero);
        if (end == nullptr) continue;
        ++written;
        std::string expected = Printf(value, decimals);
        if (!minusOfZero && expected[0] == '-' &&
            expected.find_first_not_of("-0.") == std::string::npos) {
          expected.erase(0, 1);
        }
        const std::string got(buffer, end);
        const bool untouched =
            std::string(end, buffer + sizeof buffer).find_first_not_of('#') == std::string::npos;
        if (got != expected || !untouched) {
          if (++wrong <= 3) {
            ADD_FAILURE() << "value " << std::hexfloat << value << " with " << decimals
                          << " decimals: " << got << ", printf writes " << expected;
          }
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(written, 40000 * 18);  // most through the integer arithmetic
  char buffer[kPrintfFixedRoom];
  EXPECT_EQ(std::string(buffer, WritePrintfFixed(-0.0, 3, buffer, false)), "0.000");
  EXPECT_EQ(std::string(buffer, WritePrintfFixed(-0.0004, 3, buffer, false)), "0.000");
  EXPECT_EQ(std::string(buffer, WritePrintfFixed(-0.0005, 3, buffer, false)), "-0.001");
  EXPECT_EQ(WritePrintfFixed(std::numeric_limits<double>::infinity(), 3, buffer, false), nullptr);
}

}  // namespace
