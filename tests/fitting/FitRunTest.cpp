// Whole fits as the run driver calls them: what they print, in which order,
// what they leave in the records and texts, also when the solve stops at its
// iteration limit or meets non-finite values.
#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "FitCapture.h"
#include "SyntheticSites.h"
#include "fitting/Fits.h"
#include "fitting/HorizonFit.h"
#include "fitting/SurfaceFit.h"
#include "fitting/VerticalFit.h"

using namespace quorvin;

namespace {

const char kNumber[] = "-?[0-9]+\\.[0-9]{8}";

bool Matches(const std::string& line, const std::string& pattern) {
  return std::regex_match(line, std::regex(pattern));
}

std::string Repeat(const std::string& item, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + item;
  return out;
}

bool IsJsonObject(const std::string& text) {
  rapidjson::Document d;
  d.Parse(text.c_str());
  return !d.HasParseError() && d.IsObject();
}

const std::string kReport = "Ceres Solver Report: Iterations: [0-9-]+, .*\n";

SiteGrid RotatedSiteGrid() {
  return {"site_grid_30deg", 30, 0.99998, 1000, 2000, 2000};
}

void ExpectGaussCopied(const Site& site,
                       const std::vector<OutputRecord>& records) {
  ASSERT_EQ(records.size(), site.gauss.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].X, site.gauss[i].x);
    EXPECT_EQ(records[i].Y, site.gauss[i].y);
    EXPECT_EQ(records[i].Z, site.gauss[i].z);
    EXPECT_EQ(records[i].gaussname, site.gauss[i].name);
    EXPECT_EQ(records[i].llaname, site.projected[i].name);  // untouched
    EXPECT_EQ(records[i].alt, site.projected[i].z);
  }
}

TEST(HorizontalRun, LinesInOrderWithTheCentreStartingAtProjectedPointZero) {
  const Site site = MakeSite(RotatedSiteGrid(), 6, 11);
  const FitOutcome run = RunCaptured(&FitTGOHorizon, site.projected, site.gauss,
                                     "TGO", BuiltRecords(site));
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.lines.size(), 9u);

  HorizonParameters initial;
  initial.Startx = site.projected[0].x;
  initial.Starty = site.projected[0].y;
  initial.Offsetx = site.gauss[0].x - site.projected[0].x;
  initial.Offsety = site.gauss[0].y - site.projected[0].y;
  EXPECT_EQ(run.lines[0], HorizonPreLine(initial));
  EXPECT_TRUE(Matches(run.lines[0], " pre:" + Repeat(kNumber, 6) + "\n"));
  EXPECT_TRUE(Matches(run.lines[1], kReport)) << run.lines[1];
  EXPECT_NE(run.lines[1].find("Termination: CONVERGENCE"), std::string::npos);
  EXPECT_TRUE(Matches(run.lines[2], "after:" + Repeat(kNumber, 6) + "\n"));
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(run.lines[3 + i],
              HorizonDeltaLine(run.records[i].deltaX, run.records[i].deltaY));
  }
  ExpectGaussCopied(site, run.records);
  EXPECT_TRUE(IsJsonObject(run.text));
  EXPECT_NE(run.text.find("\"planetype\":\"TGO\"}"), std::string::npos);
}

TEST(VerticalRuns, PreLinesStartAtProjectedPointZero) {
  const Site site = MakeSite(RotatedSiteGrid(), 5, 12);
  const ControlPoint& p0 = site.projected[0];

  const FitOutcome plane = RunCaptured(&FitTGOVertical, site, "TGO");
  VerticalParameters planeStart;
  planeStart.Startx = p0.x;
  planeStart.Starty = p0.y;
  planeStart.altbase = site.gauss[0].z - p0.z;
  ASSERT_EQ(plane.lines.size(), 8u);
  EXPECT_EQ(plane.lines[0], VerticalPreLine(planeStart));
  EXPECT_TRUE(Matches(plane.lines[2], "after:" + Repeat(kNumber, 5) + "\n"));

  const FitOutcome surface = RunCaptured(&FitSurfaceVertical, site, "surface");
  SurfaceParameters surfaceStart;
  surfaceStart.X0 = p0.y;  // the surface's X axis is the northing
  surfaceStart.Y0 = p0.x;
  ASSERT_EQ(surface.lines.size(), 8u);
  EXPECT_EQ(surface.lines[0], SurfacePreLine(surfaceStart));
  EXPECT_TRUE(Matches(surface.lines[2], "after:" + Repeat(kNumber, 8) + "\n"));

  for (const FitOutcome* run : {&plane, &surface}) {
    EXPECT_EQ(run->err, "");
    EXPECT_TRUE(Matches(run->lines[0], "pre:.*\n"));  // no leading space
    EXPECT_TRUE(Matches(run->lines[1], kReport));
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(run->lines[3 + i], HeightDeltaLine(run->records[i].deltaZ));
    }
    ExpectGaussCopied(site, run->records);
    EXPECT_TRUE(IsJsonObject(run->text));
  }
}

