// The geoid under the height fit, in-process, with a grid of this test's own
// (a smooth surface bending by decimetres across an 8 km site, written as a
// formula): the undulation is taken from every ellipsoidal height before the
// height fit, so a site whose local heights are h - N plus a plane fits
// exactly with it; the same model fitted to the ellipsoidal heights is the
// calibration without the geoid, value for value; the calibration applies
// the undulation both ways; a grid that does not cover a point refuses the
// design naming it; and the calibration file keeps the grid by name and
// checksum, and every point's undulation, through its rebuild check. The
// precision with a geoid is that of the fit to the heights above it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CalibrationSites.h"
#include "calibration/Calibrate.h"
#include "calibration/CalibrationFile.h"
#include "calibration/PointPrecision.h"
#include "fitting/Precision.h"
#include "report/ReportText.h"
#include "text/NumberText.h"

namespace quorvin {
namespace {

// N = -20 m + a bend of 0.3 m over the site, within a box of longitudes and
// latitudes; nothing outside it.
class BentGeoid : public GeoidGrid {
 public:
  BentGeoid(double west = 116.0, double east = 118.0) : west_(west), east_(east) {}
  static double At(double lon, double lat) {
    return -20.0 + 0.3 * std::sin((lon - 117.0) * 25.0) * std::cos((lat - 38.8) * 20.0) +
           1.5 * (lat - 38.8);
  }
  bool Undulation(double lon, double lat, double* n) const override {
    if (!(lon >= west_ && lon <= east_ && lat >= 38.0 && lat <= 40.0)) return false;
    *n = At(lon, lat);
    return true;
  }

