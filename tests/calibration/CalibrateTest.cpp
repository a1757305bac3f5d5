// The calibration computed from a design: statistics against hand-computed
// values, the leave-one-out check residuals against a planted blunder, the
// points a check needs, use lists and pairing, agreement with the calibration
// run's own residuals, and how the report's summary words them.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "CalibrationSites.h"
#include "calibration/Calibrate.h"
#include "calibration/Diagnosis.h"
#include "calibration/FitMessages.h"
#include "driver/DesignFlags.h"
#include "driver/RunDriver.h"
#include "fitting/LeaveOneOut.h"
#include "report/ReportHtml.h"
#include "report/ReportText.h"
#include "support/RunProgram.h"

using namespace quorvin;

namespace {

Choices Both(FitModel height = FitModel::kInclinedPlane) {
  Choices choices;
  choices.fits.similarity = true;
  choices.fits.height = height;
  return choices;
}

TEST(Statistics, SummariseSkipsUnavailableAndNonFinite) {
  const auto at = [](double e, double n) {
    Residual r;
    r.available = true;
    r.east = e;
    r.north = n;
    r.size = std::hypot(e, n);
    return r;
  };
  const std::vector<Residual> residuals = {at(0.003, 0.004), at(0.006, 0.008), Residual(),
                                           at(std::nan(""), 0.0), at(0.0, -0.002)};
  const ResidualStatistics s = Summarise(residuals);
  EXPECT_EQ(s.count, 3u);
  EXPECT_NEAR(s.rms, std::sqrt((25e-6 + 100e-6 + 4e-6) / 3), 1e-15);
  EXPECT_DOUBLE_EQ(s.largest, 0.010);
  EXPECT_EQ(s.largestPoint, 1u);
  EXPECT_EQ(Summarise({}).count, 0u);
}

TEST(Statistics, AnglesScalesAndDecimals) {
  struct Case {
    double degrees;
    const char* text;
  };
  for (const Case& c : {Case{0.01,
                             "0\xc2\xb0"
                             "00'36.000\""},
                        Case{-0.0034,
                             "-0\xc2\xb0"
                             "00'12.240\""},
                        Case{12.5,
                             "12\xc2\xb0"
                             "30'00.000\""},
                        Case{1.0 - 0.2e-6 / 3600,
                             "1\xc2\xb0"
                             "00'00.000\""},
                        Case{-1e-9,
                             "0\xc2\xb0"
                             "00'00.000\""},
                        Case{359.99999999,
                             "360\xc2\xb0"
                             "00'00.000\""},
                        Case{std::nan(""), "n/a"}}) {
    EXPECT_EQ(DegreesMinutesSeconds(c.degrees), c.text) << c.degrees;
  }
  EXPECT_NEAR(ScalePpm(1.000012), 12.0, 1e-9);
  EXPECT_NEAR(ScalePpm(0.99999), -10.0, 1e-9);
  EXPECT_EQ(Decimal(-0.00004, 4), "0.0000");
  EXPECT_EQ(Decimal(-0.00006, 4), "-0.0001");
  EXPECT_EQ(Decimal(INFINITY, 4), "n/a");
}

// The square's figures, worked out by hand (see SquareSite): fitted sizes
// 4.528, 3.808, 1.581, 2.915 mm, RMS sqrt(11.5) = 3.391 mm; s0 over the
// 8 - 4 = 4 degrees of freedom sqrt(4 * 11.5 / 4) = 3.391 mm too; checks
// twice that; scale 12 ppm and rotation 0.01 degree = 36" as planted. The
// solver stops within a few thousandths of a millimetre of the exact
// solution.
TEST(Statistics, SquareSiteByHand) {
  const CalibrationResult check = Analyse(SquareSite(), Both());
  ASSERT_TRUE(check.horizontal.ran);
  ASSERT_TRUE(check.height.ran);
  for (std::size_t i = 0; i < 4; ++i) {
    const Planted p = SquareSite()[i];
    EXPECT_NEAR(check.horizontal.fitted[i].east, p.noiseE, 1e-5);
    EXPECT_NEAR(check.horizontal.fitted[i].north, p.noiseN, 1e-5);
    EXPECT_NEAR(check.horizontal.firstCheck[i].east, 2 * p.noiseE, 1e-5);
    EXPECT_NEAR(check.horizontal.firstCheck[i].north, 2 * p.noiseN, 1e-5);
    EXPECT_NEAR(check.height.fitted[i].up, p.noiseH, 1e-5);
    EXPECT_NEAR(check.height.firstCheck[i].up, 4 * p.noiseH, 1e-5);
    // No suspects, so the final checks are the first ones.
    EXPECT_EQ(check.horizontal.finalCheck[i].size, check.horizontal.firstCheck[i].size);
  }
  EXPECT_NEAR(check.horizontal.fittedStatistics.rms, std::sqrt(11.5e-6), 1e-6);
  EXPECT_NEAR(check.horizontal.checkStatistics.rms, 2 * std::sqrt(11.5e-6), 1e-6);
  EXPECT_NEAR(check.height.fittedStatistics.rms, 0.005, 1e-6);
  EXPECT_NEAR(check.height.checkStatistics.rms, 0.020, 1e-5);
  EXPECT_NEAR(check.height.parameters.inclinedPlane.ppmE, 10.0, 0.01);
  EXPECT_NEAR(check.height.parameters.inclinedPlane.ppmN, 0.0, 0.01);

  Choices horizontalOnly;
  horizontalOnly.fits.similarity = true;
  const CalibrationResult h = Analyse(SquareSite(), horizontalOnly);
  EXPECT_EQ(SummaryText(h, "site/report.html"),
            "points: 4\n"
            "horizontal fit: scale 12.000 ppm, rotation 0\xc2\xb0"
            "00'36.000\"\n"
            "horizontal residuals: RMS 0.0034 m, largest 0.0045 m at \"A\"\n"
            "horizontal s0: 0.0034 m, 4 degrees of freedom\n"
            "horizontal precision: \xcf\x83 shift east 0.0017 m, \xcf\x83 shift north "
            "0.0017 m, \xcf\x83 scale 2.398 ppm, \xcf\x83 rotation 0.495\"\n"
            "horizontal checks: RMS 0.0068 m, largest 0.0091 m at \"A\", "
            "tolerance 0.0200 m\n"
            "suspects: none\n"
            "gate horizontal checks: pass, largest 0.0091 m at \"A\", tolerance 0.0200 m\n"
            "gate height checks: not applicable: no height fit ran\n"
            "gate scale: pass, 12.000 ppm from 1, limit 100 ppm\n"
            "gate slope: not applicable: no height fit ran\n"
            "report: site/report.html\n");
  EXPECT_NEAR(check.horizontal.unitWeight.s0, std::sqrt(11.5e-6), 1e-6);
  EXPECT_EQ(check.horizontal.unitWeight.degreesOfFreedom, 4u);
  // Height: four heights less three terms, one degree of freedom; the plane
  // leaves exactly the planted 5 mm, so s0 = sqrt(4 * 25 / 1) = 10 mm.
  EXPECT_EQ(check.height.unitWeight.degreesOfFreedom, 1u);
  EXPECT_NEAR(check.height.unitWeight.s0, 0.010, 1e-6);

  // The precision by hand. About the square's centre the normal matrix is
  // diagonal: a shift is known to s0 / sqrt(4) = 1.696 mm; the similarity's
  // a and b to s0 / sqrt(sum d^2), sum d^2 = 4 (500^2 + 500^2) m^2, so the
  // scale to 2.398 ppm and the rotation to 2.398e-6 rad = 0.495" (turned by
  // the scale, below); the
  // plane's shift to 10 / 2 = 5 mm and each slope to 10 mm / sqrt(4 500^2
  // m^2) = 10 ppm.
  const ModelPrecision& hp = check.horizontal.precision;
  ASSERT_TRUE(hp.Predicts());
  const double s0 = check.horizontal.unitWeight.s0;
  EXPECT_NEAR(hp.Sigma(0), s0 / 2, 1e-12);
  EXPECT_NEAR(hp.Sigma(1), s0 / 2, 1e-12);
  EXPECT_NEAR(hp.Sigma(2), s0 / std::sqrt(2e6), 1e-15);
  // The rotation is b over the scale: its sigma is b's over 1 + 12 ppm.
  EXPECT_NEAR(hp.Sigma(3), s0 / std::sqrt(2e6) / 1.000012 * 180 / 3.141592653589793, 1e-13);
  const ModelPrecision& vp = check.height.precision;
  ASSERT_TRUE(vp.Predicts());
  EXPECT_NEAR(vp.Sigma(0), 0.005, 1e-6);
  EXPECT_NEAR(vp.Sigma(1), 10.0, 0.001);
  EXPECT_NEAR(vp.Sigma(2), 10.0, 0.001);
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      if (i != j) {
        EXPECT_NEAR(vp.Correlation(i, j), 0.0, 1e-9);
      }
    }
  }
}

