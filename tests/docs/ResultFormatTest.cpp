// docs/result-format.md put to work: the sample calibration's result
// documents are read with RapidJSON, each record's geodetic point is
// projected with the projection exactly as the document describes it (its
// ellipsoid table, the projection-height enlargement, the Gauss–Krüger series,
// false offsets and origin latitude), the fits' parameter texts are applied
// by the equations given there, and the outcome is compared with the deltas
// the program wrote. GeographicLib's exact transverse Mercator is the
// independent check of the documented projection.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <GeographicLib/TransverseMercatorExact.hpp>
#include <cmath>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace {

const std::string kBinary = QUORVIN_BINARY;
const std::string kFlagfile = std::string(QUORVIN_EXAMPLES) + "/site-calibration.flags";

// 0.1 mm, the accuracy the document promises for the plane fits.
constexpr double kTolerance = 1e-4;

struct Projection {
  double L0 = 0, B0 = 0, FE = 0, FN = 0;  // degrees, degrees, m, m
  double a = 0, f = 0;                    // enlarged semi-major axis (m), flattening
};

struct GridPoint {
  double E = 0, N = 0;  // m
};

// "The projection" in docs/result-format.md: the ellipsoid by its exact name,
// then the enlargement by the projection height.
Projection FromEllipsoidParam(const rapidjson::Value& p) {
  struct Named {
    const char* name;
    double a, inverseFlattening;
  };
  const Named table[] = {{"CGCS2000", 6378137, 298.257222101}, {"cgcs2000", 6378137, 298.257222101},
                         {"XIAN80", 6378140, 298.257},         {"BJ54", 6378245, 298.3},
                         {"WGS84", 6378137, 298.257223563},    {"wgs84", 6378137, 298.257223563}};
  Projection projection;
  projection.a = 6378137;
  projection.f = 1 / 298.257223563;
  for (const Named& n : table) {
    if (p["Ellipsoid"].GetString() == std::string(n.name)) {
      projection.a = n.a;
      projection.f = 1 / n.inverseFlattening;
    }
  }
  const double h = p["Projectalt"].GetDouble();
  if (std::fabs(h) > 1e-6) {
    const double e2 = 2 * projection.f - projection.f * projection.f;
    projection.a += h / std::sqrt(1 - e2);
  }
  projection.L0 = p["centralMeridianLongitude"].GetDouble();
  projection.B0 = p["centralOriginLatitude"].GetDouble();
  projection.FE = p["Eastoffset"].GetDouble();
  projection.FN = p["Northoffset"].GetDouble();
  return projection;
}

// The meridian arc and the series, written from the document's formulas.
double MeridianArc(const Projection& p, double phi) {
  const double e2 = 2 * p.f - p.f * p.f, e4 = e2 * e2, e6 = e4 * e2;
  return p.a * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * phi -
                (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * std::sin(2 * phi) +
                (15 * e4 / 256 + 45 * e6 / 1024) * std::sin(4 * phi) -
                (35 * e6 / 3072) * std::sin(6 * phi));
}

GridPoint SeriesAsDocumented(const Projection& p, double lon, double lat) {
  const double rho = 0.0174532925199433;
  const double phi = lat * rho;
  const double e2 = 2 * p.f - p.f * p.f;
  const double ep2 = e2 / (1 - e2);
  const double N = p.a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
  const double T = std::tan(phi) * std::tan(phi);
  const double C = ep2 * std::cos(phi) * std::cos(phi);
  const double A = (lon * rho - p.L0 * rho) * std::cos(phi);
  const double x = N * (A + (1 - T + C) * std::pow(A, 3) / 6 +
                        (5 - 18 * T + T * T + 72 * C - 58 * ep2) * std::pow(A, 5) / 120);
  double y = MeridianArc(p, phi) +
             N * std::tan(phi) *
                 (A * A / 2 + (5 - T + 9 * C + 4 * C * C) * std::pow(A, 4) / 24 +
                  (61 - 58 * T + T * T + 600 * C - 330 * ep2) * std::pow(A, 6) / 720);
  if (std::fabs(p.B0) > 1e-6) y -= MeridianArc(p, p.B0 * rho);
  return {x + p.FE, y + p.FN};
}

