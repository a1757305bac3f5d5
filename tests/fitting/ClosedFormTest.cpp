// Every delta of every fit against the closed-form least-squares residual of
// the same model family, on noisy synthetic sites of 1 to 1000 points.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "SyntheticSites.h"
#include "fitting/Fits.h"
#include "fitting/LeaveOneOut.h"
#include "results/ParameterText.h"

using namespace quorvin;

namespace {

constexpr double kTolerance = 1e-4;  // 0.1 mm

enum class Model { Horizontal, Plane, Surface };

const char* ModelName(Model m) {
  switch (m) {
    case Model::Horizontal:
      return "horizontal";
    case Model::Plane:
      return "plane";
    case Model::Surface:
      return "surface";
  }
  return "";
}

std::vector<SiteGrid> Grids() {
  const double east = 512345.678, north = 4312345.678;  // the sites' centre
  return {
      // The local grid is the projected grid, nudged.
      {"same_grid", 0.0004, 1.000003, east + 3.2, north - 1.7, 3000},
      // Zone-prefixed local eastings (false easting 38500000).
      {"zone_prefix", 0.0021, 1.0000124, 38500000 + (east - 500000) + 0.8, north - 2.3, 10000},
      // Site grids with a small origin far from the projected coordinates.
      {"site_grid_30deg", 30, 0.99998, 1000, 2000, 2000},
      {"site_grid_75deg", 75, 1.000021, 5000, 10000, 10000},
      {"site_grid_180deg", 180, 1.0, 200, 300, 1000},
  };
}

using Case = std::tuple<Model, SiteGrid, int>;

class ClosedForm : public testing::TestWithParam<Case> {};

double JsonNumber(const rapidjson::Document& d, const char* key) { return d[key].GetDouble(); }

TEST_P(ClosedForm, EveryDeltaMatchesTheLeastSquaresResidual) {
  const Model model = std::get<0>(GetParam());
  const SiteGrid& grid = std::get<1>(GetParam());
  const int n = std::get<2>(GetParam());
  const Site site = MakeSite(grid, n, 7919u * static_cast<unsigned>(n) + 17u);

  int iterations = 0;
  double worst = 0.0;
  std::string text;  // the fit's parameter text, as the result document has it
  if (model == Model::Horizontal) {
    const SimilarityFit fit = FitSimilarity(site.projected, site.gauss);
    EXPECT_TRUE(fit.ok()) << fit.solver.briefReport;
    iterations = fit.solver.iterations;
    text = PlaneParamText(fit.fitted, "TGO");
    const auto expected = SimilarityResiduals(site);
    for (int i = 0; i < n; ++i) {
      const double ex = static_cast<double>(expected[i][0]);
      const double ey = static_cast<double>(expected[i][1]);
      EXPECT_NEAR(fit.residuals[i].east, ex, kTolerance) << "point " << i;
      EXPECT_NEAR(fit.residuals[i].north, ey, kTolerance) << "point " << i;
      worst = std::max(
          {worst, std::fabs(fit.residuals[i].east - ex), std::fabs(fit.residuals[i].north - ey)});
    }
    // The parameter text alone reproduces the residuals.
    rapidjson::Document d;
    d.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str());
    ASSERT_FALSE(d.HasParseError()) << text;
    SimilarityParameters p;
    p.Offsetx = JsonNumber(d, "Offsetx");
    p.Offsety = JsonNumber(d, "Offsety");
    p.Startx = JsonNumber(d, "Startx");
    p.Starty = JsonNumber(d, "Starty");
    p.Scale = JsonNumber(d, "Scale");
    p.Rotate = JsonNumber(d, "Rotate");
    for (int i = 0; i < n; ++i) {
      double X, Y;
      ApplySimilarity(p, site.projected[i].x, site.projected[i].y, &X, &Y);
      EXPECT_NEAR(site.gauss[i].x - X, fit.residuals[i].east, 1e-6);
      EXPECT_NEAR(site.gauss[i].y - Y, fit.residuals[i].north, 1e-6);
    }
  } else {
    std::vector<double> residuals;
    if (model == Model::Plane) {
      const InclinedPlaneFit fit = FitInclinedPlane(site.projected, site.gauss);
      EXPECT_TRUE(fit.ok()) << fit.solver.briefReport;
      iterations = fit.solver.iterations;
      residuals = fit.residuals;
      // The parameter text alone reproduces the residuals (the surface text
      // carries six decimals only, too few for its curvature terms).
      text = InclinedPlaneParamText(fit.fitted, "TGO");
      rapidjson::Document d;
      d.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str());
      ASSERT_FALSE(d.HasParseError()) << text;
      InclinedPlaneParameters p;
      p.Startx = JsonNumber(d, "Startx");
      p.Starty = JsonNumber(d, "Starty");
      p.ppmE = JsonNumber(d, "ppmE");
      p.ppmN = JsonNumber(d, "ppmN");
      p.altbase = JsonNumber(d, "altbase");
      for (int i = 0; i < n; ++i) {
        const ControlPoint& q = site.projected[i];
        EXPECT_NEAR(site.gauss[i].z - ApplyInclinedPlane(p, q.x, q.y, q.z), residuals[i], 1e-6);
      }
    } else {
      const QuadraticSurfaceFit fit = FitQuadraticSurface(site.projected, site.gauss);
      iterations = fit.solver.iterations;
      residuals = fit.residuals;
    }
    const auto expected = model == Model::Plane ? PlaneResiduals(site) : QuadraticResiduals(site);
    for (int i = 0; i < n; ++i) {
      const double ez = static_cast<double>(expected[i]);
      EXPECT_NEAR(residuals[i], ez, kTolerance) << "point " << i;
      worst = std::max(worst, std::fabs(residuals[i] - ez));
    }
  }

  std::printf(
      "[ closed form ] %-10s %-16s n=%-4d iterations %3d, largest "
      "|delta - closed form| %.2e m\n",
      ModelName(model), grid.name.c_str(), n, iterations, worst);
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return std::string(ModelName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name +
         "_" + std::to_string(std::get<2>(info.param));
}