// A strip 3 km long and 300 m wide along the diagonal: the plane's two slopes
// can hardly be told apart (their sum is known, their difference barely), so
// the summary names their correlation; the similarity's parameters about
// the centre are uncorrelated, and its line names none.
TEST(Statistics, AStrongCorrelationIsNamed) {
  std::vector<Planted> strip;
  for (int i = 0; i < 10; ++i) {
    const double along = -1500 + 3000.0 * i / 9, across = (i % 2 ? 150 : -150);
    strip.push_back({"S", (along - across) / std::sqrt(2.0), (along + across) / std::sqrt(2.0), 40,
                     0.002 * std::sin(3.0 * i), 0.002 * std::cos(5.0 * i),
                     0.003 * std::sin(7.0 * i)});
  }
  const CalibrationResult check = Analyse(strip, Both());
  const ModelPrecision& p = check.height.precision;
  ASSERT_TRUE(p.Predicts());
  EXPECT_LT(p.Correlation(1, 2), -0.9);
  const std::string summary = SummaryText(check, "");
  const std::size_t height = summary.find("height precision: ");
  ASSERT_NE(height, std::string::npos) << summary;
  const std::string line = summary.substr(height, summary.find('\n', height) - height);
  EXPECT_NE(line.find(", correlation of slope east and slope north -0.9"), std::string::npos)
      << line;
  const std::size_t horizontal = summary.find("horizontal precision: ");
  EXPECT_EQ(summary.substr(horizontal, height - horizontal).find("correlation"), std::string::npos);
}

// One blunder of 0.1 m among eight good points: the fit bends towards it, so
// its fitted residual stays well below the blunder while its check residual
// shows nearly all of it; in the first round the blunder drags the refits
// enough that good points' checks exceed the tolerance too, yet only the
// blunder is flagged, and with it left out every other check is small.
TEST(LeaveOneOut, APlantedBlunderAloneIsFlagged) {
  std::vector<Planted> site = GoodSite();
  site.push_back({"BL", 1400, 1300, 47, 0.08, 0.06, 0.10});
  const CalibrationResult check = Analyse(site, Both());
  const std::size_t blunder = 8;

  for (const ComponentResult* c : {&check.horizontal, &check.height}) {
    ASSERT_EQ(c->suspects.size(), 1u);
    EXPECT_EQ(c->suspects[0].point, blunder);
    EXPECT_EQ(c->suspects[0].round, 1);
    const double fitted = c->fitted[blunder].size;
    const double first = c->firstCheck[blunder].size;
    EXPECT_GT(first, 1.5 * fitted);
    EXPECT_NEAR(first, 0.10, 0.01);
    EXPECT_EQ(c->suspects[0].check.size, first);
    EXPECT_NEAR(c->finalCheck[blunder].size, 0.10, 0.01);

    std::size_t goodOverTolerance = 0;
    for (std::size_t i = 0; i < blunder; ++i) {
      if (c->firstCheck[i].size > c->tolerance) ++goodOverTolerance;
      EXPECT_LT(c->finalCheck[i].size, 0.008) << check.geodetic[i].name;
    }
    EXPECT_GE(goodOverTolerance, 2u);
  }
}