// Any exact transverse Mercator with scale 1 on the central meridian, on the
// same enlarged ellipsoid.
GridPoint ExactTransverseMercator(const Projection& p, double lon, double lat) {
  const GeographicLib::TransverseMercatorExact tm(p.a, p.f, 1.0);
  double x, y, x0 = 0, y0 = 0;
  tm.Forward(p.L0, lat, lon, x, y);
  if (std::fabs(p.B0) > 1e-6) tm.Forward(p.L0, p.B0, p.L0, x0, y0);
  return {x + p.FE, y - y0 + p.FN};
}

// planeparam: the horizontal similarity.
GridPoint ApplyPlaneparam(const rapidjson::Value& p, GridPoint g) {
  const double theta = p["Rotate"].GetDouble() * 3.141592653589793 / 180;
  const double dx = g.E - p["Startx"].GetDouble(), dy = g.N - p["Starty"].GetDouble();
  const double scale = p["Scale"].GetDouble();
  return {p["Offsetx"].GetDouble() + p["Startx"].GetDouble() +
              scale * (dx * std::cos(theta) + dy * std::sin(theta)),
          p["Offsety"].GetDouble() + p["Starty"].GetDouble() +
              scale * (dy * std::cos(theta) - dx * std::sin(theta))};
}

// planeparam's inverse, from local to projected coordinates.
GridPoint InvertPlaneparam(const rapidjson::Value& p, GridPoint local) {
  const double theta = p["Rotate"].GetDouble() * 3.141592653589793 / 180;
  const double scale = p["Scale"].GetDouble();
  const double u = (local.E - p["Offsetx"].GetDouble() - p["Startx"].GetDouble()) / scale;
  const double v = (local.N - p["Offsety"].GetDouble() - p["Starty"].GetDouble()) / scale;
  return {p["Startx"].GetDouble() + u * std::cos(theta) - v * std::sin(theta),
          p["Starty"].GetDouble() + u * std::sin(theta) + v * std::cos(theta)};
}

// verticalparam with verticaltype "TGO": the inclined plane.
double ApplyInclinedPlane(const rapidjson::Value& v, GridPoint g, double h) {
  return h + v["altbase"].GetDouble() +
         (v["ppmE"].GetDouble() * (g.E - v["Startx"].GetDouble()) +
          v["ppmN"].GetDouble() * (g.N - v["Starty"].GetDouble())) /
             1e6;
}

// verticalparam with verticaltype "surface": the quadratic surface, its X
// axis along the northing.
double ApplySurface(const rapidjson::Value& v, GridPoint g, double h) {
  const double dX = g.N - v["X0"].GetDouble(), dY = g.E - v["Y0"].GetDouble();
  return h + v["C"].GetDouble() * dX * dX + v["D"].GetDouble() * dY * dY + v["A"].GetDouble() * dX +
         v["B"].GetDouble() * dY + v["E"].GetDouble() * dX * dY + v["F"].GetDouble();
}

std::vector<std::string> MemberNames(const rapidjson::Value& object) {
  std::vector<std::string> names;
  for (const auto& member : object.GetObject()) names.push_back(member.name.GetString());
  return names;
}

// The sample calibration run once with its own height fit and once with the
// quadratic surface instead.
class DocumentedFormat : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    plane_ = Run({});
    surface_ = Run({"--altfitdefine=surface"});
  }
  static void TearDownTestSuite() {
    delete plane_;
    delete surface_;
  }
  static rapidjson::Document* Run(const std::vector<std::string>& extra) {
    TempDir dir;
    std::vector<std::string> args = {"Quorvin", "--flagfile=" + kFlagfile,
                                     "--output=" + dir.File("result.json")};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProgramResult run = RunProgram(kBinary, args, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    auto* document = new rapidjson::Document;
    document->Parse<rapidjson::kParseFullPrecisionFlag>(ReadFile(dir.File("result.json")).c_str());
    EXPECT_FALSE(document->HasParseError());
    return document;
  }
  static rapidjson::Document* plane_;
  static rapidjson::Document* surface_;
};

