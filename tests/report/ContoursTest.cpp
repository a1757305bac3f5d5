// The precision map's contours against functions whose level sets are known:
// a cone's circles (every point on its circle, one closed line), a plane's
// straight lines, a saddle's hyperbolas (the two branches apart, never
// crossing), the region above a level against its area, cells left out for
// values that are not finite, and the round levels chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "report/Contours.h"

using namespace quorvin;

namespace {

constexpr double kPi = 3.141592653589793;

ContourGrid Sampled(int nodes, double from, double to,
                    const std::function<double(double, double)>& f) {
  ContourGrid g;
  g.columns = g.rows = nodes;
  g.x0 = g.y0 = from;
  g.dx = g.dy = (to - from) / (nodes - 1);
  for (int j = 0; j < nodes; ++j) {
    for (int i = 0; i < nodes; ++i) g.values.push_back(f(g.x0 + i * g.dx, g.y0 + j * g.dy));
  }
  return g;
}

// The shoelace area of a polygon, positive counter-clockwise.
double Area(const std::vector<ContourPoint>& p) {
  double twice = 0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    const ContourPoint& a = p[k];
    const ContourPoint& b = p[(k + 1) % p.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice / 2;
}

TEST(Contours, ACircleOfTheCone) {
  const ContourGrid g = Sampled(81, -10, 10, [](double x, double y) { return std::hypot(x, y); });
  const std::vector<ContourLine> lines = ContourLines(g, 5.0);
  ASSERT_EQ(lines.size(), 1u);
  const ContourLine& circle = lines[0];
  EXPECT_TRUE(circle.closed);
  EXPECT_GT(circle.points.size(), 40u);
  EXPECT_EQ(circle.points.front().x, circle.points.back().x);
  EXPECT_EQ(circle.points.front().y, circle.points.back().y);
  // Interpolated linearly along edges of 0.25: within a hundredth of the
  // radius.
  for (const ContourPoint& p : circle.points) EXPECT_NEAR(std::hypot(p.x, p.y), 5.0, 0.01);
  // Above 5: the square less the disc.
  double area = 0;
  for (const auto& polygon : RegionAbove(g, 5.0)) {
    const double a = Area(polygon);
    EXPECT_GE(a, -1e-12);  // counter-clockwise
    area += a;
  }
  EXPECT_NEAR(area, 400 - kPi * 25, 0.05);
}

TEST(Contours, APlanesLevelsAreStraightAndItsRegionsExact) {
  const ContourGrid g = Sampled(11, 0, 100, [](double x, double y) { return 0.3 * x + 0.1 * y; });
  for (const double level : {5.0, 17.5, 30.0}) {
    const std::vector<ContourLine> lines = ContourLines(g, level);
    ASSERT_EQ(lines.size(), 1u) << level;
    EXPECT_FALSE(lines[0].closed);
    for (const ContourPoint& p : lines[0].points) {
      EXPECT_NEAR(0.3 * p.x + 0.1 * p.y, level, 1e-9) << level;
    }
    // A linear function is cut exactly: the area above is that of the
    // square beyond the line.
    double area = 0;
    for (const auto& polygon : RegionAbove(g, level)) area += Area(polygon);
    double exact = 0;  // by columns of width 0.01
    for (double x = 0.005; x < 100; x += 0.01) {
      const double y = std::clamp((level - 0.3 * x) / 0.1, 0.0, 100.0);
      exact += 0.01 * (100 - y);
    }
    EXPECT_NEAR(area, exact, 1e-3 * 1e4) << level;
  }
  EXPECT_TRUE(ContourLines(g, 100.0).empty());  // above everything
  EXPECT_EQ(RegionAbove(g, -1.0).size(), 10u);  // every row one run
}

// x y on a grid about the saddle at 0 (no node on the axes): at level 0.1
// two branches in opposite quadrants, each open, neither crossing the other.
TEST(Contours, SaddleBranchesStayApart) {
  const ContourGrid g = Sampled(20, -1, 1, [](double x, double y) { return x * y; });
  const std::vector<ContourLine> lines = ContourLines(g, 0.1);
  ASSERT_EQ(lines.size(), 2u);
  for (const ContourLine& line : lines) {
    EXPECT_FALSE(line.closed);
    const double sign = line.points.front().x > 0 ? 1 : -1;
    for (const ContourPoint& p : line.points) {
      EXPECT_EQ(p.x > 0 ? 1 : -1, sign);
      EXPECT_NEAR(p.x * p.y, 0.1, 0.01);
    }
  }
  // Level 0 runs along the axes, through the saddle cell at the centre: the
  // region above covers the two quadrants where x y > 0, half the square,
  // but for the centre cell, cut straight across where the two branches of
  // the true boundary meet (2.0028 here).
  double area = 0;
  for (const auto& polygon : RegionAbove(g, 0.0)) area += Area(polygon);
  EXPECT_NEAR(area, 2.0, 0.006);
}

TEST(Contours, CellsWithValuesThatAreNotFiniteAreLeftOut) {
  ContourGrid g = Sampled(11, -10, 10, [](double x, double y) { return std::hypot(x, y); });
  g.values[5 * 11 + 9] = std::nan("");  // a node on the circle of radius 8
  const std::vector<ContourLine> lines = ContourLines(g, 8.0);
  // The circle is cut open where the node's four cells are left out.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FALSE(lines[0].closed);
  for (const ContourPoint& p : lines[0].points) EXPECT_NEAR(std::hypot(p.x, p.y), 8.0, 0.3);
  for (const auto& polygon : RegionAbove(g, 8.0)) {
    for (const ContourPoint& p : polygon) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  }
}

TEST(Contours, RoundLevels) {
  const struct {
    double low, high;
    int most;
    std::vector<double> levels;
  } cases[] = {
      {0.8, 3.1, 8, {1.0, 1.5, 2.0, 2.5, 3.0}},
      {0.0012, 0.0047, 7, {0.0015, 0.002, 0.0025, 0.003, 0.0035, 0.004, 0.0045}},
      {0.002, 0.6, 8, {0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5}},
      {0.002, 0.6, 5, {0.005, 0.01, 0.05, 0.1, 0.5}},  // thinned to 1 and 5
      {0.002, 0.6, 4, {0.01, 0.1}},                    // to the powers
      {1e-4, 1e4, 5, {1e-3, 1e-2, 1e-1, 1, 10}},       // the powers, the lowest kept
      {3.0, 3.0, 5, {}},
      {2.0, 1.0, 5, {}},
  };
  for (const auto& c : cases) {
    const std::vector<double> levels = ContourLevels(c.low, c.high, c.most);
    ASSERT_EQ(levels.size(), c.levels.size()) << c.low << " to " << c.high;
    for (std::size_t k = 0; k < levels.size(); ++k) {
      EXPECT_NEAR(levels[k], c.levels[k], 1e-12 * c.levels[k]) << c.low << " to " << c.high;
    }
  }
  EXPECT_TRUE(ContourLevels(std::nan(""), 1.0, 5).empty());
  // Far from zero, the range a few of the doubles' steps wide: round levels
  // all the same, found at once (not walked a unit at a time).
  for (const double high : {1e20 * (1 + 1e-15), 1e20 * (1 + 1e-16), 5e20}) {
    const std::vector<double> levels = ContourLevels(1e20, high, 7);
    EXPECT_LE(levels.size(), 7u);
    for (double level : levels) {
      EXPECT_GT(level, 1e20);
      EXPECT_LT(level, high);
    }
  }
  EXPECT_EQ(ContourLevels(1e20, 5e20, 7).size(), 7u);
}

}  // namespace