// One pair: the initial values already fit it. With projected point 0 at the
// grid origin and gauss point 0 two east and one south of it, every line and
// the text can be written down.
TEST(SinglePair, ExactLinesAndText) {
  const std::vector<ControlPoint> projected = {{0, 0, 5, "a"}};
  const std::vector<ControlPoint> gauss = {{2, -1, 7.5, "A"}};
  const FitOutcome run = RunCaptured(&FitTGOHorizon, projected, gauss, "TGO");
  ASSERT_EQ(run.lines.size(), 4u);
  EXPECT_EQ(run.lines[0],
            " pre:2.00000000,-1.00000000,0.00000000,0.00000000,1.00000000,"
            "0.00000000\n");
  EXPECT_TRUE(Matches(run.lines[1], kReport));
  EXPECT_EQ(run.lines[2],
            "after:2.00000000,-1.00000000,0.00000000,0.00000000,1.00000000,"
            "0.00000000\n");
  EXPECT_EQ(run.lines[3], "deltax:0.000000,deltay:0.000000\n");
  EXPECT_EQ(run.text,
            "{\"Offsetx\":2.0000000000,\"Offsety\":-1.0000000000,"
            "\"Startx\":0.0000000000,\"Starty\":0.0000000000,"
            "\"Scale\":1.000000000000000000,\"Rotate\":0.000000000000000000,"
            "\"planetype\":\"TGO\"}");

  const FitOutcome plane =
      RunCaptured(&FitTGOVertical, projected, gauss, "TGO");
  ASSERT_EQ(plane.lines.size(), 4u);
  EXPECT_EQ(plane.lines[0],
            "pre:0.00000000,0.00000000,0.00000000,0.00000000,2.50000000\n");
  EXPECT_EQ(plane.lines[2],
            "after:0.00000000,0.00000000,0.00000000,0.00000000,2.50000000\n");
  EXPECT_EQ(plane.lines[3], "deltaz:0.000000\n");
  EXPECT_EQ(plane.text,
            "{\"Startx\":0.0000000000,\"Starty\":0.0000000000,"
            "\"ppmE\":0.000000000000000000,\"ppmN\":0.000000000000000000,"
            "\"altbase\":2.5000000000,\"verticaltype\":\"TGO\"}");
}

// The horizontal and inclined-plane fits start on an exact fit of pair 0; the
// surface starts flat, so its solve has to find the height shift itself.
TEST(SinglePair, RealisticCoordinatesFit) {
  const Site site = MakeSite(
      {"zone_prefix", 0.0021, 1.0000124, 38512346.5, 4312343.4, 10000}, 1, 13);
  const FitOutcome horizontal = RunCaptured(&FitTGOHorizon, site, "TGO");
  ASSERT_EQ(horizontal.lines.size(), 4u);
  EXPECT_LT(std::fabs(horizontal.records[0].deltaX), 1e-8);
  EXPECT_LT(std::fabs(horizontal.records[0].deltaY), 1e-8);

  const FitOutcome plane = RunCaptured(&FitTGOVertical, site, "TGO");
  ASSERT_EQ(plane.lines.size(), 4u);
  EXPECT_LT(std::fabs(plane.records[0].deltaZ), 1e-8);

  const FitOutcome surface = RunCaptured(&FitSurfaceVertical, site, "surface");
  ASSERT_EQ(surface.lines.size(), 4u);
  EXPECT_LT(std::fabs(surface.records[0].deltaZ), 1e-6);
}