// The planted-blunder table with per-point use: the good site and one more
// point, BL, with a planted blunder, given each use in turn. A point is a
// suspect only in a component that fits it; a check point is never part of
// the fit (the other points' residuals are those of the good site alone, bit
// for bit) and its check is its residual; an unused point changes nothing.
TEST(PerPointUse, PlantedBlunders) {
  struct Case {
    const char* what;
    PointUse use;
    double blunderE, blunderH;  // m
    bool horizontalSuspect, heightSuspect;
    bool horizontalFitsIt, heightFitsIt;
    GateVerdict horizontalGate, heightGate;
  };
  const GateVerdict pass = GateVerdict::kPass, fail = GateVerdict::kFail;
  const Case cases[] = {
      {"bench mark, 5 cm off in height, half a metre in position", PointUse::kHeight, 0.5, 0.05,
       false, true, false, true, pass, fail},
      {"check point 8 cm off", PointUse::kCheck, 0.08, 0.10, false, false, false, false, fail,
       fail},
      {"horizontal only, 10 cm off in height", PointUse::kHorizontal, 0.0, 0.10, false, false, true,
       false, pass, pass},
      {"not used, a metre off", PointUse::kNone, 1.0, 1.0, false, false, false, false, pass, pass},
      {"both, 5 cm off in height", PointUse::kBoth, 0.0, 0.05, false, true, true, true, pass, fail},
  };
  const CalibrationResult good = Analyse(GoodSite(), Both());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Planted> site = GoodSite();
    site.push_back({"BL", 1400, 1300, 47, c.blunderE, 0.0, c.blunderH});
    Choices settings = Both();
    settings.use.assign(9, PointUse::kBoth);
    settings.use[8] = c.use;
    const CalibrationResult check = Analyse(site, settings);
    const std::size_t bl = 8;
    const auto suspect = [&](const ComponentResult& component) {
      return std::any_of(component.suspects.begin(), component.suspects.end(),
                         [&](const Suspect& s) { return s.point == bl; });
    };
    EXPECT_EQ(suspect(check.horizontal), c.horizontalSuspect);
    EXPECT_EQ(suspect(check.height), c.heightSuspect);
    EXPECT_EQ(check.horizontal.role[bl] == PointRole::kFit, c.horizontalFitsIt);
    EXPECT_EQ(check.height.role[bl] == PointRole::kFit, c.heightFitsIt);
    // No good point is ever a suspect.
    for (const ComponentResult* component : {&check.horizontal, &check.height}) {
      for (const Suspect& s : component->suspects) EXPECT_EQ(s.point, bl);
    }
    EXPECT_EQ(check.gates[0].verdict, c.horizontalGate);
    EXPECT_EQ(check.gates[1].verdict, c.heightGate);
    // Every point has its residual under the fit; one left out of a fit shows
    // its blunder there whole (up to the good site's misfit).
    if (!c.horizontalFitsIt) {
      EXPECT_NEAR(check.horizontal.fitted[bl].east, c.blunderE, 0.01);
      for (std::size_t i = 0; i < bl; ++i) {
        EXPECT_EQ(check.horizontal.fitted[i].east, good.horizontal.fitted[i].east) << i;
        EXPECT_EQ(check.horizontal.fitted[i].north, good.horizontal.fitted[i].north) << i;
      }
    }
    if (!c.heightFitsIt) {
      EXPECT_NEAR(check.height.fitted[bl].up, c.blunderH, 0.01);
      for (std::size_t i = 0; i < bl; ++i) {
        EXPECT_EQ(check.height.fitted[i].up, good.height.fitted[i].up) << i;
      }
    }
    for (const ComponentResult* component : {&check.horizontal, &check.height}) {
      const PointRole role = component->role[bl];
      if (role == PointRole::kCheck) {
        EXPECT_EQ(component->firstCheck[bl].size, component->fitted[bl].size);
        EXPECT_EQ(component->checkPoints, 1u);
        EXPECT_EQ(component->checkPointStatistics.count, 1u);
      } else if (role == PointRole::kUnused) {
        EXPECT_FALSE(component->firstCheck[bl].available);
        EXPECT_FALSE(component->finalCheck[bl].available);
      }
      EXPECT_EQ(component->fitPoints, role == PointRole::kFit ? 9u : 8u);
      EXPECT_EQ(component->fittedStatistics.count, component->fitPoints);
    }
  }
}