std::vector<int> Sizes() { return {1, 2, 3, 6, 10, 100, 1000}; }

INSTANTIATE_TEST_SUITE_P(Horizontal, ClosedForm,
                         testing::Combine(testing::Values(Model::Horizontal),
                                          testing::ValuesIn(Grids()), testing::ValuesIn(Sizes())),
                         CaseName);

// The height fits see only the projected eastings and northings, so sites
// differ for them by their spread alone: one grid per spread.
std::vector<SiteGrid> GridsBySpread() {
  std::vector<SiteGrid> grids;
  for (const SiteGrid& g : Grids()) {
    bool seen = false;
    for (const SiteGrid& h : grids) seen = seen || h.spread == g.spread;
    if (!seen) grids.push_back(g);
  }
  return grids;
}

INSTANTIATE_TEST_SUITE_P(Height, ClosedForm,
                         testing::Combine(testing::Values(Model::Plane, Model::Surface),
                                          testing::ValuesIn(GridsBySpread()),
                                          testing::ValuesIn(Sizes())),
                         CaseName);

// ---------------------------------------------------------------------------
// Every orientation of the local grid and every sensible scale: the
// similarity reaches the least-squares optimum, reports a positive scale and
// a rotation in (-180, 180], and says CONVERGENCE only when it got there.

struct Orientation {
  double rotate;  // degrees
  double scale;
  const char* origin;  // "site", "projection" or "zone"
};

std::vector<Orientation> Orientations() {
  std::vector<Orientation> cases;
  std::vector<double> rotations;
  for (double r = -165; r <= 180; r += 15) rotations.push_back(r);
  for (double r : {-135.0, -91.0, -90.0, -89.0, 89.0, 89.5, 90.0, 91.0, 135.0, 179.999, -179.999}) {
    rotations.push_back(r);
  }
  for (double rotate : rotations) {
    for (double scale : {0.3048, 0.5, 1.0, 1.0000123, 2.0}) {
      for (const char* origin : {"site", "projection", "zone"}) {
        cases.push_back({rotate, scale, origin});
      }
    }
  }
  return cases;
}