 private:
  double west_, east_;
};

GeoidModel Bent(double west = 116.0, double east = 118.0) {
  GeoidModel geoid;
  geoid.grid = "bent.gtx";
  geoid.sha256 = std::string(64, 'b');
  geoid.bytes = 1234;
  geoid.path = "/grids/bent.gtx";
  geoid.reader = std::make_shared<const BentGeoid>(west, east);
  return geoid;
}

// Nine points over 8 km by 8 km without noise: the local heights are the
// geodetic ones plus 30 m tilted by 10 ppm (MakeDesign); the geodetic
// heights get the bent undulation on top, so that h - N is what the plane
// was made from.
CalibrationDesign BentSite(bool withGeoid,
                           std::optional<FitModel> height = FitModel::kInclinedPlane) {
  std::vector<Planted> points;
  const char* names[] = {"G1", "G2", "G3", "G4", "G5", "G6", "G7", "G8", "G9"};
  for (int k = 0; k < 9; ++k) {
    points.push_back({names[k], -4000.0 + 4000.0 * (k % 3) + 300.0 * (k / 3 == 1),
                      -4000.0 + 4000.0 * (k / 3), 500.0 + 20.0 * k, 0, 0, 0});
  }
  Choices choices;
  choices.fits.similarity = true;
  choices.height.given = true;
  choices.height.model = height;
  CalibrationDesign design = MakeDesign(points, choices);
  for (ControlPoint& g : design.geodetic) g.z += BentGeoid::At(g.x, g.y);
  if (withGeoid) design.geoid = Bent();
  return design;
}

TEST(GeoidCalibration, TheHeightModelFitsWhatTheGeoidLeaves) {
  const CalibrationResult with = Calibrate(BentSite(true));
  ASSERT_FALSE(with.refusal) << with.refusal->English();
  ASSERT_TRUE(with.height.ran);
  ASSERT_EQ(with.undulation.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(with.undulation[i], BentGeoid::At(with.geodetic[i].x, with.geodetic[i].y));
    // The model's input height is the height above the geoid.
    EXPECT_EQ(with.projected[i].z, with.geodetic[i].z - with.undulation[i]);
  }
  // h - N plus 30 m and 10 ppm east: the plane takes it all.
  EXPECT_LT(with.height.fittedStatistics.largest, 1e-6);
  EXPECT_LT(with.height.firstCheckStatistics.largest, 1e-6);
  EXPECT_NEAR(with.height.parameters.inclinedPlane.ppmE, 10.0, 1e-3);
  EXPECT_NEAR(with.height.parameters.inclinedPlane.ppmN, 0.0, 1e-3);
  // Without the geoid the plane is left with its bend: decimetres.
  const ComponentResult& without = with.heightWithoutGeoid;
  ASSERT_TRUE(without.ran);
  EXPECT_GT(without.fittedStatistics.rms, 0.05);
  EXPECT_GT(without.firstCheckStatistics.rms, without.fittedStatistics.rms);
  EXPECT_EQ(without.tolerance, with.height.tolerance);
  // The gates judge the calibration with the geoid.
  EXPECT_FALSE(AnyGateFailed(with));
  EXPECT_EQ(with.gates[1].value, with.height.firstCheckStatistics.largest);
}

// The comparison is the calibration without the geoid itself: the same
// parameters, residuals and checks, bit for bit; and the geoid changes
// nothing horizontal.
TEST(GeoidCalibration, WithoutTheGeoidIsTheCalibrationWithoutIt) {
  const CalibrationResult with = Calibrate(BentSite(true));
  const CalibrationResult plain = Calibrate(BentSite(false));
  ASSERT_TRUE(plain.height.ran);
  EXPECT_TRUE(plain.undulation.empty());
  EXPECT_FALSE(plain.heightWithoutGeoid.ran);
  const ComponentResult& a = with.heightWithoutGeoid;
  const ComponentResult& b = plain.height;
  EXPECT_EQ(a.parameters.inclinedPlane.ppmE, b.parameters.inclinedPlane.ppmE);
  EXPECT_EQ(a.parameters.inclinedPlane.ppmN, b.parameters.inclinedPlane.ppmN);
  EXPECT_EQ(a.parameters.inclinedPlane.altbase, b.parameters.inclinedPlane.altbase);
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(a.fitted[i].up, b.fitted[i].up);
    EXPECT_EQ(a.firstCheck[i].up, b.firstCheck[i].up);
  }
  EXPECT_EQ(a.unitWeight.s0, b.unitWeight.s0);
  EXPECT_EQ(with.horizontal.parameters.similarity.Scale,
            plain.horizontal.parameters.similarity.Scale);
  EXPECT_EQ(with.horizontal.parameters.similarity.Rotate,
            plain.horizontal.parameters.similarity.Rotate);
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(with.horizontal.fitted[i].east, plain.horizontal.fitted[i].east);
  }
}

TEST(GeoidCalibration, TheCalibrationAppliesTheUndulationBothWays) {
  const CalibrationResult result = Calibrate(BentSite(true));
  const CalibrationTransform transform(result.calibration);
  // The same calibration without the geoid, applied to h - N.
  Calibration bare = result.calibration;
  bare.geoid.reset();
  const CalibrationTransform plain(bare);
  for (std::size_t i = 0; i < result.pointCount(); ++i) {
    const ControlPoint& g = result.geodetic[i];
    GridPoint local, expected;
    ASSERT_TRUE(transform.ToLocal(GeodeticPoint{g.x, g.y, g.z}, &local));
    ASSERT_TRUE(plain.ToLocal(GeodeticPoint{g.x, g.y, g.z - result.undulation[i]}, &expected));
    EXPECT_EQ(local.height, expected.height);
    EXPECT_EQ(local.easting, expected.easting);
    // The residual is the local height less the one applied.
    EXPECT_EQ(result.height.fitted[i].up, result.local[i].z - local.height);
    GeodeticPoint back;
    ASSERT_TRUE(transform.ToGeodetic(local, &back));
    EXPECT_NEAR(back.longitude, g.x, 1e-11);
    EXPECT_NEAR(back.latitude, g.y, 1e-11);
    EXPECT_NEAR(back.height, g.z, 1e-9);
    double n = 0;
    ASSERT_TRUE(transform.Undulation(g.x, g.y, &n));
    EXPECT_EQ(n, result.undulation[i]);
  }
  // Outside the grid, neither way gives a point.
  GridPoint local;
  EXPECT_FALSE(transform.ToLocal(GeodeticPoint{119.0, 38.8, 10.0}, &local));
  GeodeticPoint geodetic;
  ASSERT_TRUE(plain.ToLocal(GeodeticPoint{118.5, 38.8, 10.0}, &local));
  EXPECT_FALSE(transform.ToGeodetic(local, &geodetic));
  // Without a geoid, the undulation is 0 everywhere.
  double n = 1;
  EXPECT_TRUE(plain.Undulation(150.0, 80.0, &n));
  EXPECT_EQ(n, 0.0);
}

