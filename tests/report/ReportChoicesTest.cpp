// The report's choices end to end on the built programs: every choice of
// point use, model and pairing, from point files, against an independent
// least-squares fit of the same model to the same points (the oracles of
// tests/fitting/SyntheticSites.h, in long double); the saved calibration
// against the same oracle and applied by quorvin-apply to its own fitted
// values; the gates and status 3; the refusals of bad choices, pairings and
// point files.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "SyntheticSites.h"
#include "geodesy/GridProjector.h"
#include "support/RunProgram.h"

using namespace quorvin;

namespace {

// How close the report's fits come to the least-squares optimum, m: they
// are solved in closed form, so within the rounding of coordinates of
// millions of metres.
constexpr double kSolver = 1e-8;

const std::string kReport = QUORVIN_REPORT_BINARY;
const std::string kApply = QUORVIN_APPLY_BINARY;

ProgramResult RunReportIn(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "quorvin-report");
  return RunProgram(kReport, args, dir.path());
}

std::string Exact(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// A site of n control points near 116.4 E, 39.9 N on CGCS2000 with the
// central meridian 117 (3-degree zone 39), its local grid the projected one
// turned by rotateDegrees, scaled, shifted and tilted in height, with a few
// millimetres of misfit that no model absorbs; blunders added per point.
struct DesignSite {
  std::vector<std::string> names;
  std::vector<ControlPoint> geodetic;   // longitude, latitude, height
  std::vector<ControlPoint> projected;  // as the program projects them
  std::vector<ControlPoint> local;
};

struct SiteShape {
  int n = 12;
  double rotateDegrees = 0.3;
  double scalePpm = 20;
  double slopeEastPpm = 20, slopeNorthPpm = -10;
};

DesignSite MakeDesignSite(const SiteShape& shape) {
  DesignSite site;
  GridProjector projector;
  projector.info.centralMeridian = 117;
  projector.info.ellipsoidName = "CGCS2000";
  const double theta = shape.rotateDegrees * 3.141592653589793 / 180;
  const double scale = 1 + shape.scalePpm * 1e-6;
  for (int i = 0; i < shape.n; ++i) {
    const double u = std::fmod(i * 0.618033988749895 + 0.3, 1.0) - 0.5;
    const double v = std::fmod(i * 0.414213562373095 + 0.7, 1.0) - 0.5;
    const double w = std::fmod(i * 0.732050807568877 + 0.1, 1.0) - 0.5;
    ControlPoint g;
    g.name = i % 4 == 3 ? "BM" + std::to_string(i) : "GP" + std::to_string(i);
    g.x = 116.4 + 0.035 * u;
    g.y = 39.9 + 0.03 * v;
    g.z = 45.0 + 20 * w;
    CoordinateTriple grid;
    projector.GeodeticToGrid(CoordinateTriple(g.x, g.y, g.z), &grid);
    ControlPoint p{grid.first, grid.second, g.z, g.name};
    const double dE = p.x - 460000, dN = p.y - 4417000;
    ControlPoint l;
    l.name = g.name;
    l.x = 20000 + scale * (dE * std::cos(theta) + dN * std::sin(theta)) + 0.004 * w;
    l.y = 30000 + scale * (dN * std::cos(theta) - dE * std::sin(theta)) - 0.003 * u * v * 4;
    l.z = g.z + 11.0 + shape.slopeEastPpm * 1e-6 * dE + shape.slopeNorthPpm * 1e-6 * dN +
          0.005 * std::sin(5.0 * i);
    site.names.push_back(g.name);
    site.geodetic.push_back(g);
    site.projected.push_back(p);
    site.local.push_back(l);
  }
  return site;
}

std::string GeodeticFileText(const DesignSite& site) {
  std::string text = "name,lon,lat,h\n";
  for (const ControlPoint& g : site.geodetic) {
    text += g.name + "," + Exact(g.x) + "," + Exact(g.y) + "," + Exact(g.z) + "\n";
  }
  return text;
}

// Tab-separated, northing first, CRLF, in the order given.
std::string LocalFileText(const DesignSite& site, const std::vector<std::size_t>& order) {
  std::string text = "point\tnorthing\teasting\theight\tcode\r\n";
  for (std::size_t i : order) {
    const ControlPoint& l = site.local[i];
    text += l.name + "\t" + Exact(l.y) + "\t" + Exact(l.x) + "\t" + Exact(l.z) + "\tpin\r\n";
  }
  return text;
}

std::vector<std::string> SiteFlags() {
  return {"--geodetic-file=geodetic.csv",
          "--local-file=local.txt",
          "--local-columns=name,N,E,H",
          "--ellipsoid=CGCS2000",
          "--centralMeridianLongitude=117",
          "--planefitdefine=TGO",
          "--altfitdefine=TGO",
          "--save=calibration.json"};
}

// One saved residual: available, and its east and north (horizontal) or up.
struct Saved {
  bool available = false;
  double east = 0, north = 0, up = 0;
};

Saved ReadSaved(const rapidjson::Value& v, bool horizontal) {
  Saved s;
  if (v.IsNull()) return s;
  s.available = true;
  if (horizontal) {
    s.east = v["east"].GetDouble();
    s.north = v["north"].GetDouble();
  } else {
    s.up = v.GetDouble();
  }
  return s;
}

struct ComponentCase {
  const char* model;  // the saved file's model name
  double tolerance;   // m, against the oracle: solver or closed form
};

// A choice of models and uses; roles per point follow from the uses.
struct ChoiceCase {
  const char* name;
  std::vector<std::string> flags;
  std::vector<std::string> uses;  // per point: both, horizontal, height, check, none
  ComponentCase horizontal, height;
  bool byName = false;  // the local file shuffled, with a point of its own
};

const char* Role(const std::string& use, bool horizontal) {
  if (use == "both") return "fit";
  if (use == "check") return "check";
  if (use == "horizontal") return horizontal ? "fit" : "unused";
  if (use == "height") return horizontal ? "unused" : "fit";
  return "unused";
}

std::vector<std::array<long double, 2>> HorizontalOracle(const char* model, const Site& site,
                                                         const std::vector<bool>& fit) {
  return std::string(model) == "rigid" ? RigidResiduals(site, fit) : SimilarityResiduals(site, fit);
}

std::vector<long double> HeightOracle(const char* model, const Site& site,
                                      const std::vector<bool>& fit) {
  const std::string m = model;
  if (m == "heightShift") return ShiftResiduals(site, fit);
  if (m == "quadraticSurface") return QuadraticResiduals(site, fit);
  return PlaneResiduals(site, fit);
}

std::size_t Terms(const std::string& model) {
  if (model == "similarity") return 4;
  if (model == "rigid" || model == "inclinedPlane") return 3;
  if (model == "quadraticSurface") return 6;
  return 1;
}

// Every choice against the oracle: each point's residual under the fit of
// its component's fit points, each fit point's check (the oracle refitted
// without it), each check point's check (its residual), the RMS and s0 of
// the fit points; and quorvin-apply, given the saved calibration, carries
// every point to its fitted value, local minus residual, within 1e-9 m.
TEST(ReportChoices, EveryChoiceAgainstAnIndependentLeastSquaresFit) {
  const std::vector<std::string> all(12, "both");
  std::vector<std::string> mixed = all;
  mixed[3] = "height";  // a bench mark
  mixed[7] = "height";
  mixed[2] = "horizontal";  // a point whose height is unknown
  mixed[5] = "check";
  mixed[9] = "none";
  const std::string mixedUse = "BM3:height,BM7:height,GP2:horizontal,GP5:check,GP9:none";
  const std::vector<ChoiceCase> cases = {
      {"similarity_and_plane", {}, all, {"similarity", kSolver}, {"inclinedPlane", kSolver}},
      {"rigid_and_shift",
       {"--horizontal-model=rigid", "--height-model=shift"},
       all,
       {"rigid", 1e-8},
       {"heightShift", 1e-9}},
      {"similarity_and_surface_with_uses",
       {"--height-model=surface", "--use=" + mixedUse},
       mixed,
       {"similarity", kSolver},
       {"quadraticSurface", kSolver}},
      {"rigid_and_plane_uses_by_position",
       {"--horizontal-model=rigid", "--use=#4:height,#8:height,#3:horizontal,#6:check,#10:none"},
       mixed,
       {"rigid", 1e-8},
       {"inclinedPlane", kSolver}},
      {"shift_paired_by_name",
       {"--pairing=name", "--height-model=shift", "--use=" + mixedUse},
       mixed,
       {"similarity", kSolver},
       {"heightShift", 1e-9},
       true},
  };
  const DesignSite site = MakeDesignSite(SiteShape());
  const Site oracleSite{site.projected, site.local};
  const std::size_t n = site.names.size();

  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.File("geodetic.csv"), GeodeticFileText(site));
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < n; ++i) order.push_back(c.byName ? (i * 5 + 3) % n : i);
    std::string local = LocalFileText(site, order);
    if (c.byName) local += "EXTRA\t30000\t20000\t50\tnew\r\n";
    WriteFile(dir.File("local.txt"), local);
    std::vector<std::string> args = SiteFlags();
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const ProgramResult r = RunReportIn(dir, args);
    ASSERT_TRUE(r.status == 0 || r.status == 3) << r.status << r.err << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("saved: calibration.json\n"), std::string::npos) << r.out;
    if (c.byName) {
      EXPECT_NE(r.out.find("warning: pairing by name: 1 local point has no geodetic point of "
                           "the same name and is left out: \"EXTRA\"\n"),
                std::string::npos)
          << r.out;
    }

    rapidjson::Document saved;
    saved.Parse<rapidjson::kParseFullPrecisionFlag>(ReadFile(dir.File("calibration.json")).c_str());
    ASSERT_TRUE(saved.IsObject());
    const rapidjson::Value& points = saved["points"];
    ASSERT_EQ(points.Size(), n);

    for (const bool horizontal : {true, false}) {
      const ComponentCase& component = horizontal ? c.horizontal : c.height;
      const rapidjson::Value& fitted = saved[horizontal ? "horizontal" : "height"];
      ASSERT_TRUE(fitted.IsObject());
      EXPECT_EQ(std::string(fitted["model"].GetString()), component.model);
      std::vector<bool> fit(n);
      for (std::size_t i = 0; i < n; ++i)
        fit[i] = std::string(Role(c.uses[i], horizontal)) == "fit";
      const auto hOracle = HorizontalOracle(component.model, oracleSite, fit);
      const auto vOracle = HeightOracle(component.model, oracleSite, fit);
      long double sum = 0;
      std::size_t fitPoints = 0;
      for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(site.names[i] + (horizontal ? " horizontal" : " height"));
        const rapidjson::Value& p = points[static_cast<rapidjson::SizeType>(i)];
        EXPECT_EQ(std::string(p["geodetic"]["name"].GetString()), site.names[i]);
        EXPECT_EQ(p["projected"]["easting"].GetDouble(), site.projected[i].x);
        EXPECT_EQ(p["projected"]["northing"].GetDouble(), site.projected[i].y);
        EXPECT_EQ(std::string(p["use"].GetString()), c.uses[i]);
        const rapidjson::Value& pc = p[horizontal ? "horizontal" : "height"];
        const std::string role = Role(c.uses[i], horizontal);
        EXPECT_EQ(std::string(pc["role"].GetString()), role);
        const Saved residual = ReadSaved(pc["residual"], horizontal);
        const Saved check = ReadSaved(pc["check"], horizontal);
        ASSERT_TRUE(residual.available);
        if (horizontal) {
          EXPECT_NEAR(residual.east, static_cast<double>(hOracle[i][0]), component.tolerance);
          EXPECT_NEAR(residual.north, static_cast<double>(hOracle[i][1]), component.tolerance);
        } else {
          EXPECT_NEAR(residual.up, static_cast<double>(vOracle[i]), component.tolerance);
        }
        if (role == "fit") {
          ++fitPoints;
          sum += horizontal ? hOracle[i][0] * hOracle[i][0] + hOracle[i][1] * hOracle[i][1]
                            : vOracle[i] * vOracle[i];
          // The check: the same model fitted to the other fit points.
          std::vector<bool> others = fit;
          others[i] = false;
          ASSERT_TRUE(check.available);
          if (horizontal) {
            const auto left = HorizontalOracle(component.model, oracleSite, others);
            EXPECT_NEAR(check.east, static_cast<double>(left[i][0]), 1e-7);
            EXPECT_NEAR(check.north, static_cast<double>(left[i][1]), 1e-7);
          } else {
            const auto left = HeightOracle(component.model, oracleSite, others);
            EXPECT_NEAR(check.up, static_cast<double>(left[i]), 1e-7);
          }
        } else if (role == "check") {
          ASSERT_TRUE(check.available);
          EXPECT_EQ(check.east, residual.east);
          EXPECT_EQ(check.north, residual.north);
          EXPECT_EQ(check.up, residual.up);
        } else {
          EXPECT_FALSE(check.available);
        }
      }
      const std::size_t coordinates = (horizontal ? 2 : 1) * fitPoints;
      const std::size_t dof = coordinates - Terms(component.model);
      EXPECT_EQ(fitted["fitPoints"].GetUint64(), fitPoints);
      EXPECT_EQ(fitted["degreesOfFreedom"].GetUint64(), dof);
      EXPECT_NEAR(fitted["residuals"]["rms"].GetDouble(),
                  static_cast<double>(std::sqrt(sum / fitPoints)), component.tolerance);
      EXPECT_NEAR(fitted["s0"].GetDouble(), static_cast<double>(std::sqrt(sum / dof)),
                  component.tolerance);
    }

    // quorvin-apply carries each point to its saved fitted value.
    std::string input;
    for (const ControlPoint& g : site.geodetic) {
      input += g.name + "," + Exact(g.x) + "," + Exact(g.y) + "," + Exact(g.z) + "\n";
    }
    WriteFile(dir.File("control.csv"), input);
    const ProgramResult applied = RunProgram(kApply,
                                             {"quorvin-apply", "--calibration=calibration.json",
                                              "--input=control.csv", "--decimals=full"},
                                             dir.path());
    ASSERT_EQ(applied.status, 0) << applied.err;
    std::size_t line = 0;
    for (std::size_t start = 0; start < applied.out.size(); ++line) {
      const std::size_t end = applied.out.find('\n', start);
      const std::string text = applied.out.substr(start, end - start);
      start = end + 1;
      ASSERT_LT(line, n);
      double e = 0, nn = 0, h = 0;
      char name[64];
      ASSERT_EQ(std::sscanf(text.c_str(), "%63[^,],%lf,%lf,%lf", name, &e, &nn, &h), 4) << text;
      const rapidjson::Value& p = points[static_cast<rapidjson::SizeType>(line)];
      const Saved hr = ReadSaved(p["horizontal"]["residual"], true);
      const Saved vr = ReadSaved(p["height"]["residual"], false);
      EXPECT_NEAR(e, p["local"]["easting"].GetDouble() - hr.east, 1e-9) << name;
      EXPECT_NEAR(nn, p["local"]["northing"].GetDouble() - hr.north, 1e-9) << name;
      EXPECT_NEAR(h, p["local"]["height"].GetDouble() - vr.up, 1e-9) << name;
    }
    EXPECT_EQ(line, n);

    // quorvin-apply given the same flags applies the same calibration: the
    // one the report saved, to the last digit.
    std::vector<std::string> same = {"quorvin-apply"};
    for (const std::string& a : args) {
      if (a.rfind("--save=", 0) != 0) same.push_back(a);
    }
    same.push_back("--input=control.csv");
    same.push_back("--decimals=full");
    const ProgramResult fromFlags = RunProgram(kApply, same, dir.path());
    ASSERT_EQ(fromFlags.status, 0) << fromFlags.err;
    EXPECT_EQ(fromFlags.out, applied.out);
    if (c.byName) {
      EXPECT_EQ(fromFlags.err,
                "warning: pairing by name: 1 local point has no geodetic point of the same "
                "name and is left out: \"EXTRA\"\n");
    } else {
      EXPECT_EQ(fromFlags.err, "");
    }
  }
}