// The refit without the suspects is the fit of the model to the other
// points: for every model, the good site with one blunder gives, without its
// suspect, the residuals of the good site alone (fitted by the calibration's
// solver, which stops within micrometres of the exact fit, or in closed
// form), at every point; and the fitted values move by millimetres where the
// calibration with the blunder bent towards it.
TEST(SuspectFreeRefit, IsTheFitOfTheOtherPoints) {
  struct Case {
    FitModel model;
    double tolerance;   // m, of the refit against the good site's fit
    double checkLimit;  // m, the check tolerance
  };
  // The site's 12 ppm of scale leave up to 12 mm that the rigid fit cannot
  // absorb, and its tilt of 10 ppm as much in height for the shift: their
  // tolerances are wider.
  for (const Case& c :
       {Case{FitModel::kSimilarity, 1e-5, 0.01}, Case{FitModel::kRigid, 1e-9, 0.04},
        Case{FitModel::kInclinedPlane, 1e-5, 0.01}, Case{FitModel::kQuadraticSurface, 1e-5, 0.01},
        Case{FitModel::kHeightShift, 1e-9, 0.04}}) {
    SCOPED_TRACE(FitName(c.model).English());
    const bool horizontal = IsHorizontalModel(c.model);
    Choices settings;
    (horizontal ? settings.horizontal : settings.height) = ModelChoice{true, c.model};
    settings.htol = c.checkLimit;
    settings.vtol = c.checkLimit;
    std::vector<Planted> site = GoodSite();
    // Four more good points, so that the surface's checks are not harsh.
    site.push_back({"P9", 250, 250, 42, 0.002, -0.001, 0.002});
    site.push_back({"P10", 750, 750, 44, -0.001, 0.002, -0.003});
    site.push_back({"P11", 250, 750, 43, 0.001, 0.001, 0.001});
    site.push_back({"P12", 750, 250, 41, -0.002, -0.002, -0.001});
    const CalibrationResult good = Analyse(site, settings);
    site.push_back({"BL", 1400, 1300, 47, 0.10, 0.0, 0.10});
    const CalibrationResult check = Analyse(site, settings);
    const ComponentResult& component = horizontal ? check.horizontal : check.height;
    const ComponentResult& alone = horizontal ? good.horizontal : good.height;
    ASSERT_EQ(component.suspects.size(), 1u);
    EXPECT_EQ(component.suspects[0].point, 12u);
    ASSERT_TRUE(component.withoutSuspects);
    const SuspectFreeRefit& refit = *component.withoutSuspects;
    EXPECT_FALSE(refit.failure);
    for (std::size_t i = 0; i < 12; ++i) {
      EXPECT_NEAR(refit.residuals[i].east, alone.fitted[i].east, c.tolerance) << i;
      EXPECT_NEAR(refit.residuals[i].north, alone.fitted[i].north, c.tolerance) << i;
      EXPECT_NEAR(refit.residuals[i].up, alone.fitted[i].up, c.tolerance) << i;
    }
    EXPECT_EQ(refit.fittedStatistics.count, 12u);
    EXPECT_NEAR(refit.fittedStatistics.rms, alone.fittedStatistics.rms, c.tolerance);
    EXPECT_EQ(refit.unitWeight.degreesOfFreedom, alone.unitWeight.degreesOfFreedom);
    EXPECT_EQ(refit.change.count, 13u);
    EXPECT_GT(refit.change.largest, 0.005);
  }
}

// A name is looked up among the geodetic and the local names: one that
// stands for two different points is refused, and the message says how to
// give the one meant; a point named the same in both lists is one point.
TEST(PerPointUse, NamesThatMatchSeveralPoints) {
  // A design of four points named as given, used as the entries say.
  const auto designed = [](const std::vector<std::string>& geodetic,
                           const std::vector<std::string>& local, const char* use) {
    std::vector<Planted> site = GoodSite();
    site.resize(geodetic.size());
    CalibrationDesign design = MakeDesign(site, Both());
    for (std::size_t i = 0; i < geodetic.size(); ++i) {
      design.geodetic[i].name = geodetic[i];
      design.local[i].name = local[i];
    }
    std::string error;
    EXPECT_TRUE(ParseUseList(use, &design.use, &error)) << error;
    return Calibrate(design);
  };
  const CalibrationResult both =
      designed({"P1", "P2", "P3", "A:B"}, {"P1", "X", "Y", "Z"}, "P1:check,#3:none,A:B:height");
  EXPECT_FALSE(both.refusal) << both.refusal->English();
  EXPECT_EQ(both.use, (std::vector<PointUse>{PointUse::kCheck, PointUse::kBoth, PointUse::kNone,
                                             PointUse::kHeight}));
  const CalibrationResult twice = designed({"P1", "P2", "P3"}, {"L1", "L2", "P1"}, "P1:check");
  ASSERT_TRUE(twice.refusal);
  EXPECT_EQ(twice.refusal->English(),
            "--use: \"P1\" names 2 points (1 and 3); give the one you mean by its position, "
            "as #1");
  EXPECT_EQ(designed({"P1", "P2"}, {"P1", "P2"}, "P3:check").refusal->English(),
            "--use: no point is named \"P3\" (names are compared exactly, letter case "
            "included)");
  EXPECT_EQ(designed({"P1", "P2"}, {"P1", "P2"}, "#3:check").refusal->English(),
            "--use: \"#3:check\": there are 2 points");
  EXPECT_EQ(designed({"P1", "P2"}, {"P1", "P2"}, "P1:check,#1:none").refusal->English(),
            "--use: point 1 (\"P1\") is given twice: \"P1:check\" and \"#1:none\"");

  std::vector<UseEntry> entries;
  std::string error;
  ASSERT_TRUE(ParseUseList("P1:check,#3:none,A:B:height", &entries, &error)) << error;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].name, "A:B");
  // "#" without digits, or with other characters, is a name.
  ASSERT_TRUE(ParseUseList("#:none,#1a:check", &entries, &error)) << error;
  EXPECT_FALSE(entries[0].byPosition);
  EXPECT_EQ(entries[1].name, "#1a");
  EXPECT_TRUE(ParseUseList("", &entries, &error));
  EXPECT_TRUE(entries.empty());
}