TEST(GeoidCalibration, AGridThatDoesNotCoverAPointRefusesTheDesignNamingIt) {
  CalibrationDesign design = BentSite(true);
  // The grid ends west of the site's eastern column.
  design.geoid = Bent(116.0, 117.03);
  const CalibrationResult result = Calibrate(design);
  ASSERT_TRUE(result.refusal);
  const ControlPoint& g3 = design.geodetic[2];
  EXPECT_EQ(result.refusal->English(),
            "--geoid: the grid \"bent.gtx\" (SHA-256 bbbbbbbbbbbb...) does not cover point 3 "
            "(\"G3\", longitude " +
                ShortestDecimal(g3.x) + ", latitude " + ShortestDecimal(g3.y) +
                "): give a grid that covers every control point, or leave the point out");
  // A grid not opened is refused too, not taken for zero.
  design.geoid = Bent();
  design.geoid->reader.reset();
  const CalibrationResult unopened = Calibrate(design);
  ASSERT_TRUE(unopened.refusal);
  EXPECT_EQ(unopened.refusal->English(),
            "--geoid: the grid \"bent.gtx\" (SHA-256 bbbbbbbbbbbb...) was not opened");
}

// With a geoid and no height fit, the local heights are the heights above
// the geoid; in feet, the undulations stay metres and the comparison is in
// feet like every residual.
TEST(GeoidCalibration, WithoutAHeightFitAndInFeet) {
  CalibrationDesign noFit = BentSite(true, std::nullopt);
  const CalibrationResult bare = Calibrate(noFit);
  ASSERT_FALSE(bare.height.ran);
  EXPECT_FALSE(bare.heightWithoutGeoid.ran);
  const CalibrationTransform transform(bare.calibration);
  const ControlPoint& g = bare.geodetic[4];
  GridPoint local;
  ASSERT_TRUE(transform.ToLocal(GeodeticPoint{g.x, g.y, g.z}, &local));
  EXPECT_EQ(local.height, g.z - BentGeoid::At(g.x, g.y));

  CalibrationDesign feet = BentSite(true);
  feet.unit = LocalUnit::kFoot;
  for (ControlPoint& p : feet.local) {
    p.x /= 0.3048;
    p.y /= 0.3048;
    p.z /= 0.3048;
  }
  const CalibrationResult inFeet = Calibrate(feet);
  const CalibrationResult metres = Calibrate(BentSite(true));
  ASSERT_TRUE(inFeet.heightWithoutGeoid.ran);
  EXPECT_EQ(inFeet.undulation, metres.undulation);
  EXPECT_NEAR(inFeet.heightWithoutGeoid.fittedStatistics.rms,
              metres.heightWithoutGeoid.fittedStatistics.rms / 0.3048, 1e-9);
  EXPECT_EQ(inFeet.heightWithoutGeoid.tolerance, feet.vtol);
}