// The planted-blunder table with per-point use, end to end: a height-only
// bench mark whose height is 5 cm off (and whose horizontal position is half
// a metre off: it was never surveyed for position) is the height suspect and
// never a horizontal one; a check point 8 cm off is never fitted nor a
// suspect, and fails the horizontal check gate by itself (status 3); a point
// not used, 1 m off, changes nothing.
TEST(ReportChoices, PlantedBlundersWithPerPointUse) {
  DesignSite site = MakeDesignSite(SiteShape());
  site.local[3].z += 0.05;  // BM3
  site.local[3].x += 0.5;
  site.local[5].x += 0.08;  // GP5, a check point
  site.local[9].x += 1.0;   // GP9, not used
  site.local[9].z -= 1.0;
  TempDir dir;
  WriteFile(dir.File("geodetic.csv"), GeodeticFileText(site));
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < site.names.size(); ++i) order.push_back(i);
  WriteFile(dir.File("local.txt"), LocalFileText(site, order));
  std::vector<std::string> args = SiteFlags();
  args.push_back("--use=BM3:height,GP5:check,GP9:none");
  const ProgramResult r = RunReportIn(dir, args);
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("use: \"BM3\" height, \"GP5\" check, \"GP9\" none\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("height suspect: \"BM3\", check residual 0.05"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("horizontal suspect"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("height refit without suspects: inclined plane"), std::string::npos);
  EXPECT_NE(r.out.find("horizontal check points: RMS 0.08"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("gate horizontal checks: fail, 1 point over the tolerance, largest "
                       "0.08"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("at \"GP5\", tolerance 0.0200 m\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("gate height checks: fail"), std::string::npos) << r.out;

  // The fit is the fit of the fit points alone: the oracle without BM3, GP5
  // and GP9 horizontally gives the same residuals.
  rapidjson::Document saved;
  saved.Parse<rapidjson::kParseFullPrecisionFlag>(ReadFile(dir.File("calibration.json")).c_str());
  ASSERT_TRUE(saved.IsObject());
  std::vector<bool> fit(site.names.size(), true);
  fit[3] = fit[5] = fit[9] = false;
  const auto expected = SimilarityResiduals(Site{site.projected, site.local}, fit);
  for (rapidjson::SizeType i = 0; i < saved["points"].Size(); ++i) {
    const Saved residual = ReadSaved(saved["points"][i]["horizontal"]["residual"], true);
    EXPECT_NEAR(residual.east, static_cast<double>(expected[i][0]), 1e-6) << i;
    EXPECT_NEAR(residual.north, static_cast<double>(expected[i][1]), 1e-6) << i;
  }
  EXPECT_EQ(saved["horizontal"]["suspects"].Size(), 0u);
  ASSERT_EQ(saved["height"]["suspects"].Size(), 1u);
  EXPECT_EQ(saved["height"]["suspects"][0].GetUint64(), 4u);
  EXPECT_FALSE(saved["pass"].GetBool());
  const std::string page = ReadFile(dir.File("report.html"));
  EXPECT_NE(page.find("<td class=\"fail\">fail</td>"), std::string::npos);
  EXPECT_NE(page.find("<h2>Refit without the suspects</h2>"), std::string::npos);
  EXPECT_NE(page.find("<td>check point</td>"), std::string::npos);

  // quorvin-apply warns that the calibration failed its gates.
  WriteFile(dir.File("one.csv"), "X,116.4,39.9,40\n");
  const ProgramResult applied = RunProgram(
      kApply, {"quorvin-apply", "--calibration=calibration.json", "--input=one.csv"}, dir.path());
  EXPECT_EQ(applied.status, 0);
  EXPECT_EQ(applied.err,
            "warning: calibration.json: the calibration failed its gates when it was saved "
            "(horizontalChecks, heightChecks); quorvin-report shows why\n");
}

// The scale and slope gates at their defaults (100 ppm) and as set; the run
// ends with status 3 after writing everything when one fails.
TEST(ReportGates, ScaleAndSlopeAgainstTheirLimits) {
  struct Case {
    const char* name;
    double scalePpm, slopeEastPpm;
    std::vector<std::string> flags;
    int status;
    const char* scaleLine;
    const char* slopeLine;
  };
  const Case cases[] = {
      // The fits find the planted scale within 0.4 ppm, the slope east within
      // 1.5 ppm; with the planted -10 ppm north the steepest slope is near
      // hypot(20, 10) = 22.4 and hypot(150, 10) = 150.3 ppm.
      {"within", 20, 20, {}, 0, "gate scale: pass, 20.", "gate slope: pass, 22."},
      {"scale_beyond", 150, 20, {}, 3, "gate scale: fail, 150.", "gate slope: pass, 22."},
      {"scale_allowed",
       150,
       20,
       {"--max-scale-ppm=200"},
       0,
       "gate scale: pass, 150.393 ppm from 1, limit 200 ppm\n",
       "gate slope: pass"},
      {"slope_beyond", 20, 150, {}, 3, "gate scale: pass", "gate slope: fail, 15"},
      {"slope_allowed",
       20,
       150,
       {"--max-slope-ppm=160"},
       0,
       "gate scale: pass",
       "gate slope: pass, 15"},
      {"rigid_has_no_scale",
       150,
       20,
       {"--horizontal-model=rigid", "--htol=1"},
       0,
       "gate scale: not applicable: the rigid fit holds the scale at 1\n",
       "gate slope: pass"},
      {"surface_has_no_slope",
       20,
       150,
       {"--height-model=surface"},
       0,
       "gate scale: pass",
       "gate slope: not applicable: the quadratic surface has no single slope\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SiteShape shape;
    shape.scalePpm = c.scalePpm;
    shape.slopeEastPpm = c.slopeEastPpm;
    const DesignSite site = MakeDesignSite(shape);
    TempDir dir;
    WriteFile(dir.File("geodetic.csv"), GeodeticFileText(site));
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < site.names.size(); ++i) order.push_back(i);
    WriteFile(dir.File("local.txt"), LocalFileText(site, order));
    std::vector<std::string> args = SiteFlags();
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const ProgramResult r = RunReportIn(dir, args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(c.scaleLine), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.slopeLine), std::string::npos) << r.out;
    // Written whatever the verdict.
    EXPECT_EQ(
        ListDirectory(dir.path()),
        (std::vector<std::string>{"calibration.json", "geodetic.csv", "local.txt", "report.html"}));
  }
}

// Refused choices, pairings and point files: one line on standard error,
// status 1, nothing written and nothing on standard output.
TEST(ReportChoices, RefusalsNameTheFlagAndWriteNothing) {
  const DesignSite site = MakeDesignSite(SiteShape());
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < site.names.size(); ++i) order.push_back(i);
  const std::string geodetic = GeodeticFileText(site);
  const std::string local = LocalFileText(site, order);
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    std::string geodeticText, localText;
    const char* message;
  };
  const std::string duplicate = local + "GP2\t1\t2\t3\tpin\r\n";
  std::string unnamed = "name,lon,lat,h\n,116.4,39.9,10\n" + geodetic.substr(15);
  const std::vector<Case> cases = {
      {"unknown_name",
       {"--use=GP99:check"},
       geodetic,
       local,
       "--use: no point is named \"GP99\" (names are compared exactly, letter case included)"},
      {"letter_case",
       {"--use=gp1:check"},
       geodetic,
       local,
       "--use: no point is named \"gp1\" (names are compared exactly, letter case included)"},
      {"position_beyond",
       {"--use=#13:none"},
       geodetic,
       local,
       "--use: \"#13:none\": there are 12 points"},
      {"position_zero",
       {"--use=#0:none"},
       geodetic,
       local,
       "--use: \"#0:none\": positions count from #1"},
      {"given_twice",
       {"--use=GP1:check,#2:none"},
       geodetic,
       local,
       "--use: point 2 (\"GP1\") is given twice: \"GP1:check\" and \"#2:none\""},
      {"bad_use",
       {"--use=GP1:vertical"},
       geodetic,
       local,
       "--use: \"GP1:vertical\": \"vertical\" is not a use (both, horizontal, height, check, "
       "none)"},
      {"no_use",
       {"--use=GP1"},
       geodetic,
       local,
       "--use: \"GP1\" gives no use: write POINT:USE, as GP1:check (uses: both, horizontal, "
       "height, check, none)"},
      {"empty_entry", {"--use=GP1:check,,GP2:none"}, geodetic, local, "--use: entry 2 is empty"},
      {"bad_model",
       {"--horizontal-model=affine"},
       geodetic,
       local,
       "--horizontal-model: \"affine\" is not similarity, rigid or none"},
      {"bad_height_model",
       {"--height-model=rigid"},
       geodetic,
       local,
       "--height-model: \"rigid\" is not plane, surface, shift or none"},
      {"bad_pairing",
       {"--pairing=names"},
       geodetic,
       local,
       "--pairing: \"names\" is neither position nor name"},
      {"name_twice",
       {"--pairing=name"},
       geodetic,
       duplicate,
       "pairing by name: the local list holds \"GP2\" twice (points 3 and 13)"},
      {"unnamed",
       {"--pairing=name"},
       unnamed,
       local,
       "pairing by name: point 1 of the geodetic list has no name"},
      {"nothing_in_common",
       {"--pairing=name"},
       geodetic,
       "A\t1\t2\t3\r\nB\t4\t5\t6\r\n",
       "pairing by name: no geodetic point has a local point of the same name (names are "
       "compared exactly, letter case included)"},
      {"bad_line",
       {},
       geodetic.substr(0, geodetic.find('\n', 15) + 1) + "P,116.4,39.9o,4\n",
       local,
       "geodetic.csv:3: latitude (field 3) is not a number: \"39.9o\""},
      {"latitude_beyond",
       {},
       "P,116.4,91.5,4\n",
       local,
       "geodetic.csv:1: latitude (field 3) is beyond 90 degrees: \"91.5\""},
      {"no_points",
       {},
       "# nothing yet\n",
       local,
       "--geodetic-file: \"geodetic.csv\" holds no points"},
      {"bad_columns",
       {"--geodetic-columns=name,X,Y,h"},
       geodetic,
       local,
       "--geodetic-columns: \"X\" is ambiguous (surveyors write X for the northing, this "
       "program's lists for the easting): write E or N (lon or lat)"},
      {"list_and_file",
       {"--Lonlatpoints=P,116,39,1"},
       geodetic,
       local,
       "give the geodetic points either as --Lonlatpoints or as --geodetic-file, not both (an "
       "empty --Lonlatpoints= on the command line clears a flag file's list)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.File("geodetic.csv"), c.geodeticText);
    WriteFile(dir.File("local.txt"), c.localText);
    std::vector<std::string> args = SiteFlags();
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const ProgramResult r = RunReportIn(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(c.message) + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ListDirectory(dir.path()), (std::vector<std::string>{"geodetic.csv", "local.txt"}));
  }

  // A missing file, and a list left empty with no file to replace it.
  TempDir dir;
  const ProgramResult missing = RunReportIn(dir, SiteFlags());
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "cannot read point file \"geodetic.csv\": No such file or directory\n");
  const ProgramResult empty = RunReportIn(dir, {"--local-file=local.txt", "--planefitdefine=TGO"});
  EXPECT_EQ(empty.status, 255);
  EXPECT_EQ(empty.out, "input controlpoints is empty!!");
  EXPECT_TRUE(ListDirectory(dir.path()).empty());
}

// The models chosen for the report are said in the summary and on the page;
// a calibration whose chosen fit cannot run, or whose fit failed, is not
// saved.
TEST(ReportChoices, ChoicesAreSaidAndAnUnrunnableCalibrationIsNotSaved) {
  SiteShape shape;
  shape.scalePpm = 0;  // so that the rigid fit suits the site
  const DesignSite site = MakeDesignSite(shape);
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < site.names.size(); ++i) order.push_back(i);
  TempDir dir;
  WriteFile(dir.File("geodetic.csv"), GeodeticFileText(site));
  WriteFile(dir.File("local.txt"), LocalFileText(site, order));
  std::vector<std::string> args = SiteFlags();
  args.push_back("--horizontal-model=rigid");
  args.push_back("--height-model=none");
  const ProgramResult r = RunReportIn(dir, args);
  EXPECT_EQ(r.status, 0) << r.err;
  const char* said[] = {
      "note: --horizontal-model=rigid: this report fits the horizontal rigid fit; the flag "
      "file's planefitdefine selects the horizontal similarity fit, which Quorvin fits\n",
      "note: --height-model=none: this report fits no height fit; the flag file's "
      "altfitdefine selects the inclined-plane height fit, which Quorvin fits\n"};
  for (const char* line : said) {
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  }
  const std::string page = ReadFile(dir.File("report.html"));
  EXPECT_NE(page.find("<li>--horizontal-model=rigid: this report fits the horizontal rigid "
                      "fit;"),
            std::string::npos);
  rapidjson::Document saved;
  saved.Parse(ReadFile(dir.File("calibration.json")).c_str());
  ASSERT_TRUE(saved.IsObject());
  EXPECT_TRUE(saved["horizontal"]["chosen"].GetBool());
  EXPECT_EQ(saved["horizontal"]["parameters"]["Scale"].GetDouble(), 1.0);
  EXPECT_TRUE(saved["height"].IsNull());

  // Every point a check point: no horizontal fit can run.
  std::string everyPoint;
  for (std::size_t i = 0; i < site.names.size(); ++i) {
    everyPoint += (i ? "," : "") + std::string("#") + std::to_string(i + 1) + ":check";
  }
  args = SiteFlags();
  args.push_back("--use=" + everyPoint);
  args.push_back("--save=nothing.json");
  const ProgramResult none = RunReportIn(dir, args);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err,
            "calibration not saved to \"nothing.json\": the horizontal fit did not run\n");
  EXPECT_NE(none.out.find("note: no horizontal fit ran: no point is used for it (every point is "
                          "a check point or not used in the horizontal fit)\n"),
            std::string::npos)
      << none.out;
  EXPECT_FALSE(FileExists(dir.File("nothing.json")));
}