// A horizontal fit and then a vertical one on the same records: the lines of
// the first all come before those of the second, the second leaves the
// horizontal deltas alone and writes X, Y, Z, gaussname again, the same.
TEST(BothFits, HorizontalThenVerticalOnTheSameRecords) {
  struct Vertical {
    FitOperation fit;
    const char* selector;
    int values;
  };
  for (const Vertical& vertical :
       {Vertical{&FitTGOVertical, "TGO", 5},
        Vertical{&FitSurfaceVertical, "surface", 8}}) {
    SCOPED_TRACE(vertical.selector);
    Site site = MakeSite(RotatedSiteGrid(), 4, 14);
    // Pairing is by position: the names of the two lists have nothing in
    // common.
    for (std::size_t i = 0; i < site.gauss.size(); ++i) {
      site.gauss[i].name = "local-" + std::to_string(10 - i);
    }
    std::vector<OutputRecord> records = BuiltRecords(site);
    std::string planeparam, verticalparam;

    std::fflush(stdout);
    testing::internal::CaptureStdout();
    FitTGOHorizon(site.projected, site.gauss, records, "TGO", &planeparam);
    const std::vector<OutputRecord> afterHorizontal = records;
    vertical.fit(site.projected, site.gauss, records, vertical.selector,
                 &verticalparam);
    std::fflush(stdout);
    const std::vector<std::string> lines =
        SplitLines(testing::internal::GetCapturedStdout());

    ASSERT_EQ(lines.size(), 14u);
    EXPECT_TRUE(Matches(lines[0], " pre:" + Repeat(kNumber, 6) + "\n"));
    EXPECT_TRUE(Matches(lines[1], kReport));
    EXPECT_TRUE(Matches(lines[2], "after:" + Repeat(kNumber, 6) + "\n"));
    for (int i = 3; i < 7; ++i) {
      EXPECT_TRUE(Matches(
          lines[i], "deltax:-?[0-9]+\\.[0-9]{6},deltay:-?[0-9]+\\.[0-9]{6}\n"));
    }
    EXPECT_TRUE(
        Matches(lines[7], "pre:" + Repeat(kNumber, vertical.values) + "\n"));
    EXPECT_TRUE(Matches(lines[8], kReport));
    EXPECT_TRUE(
        Matches(lines[9], "after:" + Repeat(kNumber, vertical.values) + "\n"));
    for (int i = 10; i < 14; ++i) {
      EXPECT_TRUE(Matches(lines[i], "deltaz:-?[0-9]+\\.[0-9]{6}\n"));
    }

    ExpectGaussCopied(site, afterHorizontal);
    ExpectGaussCopied(site, records);
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(afterHorizontal[i].deltaZ, 0.0);
      EXPECT_EQ(records[i].deltaX, afterHorizontal[i].deltaX);
      EXPECT_EQ(records[i].deltaY, afterHorizontal[i].deltaY);
      EXPECT_NE(records[i].deltaZ, 0.0);
    }
    EXPECT_TRUE(IsJsonObject(planeparam));
    EXPECT_TRUE(IsJsonObject(verticalparam));
  }
}

// The fits run with chosen settings, each as one call shape: the fit's
// parameter values are left out, only the echo and the records matter here.
using SetFit = void (*)(const std::vector<ControlPoint>&,
                        const std::vector<ControlPoint>&,
                        std::vector<OutputRecord>&, const std::string&,
                        std::string*, const FitSettings&);
const SetFit kSetFits[] = {
    [](const std::vector<ControlPoint>& p, const std::vector<ControlPoint>& g,
       std::vector<OutputRecord>& r, const std::string& d, std::string* t,
       const FitSettings& s) { RunTGOHorizonFit(p, g, r, d, t, s); },
    [](const std::vector<ControlPoint>& p, const std::vector<ControlPoint>& g,
       std::vector<OutputRecord>& r, const std::string& d, std::string* t,
       const FitSettings& s) { RunTGOVerticalFit(p, g, r, d, t, s); },
    [](const std::vector<ControlPoint>& p, const std::vector<ControlPoint>& g,
       std::vector<OutputRecord>& r, const std::string& d, std::string* t,
       const FitSettings& s) { RunSurfaceVerticalFit(p, g, r, d, t, s); },
};