TEST(EveryOrientation, ReachesTheClosedFormOptimum) {
  const double east = 512345.678, north = 4312345.678;
  int most = 0;
  for (const Orientation& o : Orientations()) {
    SCOPED_TRACE(std::string(o.origin) + " rotation " + std::to_string(o.rotate) + " scale " +
                 std::to_string(o.scale));
    SiteGrid grid;
    grid.rotateDegrees = o.rotate;
    grid.scale = o.scale;
    grid.spread = 2000;
    if (std::string(o.origin) == "site") {  // a local false origin near the site
      grid.originEast = 1000;
      grid.originNorth = 2000;
    } else if (std::string(o.origin) == "projection") {
      grid.originEast = east;
      grid.originNorth = north;
    } else {  // zone-prefixed local eastings
      grid.originEast = 38000000 + east;
      grid.originNorth = north;
    }
    const unsigned seed =
        static_cast<unsigned>(std::lround(std::fabs(o.rotate) * 10 + o.scale * 1000));
    const Site site = MakeSite(grid, 12, 101u + seed);

    const SimilarityFit fit = FitSimilarity(site.projected, site.gauss);
    most = std::max(most, fit.solver.iterations);
    EXPECT_TRUE(fit.ok()) << fit.solver.briefReport;
    EXPECT_EQ(fit.solver.terminationName, "CONVERGENCE");
    EXPECT_GT(fit.fitted.Scale, 0.0);
    EXPECT_GT(fit.fitted.Rotate, -180.0);
    EXPECT_LE(fit.fitted.Rotate, 180.0);
    EXPECT_NEAR(fit.fitted.Scale, o.scale, 1e-4 * o.scale);
    // The grid's own rotation, up to the noise, on the same turn.
    EXPECT_NEAR(WrapDegrees(fit.fitted.Rotate - o.rotate), 0.0, 0.01);

    const auto expected = SimilarityResiduals(site);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(fit.residuals[i].east, static_cast<double>(expected[i][0]), kTolerance)
          << "point " << i;
      EXPECT_NEAR(fit.residuals[i].north, static_cast<double>(expected[i][1]), kTolerance)
          << "point " << i;
    }
  }
  std::printf("[ orientations ] %zu sites, at most %d iterations\n", Orientations().size(), most);
}

// The closed-form fits of the report's own choices, the rigid fit and the
// height shift (LeaveOneOut.h), against the oracles: the rigid motion by
// orthogonal Procrustes, the shift as the mean height difference, over every
// site grid, with every point and with some left out of the fit (each
// point's residual is under the fit, fitted or not), on grids with and
// without a scale of their own.
TEST(ClosedFormChoices, RigidFitAndHeightShiftMatchTheirOracles) {
  for (const SiteGrid& base : Grids()) {
    for (const double scale : {1.0, base.scale}) {
      SiteGrid grid = base;
      grid.scale = scale;
      SCOPED_TRACE(std::string(grid.name) + " scale " + std::to_string(scale));
      const Site site = MakeSite(grid, 15, 4242u);
      std::vector<ControlPair> pairs;
      for (std::size_t i = 0; i < site.projected.size(); ++i) {
        pairs.push_back({site.projected[i].x, site.projected[i].y, site.projected[i].z,
                         site.gauss[i].x, site.gauss[i].y, site.gauss[i].z});
      }
      std::vector<bool> some(pairs.size(), true);
      some[0] = some[4] = some[11] = false;
      for (const std::vector<bool>& fit : {std::vector<bool>(), some}) {
        const std::vector<Residual> rigid =
            Residuals(FitForChecks(FitModel::kRigid, pairs, fit), pairs);
        const std::vector<Residual> shift =
            Residuals(FitForChecks(FitModel::kHeightShift, pairs, fit), pairs);
        const auto rigidExpected = RigidResiduals(site, fit);
        const auto shiftExpected = ShiftResiduals(site, fit);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
          EXPECT_NEAR(rigid[i].east, static_cast<double>(rigidExpected[i][0]), 1e-8) << i;
          EXPECT_NEAR(rigid[i].north, static_cast<double>(rigidExpected[i][1]), 1e-8) << i;
          EXPECT_NEAR(shift[i].up, static_cast<double>(shiftExpected[i]), 1e-10) << i;
        }
      }
    }
  }
}

}  // namespace