// quorvin-apply takes the saved file for what it is: applied as saved, with
// its parameters in full precision, once its design rebuilds every value it
// stores; a file whose numbers were changed after it was saved is refused,
// naming the value, and so is one of another format version or with another
// ellipsoid's constants.
TEST(ReportChoices, TheSavedFileIsCheckedWhenApplied) {
  TempDir dir;
  const ProgramResult saved = RunReportIn(
      dir, {"--flagfile=" QUORVIN_EXAMPLES "/site-calibration.flags", "--save=site.json"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  const std::string text = ReadFile(dir.File("site.json"));
  WriteFile(dir.File("t.csv"), "T1,115.94012345,39.01523456,-3.412\n");
  const auto apply = [&](const std::string& file) {
    return RunProgram(kApply, {"quorvin-apply", "--calibration=" + file, "--input=t.csv"},
                      dir.path());
  };
  // The README's field example, from the saved file.
  const ProgramResult good = apply("site.json");
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.out, "T1,494814.2167,4320196.9711,7.4958\n");
  EXPECT_EQ(good.err, "");

  struct Case {
    const char* from;
    const char* to;
    const char* message;
  };
  const Case cases[] = {
      // 0.1 ppm more slope.
      {"\"ppmE\": 20.533140814308855", "\"ppmE\": 20.633140814308855",
       "site.json: the calibration does not reproduce its own values: height.parameters.ppmE "
       "is 20.633140814308856 in the file, the calibration gives 20.533140814308855 when "
       "rebuilt from the file's own points; the file was changed after it was saved"},
      // A control point's local easting 1 mm further east: the calibration
      // rebuilt from it turns.
      {"\"easting\": 493991.668,", "\"easting\": 493991.669,",
       "site.json: the calibration does not reproduce its own values: "
       "horizontal.parameters.Rotate is 2.1130540732689076e-05 in the file, the calibration "
       "gives 2.020462450326901e-05 when rebuilt from the file's own points; the file was "
       "changed after it was saved"},
      {"\"formatVersion\": 3", "\"formatVersion\": 7",
       "site.json: \"formatVersion\" is 7: this program reads versions 1 to 3"},
      {"\"semiMajorAxis\": 6378137", "\"semiMajorAxis\": 6378245",
       "site.json: projection: \"semiMajorAxis\" is 6378245, but ellipsoid \"CGCS2000\" has "
       "6378137"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string changed = text;
    const std::size_t at = changed.find(c.from);
    ASSERT_NE(at, std::string::npos);
    changed.replace(at, std::string(c.from).size(), c.to);
    WriteFile(dir.File("changed.json"), changed);
    const ProgramResult r = apply("changed.json");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(c.message).replace(0, 9, "changed.json") + "\n");
    EXPECT_EQ(r.out, "");
  }
}

// A local grid in US survey feet, designed with --local-unit: fitted in
// metres, so that its residuals, checks and statistics are the metre site's
// divided by the foot, labelled in feet, with the scale gate passing;
// quorvin-apply gives the points in feet, and the PROJ pipeline and the WKT
// CRS give them too. Without the unit the scale is 2,280,900 ppm from 1.
TEST(ReportChoices, ALocalGridInFeet) {
  const double foot = 1200.0 / 3937.0;
  const DesignSite site = MakeDesignSite(SiteShape());
  DesignSite feet = site;
  for (ControlPoint& l : feet.local) {
    l.x /= foot;
    l.y /= foot;
    l.z /= foot;
  }
  TempDir dir;
  WriteFile(dir.File("geodetic.csv"), GeodeticFileText(site));
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < site.names.size(); ++i) order.push_back(i);
  WriteFile(dir.File("local-m.txt"), LocalFileText(site, order));
  WriteFile(dir.File("local-ft.txt"), LocalFileText(feet, order));
  const auto report = [&](const std::string& local, const std::string& unit,
                          const std::string& save) {
    std::vector<std::string> args = SiteFlags();
    args[1] = "--local-file=" + local;
    args.back() = "--save=" + save;
    if (!unit.empty()) args.push_back("--local-unit=" + unit);
    args.push_back("--vtol=0.1");
    args.push_back("--htol=0.1");
    return RunReportIn(dir, args);
  };
  const ProgramResult metres = report("local-m.txt", "", "m.json");
  const ProgramResult inFeet = report("local-ft.txt", "us-foot", "ft.json");
  ASSERT_EQ(metres.status, 0) << metres.out << metres.err;
  ASSERT_EQ(inFeet.status, 0) << inFeet.out << inFeet.err;
  EXPECT_NE(inFeet.out.find(" US ft, largest "), std::string::npos) << inFeet.out;
  EXPECT_NE(inFeet.out.find("tolerance 0.1000 US ft\n"), std::string::npos) << inFeet.out;
  EXPECT_EQ(inFeet.out.find(" m, "), std::string::npos) << inFeet.out;
  rapidjson::Document m, ft;
  m.Parse<rapidjson::kParseFullPrecisionFlag>(ReadFile(dir.File("m.json")).c_str());
  ft.Parse<rapidjson::kParseFullPrecisionFlag>(ReadFile(dir.File("ft.json")).c_str());
  ASSERT_TRUE(m.IsObject() && ft.IsObject());
  EXPECT_EQ(std::string(ft["localUnit"].GetString()), "us-foot");
  EXPECT_EQ(std::string(m["localUnit"].GetString()), "metre");
  for (const char* component : {"horizontal", "height"}) {
    EXPECT_NEAR(ft[component]["residuals"]["rms"].GetDouble() * foot,
                m[component]["residuals"]["rms"].GetDouble(), 1e-9);
    EXPECT_NEAR(ft[component]["s0"].GetDouble() * foot, m[component]["s0"].GetDouble(), 1e-9);
  }
  EXPECT_NEAR(ft["gates"][2]["value"].GetDouble(), m["gates"][2]["value"].GetDouble(), 1e-6);
  for (rapidjson::SizeType i = 0; i < m["points"].Size(); ++i) {
    const rapidjson::Value& a = m["points"][i]["horizontal"]["check"];
    const rapidjson::Value& b = ft["points"][i]["horizontal"]["check"];
    EXPECT_NEAR(b["east"].GetDouble() * foot, a["east"].GetDouble(), 1e-9);
  }

  // Applied: the points in feet.
  std::string input;
  for (const ControlPoint& g : site.geodetic) {
    input += g.name + "," + Exact(g.x) + "," + Exact(g.y) + "," + Exact(g.z) + "\n";
  }
  WriteFile(dir.File("control.csv"), input);
  const auto applied = [&](const std::string& file) {
    const ProgramResult r = RunProgram(
        kApply,
        {"quorvin-apply", "--calibration=" + file, "--input=control.csv", "--decimals=full"},
        dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::array<double, 3>> points;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      std::array<double, 3> p{};
      char name[64];
      EXPECT_EQ(std::sscanf(line.c_str(), "%63[^,],%lf,%lf,%lf", name, &p[0], &p[1], &p[2]), 4);
      points.push_back(p);
    }
    return points;
  };
  const auto inMetres = applied("m.json");
  const auto asFeet = applied("ft.json");
  ASSERT_EQ(inMetres.size(), asFeet.size());
  for (std::size_t i = 0; i < inMetres.size(); ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(asFeet[i][k] * foot, inMetres[i][k], 1e-8);
  }
  // The pipeline ends in feet.
  const ProgramResult proj =
      RunProgram(kApply, {"quorvin-apply", "--calibration=ft.json", "--export=proj"}, dir.path());
  ASSERT_EQ(proj.status, 0) << proj.err;
  EXPECT_NE(proj.out.find(" +step +proj=unitconvert +xy_in=m +xy_out=us-ft +z_in=m +z_out=us-ft\n"),
            std::string::npos)
      << proj.out;
  const ProgramResult wkt =
      RunProgram(kApply, {"quorvin-apply", "--calibration=ft.json", "--export=wkt"}, dir.path());
  ASSERT_EQ(wkt.status, 0) << wkt.err;
  EXPECT_NE(wkt.out.find("AXIS[\"easting (E)\",east,\n            ORDER[1],\n            "
                         "LENGTHUNIT[\"US survey foot\",0.304800609601219]]"),
            std::string::npos)
      << wkt.out;

  // Without the unit the scale gives the feet away.
  const ProgramResult unsaid = report("local-ft.txt", "", "x.json");
  EXPECT_EQ(unsaid.status, 3);
  EXPECT_NE(unsaid.out.find("gate scale: fail, 2280900."), std::string::npos) << unsaid.out;
}