// Stopped after one iteration, far from converged: the fit still prints all
// its lines and fills its text and every record.
TEST(IterationLimit, AStoppedSolveStillReportsEverything) {
  const Site site =
      MakeSite({"site_grid_75deg", 75, 1.000021, 5000, 10000, 10000}, 10, 15);
  for (SetFit fit : kSetFits) {
    std::vector<OutputRecord> records = BuiltRecords(site);
    std::string text;
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    fit(site.projected, site.gauss, records, "TGO", &text, FitSettings{1, true});
    std::fflush(stdout);
    const std::vector<std::string> lines =
        SplitLines(testing::internal::GetCapturedStdout());
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_NE(lines[1].find("Termination: NO_CONVERGENCE"), std::string::npos)
        << lines[1];
    EXPECT_TRUE(Matches(lines[2], "after:.*\n"));
    EXPECT_TRUE(IsJsonObject(text)) << text;
    ExpectGaussCopied(site, records);
  }
}

// A quiet fit prints nothing at all, not even the solver's report, and leaves
// exactly the text and records that the echoing fit leaves.
TEST(Echo, AQuietFitPrintsNothingAndFitsTheSame) {
  const Site site =
      MakeSite({"site_grid_30deg", 30, 0.99998, 2000, 3000, 10000}, 7, 16);
  for (SetFit fit : kSetFits) {
    std::vector<OutputRecord> loud = BuiltRecords(site);
    std::vector<OutputRecord> quiet = BuiltRecords(site);
    std::string loudText, quietText;
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    fit(site.projected, site.gauss, loud, "TGO", &loudText,
        FitSettings{kSurfaceIterationLimit, true});
    std::fflush(stdout);
    EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
    testing::internal::CaptureStdout();
    fit(site.projected, site.gauss, quiet, "TGO", &quietText,
        FitSettings{kSurfaceIterationLimit, false});
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(quietText, loudText);
    for (std::size_t i = 0; i < loud.size(); ++i) {
      EXPECT_EQ(quiet[i].deltaX, loud[i].deltaX);
      EXPECT_EQ(quiet[i].deltaY, loud[i].deltaY);
      EXPECT_EQ(quiet[i].deltaZ, loud[i].deltaZ);
    }
    ExpectGaussCopied(site, quiet);
  }
}

// A projected point 0 with NaN coordinates makes the reported centre NaN: the
// lines still come, the text has null there and stays JSON. A NaN further on
// stops the solve at its first evaluation; only that pair's deltas are NaN.
TEST(NonFinite, NaNReachesTheTextAsNull) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    FitOperation fit;
    int point;
    const char* expectedNull;  // a key that must read null
  };
  for (const Case& c :
       {Case{&FitTGOHorizon, 0, "\"Startx\":null"},
        Case{&FitTGOVertical, 0, "\"Startx\":null"},
        Case{&FitSurfaceVertical, 0, "\"Y0\":null"},
        Case{&FitTGOHorizon, 2, nullptr}, Case{&FitTGOVertical, 2, nullptr},
        Case{&FitSurfaceVertical, 2, nullptr}}) {
    Site site = MakeSite(RotatedSiteGrid(), 4, 16);
    site.projected[c.point].x = nan;
    const FitOutcome run = RunCaptured(c.fit, site, "TGO");
    ASSERT_EQ(run.lines.size(), 7u);
    EXPECT_TRUE(Matches(run.lines[1], kReport));
    EXPECT_NE(run.lines[1].find("Termination: FAILURE"), std::string::npos);
    EXPECT_TRUE(IsJsonObject(run.text)) << run.text;
    EXPECT_EQ(run.text.find("nan"), std::string::npos);
    if (c.expectedNull) {
      EXPECT_NE(run.text.find(c.expectedNull), std::string::npos) << run.text;
    } else {
      EXPECT_EQ(run.text.find("null"), std::string::npos) << run.text;
    }
    ExpectGaussCopied(site, run.records);
    for (int i = 0; i < 4; ++i) {
      const OutputRecord& r = run.records[i];
      const bool deltaIsNaN =
          c.fit == &FitTGOHorizon ? std::isnan(r.deltaX) : std::isnan(r.deltaZ);
      EXPECT_EQ(deltaIsNaN, c.point == 0 || i == c.point) << "point " << i;
    }
  }
}

TEST(NonFinite, InfiniteLocalEastingMakesTheShiftNull) {
  Site site = MakeSite(RotatedSiteGrid(), 3, 17);
  site.gauss[0].x = std::numeric_limits<double>::infinity();
  const FitOutcome run = RunCaptured(&FitTGOHorizon, site, "TGO");
  ASSERT_EQ(run.lines.size(), 6u);
  EXPECT_NE(run.text.find("\"Offsetx\":null"), std::string::npos) << run.text;
  EXPECT_TRUE(IsJsonObject(run.text));
}

}  // namespace
