// The fits as values: where each starts, what it reports after the solve,
// how a failed or stopped solve shows, and what the diagnostics tell about
// the control points' geometry and the local list's axis order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "SyntheticSites.h"
#include "fitting/Diagnostics.h"
#include "fitting/Fits.h"

using namespace quorvin;

namespace {

SiteGrid RotatedSiteGrid() { return {"site_grid_30deg", 30, 0.99998, 1000, 2000, 2000}; }

ControlPoint At(double x, double y, double z = 0, const std::string& name = "") {
  return ControlPoint{x, y, z, name};
}

// ---------------------------------------------------------------------------
// The similarity's start.

TEST(SimilarityStart, ScaleAndRotationFromPairZeroAndTheFarthestPair) {
  // Projected points 5 and 10 m from point 0; the farther one lies due north
  // of it, its local point 20 m due west of local point 0: scale 2, and the
  // bearing turns from 0 to -90 degrees.
  const std::vector<ControlPoint> projected = {At(500100, 4300200), At(500103, 4300204),
                                               At(500100, 4300210)};
  const std::vector<ControlPoint> gauss = {At(10, 20), At(11, 29), At(-10, 20)};
  const SimilarityParameters s = SimilarityStart(projected, gauss);
  EXPECT_EQ(s.Startx, 500100);
  EXPECT_EQ(s.Starty, 4300200);
  EXPECT_EQ(s.Offsetx, 10.0 - 500100);
  EXPECT_EQ(s.Offsety, 20.0 - 4300200);
  EXPECT_DOUBLE_EQ(s.Scale, 2.0);
  EXPECT_DOUBLE_EQ(s.Rotate, -90.0);
}

TEST(SimilarityStart, RulesForTiesDegenerateDistancesAndOnePair) {
  struct Case {
    const char* what;
    std::vector<ControlPoint> projected, gauss;
    double scale, rotate;
  };
  const std::vector<Case> cases = {
      // Two pairs 10 m from point 0: the first one counts (north -> east,
      // +90); the second (east -> south) would give +90 too, so make it not.
      {"first of equally far pairs",
       {At(0, 0), At(0, 10), At(10, 0)},
       {At(0, 0), At(30, 0), At(0, 7)},
       3.0,
       90.0},
      // Bearings 179.94 and -179.94 degrees: the turn is +0.1146, not -359.89.
      {"bearing difference wraps into (-180, 180]",
       {At(0, 0), At(0.001, -1)},
       {At(0, 0), At(-0.001, -1)},
       1.0,
       2 * std::atan(0.001) * 180 / 3.141592653589793},
      {"one pair", {At(5, 6)}, {At(7, 8)}, 1.0, 0.0},
      {"all projected points at point 0", {At(5, 6), At(5, 6)}, {At(7, 8), At(9, 9)}, 1.0, 0.0},
      {"farthest local point on local point 0",
       {At(5, 6), At(5, 16)},
       {At(7, 8), At(7, 8)},
       1.0,
       0.0},
      {"a half turn", {At(0, 0), At(0, 10)}, {At(0, 0), At(0, -10)}, 1.0, 180.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SimilarityParameters s = SimilarityStart(c.projected, c.gauss);
    EXPECT_DOUBLE_EQ(s.Scale, c.scale);
    EXPECT_NEAR(s.Rotate, c.rotate, 1e-6);
    EXPECT_GT(s.Rotate, -180.0);
    EXPECT_LE(s.Rotate, 180.0);
  }
}

TEST(SimilarityFit, StartsWhereSimilarityStartSays) {
  const Site site = MakeSite(RotatedSiteGrid(), 6, 11);
  const SimilarityFit fit = FitSimilarity(site.projected, site.gauss);
  const SimilarityParameters start = SimilarityStart(site.projected, site.gauss);
  EXPECT_EQ(fit.start.Startx, start.Startx);
  EXPECT_EQ(fit.start.Offsety, start.Offsety);
  EXPECT_EQ(fit.start.Scale, start.Scale);
  EXPECT_EQ(fit.start.Rotate, start.Rotate);
  EXPECT_NEAR(fit.start.Rotate, 30, 0.01);  // already near the grid's turn
  EXPECT_TRUE(fit.ok());
  EXPECT_EQ(fit.solver.termination, Termination::kConvergence);
  EXPECT_EQ(fit.solver.briefReport.rfind("Ceres Solver Report: Iterations: ", 0), 0u);
  EXPECT_NE(fit.solver.briefReport.find("Termination: CONVERGENCE"), std::string::npos);
  ASSERT_EQ(fit.residuals.size(), 6u);
}

// The core prints nothing: the calibration run and the report decide what
// reaches the console.
TEST(Fits, PrintNothing) {
  const Site site = MakeSite(RotatedSiteGrid(), 7, 16);
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  FitSimilarity(site.projected, site.gauss);
  FitInclinedPlane(site.projected, site.gauss);
  FitQuadraticSurface(site.projected, site.gauss);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// ---------------------------------------------------------------------------
// Heights.

TEST(HeightFits, StartAtProjectedPointZero) {
  const Site site = MakeSite(RotatedSiteGrid(), 5, 12);
  const ControlPoint& p0 = site.projected[0];

  const InclinedPlaneFit plane = FitInclinedPlane(site.projected, site.gauss);
  EXPECT_EQ(plane.start.Startx, p0.x);
  EXPECT_EQ(plane.start.Starty, p0.y);
  EXPECT_EQ(plane.start.ppmE, 0.0);
  EXPECT_EQ(plane.start.altbase, site.gauss[0].z - p0.z);
  EXPECT_TRUE(plane.ok());

  const QuadraticSurfaceFit surface = FitQuadraticSurface(site.projected, site.gauss);
  EXPECT_EQ(surface.start.X0, p0.y);  // the surface's X axis is the northing
  EXPECT_EQ(surface.start.Y0, p0.x);
  EXPECT_EQ(surface.start.F, 0.0);
  ASSERT_EQ(surface.residuals.size(), 5u);
}

// Both residuals of a height pair are the same difference, so the printed
// cost is the plain sum of squared height differences.
TEST(VerticalRuns, CostIsTheSumOfSquaredDifferences) {
  const Site site = MakeSite(RotatedSiteGrid(), 8, 21);
  const InclinedPlaneFit plane = FitInclinedPlane(site.projected, site.gauss);
  double sum = 0;
  for (double r : plane.residuals) sum += r * r;
  EXPECT_NEAR(plane.solver.finalCost, sum, 1e-12 + 1e-9 * sum);

  const QuadraticSurfaceFit surface = FitQuadraticSurface(site.projected, site.gauss);
  double initial = 0;
  for (std::size_t i = 0; i < site.gauss.size(); ++i) {
    const double d = site.projected[i].z - site.gauss[i].z;  // all-zero start
    initial += d * d;
  }
  EXPECT_NEAR(surface.solver.initialCost, initial, 1e-9 * initial);
}

// One pair: the similarity's and the plane's starts already fit it; written
// out by hand with projected point 0 at the grid origin.
TEST(SinglePair, TheStartFitsIt) {
  const std::vector<ControlPoint> projected = {At(0, 0, 5, "a")};
  const std::vector<ControlPoint> gauss = {At(2, -1, 7.5, "A")};
  const SimilarityFit fit = FitSimilarity(projected, gauss);
  EXPECT_TRUE(fit.ok());
  EXPECT_EQ(fit.start.Offsetx, 2.0);
  EXPECT_EQ(fit.start.Offsety, -1.0);
  EXPECT_EQ(fit.start.Scale, 1.0);
  EXPECT_EQ(fit.start.Rotate, 0.0);
  EXPECT_EQ(fit.fitted.Offsetx, 2.0);
  EXPECT_EQ(fit.fitted.Scale, 1.0);
  EXPECT_EQ(fit.residuals[0].east, 0.0);
  EXPECT_EQ(fit.residuals[0].north, 0.0);

  const InclinedPlaneFit plane = FitInclinedPlane(projected, gauss);
  EXPECT_EQ(plane.fitted.altbase, 2.5);
  EXPECT_EQ(plane.residuals[0], 0.0);
}

TEST(SinglePair, RealisticCoordinatesFit) {
  const Site site =
      MakeSite({"zone_prefix", 0.0021, 1.0000124, 38512346.5, 4312343.4, 10000}, 1, 13);
  const SimilarityFit horizontal = FitSimilarity(site.projected, site.gauss);
  EXPECT_LT(std::fabs(horizontal.residuals[0].east), 1e-8);
  EXPECT_LT(std::fabs(horizontal.residuals[0].north), 1e-8);
  EXPECT_LT(std::fabs(FitInclinedPlane(site.projected, site.gauss).residuals[0]), 1e-8);
  // The surface starts flat, so its solve finds the height shift itself.
  EXPECT_LT(std::fabs(FitQuadraticSurface(site.projected, site.gauss).residuals[0]), 1e-6);
}

// ---------------------------------------------------------------------------
// Solves that stop or fail.

// Where a hard solve stops is part of what stored documents hold.
TEST(IterationLimit, TheCalibrationsOwnLimits) {
  EXPECT_EQ(kSimilarityIterationLimit, 300);
  EXPECT_EQ(kInclinedPlaneIterationLimit, 300);
  EXPECT_EQ(kQuadraticSurfaceIterationLimit, 400);
}

TEST(IterationLimit, AStoppedSolveIsNotOkButReportsItsValues) {
  const Site site = MakeSite({"site_grid_75deg", 75, 1.000021, 5000, 10000, 10000}, 10, 15);
  const SimilarityFit horizontal = FitSimilarity(site.projected, site.gauss, 1);
  const InclinedPlaneFit plane = FitInclinedPlane(site.projected, site.gauss, 1);
  const QuadraticSurfaceFit surface = FitQuadraticSurface(site.projected, site.gauss, 1);
  for (const SolverOutcome* s : {&horizontal.solver, &plane.solver, &surface.solver}) {
    EXPECT_EQ(s->termination, Termination::kNoConvergence);
    EXPECT_EQ(s->terminationName, "NO_CONVERGENCE");
    EXPECT_NE(s->briefReport.find("Termination: NO_CONVERGENCE"), std::string::npos);
  }
  EXPECT_FALSE(horizontal.ok());
  EXPECT_FALSE(plane.ok());
  EXPECT_FALSE(surface.ok());
  EXPECT_TRUE(horizontal.finite);
  EXPECT_EQ(horizontal.residuals.size(), 10u);
}

// A NaN or a value near the largest double makes the solve fail at once: the
// fit is not ok, and what it reports (the start, as the solver leaves it) is
// kept for the console and the document.
TEST(NonFinite, NaNAndHugeValuesFailTheFit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    int point;
    double ControlPoint::*field;
    bool local;
    double value;
  };
  for (const Case& c : {Case{"NaN projected easting of point 0", 0, &ControlPoint::x, false, nan},
                        Case{"NaN projected easting of point 2", 2, &ControlPoint::x, false, nan},
                        Case{"1e308 local northing", 1, &ControlPoint::y, true, 1e308},
                        Case{"NaN local height", 3, &ControlPoint::z, true, nan}}) {
    SCOPED_TRACE(c.what);
    Site site = MakeSite(RotatedSiteGrid(), 4, 16);
    (c.local ? site.gauss : site.projected)[c.point].*c.field = c.value;
    const bool height = c.field == &ControlPoint::z;
    if (!height) {
      const SimilarityFit fit = FitSimilarity(site.projected, site.gauss);
      EXPECT_FALSE(fit.ok()) << fit.solver.briefReport;
      EXPECT_EQ(FirstNonFinitePair(FitModel::kSimilarity, site.projected, site.gauss),
                std::isnan(c.value) ? static_cast<std::size_t>(c.point) : 4u);
    }
    if (c.field != &ControlPoint::y) {
      const InclinedPlaneFit plane = FitInclinedPlane(site.projected, site.gauss);
      EXPECT_FALSE(plane.ok()) << plane.solver.briefReport;
      EXPECT_EQ(plane.solver.termination, Termination::kFailure);
      EXPECT_EQ(FirstNonFinitePair(FitModel::kInclinedPlane, site.projected, site.gauss),
                static_cast<std::size_t>(c.point));
    }
  }
}

TEST(NoPairs, AFitWithoutPairsIsNotOk) {
  EXPECT_FALSE(FitSimilarity({}, {}).ok());
  EXPECT_FALSE(FitInclinedPlane({At(0, 0)}, {}).ok());
  EXPECT_FALSE(FitQuadraticSurface({}, {At(0, 0)}).ok());
}

// ---------------------------------------------------------------------------
// Geometry.

TEST(Geometry, WhatThePositionsCanDetermine) {
  using V = Geometry::Verdict;
  const std::vector<ControlPoint> one = {At(500000, 4300000)};
  const std::vector<ControlPoint> same = {At(500000, 4300000), At(500000.0004, 4300000.0003),
                                          At(500000, 4300000)};
  const std::vector<ControlPoint> two = {At(500000, 4300000), At(500100, 4300050)};
  std::vector<ControlPoint> road, wideRoad, square, circle, noisyCircle, grid;
  for (int i = 0; i < 12; ++i) {
    // 2.2 km of road, points within 5 m of its centre line (0.4 %), then
    // within 40 m (about 3 %).
    const double along = i * 200.0, across = (i % 2 ? 5.0 : -5.0);
    road.push_back(At(500000 + along * 0.8 - across * 0.6, 4300000 + along * 0.6 + across * 0.8));
    wideRoad.push_back(
        At(500000 + along * 0.8 - 8 * across * 0.6, 4300000 + along * 0.6 + 8 * across * 0.8));
    const double angle = i * 3.141592653589793 / 6;
    circle.push_back(At(500000 + 300 * std::cos(angle), 4300000 + 300 * std::sin(angle)));
    noisyCircle.push_back(
        At(500000 + (300 + (i % 3) * 0.004) * std::cos(angle), 4300000 + 300 * std::sin(angle)));
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) grid.push_back(At(500000 + 250 * i, 4300000 + 250 * j));
  }
  square = {At(0, 0), At(100, 0), At(0, 100), At(100, 100)};
  std::vector<ControlPoint> withNaN = square;
  withNaN.push_back(At(std::nan(""), 5));

  struct Case {
    const char* what;
    FitModel model;
    const std::vector<ControlPoint>* points;
    V verdict;
    std::size_t positions;
  };
  const std::vector<Case> cases = {
      {"similarity, one point", FitModel::kSimilarity, &one, V::kTooFewPositions, 1},
      {"similarity, one position thrice", FitModel::kSimilarity, &same, V::kTooFewPositions, 1},
      {"similarity, two points", FitModel::kSimilarity, &two, V::kDetermined, 2},
      {"similarity, a road", FitModel::kSimilarity, &road, V::kDetermined, 12},
      {"plane, two points", FitModel::kInclinedPlane, &two, V::kTooFewPositions, 2},
      {"plane, a road", FitModel::kInclinedPlane, &road, V::kOnOneLine, 12},
      {"plane, a wide road", FitModel::kInclinedPlane, &wideRoad, V::kDetermined, 12},
      {"plane, a square", FitModel::kInclinedPlane, &square, V::kDetermined, 4},
      {"plane, NaN left out", FitModel::kInclinedPlane, &withNaN, V::kDetermined, 4},
      {"plane, a circle", FitModel::kInclinedPlane, &circle, V::kDetermined, 12},
      {"surface, one point", FitModel::kQuadraticSurface, &one, V::kTooFewPositions, 1},
      {"surface, a square", FitModel::kQuadraticSurface, &square, V::kTooFewPositions, 4},
      {"surface, a road", FitModel::kQuadraticSurface, &road, V::kOnOneLine, 12},
      {"surface, a circle", FitModel::kQuadraticSurface, &circle, V::kOnConic, 12},
      {"surface, a circle to 4 mm", FitModel::kQuadraticSurface, &noisyCircle, V::kOnConic, 12},
      {"surface, a 3 x 3 grid", FitModel::kQuadraticSurface, &grid, V::kDetermined, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Geometry g = JudgeGeometry(c.model, *c.points);
    EXPECT_EQ(g.verdict, c.verdict);
    EXPECT_EQ(g.positions, c.positions);
    EXPECT_EQ(g.needed, FactsOf(c.model).positionsNeeded);
  }
}

// Random sites of a few points carry every model. (Six random points, as many
// as the surface has terms, lie close to a conic about once in forty sites;
// the warning is right there, and such sites are left out here.)
TEST(Geometry, RandomSitesAreDetermined) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    for (int n : {8, 20}) {
      const Site site = MakeSite(RotatedSiteGrid(), n, seed);
      for (FitModel m :
           {FitModel::kSimilarity, FitModel::kInclinedPlane, FitModel::kQuadraticSurface}) {
        EXPECT_EQ(JudgeGeometry(m, site.projected).verdict, Geometry::Verdict::kDetermined)
            << "seed " << seed << ", " << n << " points";
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The local list's axis order.

TEST(AxisOrder, ASwappedListFitsFarBetterSwappedBack) {
  const Site site = MakeSite(RotatedSiteGrid(), 8, 31);
  const AxisOrder right = CompareLocalAxisOrder(site.projected, site.gauss);
  EXPECT_LT(right.rms, 0.05);  // the 15 mm noise
  EXPECT_GT(right.swappedRms, 100.0);

  Site swapped = site;
  for (ControlPoint& g : swapped.gauss) std::swap(g.x, g.y);
  const AxisOrder wrong = CompareLocalAxisOrder(swapped.projected, swapped.gauss);
  EXPECT_DOUBLE_EQ(wrong.rms, right.swappedRms);
  EXPECT_DOUBLE_EQ(wrong.swappedRms, right.rms);

  EXPECT_TRUE(std::isnan(CompareLocalAxisOrder({At(0, 0), At(1, 1)}, {At(0, 0), At(1, 1)}).rms));
}

}  // namespace