// Pairing by name takes each geodetic point with the local point of its
// name, in the geodetic list's order; what has no partner is left out and
// said, and lists that cannot pair by name are refused.
TEST(Pairing, ByNameInTheGeodeticListsOrder) {
  CalibrationDesign design = MakeDesign(GoodSite(), Both());
  design.pairing = Pairing::kName;
  std::reverse(design.local.begin(), design.local.end());
  design.local.pop_back();  // P1 has no local point
  design.local.push_back(ControlPoint{1, 2, 3, "Q9"});
  const CalibrationResult paired = Calibrate(design);
  ASSERT_FALSE(paired.refusal);
  ASSERT_EQ(paired.pointCount(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(paired.geodetic[i].name, paired.local[i].name);
    EXPECT_EQ(paired.geodetic[i].name, "P" + std::to_string(i + 2));
  }
  std::vector<std::string> pairingWarnings;
  for (const quorvin::Message& w : paired.pairingWarnings) pairingWarnings.push_back(w.English());
  EXPECT_EQ(pairingWarnings,
            (std::vector<std::string>{
                "pairing by name: 1 geodetic point has no local point of the same name and is "
                "left out: \"P1\"",
                "pairing by name: 1 local point has no geodetic point of the same name and is "
                "left out: \"Q9\""}));
  // The same points paired by position: every residual the same.
  const std::vector<Planted> good = GoodSite();
  const CalibrationResult direct =
      Analyse(std::vector<Planted>(good.begin() + 1, good.end()), Both());
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_NEAR(paired.horizontal.fitted[i].size, direct.horizontal.fitted[i].size, 1e-9);
  }

  design.local.push_back(design.local.front());
  EXPECT_EQ(Calibrate(design).refusal->English(),
            "pairing by name: the local list holds \"P8\" twice (points 1 and 9)");
  design.local = {ControlPoint{1, 2, 3, "X"}};
  EXPECT_EQ(Calibrate(design).refusal->English(),
            "pairing by name: no geodetic point has a local point of the same name (names are "
            "compared exactly, letter case included)");
  design.local = {ControlPoint{1, 2, 3, ""}};
  EXPECT_EQ(Calibrate(design).refusal->English(),
            "pairing by name: point 1 of the local list has no name");
}

// A scale or a slope the points cannot determine fails its gate, whatever
// the figure: one point for the similarity, points on one line for the
// plane; points that determine them pass.
TEST(Gates, WhatThePointsCannotDetermineFails) {
  struct Case {
    const char* what;
    std::vector<Planted> site;
    GateVerdict scale, slope;
  };
  const std::vector<Planted> good = GoodSite();
  const std::vector<Planted> line = {{"L1", 0, 0, 40, 0, 0, 0.001},
                                     {"L2", 500, 0, 41, 0, 0, -0.001},
                                     {"L3", 1000, 0, 42, 0, 0, 0.002},
                                     {"L4", 1500, 0, 43, 0, 0, 0}};
  const Case cases[] = {
      {"one point", {good[0]}, GateVerdict::kFail, GateVerdict::kFail},
      {"points on one line", line, GateVerdict::kPass, GateVerdict::kFail},
      {"the good site", good, GateVerdict::kPass, GateVerdict::kPass},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CalibrationResult check = Analyse(c.site, Both());
    ASSERT_EQ(check.gates.size(), 4u);
    EXPECT_EQ(check.gates[2].verdict, c.scale);
    EXPECT_EQ(check.gates[3].verdict, c.slope);
    for (const Gate& g : {check.gates[2], check.gates[3]}) {
      if (g.verdict == GateVerdict::kFail) {
        EXPECT_EQ(g.reason, "not determined by the control points");
        EXPECT_EQ(GateText(check, g), "fail: not determined by the control points");
      }
    }
  }
}

// A plane over four points with one bad height: after it is left out only
// three remain, too few for another round of checks; the search stops and
// says so, and the suspect is still measured against the other three.
TEST(LeaveOneOut, TheSearchStopsWhenTooFewPointsRemain) {
  std::vector<Planted> site = GoodSite();
  site.resize(4);
  site[2].noiseH = 0.2;
  Choices plane;
  plane.fits.height = FitModel::kInclinedPlane;
  const CalibrationResult check = Analyse(site, plane);
  ASSERT_EQ(check.height.suspects.size(), 1u);
  EXPECT_TRUE(check.height.ranOutOfPoints);
  EXPECT_TRUE(check.height.finalCheck[check.height.suspects[0].point].available);
  for (std::size_t i = 0; i < 4; ++i) {
    if (i != check.height.suspects[0].point) {
      EXPECT_FALSE(check.height.finalCheck[i].available);
    }
  }
  const std::string summary = SummaryText(check, "");
  EXPECT_NE(summary.find("note: height suspect search stopped"), std::string::npos) << summary;
}

// A check needs a refit with at least one point for the similarity, three for
// the plane and six for the surface, besides the point left out. (With just
// enough points the checks may well flag a suspect: one point alone fixes
// only a shift, so it cannot predict the other of two rotated points.)
TEST(LeaveOneOut, ChecksNeedEnoughPoints) {
  struct Case {
    Choices settings;
    std::size_t points;
    bool available;
  };
  Choices horizontal, plane, surface;
  horizontal.fits.similarity = true;
  plane.fits.height = FitModel::kInclinedPlane;
  surface.fits.height = FitModel::kQuadraticSurface;
  for (const Case& c :
       {Case{horizontal, 1, false}, Case{horizontal, 2, true}, Case{plane, 3, false},
        Case{plane, 4, true}, Case{surface, 6, false}, Case{surface, 7, true}}) {
    const std::vector<Planted> good = GoodSite();
    const CalibrationResult check =
        Analyse(std::vector<Planted>(good.begin(), good.begin() + c.points), c.settings);
    const ComponentResult& component = c.settings.fits.similarity ? check.horizontal : check.height;
    ASSERT_TRUE(component.ran);
    for (std::size_t i = 0; i < c.points; ++i) {
      EXPECT_TRUE(component.fitted[i].available);
      EXPECT_EQ(component.firstCheck[i].available, c.available)
          << c.points << " points, point " << i;
      if (!c.available) {
        EXPECT_FALSE(component.finalCheck[i].available);
      }
    }
    if (!c.available) {
      EXPECT_EQ(component.checkStatistics.count, 0u);
    }
    const std::string summary = SummaryText(check, "");
    EXPECT_EQ(summary.find("checks unavailable") != std::string::npos, !c.available) << summary;
  }
}