TEST(GeoidCalibration, TheSummaryShowsTheGeoidAndTheHeightsWithoutIt) {
  const CalibrationResult with = Calibrate(BentSite(true));
  const std::string summary = SummaryText(with, "");
  const double low = *std::min_element(with.undulation.begin(), with.undulation.end());
  const double high = *std::max_element(with.undulation.begin(), with.undulation.end());
  const std::string geoidLine = "geoid: \"bent.gtx\" (SHA-256 bbbbbbbbbbbb...), undulation " +
                                Decimal(low, 4) + " m to " + Decimal(high, 4) + " m\n";
  const std::size_t at = summary.find(geoidLine);
  ASSERT_NE(at, std::string::npos) << summary;
  // After the height lines, before the suspects.
  EXPECT_LT(summary.find("height checks: "), at);
  const ComponentResult& w = with.heightWithoutGeoid;
  const std::size_t after = at + geoidLine.size();
  EXPECT_EQ(summary.substr(after, summary.find("suspects: ") - after),
            "height residuals without geoid: RMS " + Decimal(w.fittedStatistics.rms, 4) +
                " m, largest " + Decimal(w.fittedStatistics.largest, 4) + " m at \"" +
                with.geodetic[w.fittedStatistics.largestPoint].name +
                "\"\n"
                "height s0 without geoid: " +
                Decimal(w.unitWeight.s0, 4) +
                " m, 6 degrees of freedom\n"
                "height checks without geoid: RMS " +
                Decimal(w.firstCheckStatistics.rms, 4) + " m, largest " +
                Decimal(w.firstCheckStatistics.largest, 4) + " m at \"" +
                with.geodetic[w.firstCheckStatistics.largestPoint].name +
                "\", tolerance 0.0300 m\n");
  // Without a geoid, none of it.
  EXPECT_EQ(SummaryText(Calibrate(BentSite(false)), "").find("geoid"), std::string::npos);
}