// A saved calibration with the report's own models exports as PROJ applies
// it: the rigid fit as a Helmert step of scale 1, the height shift as an
// affine step with the shift as its only term; the control points of the
// CSV export are every point of the calibration, with its use.
// Where PROJ's cct is installed, the pipeline gives the heights quorvin-apply
// gives, and the positions within the projection series' error (a fraction
// of a millimetre at the example's site, docs/accuracy.md).
TEST(ReportChoices, TheReportsOwnModelsExport) {
  TempDir dir;
  const ProgramResult saved = RunReportIn(
      dir, {"--flagfile=" QUORVIN_EXAMPLES "/site-calibration.flags", "--horizontal-model=rigid",
            "--height-model=shift", "--use=GP05:check,GP08:none", "--save=site.json"});
  ASSERT_TRUE(saved.status == 0 || saved.status == 3) << saved.err;
  rapidjson::Document file;
  file.Parse<rapidjson::kParseFullPrecisionFlag>(ReadFile(dir.File("site.json")).c_str());
  ASSERT_TRUE(file.IsObject());
  const double shift = file["height"]["parameters"]["shift"].GetDouble();

  const auto apply = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"quorvin-apply", "--calibration=site.json"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(kApply, argv, dir.path());
  };
  const ProgramResult proj = apply({"--export=proj"});
  ASSERT_EQ(proj.status, 0) << proj.err;
  const std::size_t zoff = proj.out.find(" +step +proj=affine +zoff=");
  ASSERT_NE(zoff, std::string::npos) << proj.out;
  EXPECT_EQ(std::strtod(proj.out.c_str() + zoff + 26, nullptr), shift) << proj.out;
  EXPECT_NE(proj.out.find(" +s=1 "), std::string::npos) << proj.out;
  EXPECT_EQ(proj.out.find("+s31"), std::string::npos) << proj.out;

  const ProgramResult csv = apply({"--export=csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_NE(csv.out.find("\nGP05,GP05,"), std::string::npos);
  EXPECT_NE(csv.out.find(",check,"), std::string::npos);
  EXPECT_NE(csv.out.find("\nGP08,GP08,"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find(",not used,"), std::string::npos) << csv.out;

  if (std::system("command -v cct >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "PROJ's cct is not installed (proj-bin)";
  }
  WriteFile(dir.File("p.txt"),
            "115.93063518 39.00590114 -3.227\n115.97063518 39.02390114 -3.387\n");
  WriteFile(dir.File("p.csv"),
            "a,115.93063518,39.00590114,-3.227\nb,115.97063518,39.02390114,-3.387\n");
  std::vector<std::string> cct = {"cct", "-d", "12"};
  std::istringstream words(proj.out);
  for (std::string w; words >> w;) cct.push_back(w);
  cct.push_back("p.txt");
  ProgramLaunch launch;
  launch.program = "cct";
  launch.argv = cct;
  launch.cwd = dir.path();
  const ProgramResult byProj = RunProgram(launch);
  ASSERT_EQ(byProj.status, 0) << byProj.err;
  const ProgramResult byApply = apply({"--input=p.csv", "--decimals=full"});
  ASSERT_EQ(byApply.status, 0) << byApply.err;
  std::istringstream p(byProj.out), a(byApply.out);
  for (int i = 0; i < 2; ++i) {
    double pe = 0, pn = 0, ph = 0, ae = 0, an = 0, ah = 0;
    std::string line;
    ASSERT_TRUE(static_cast<bool>(p >> pe >> pn >> ph) && std::getline(p, line));
    ASSERT_TRUE(static_cast<bool>(std::getline(a, line)));
    char name[8];
    ASSERT_EQ(std::sscanf(line.c_str(), "%7[^,],%lf,%lf,%lf", name, &ae, &an, &ah), 4) << line;
    EXPECT_NEAR(pe, ae, 0.001);
    EXPECT_NEAR(pn, an, 0.001);
    EXPECT_NEAR(ph, ah, 1e-9);
  }
}

}  // namespace