// Lists that do not pair, or no fit selected: nothing is fitted, and the
// summary says why.
TEST(LeaveOneOut, NoFitRunsWithoutPairs) {
  CalibrationDesign design = MakeDesign(GoodSite(), Both());
  design.local.pop_back();
  const CalibrationResult unpaired = Calibrate(design);
  EXPECT_FALSE(unpaired.horizontal.ran);
  EXPECT_FALSE(unpaired.height.ran);
  EXPECT_EQ(SummaryText(unpaired, ""),
            "points: 8\nnote: no fit ran: the lists hold 8 geodetic and 7 "
            "local points; the fits pair them by position and need the same "
            "number, at least one\n");
  const CalibrationResult none = Analyse(GoodSite(), Choices());
  EXPECT_EQ(SummaryText(none, ""),
            "points: 8\nnote: no fit selected: planefitdefine=TGO selects the "
            "horizontal fit, altfitdefine=TGO or surface a height fit\n");
}

// A value that is not a number poisons no other point: the calibration's fit
// to every point fails and says so, the point is listed as not usable and
// left out of the checks, and the good points are checked without it, so
// none of them becomes a suspect.
TEST(LeaveOneOut, ANonFinitePointIsNotUsableAndNoGoodPointASuspect) {
  struct Case {
    const char* what;
    double Planted::*field;
    FitModel model;
    const char* failure;
    const char* components;
  };
  for (const Case& c :
       {Case{"local height", &Planted::noiseH, FitModel::kInclinedPlane,
             "the inclined-plane height fit failed: control point 6 \"P6\" has values that "
             "are not finite",
             "height"},
        Case{"local easting", &Planted::noiseE, FitModel::kSimilarity,
             "the horizontal similarity fit failed: control point 6 \"P6\" has values that "
             "are not finite",
             "horizontal"}}) {
    SCOPED_TRACE(c.what);
    std::vector<Planted> site = GoodSite();
    site[5].*c.field = std::nan("");
    Choices settings;
    if (c.model == FitModel::kSimilarity) {
      settings.fits.similarity = true;
    } else {
      settings.fits.height = c.model;
    }
    const CalibrationResult check = Analyse(site, settings);
    const ComponentResult& component =
        c.model == FitModel::kSimilarity ? check.horizontal : check.height;
    ASSERT_TRUE(component.failure);
    EXPECT_EQ(component.failure->English(), c.failure);
    EXPECT_TRUE(component.suspects.empty());
    for (std::size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(component.usable[i], i != 5) << i;
      EXPECT_EQ(component.firstCheck[i].available, i != 5) << i;
      if (i != 5) {
        EXPECT_LT(component.firstCheck[i].size, 0.02) << i;
      }
    }
    EXPECT_TRUE(AnyFitFailed(check));
    const std::string summary = SummaryText(check, "");
    EXPECT_NE(summary.find("suspects: none\nerror: " + std::string(c.failure) +
                           "\nnot usable: \"P6\" (" + c.components +
                           "): its values are not finite; left out of the "
                           "checks\n"),
              std::string::npos)
        << summary;
  }
}

// The report's fitted residuals are the calibration run's own: the deltas of
// the result document that Quorvin's run writes for the same flags.
TEST(SameCalibration, FittedResidualsAreTheDocumentsDeltas) {
  for (const char* vertical : {"TGO", "surface"}) {
    RunFlags flags;
    // The example's flag file, one --name=value per line.
    const std::string text = ReadFile(QUORVIN_EXAMPLES "/site-calibration.flags");
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      start = end + 1;
      const std::size_t equals = line.find('=');
      if (line.compare(0, 2, "--") != 0 || equals == std::string::npos) continue;
      const std::string name = line.substr(2, equals - 2);
      const std::string value = line.substr(equals + 1);
      if (name == "Lonlatpoints") flags.Lonlatpoints = value;
      if (name == "GAUSSpoints") flags.GAUSSpoints = value;
      if (name == "centralMeridianLongitude") flags.centralMeridianLongitude = std::stod(value);
      if (name == "ellipsoid") flags.ellipsoid = value;
      if (name == "planefitdefine") flags.planefitdefine = value;
    }
    flags.altfitdefine = vertical;
    TempDir dir;
    flags.output = dir.File("output.json");
    testing::internal::CaptureStdout();
    ASSERT_EQ(RunCalibration("", flags), 0);
    testing::internal::GetCapturedStdout();
    rapidjson::Document document;
    document.Parse<rapidjson::kParseFullPrecisionFlag>(ReadFile(flags.output).c_str());
    ASSERT_TRUE(document.IsObject());
    const rapidjson::Value& records = document["records"];

    // The report's own design of the same flags: fitted in closed form, so
    // that the document's deltas are within the solver's polish of it.
    CalibrationDesign design;
    std::string error;
    ASSERT_EQ(DesignFromFlags(flags, DesignFlags(), &design, &error), DesignRead::kRead) << error;
    const CalibrationResult check = Calibrate(design);
    ASSERT_EQ(records.Size(), check.pointCount());
    for (rapidjson::SizeType i = 0; i < records.Size(); ++i) {
      EXPECT_NEAR(records[i]["deltaX"].GetDouble(), check.horizontal.fitted[i].east,
                  kOptimumTolerance);
      EXPECT_NEAR(records[i]["deltaY"].GetDouble(), check.horizontal.fitted[i].north,
                  kOptimumTolerance);
      EXPECT_NEAR(records[i]["deltaZ"].GetDouble(), check.height.fitted[i].up, kOptimumTolerance);
    }
    // Solved as Quorvin solves it, the same design gives its deltas bit for
    // bit.
    design.method = FitMethod::kSolver;
    const CalibrationResult solved = Calibrate(design);
    for (rapidjson::SizeType i = 0; i < records.Size(); ++i) {
      EXPECT_EQ(records[i]["deltaX"].GetDouble(), solved.horizontal.fitted[i].east);
      EXPECT_EQ(records[i]["deltaY"].GetDouble(), solved.horizontal.fitted[i].north);
      EXPECT_EQ(records[i]["deltaZ"].GetDouble(), solved.height.fitted[i].up);
    }
  }
}