TEST(GeoidCalibration, TheFileKeepsTheGridAndEveryUndulation) {
  const CalibrationResult result = Calibrate(BentSite(true));
  const std::string text = CalibrationFileText(result, "quorvin-report", "0.0.8");
  EXPECT_NE(text.find("\"formatVersion\": 3,\n  \"program\": \"quorvin-report\",\n  \"version\": "
                      "\"0.0.8\",\n  \"localUnit\": \"metre\",\n  \"geoid\": {\n    \"grid\": "
                      "\"bent.gtx\",\n    \"sha256\": \"" +
                      std::string(64, 'b') +
                      "\",\n    \"bytes\": 1234,\n    \"heightWithoutGeoid\": {\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"geoid\": {\"undulation\": " + ShortestDecimal(result.undulation[0]) +
                      ", \"heightResidualWithoutGeoid\": " +
                      ShortestDecimal(result.heightWithoutGeoid.fitted[0].up) +
                      ", \"heightCheckWithoutGeoid\": "),
            std::string::npos)
      << text;

  CalibrationFileContent content;
  std::string error;
  ASSERT_TRUE(ParseCalibrationFile(text, &content, &error)) << error;
  ASSERT_TRUE(content.design.geoid);
  EXPECT_EQ(content.design.geoid->grid, "bent.gtx");
  EXPECT_EQ(content.design.geoid->sha256, std::string(64, 'b'));
  EXPECT_EQ(content.design.geoid->bytes, 1234u);
  EXPECT_EQ(content.design.geoid->reader, nullptr);
  // Opened again (here: the same grid given back), the design rebuilds the
  // file it was read from.
  content.design.geoid->reader = std::make_shared<const BentGeoid>();
  const std::string rebuilt =
      CalibrationFileText(Calibrate(content.design), content.program, content.version);
  EXPECT_EQ(RebuiltFileDifference(text, rebuilt), std::nullopt);
  EXPECT_EQ(rebuilt, text);

  // An undulation changed by hand, and the rebuild says where.
  std::string changed = text;
  const std::string first = "\"undulation\": " + ShortestDecimal(result.undulation[0]);
  changed.replace(changed.find(first), first.size(), "\"undulation\": -19.5");
  EXPECT_EQ(RebuiltFileDifference(changed, text),
            "points[1].geoid.undulation is -19.5 in the file, the calibration gives " +
                ShortestDecimal(result.undulation[0]));

  // What a reader refuses of the geoid member.
  struct Case {
    std::string from, to, error;
  };
  const Case cases[] = {
      {"\"sha256\": \"bbbb", "\"sha256\": \"BBBB",
       // Messages quote 40 bytes of a long text.
       "geoid: \"sha256\" is \"BBBB" + std::string(36, 'b') +
           "...\": not 64 lower-case hex digits"},
      {"\"grid\": \"bent.gtx\"", "\"grid\": \"\"", "geoid: \"grid\" is empty"},
      {"\"bytes\": 1234", "\"bytes\": -1", "geoid: \"bytes\" is not a count"},
      {"\"geoid\": {\n    \"grid\"", "\"geoid\": 7, \"x\": {\n    \"grid\"",
       "\"geoid\" is not an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string edited = text;
    edited.replace(edited.find(c.from), c.from.size(), c.to);
    CalibrationFileContent read;
    std::string problem;
    EXPECT_FALSE(ParseCalibrationFile(edited, &read, &problem));
    EXPECT_EQ(problem, c.error);
  }
}

// A calibration without a geoid saves "geoid": null; the layouts before the
// geoid read as calibrations without one.
TEST(GeoidCalibration, FilesWithoutAGeoid) {
  const CalibrationResult plain = Calibrate(BentSite(false));
  const std::string text = CalibrationFileText(plain, "quorvin-report", "0.0.8");
  EXPECT_NE(text.find("\"localUnit\": \"metre\",\n  \"geoid\": null,\n  \"projection\""),
            std::string::npos);
  EXPECT_EQ(text.find("undulation"), std::string::npos);
  for (int version : {1, 2}) {
    const std::string older = CalibrationFileText(plain, "quorvin-report", "0.0.8", version);
    EXPECT_EQ(older.find("geoid"), std::string::npos);
    CalibrationFileContent content;
    std::string error;
    ASSERT_TRUE(ParseCalibrationFile(older, &content, &error)) << error;
    EXPECT_EQ(content.formatVersion, version);
    EXPECT_FALSE(content.design.geoid);
  }
  // Version 3 must say whether it has a geoid.
  std::string missing = text;
  missing.erase(missing.find("  \"geoid\": null,\n"), 17);
  CalibrationFileContent content;
  std::string error;
  EXPECT_FALSE(ParseCalibrationFile(missing, &content, &error));
  EXPECT_EQ(error, "no \"geoid\" member");
}

// The geoid's own uncertainty is not in the fit: with a geoid the height
// precision is that of the model fitted to the heights above the geoid, the
// same as a calibration without a geoid given h - N, parameter for
// parameter and point for point, both ways; the file keeps both the geoid
// and the precision in its one layout and rebuilds them.
TEST(GeoidCalibration, ThePrecisionIsThatOfTheHeightsAboveTheGeoid) {
  CalibrationDesign with = BentSite(true);
  const double noise[] = {0.004, -0.003, 0.002, -0.005, 0.001, 0.003, -0.002, 0.005, -0.004};
  for (std::size_t k = 0; k < with.local.size(); ++k) {
    with.local[k].x += 0.5 * noise[(k + 3) % 9];
    with.local[k].y -= 0.5 * noise[(k + 5) % 9];
    with.local[k].z += noise[k];
  }
  CalibrationDesign bare = with;
  bare.geoid.reset();
  for (ControlPoint& g : bare.geodetic) g.z -= BentGeoid::At(g.x, g.y);
  const CalibrationResult a = Calibrate(with);
  const CalibrationResult b = Calibrate(bare);
  ASSERT_FALSE(a.refusal);
  ASSERT_TRUE(a.height.precision.Predicts());
  ASSERT_TRUE(b.height.precision.Predicts());
  EXPECT_EQ(PrecisionUnavailable(a).English(), "");
  const std::size_t count = PrecisionParameters(a.height.model).size();
  for (std::size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(a.height.precision.Sigma(i), b.height.precision.Sigma(i),
                1e-9 * b.height.precision.Sigma(i));
    for (std::size_t j = 0; j < count; ++j) {
      EXPECT_NEAR(a.height.precision.Correlation(i, j), b.height.precision.Correlation(i, j), 1e-9);
    }
  }
  // The plane fitted without the geoid is left with the bend: its s0, and so
  // the precision it would claim, is far larger; it is only the comparison.
  EXPECT_GT(a.heightWithoutGeoid.unitWeight.s0, 10 * a.height.unitWeight.s0);

  const PointPrecision pa(a), pb(b);
  const ControlPoint& centre = a.projected[4];
  // At the centre, at a corner and 20 km beyond the control area.
  const double places[][2] = {{0, 0}, {4000, 4000}, {20000, -12000}};
  for (const auto& place : places) {
    const double e = centre.x + place[0], n = centre.y + place[1];
    SCOPED_TRACE(place[0]);
    for (const auto& [sa, sb] : {std::pair{pa.ToLocal(e, n), pb.ToLocal(e, n)},
                                 std::pair{pa.ToGeodetic(e, n), pb.ToGeodetic(e, n)}}) {
      EXPECT_GT(sa.height, 0.0);
      EXPECT_NEAR(sa.height, sb.height, 1e-9 * sb.height);
      EXPECT_NEAR(sa.east, sb.east, 1e-9 * sb.east);
      EXPECT_NEAR(sa.north, sb.north, 1e-9 * sb.north);
    }
  }

  // One layout: the geoid at the top, the precision in each component; read
  // back (the grid given back) it rebuilds to the same text.
  const std::string text = CalibrationFileText(a, "quorvin-report", "0.0.8");
  const std::size_t geoid = text.find("\n  \"geoid\": {");
  const std::size_t projection = text.find("\n  \"projection\": {");
  const std::size_t horizontal = text.find("\n  \"horizontal\": {");
  const std::size_t height = text.find("\n  \"height\": {");
  const std::size_t points = text.find("\n  \"points\": [");
  ASSERT_NE(geoid, std::string::npos);
  EXPECT_LT(geoid, projection);
  const std::size_t horizontalPrecision = text.find("\"precision\": {", horizontal);
  const std::size_t heightPrecision = text.find("\"precision\": {", height);
  EXPECT_LT(horizontalPrecision, height);
  EXPECT_LT(heightPrecision, points);
  EXPECT_NE(text.find("\"geoid\": {\"undulation\": ", points), std::string::npos);
  CalibrationFileContent content;
  std::string error;
  ASSERT_TRUE(ParseCalibrationFile(text, &content, &error)) << error;
  EXPECT_EQ(content.formatVersion, 3);
  ASSERT_TRUE(content.design.geoid);
  content.design.geoid->reader = std::make_shared<const BentGeoid>();
  const std::string rebuilt = CalibrationFileText(Calibrate(content.design), content.program,
                                                  content.version, content.formatVersion);
  EXPECT_EQ(RebuiltFileDifference(text, rebuilt), std::nullopt);
  // A height sigma edited beside the geoid is found like any stored value.
  const std::size_t sigma = text.find("\"sigma\": [", heightPrecision) + 10;
  const std::string value = text.substr(sigma, text.find(',', sigma) - sigma);
  std::string edited = text;
  edited.replace(sigma, value.size(), ShortestDecimal(2 * std::stod(value)));
  const std::optional<std::string> difference = RebuiltFileDifference(edited, rebuilt);
  ASSERT_TRUE(difference);
  EXPECT_EQ(difference->rfind("height.precision.sigma[1] is ", 0), 0u) << *difference;
}

}  // namespace
}  // namespace quorvin