rapidjson::Document* DocumentedFormat::plane_ = nullptr;
rapidjson::Document* DocumentedFormat::surface_ = nullptr;

TEST_F(DocumentedFormat, MembersAreTheDocumentedOnesInTheirOrder) {
  using Names = std::vector<std::string>;
  for (const rapidjson::Document* d : {plane_, surface_}) {
    EXPECT_EQ(MemberNames(*d), (Names{"records", "planeparam", "verticalparam", "ellipsoidparam"}));
    for (const auto& record : (*d)["records"].GetArray()) {
      EXPECT_EQ(MemberNames(record), (Names{"lon", "lat", "alt", "llaname", "X", "Y", "Z",
                                            "gaussname", "deltaX", "deltaY", "deltaZ"}));
    }
    EXPECT_EQ(MemberNames((*d)["planeparam"]),
              (Names{"Offsetx", "Offsety", "Startx", "Starty", "Scale", "Rotate", "planetype"}));
    EXPECT_EQ(MemberNames((*d)["ellipsoidparam"]),
              (Names{"centralMeridianLongitude", "centralOriginLatitude", "Eastoffset",
                     "Northoffset", "Ellipsoid", "Projectalt"}));
  }
  EXPECT_EQ(MemberNames((*plane_)["verticalparam"]),
            (Names{"Startx", "Starty", "ppmE", "ppmN", "altbase", "verticaltype"}));
  EXPECT_EQ(MemberNames((*surface_)["verticalparam"]),
            (Names{"A", "B", "C", "D", "E", "F", "X0", "Y0", "verticaltype"}));
}

TEST_F(DocumentedFormat, PlaneAndInclinedPlaneReproduceEveryDelta) {
  const rapidjson::Value& d = *plane_;
  const Projection projection = FromEllipsoidParam(d["ellipsoidparam"]);
  for (const auto& r : d["records"].GetArray()) {
    const GridPoint projected =
        SeriesAsDocumented(projection, r["lon"].GetDouble(), r["lat"].GetDouble());
    const GridPoint fitted = ApplyPlaneparam(d["planeparam"], projected);
    const double fittedZ = ApplyInclinedPlane(d["verticalparam"], projected, r["alt"].GetDouble());
    const std::string name = r["llaname"].GetString();
    EXPECT_NEAR(r["X"].GetDouble() - fitted.E, r["deltaX"].GetDouble(), kTolerance) << name;
    EXPECT_NEAR(r["Y"].GetDouble() - fitted.N, r["deltaY"].GetDouble(), kTolerance) << name;
    EXPECT_NEAR(r["Z"].GetDouble() - fittedZ, r["deltaZ"].GetDouble(), kTolerance) << name;
    // The documented inverse takes the calibrated point back to the projected
    // one.
    const GridPoint back = InvertPlaneparam(d["planeparam"], fitted);
    EXPECT_NEAR(back.E, projected.E, 1e-6) << name;
    EXPECT_NEAR(back.N, projected.N, 1e-6) << name;
  }
}

TEST_F(DocumentedFormat, WorkedPointMatchesTheDocumentsFigures) {
  // The step-by-step check values of the first record.
  const rapidjson::Value& d = *plane_;
  const rapidjson::Value& r = d["records"][0];
  const GridPoint projected = SeriesAsDocumented(FromEllipsoidParam(d["ellipsoidparam"]),
                                                 r["lon"].GetDouble(), r["lat"].GetDouble());
  EXPECT_NEAR(projected.E, 493991.67393, 5e-6);
  EXPECT_NEAR(projected.N, 4319161.39216, 5e-6);
  const GridPoint fitted = ApplyPlaneparam(d["planeparam"], projected);
  EXPECT_NEAR(fitted.E, 493991.66825, 5e-6);
  EXPECT_NEAR(fitted.N, 4319161.39875, 5e-6);
  EXPECT_NEAR(ApplyInclinedPlane(d["verticalparam"], projected, r["alt"].GetDouble()), 7.67944,
              5e-6);
}