// The example's design (its flag file's lists and projection), fitted as
// the report fits it.
CalibrationDesign ExampleDesign() {
  RunFlags flags;
  const std::string text = ReadFile(QUORVIN_EXAMPLES "/site-calibration.flags");
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t equals = line.find('=');
    if (line.compare(0, 2, "--") != 0 || equals == std::string::npos) continue;
    const std::string name = line.substr(2, equals - 2);
    const std::string value = line.substr(equals + 1);
    if (name == "Lonlatpoints") flags.Lonlatpoints = value;
    if (name == "GAUSSpoints") flags.GAUSSpoints = value;
    if (name == "centralMeridianLongitude") flags.centralMeridianLongitude = std::stod(value);
    if (name == "ellipsoid") flags.ellipsoid = value;
    if (name == "planefitdefine") flags.planefitdefine = value;
    if (name == "altfitdefine") flags.altfitdefine = value;
  }
  CalibrationDesign design;
  std::string error;
  EXPECT_EQ(DesignFromFlags(flags, DesignFlags(), &design, &error), DesignRead::kRead) << error;
  return design;
}

// Each of the mistakes surveyors make most, on the example: the calibration
// does not fit as a whole, the diagnosis names the change that makes it fit,
// and no good point is a suspect. The example itself has no diagnosis.
TEST(Diagnosis, EachMistakeIsNamedAndNoPointBlamed) {
  const double usFoot = 1200.0 / 3937.0;
  struct Case {
    const char* what;
    std::function<void(CalibrationDesign*)> mistake;
    bool horizontal;    // the component diagnosed
    const char* cause;  // in the diagnosis, after "with "
  };
  const Case cases[] = {
      {"a central meridian of 120 for a site at 116",
       [](CalibrationDesign* d) { d->projection.centralMeridian = 120; }, true,
       "with --centralMeridianLongitude=116 its check residuals would be RMS 0.00"},
      {"the local easting and northing swapped",
       [](CalibrationDesign* d) {
         for (ControlPoint& p : d->local) std::swap(p.x, p.y);
       },
       true, "with the local easting and northing swapped its check residuals would be RMS"},
      {"the geodetic longitude and latitude swapped",
       [](CalibrationDesign* d) {
         for (ControlPoint& p : d->geodetic) std::swap(p.x, p.y);
       },
       true, "with the geodetic longitude and latitude swapped its check residuals would be RMS"},
      {"local heights in US survey feet",
       [usFoot](CalibrationDesign* d) {
         for (ControlPoint& p : d->local) p.z /= usFoot;
       },
       false, "with --local-unit=us-foot its check residuals would be RMS"},
      {"a local grid in feet",
       [](CalibrationDesign* d) {
         for (ControlPoint& p : d->local) {
           p.x /= 0.3048;
           p.y /= 0.3048;
         }
       },
       true, "scale is that of a foot (2280839.6"},
  };
  const CalibrationResult good = Calibrate(ExampleDesign());
  EXPECT_FALSE(good.horizontal.diagnosis);
  EXPECT_FALSE(good.height.diagnosis);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CalibrationDesign design = ExampleDesign();
    c.mistake(&design);
    const CalibrationResult check = Calibrate(design);
    const ComponentResult& diagnosed = c.horizontal ? check.horizontal : check.height;
    ASSERT_TRUE(diagnosed.diagnosis);
    EXPECT_NE(diagnosed.diagnosis->English().find(c.cause), std::string::npos)
        << diagnosed.diagnosis->English();
    EXPECT_TRUE(diagnosed.suspects.empty());
    EXPECT_TRUE(AnyGateFailed(check));
    const std::string summary = SummaryText(check, "");
    EXPECT_EQ(summary.find("suspect:"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("diagnosis: "), summary.find('\n') + 1) << summary;
  }
}

// The diagnosis judges the design as it stands by the suspect search's
// first round (the same fit and checks): given that round, it says to the
// letter what it says when it projects, fits and checks the points afresh,
// for a site that fits, one that fits but for a blunder, and each mistake
// that makes a site fail as a whole, for either component.
TEST(Diagnosis, TheSearchsFirstRoundJudgesAsAFreshCheck) {
  const struct {
    const char* what;
    std::function<void(CalibrationDesign*)> mistake;
  } cases[] = {
      {"the example", [](CalibrationDesign*) {}},
      {"a blunder of 0.3 m", [](CalibrationDesign* d) { d->local[2].x += 0.3; }},
      {"a central meridian of 120",
       [](CalibrationDesign* d) { d->projection.centralMeridian = 120; }},
      {"the local easting and northing swapped",
       [](CalibrationDesign* d) {
         for (ControlPoint& p : d->local) std::swap(p.x, p.y);
       }},
      {"local heights in feet",
       [](CalibrationDesign* d) {
         for (ControlPoint& p : d->local) p.z /= 0.3048;
       }},
      {"a local grid in feet",
       [](CalibrationDesign* d) {
         for (ControlPoint& p : d->local) {
           p.x /= 0.3048;
           p.y /= 0.3048;
         }
       }},
  };
  int diagnosed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CalibrationDesign design = ExampleDesign();
    c.mistake(&design);
    const CalibrationResult check = Calibrate(design);
    const std::vector<ControlPair> pairs = PairsOf(check.projected, check.local);
    for (const ComponentResult* component : {&check.horizontal, &check.height}) {
      ASSERT_TRUE(component->ran);
      DiagnosisInput in;
      in.model = component->model;
      in.projection = check.design.projection;
      in.unit = check.design.unit;
      in.geodetic = &check.geodetic;
      in.local = &check.local;
      for (PointRole role : component->role) in.fit.push_back(role == PointRole::kFit);
      in.tolerance = component->tolerance;
      const SuspectSearch search = SearchSuspects(in.model, pairs, in.fit, in.tolerance,
                                                  component->minimumPoints, kMaxSuspects);
      in.suspects = search.suspects.size();
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (in.fit[i] && UsableFor(in.model, pairs[i])) ++in.usable;
      }
      const std::optional<Message> fresh = Diagnose(in);
      in.firstCheck = &search.firstCheck;
      in.firstScale = Parameters(FitForChecks(in.model, pairs, in.fit)).scale;
      const std::optional<Message> given = Diagnose(in);
      ASSERT_EQ(fresh.has_value(), given.has_value());
      ASSERT_EQ(fresh.has_value(), component->diagnosis.has_value());
      if (!fresh) continue;
      ++diagnosed;
      EXPECT_EQ(given->English(), fresh->English());
      EXPECT_EQ(component->diagnosis->English(), fresh->English());
    }
  }
  EXPECT_GE(diagnosed, 4);
}

