// Every delta of every fit against the closed-form least-squares residual of
// the same model family, on noisy synthetic sites of 1 to 1000 points.
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "FitCapture.h"
#include "SyntheticSites.h"
#include "fitting/Fits.h"
#include "fitting/HorizonFit.h"
#include "fitting/VerticalFit.h"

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
      {"zone_prefix", 0.0021, 1.0000124, 38500000 + (east - 500000) + 0.8,
       north - 2.3, 10000},
      // Site grids with a small origin far from the projected coordinates.
      {"site_grid_30deg", 30, 0.99998, 1000, 2000, 2000},
      {"site_grid_75deg", 75, 1.000021, 5000, 10000, 10000},
      {"site_grid_180deg", 180, 1.0, 200, 300, 1000},
  };
}

using Case = std::tuple<Model, SiteGrid, int>;

class ClosedForm : public testing::TestWithParam<Case> {};

double JsonNumber(const rapidjson::Document& d, const char* key) {
  return d[key].GetDouble();
}

TEST_P(ClosedForm, EveryDeltaMatchesTheLeastSquaresResidual) {
  const Model model = std::get<0>(GetParam());
  const SiteGrid& grid = std::get<1>(GetParam());
  const int n = std::get<2>(GetParam());
  const Site site = MakeSite(grid, n, 7919u * static_cast<unsigned>(n) + 17u);

  FitOperation fit = model == Model::Horizontal ? &FitTGOHorizon
                     : model == Model::Plane    ? &FitTGOVertical
                                                : &FitSurfaceVertical;
  const std::string selector = model == Model::Surface ? "surface" : "TGO";
  const FitOutcome outcome = RunCaptured(fit, site, selector);

  EXPECT_EQ(outcome.err, "");
  ASSERT_EQ(outcome.lines.size(), static_cast<std::size_t>(n) + 3);
  const int iterations = ReportedIterations(outcome.lines[1]);

  double worst = 0.0;
  if (model == Model::Horizontal) {
    const auto expected = SimilarityResiduals(site);
    for (int i = 0; i < n; ++i) {
      const double ex = static_cast<double>(expected[i][0]);
      const double ey = static_cast<double>(expected[i][1]);
      EXPECT_NEAR(outcome.records[i].deltaX, ex, kTolerance) << "point " << i;
      EXPECT_NEAR(outcome.records[i].deltaY, ey, kTolerance) << "point " << i;
      worst = std::max({worst, std::fabs(outcome.records[i].deltaX - ex),
                        std::fabs(outcome.records[i].deltaY - ey)});
    }
  } else {
    const auto expected =
        model == Model::Plane ? PlaneResiduals(site) : QuadraticResiduals(site);
    for (int i = 0; i < n; ++i) {
      const double ez = static_cast<double>(expected[i]);
      EXPECT_NEAR(outcome.records[i].deltaZ, ez, kTolerance) << "point " << i;
      worst = std::max(worst, std::fabs(outcome.records[i].deltaZ - ez));
    }
  }

  // The parameter text alone reproduces the deltas (the surface text carries
  // six decimals only, too few for its curvature terms).
  rapidjson::Document text;
  text.Parse<rapidjson::kParseFullPrecisionFlag>(outcome.text.c_str());
  ASSERT_FALSE(text.HasParseError()) << outcome.text;
  if (model == Model::Horizontal) {
    HorizonParameters p;
    p.Offsetx = JsonNumber(text, "Offsetx");
    p.Offsety = JsonNumber(text, "Offsety");
    p.Startx = JsonNumber(text, "Startx");
    p.Starty = JsonNumber(text, "Starty");
    p.Scale = JsonNumber(text, "Scale");
    p.Rotate = JsonNumber(text, "Rotate");
    for (int i = 0; i < n; ++i) {
      const TGOHorizonError f(site.projected[i].x, site.projected[i].y,
                              site.gauss[i].x, site.gauss[i].y);
      double fitted[2];
      f.Fitted(&p.Startx, &p.Starty, &p.Rotate, &p.Offsetx, &p.Offsety,
               &p.Scale, fitted);
      EXPECT_NEAR(site.gauss[i].x - fitted[0], outcome.records[i].deltaX, 1e-6);
      EXPECT_NEAR(site.gauss[i].y - fitted[1], outcome.records[i].deltaY, 1e-6);
    }
  } else if (model == Model::Plane) {
    VerticalParameters p;
    p.Startx = JsonNumber(text, "Startx");
    p.Starty = JsonNumber(text, "Starty");
    p.ppmE = JsonNumber(text, "ppmE");
    p.ppmN = JsonNumber(text, "ppmN");
    p.altbase = JsonNumber(text, "altbase");
    for (int i = 0; i < n; ++i) {
      const TGOVerticalError f(site.projected[i].x, site.projected[i].y,
                               site.projected[i].z, site.gauss[i].z);
      EXPECT_NEAR(site.gauss[i].z - f.Fitted(&p.Startx, &p.Starty, &p.ppmE,
                                             &p.ppmN, &p.altbase),
                  outcome.records[i].deltaZ, 1e-6);
    }
  }

  std::printf(
      "[ closed form ] %-10s %-16s n=%-4d iterations %3d, largest "
      "|delta - closed form| %.2e m\n",
      ModelName(model), grid.name.c_str(), n, iterations, worst);
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return std::string(ModelName(std::get<0>(info.param))) + "_" +
         std::get<1>(info.param).name + "_" +
         std::to_string(std::get<2>(info.param));
}

std::vector<int> Sizes() { return {1, 2, 3, 6, 10, 100, 1000}; }

INSTANTIATE_TEST_SUITE_P(Horizontal, ClosedForm,
                         testing::Combine(testing::Values(Model::Horizontal),
                                          testing::ValuesIn(Grids()),
                                          testing::ValuesIn(Sizes())),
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
                         testing::Combine(testing::Values(Model::Plane,
                                                          Model::Surface),
                                          testing::ValuesIn(GridsBySpread()),
                                          testing::ValuesIn(Sizes())),
                         CaseName);

}  // namespace