TEST_F(DocumentedFormat, ExactTransverseMercatorAgreesAsDocumented) {
  // At the sample site (39 degrees north, within 0.1 degree of the central
  // meridian) the series' northings exceed the exact projection's by
  // 0.12 mm and the eastings agree to well under a micrometre; the deltas
  // reproduced with the exact projection differ by the same amounts.
  const rapidjson::Value& d = *plane_;
  const Projection projection = FromEllipsoidParam(d["ellipsoidparam"]);
  for (const auto& r : d["records"].GetArray()) {
    const double lon = r["lon"].GetDouble(), lat = r["lat"].GetDouble();
    const GridPoint series = SeriesAsDocumented(projection, lon, lat);
    const GridPoint exact = ExactTransverseMercator(projection, lon, lat);
    const std::string name = r["llaname"].GetString();
    EXPECT_NEAR(series.E - exact.E, 0, 1e-6) << name;
    EXPECT_NEAR(series.N - exact.N, 0.12e-3, 0.005e-3) << name;

    const GridPoint fitted = ApplyPlaneparam(d["planeparam"], exact);
    const double fittedZ = ApplyInclinedPlane(d["verticalparam"], exact, r["alt"].GetDouble());
    EXPECT_NEAR(r["X"].GetDouble() - fitted.E, r["deltaX"].GetDouble(), kTolerance) << name;
    EXPECT_NEAR(r["Y"].GetDouble() - fitted.N - 0.12e-3, r["deltaY"].GetDouble(), 0.005e-3) << name;
    EXPECT_NEAR(r["Z"].GetDouble() - fittedZ, r["deltaZ"].GetDouble(), kTolerance) << name;
  }
}

TEST_F(DocumentedFormat, SurfaceTextMissesTheHeightDeltasByTheDocumentedAmount) {
  // The horizontal fit is the same as in the plane run and reproduces as
  // there. The surface's coefficients are printed with six decimals, so C, D
  // and E (of the order of 1e-9 per metre here) read 0.000000 and A, B lose
  // their last digits: the document's surface misses the height deltas by up
  // to 10.1 mm on this site (at GP08), as docs/result-format.md says.
  const rapidjson::Value& d = *surface_;
  const Projection projection = FromEllipsoidParam(d["ellipsoidparam"]);
  const rapidjson::Value& v = d["verticalparam"];
  EXPECT_EQ(v["C"].GetDouble(), 0.0);
  EXPECT_EQ(v["D"].GetDouble(), 0.0);
  EXPECT_EQ(v["E"].GetDouble(), 0.0);
  double worst = 0;
  std::string worstName;
  for (const auto& r : d["records"].GetArray()) {
    const GridPoint projected =
        SeriesAsDocumented(projection, r["lon"].GetDouble(), r["lat"].GetDouble());
    const GridPoint fitted = ApplyPlaneparam(d["planeparam"], projected);
    const std::string name = r["llaname"].GetString();
    EXPECT_NEAR(r["X"].GetDouble() - fitted.E, r["deltaX"].GetDouble(), kTolerance) << name;
    EXPECT_NEAR(r["Y"].GetDouble() - fitted.N, r["deltaY"].GetDouble(), kTolerance) << name;
    const double fittedZ = ApplySurface(v, projected, r["alt"].GetDouble());
    const double miss = std::fabs(r["Z"].GetDouble() - fittedZ - r["deltaZ"].GetDouble());
    if (miss > worst) {
      worst = miss;
      worstName = name;
    }
  }
  EXPECT_NEAR(worst, 10.1e-3, 0.05e-3);
  EXPECT_EQ(worstName, "GP08");
}

}  // namespace