// The solved fits end at the least-squares optimum (within 0.01 mm of it,
// at every control point and at new points inside the site), also where the
// solver's own tests stop it short: gross errors of 1 m to 100 m, heights
// off by metres, a 60-point quadratic surface over 25 km. Where it stops
// short by more than kOptimumTolerance the fit says it was polished.
TEST(Optimum, TheSolvedFitsReachTheLeastSquaresOptimum) {
  struct Case {
    const char* what;
    int n;
    double spread;               // m
    int blunder;                 // the point given the blunder, -1 for none
    double east, north, height;  // m
  };
  const Case cases[] = {
      {"clean, 8 points", 8, 1000, -1, 0, 0, 0},
      {"clean, 20 points", 20, 3000, -1, 0, 0, 0},
      {"1 m easting blunder", 12, 2000, 3, 1, 0, 0},
      {"10 m easting blunder", 12, 2000, 3, 10, 0, 0},
      {"100 m easting blunder", 12, 2000, 3, 100, 0, 0},
      {"100 m and 60 m blunder", 12, 2000, 5, 100, -60, 0},
      {"height 3 m off", 12, 2000, 4, 0, 0, 3},
      {"height 10 m off", 12, 2000, 4, 0, 0, 10},
      {"60 points over 25 km", 60, 25000, -1, 0, 0, 0},
      {"60 points over 25 km, one 5 m off", 60, 25000, 7, 5, 5, 5},
  };
  constexpr double kOptimum = 1e-5;  // 0.01 mm
  int polished = 0;
  for (const Case& c : cases) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
      const SiteGrid grid{"g", 12.5, 1.0000123, 1000, 2000, c.spread};
      Site site = MakeSite(grid, c.n, seed * 977 + static_cast<unsigned>(c.n));
      if (c.blunder >= 0) {
        site.gauss[c.blunder].x += c.east;
        site.gauss[c.blunder].y += c.north;
        site.gauss[c.blunder].z += c.height;
      }
      // New points inside the site: predicted by the oracle fitted to the
      // control points alone (their local values are zero, so the oracle's
      // residual is minus its prediction).
      Site extended = site;
      std::vector<bool> fit(c.n, true);
      for (int k = 0; k < 50; ++k) {
        const double u = std::fmod(k * 0.618033988749895, 1.0) - 0.5;
        const double v = std::fmod(k * 0.414213562373095, 1.0) - 0.5;
        extended.projected.push_back(ControlPoint{512345.678 + 0.9 * c.spread * u,
                                                  4312345.678 + 0.9 * c.spread * v, 30, "new"});
        extended.gauss.push_back(ControlPoint{0, 0, 0, "new"});
        fit.push_back(false);
      }
      const auto horizontal = SimilarityResiduals(extended, fit);
      const auto plane = PlaneResiduals(extended, fit);
      const auto surface = QuadraticResiduals(extended, fit);

      const SimilarityFit s = FitSimilarity(site.projected, site.gauss);
      const InclinedPlaneFit p = FitInclinedPlane(site.projected, site.gauss);
      const QuadraticSurfaceFit q = FitQuadraticSurface(site.projected, site.gauss);
      ASSERT_TRUE(s.ok() && p.ok() && q.ok());
      polished += s.polished + p.polished + q.polished;
      for (std::size_t i = 0; i < extended.projected.size(); ++i) {
        const ControlPoint& at = extended.projected[i];
        const ControlPoint& local = extended.gauss[i];
        double X, Y;
        ApplySimilarity(s.fitted, at.x, at.y, &X, &Y);
        EXPECT_NEAR(X, local.x - static_cast<double>(horizontal[i][0]), kOptimum) << i;
        EXPECT_NEAR(Y, local.y - static_cast<double>(horizontal[i][1]), kOptimum) << i;
        EXPECT_NEAR(ApplyInclinedPlane(p.fitted, at.x, at.y, at.z),
                    local.z - static_cast<double>(plane[i]), kOptimum)
            << i;
        EXPECT_NEAR(ApplyQuadraticSurface(q.fitted, at.x, at.y, at.z),
                    local.z - static_cast<double>(surface[i]), kOptimum)
            << i;
      }
    }
  }
  // The solver stops short on most of these sites.
  EXPECT_GT(polished, 30);
}