// n points on a jittered grid over about 1 m per point of side, a few
// millimetres off the model, with blunders of 0.1 m in easting and height at
// the points listed.
std::vector<Planted> LargeSite(int n, const std::vector<int>& blunders) {
  std::vector<Planted> site;
  const int side = static_cast<int>(std::ceil(std::sqrt(n)));
  for (int i = 0; i < n; ++i) {
    const double u = std::fmod(i * 0.618033988749895, 1.0) - 0.5;
    const double v = std::fmod(i * 0.414213562373095, 1.0) - 0.5;
    const bool blunder = std::find(blunders.begin(), blunders.end(), i) != blunders.end();
    site.push_back({"P", 40.0 * (i % side) + 9 * u, 40.0 * (i / side) + 9 * v, 40 + 3 * u,
                    0.004 * u + (blunder ? 0.1 : 0.0), 0.004 * v,
                    0.005 * v + (blunder ? 0.1 : 0.0)});
  }
  return site;
}

// The name label drawn for each point of the plan, in point order ("" for
// none).
std::vector<std::string> PlanLabels(const std::string& html) {
  std::vector<std::string> labels;
  const std::string open = "<g class=\"point\">";
  for (std::size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
    const std::size_t end = html.find("</g>", at);
    const std::size_t text = html.find("<text", at);
    if (text == std::string::npos || text > end) {
      labels.push_back("");
      continue;
    }
    const std::size_t from = html.find('>', text) + 1;
    labels.push_back(html.substr(from, html.find("</text>", from) - from));
  }
  return labels;
}

// Beyond the 500 points where the checks used to stop, every point is
// checked and the blunders found; the plan labels every point up to 2,000
// points and only the suspects beyond, and the page is still written.
TEST(LargeSites, EveryPointIsCheckedAndThePlanStaysReadable) {
  for (int n : {2000, 2001}) {
    const std::vector<int> blunders = {7, n / 2, n - 3};
    const CalibrationResult check = Analyse(LargeSite(n, blunders), Both());
    for (const ComponentResult* c : {&check.horizontal, &check.height}) {
      ASSERT_EQ(c->suspects.size(), blunders.size()) << n;
      std::vector<int> found;
      for (const Suspect& s : c->suspects) found.push_back(static_cast<int>(s.point));
      std::sort(found.begin(), found.end());
      EXPECT_EQ(found, blunders);
      EXPECT_EQ(c->checkStatistics.count, static_cast<std::size_t>(n));
      for (const Residual& r : c->firstCheck) EXPECT_TRUE(r.available);
    }
    const std::string summary = SummaryText(check, "");
    EXPECT_EQ(summary.find("note:"), std::string::npos) << summary;

    const std::vector<std::string> labels = PlanLabels(ReportHtml(check));
    ASSERT_EQ(labels.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const bool suspect = std::find(blunders.begin(), blunders.end(), i) != blunders.end();
      EXPECT_EQ(labels[i], n <= 2000 || suspect ? "P" : "") << n << " point " << i;
    }
  }
}

// With a tolerance far below the misfits every point is beyond it: the fit
// does not meet it as a whole, which is said, and no point is blamed; every
// point is still checked.
TEST(LargeSites, AToleranceBelowEveryMisfitIsDiagnosedNotBlamed) {
  Choices plane;
  plane.fits.height = FitModel::kInclinedPlane;
  plane.vtol = 0.0001;
  const CalibrationResult check = Analyse(LargeSite(150, {}), plane);
  ASSERT_TRUE(check.height.diagnosis);
  EXPECT_EQ(check.height.diagnosis->English().rfind(
                "the inclined-plane height fit does not fit as a whole (", 0),
            0u)
      << check.height.diagnosis->English();
  EXPECT_TRUE(check.height.suspects.empty());
  EXPECT_FALSE(check.height.reachedSuspectLimit);
  EXPECT_EQ(check.height.checkStatistics.count, 150u);
  EXPECT_EQ(check.gates[1].verdict, GateVerdict::kFail);
}

// Many blunders, yet fewer than half the points: the search stops after
// kMaxSuspects suspects, says why, and still checks every other point
// against the fit without them.
TEST(LargeSites, TheSuspectSearchStopsAtItsLimit) {
  Choices plane;
  plane.fits.height = FitModel::kInclinedPlane;
  std::vector<int> blunders;
  for (int i = 0; i < 110; ++i) blunders.push_back(2 * i + 1);
  const CalibrationResult check = Analyse(LargeSite(250, blunders), plane);
  EXPECT_FALSE(check.height.diagnosis);
  EXPECT_TRUE(check.height.reachedSuspectLimit);
  EXPECT_FALSE(check.height.ranOutOfPoints);
  ASSERT_EQ(check.height.suspects.size(), kMaxSuspects);
  EXPECT_EQ(check.height.checkStatistics.count, 250u);
  EXPECT_NE(
      SummaryText(check, "").find("note: height suspect search stopped after 100 suspects: so many "
                                  "points exceed the tolerance that the model or the tolerance "
                                  "does not suit them\n"),
      std::string::npos);
}

}  // namespace
