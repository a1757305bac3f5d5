// The exports in-process: the pipeline's steps and the WKT's affine are the
// models' own equations (checked on random parameters against the
// calibration's application), the texts of hand-made calibrations and rows
// byte for byte as written from the formats, the datum the GeoJSON names,
// and the residual table as the calibration's own rows.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "apply/CalibrationSource.h"
#include "apply/ControlPointTable.h"
#include "apply/Exports.h"
#include "calibration/Calibration.h"
#include "driver/CalibrationFlags.h"
#include "driver/DesignFlags.h"
#include "fitting/LeaveOneOut.h"
#include "geodesy/Ellipsoid.h"
#include "geodesy/GaussKruger.h"

using namespace quorvin;

namespace {

// A CGCS2000 grid, whose GeoJSON is plain RFC 7946.
projectinfo CgcsGrid() {
  projectinfo p;
  p.ellipsoidName = "CGCS2000";
  p.centralMeridian = 117;
  return p;
}

TEST(ExportKind, ReadsTheFourKindsAndNothingElse) {
  const struct {
    const char* text;
    bool ok;
    ExportKind kind;
  } cases[] = {{"proj", true, ExportKind::kProj},       {"wkt", true, ExportKind::kWkt},
               {"geojson", true, ExportKind::kGeoJson}, {"csv", true, ExportKind::kCsv},
               {"PROJ", false, ExportKind::kProj},      {"json", false, ExportKind::kProj},
               {"", false, ExportKind::kProj}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ExportKind kind = ExportKind::kProj;
    std::string error;
    EXPECT_EQ(ParseExportKind(c.text, &kind, &error), c.ok);
    if (c.ok) {
      EXPECT_EQ(kind, c.kind);
    } else {
      EXPECT_EQ(error, "\"" + std::string(c.text) + "\" is none of proj, wkt, geojson and csv");
    }
  }
}

// PROJ's 2D Helmert with +theta, and its affine with the third row, as PROJ
// documents them, give the similarity and the plane of the calibration.
TEST(ExportSteps, TheHelmertAndThePlaneStepAreTheModels) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 1000; ++i) {
    const SimilarityParameters s{
        490000 + 5000 * u(rng), 4.3e6 + 5000 * u(rng), 180 * u(rng), 10 * u(rng), 10 * u(rng),
        1 + 1e-3 * u(rng)};
    const InclinedPlaneParameters p{490000 + 5000 * u(rng), 4.3e6 + 5000 * u(rng), 30 * u(rng),
                                    30 * u(rng), 10 + u(rng)};
    const double E = 490000 + 8000 * u(rng), N = 4.3e6 + 8000 * u(rng), h = 50 * u(rng);
    double X = 0, Y = 0;
    ApplySimilarity(s, E, N, &X, &Y);
    const HelmertStep helmert = HelmertOf(s);
    const double theta = helmert.thetaArcSeconds / 3600 * M_PI / 180;
    const double cr = std::cos(theta) * helmert.scale, sr = std::sin(theta) * helmert.scale;
    // The same values grouped otherwise: a few units in the last place of
    // coordinates of millions of metres.
    ASSERT_NEAR(cr * E + sr * N + helmert.x, X, 1e-8);
    ASSERT_NEAR(-sr * E + cr * N + helmert.y, Y, 1e-8);
    const PlaneStep plane = PlaneStepOf(p);
    ASSERT_NEAR(plane.zoff + plane.s31 * E + plane.s32 * N + h, ApplyInclinedPlane(p, E, N, h),
                1e-9);
  }
}

// The WKT's affine on the unenlarged grid gives what the calibration gives on
// the enlarged one, for every ellipsoid, projection height and false origin.
TEST(ExportSteps, TheAffineHoldsTheEnlargementAndTheSimilarity) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-1, 1);
  const struct {
    const char* ellipsoid;
    double height, originLatitude, falseEasting, falseNorthing;
    bool similarity;
  } grids[] = {{"CGCS2000", 0, 0, 500000, 0, true},
               {"XIAN80", 50, 30, 500000, 0, true},
               {"BJ54", 1500, 0, 38500000, 0, true},
               {"WGS84", 1500, 0, 500000, 10000000, true},
               {"CGCS2000", 1500, 30, 20500000, 0, false}};
  for (const auto& g : grids) {
    SCOPED_TRACE(std::string(g.ellipsoid) + " " + std::to_string(g.height));
    Calibration calibration;
    calibration.projection.ellipsoidName = g.ellipsoid;
    calibration.projection.centralMeridian = 114;
    calibration.projection.originLatitude = g.originLatitude;
    calibration.projection.projectionHeight = g.height;
    calibration.projection.falseEasting = g.falseEasting;
    calibration.projection.falseNorthing = g.falseNorthing;
    if (g.similarity) {
      calibration.similarity =
          SimilarityParameters{g.falseEasting + 1000, 4.0e6, 31.5, 20, -7, 1.00002};
    }
    const CalibrationTransform transform(calibration);
    const AffineTerms t = HorizontalAffineOf(calibration);
    const EllipsoidConstants e = SelectEllipsoid(g.ellipsoid);
    for (int i = 0; i < 200; ++i) {
      const double lon = 114 + 2 * u(rng), lat = 36 + 3 * u(rng);
      double E = 0, N = 0;
      GaussKrugerForward(lon, lat, 114, g.falseEasting, g.falseNorthing, e.a, e.f, g.originLatitude,
                         &E, &N);
      GridPoint local;
      ASSERT_TRUE(transform.ToLocal(GeodeticPoint{lon, lat, 0}, &local));
      ASSERT_NEAR(t.A0 + t.A1 * E + t.A2 * N, local.easting, 2e-8);
      ASSERT_NEAR(t.B0 + t.B1 * E + t.B2 * N, local.northing, 2e-8);
    }
  }
}

// ------------------------------------------------------------------ texts

Calibration SimpleCalibration() {
  Calibration c;
  c.projection.ellipsoidName = "CGCS2000";
  c.projection.centralMeridian = 117;
  c.similarity = SimilarityParameters{500000, 4000000, 0, 1, 2, 1};
  return c;
}

TEST(ProjPipeline, WritesTheStepsOfTheCalibration) {
  std::string text, error;
  Calibration c = SimpleCalibration();
  ASSERT_TRUE(ProjPipeline(c, &text, &error));
  EXPECT_EQ(text,
            "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=tmerc "
            "+lat_0=0 +lon_0=117 +k=1 +x_0=500000 +y_0=0 +a=6378137 +rf=298.257222101 +step "
            "+proj=helmert +x=1 +y=2 +s=1 +theta=0\n");

  // A half-degree turn, a plane of 1 and 2 ppm about (500000, 4000000) with
  // shift 3: zoff = 3 - 0.5 - 8.
  c.similarity->Rotate = 0.5;
  c.inclinedPlane = InclinedPlaneParameters{500000, 4000000, 1, 2, 3};
  c.projection.ellipsoidName = "BJ54";
  c.projection.originLatitude = 30;
  c.projection.falseEasting = 38500000;
  ASSERT_TRUE(ProjPipeline(c, &text, &error));
  const HelmertStep h = HelmertOf(*c.similarity);
  std::string x, y;
  AppendShortest(h.x, &x);
  AppendShortest(h.y, &y);
  EXPECT_EQ(text,
            "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=tmerc "
            "+lat_0=30 +lon_0=117 +k=1 +x_0=38500000 +y_0=0 +a=6378245 +rf=298.3 +step "
            "+proj=affine +s31=0.000001 +s32=0.000002 +zoff=-5.5 +step +proj=helmert +x=" +
                x + " +y=" + y + " +s=1 +theta=1800\n");

  // Each ellipsoid with its registered inverse flattening, enlarged by the
  // projection height (+a), an unknown name as WGS 84, as the program
  // projects it.
  const struct {
    const char* name;
    const char* rf;
  } ellipsoids[] = {{"cgcs2000", "298.257222101"},
                    {"XIAN80", "298.257"},
                    {"WGS84", "298.257223563"},
                    {"GRS80", "298.257223563"}};
  for (const auto& e : ellipsoids) {
    c.projection.ellipsoidName = e.name;
    c.projection.projectionHeight = 1500;
    ASSERT_TRUE(ProjPipeline(c, &text, &error));
    std::string a;
    AppendShortest(EnlargedSemiMajorAxis(SelectEllipsoid(e.name), 1500), &a);
    EXPECT_NE(text.find(" +a=" + a + " +rf=" + e.rf + " +step"), std::string::npos) << text;
  }
}

TEST(ProjPipeline, RefusesTheQuadraticSurface) {
  Calibration c = SimpleCalibration();
  c.quadraticSurface = QuadraticSurfaceParameters{};
  std::string text = "untouched", error;
  EXPECT_FALSE(ProjPipeline(c, &text, &error));
  EXPECT_EQ(text, "untouched");
  EXPECT_EQ(error,
            "the calibration's height model is the quadratic surface, which no PROJ operation "
            "applies (PROJ's affine and vertical offset steps are linear in position): export "
            "the calibration with the inclined plane (--altfitdefine=TGO) or without a height "
            "fit, or apply it with quorvin-apply");
}

TEST(WktCrs, NamesTheGridAndTheSiteAndRefusesBadNames) {
  Calibration c = SimpleCalibration();
  c.projection.originLatitude = 30;
  c.projection.falseEasting = 38500000;
  WktNames names;
  names.site = "Dam \"North\" 站";
  std::string text, error;
  ASSERT_TRUE(WktCrs(c, names, &text, &error));
  EXPECT_EQ(text.rfind("DERIVEDPROJCRS[\"Dam \"\"North\"\" 站\",\n    BASEPROJCRS[\"CGCS2000 / "
                       "Gauss-Kruger CM 117E, origin 30N, false easting 38500000 m\",\n",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("DERIVINGCONVERSION[\"Dam \"\"North\"\" 站 calibration\""),
            std::string::npos);

  names.baseName = "CGCS2000 / 3-degree Gauss-Kruger zone 39";
  names.baseCode = 4527;
  ASSERT_TRUE(WktCrs(c, names, &text, &error));
  EXPECT_NE(text.find("BASEPROJCRS[\"CGCS2000 / 3-degree Gauss-Kruger zone 39\",\n"),
            std::string::npos);
  EXPECT_NE(text.find("the Gauss-Kruger grid EPSG:4527"), std::string::npos);

  for (const std::string& bad : {std::string(""), std::string("a\tb"), std::string("\xb6\xab")}) {
    names.site = bad;
    text = "untouched";
    EXPECT_FALSE(WktCrs(c, names, &text, &error));
    EXPECT_EQ(text, "untouched");
    EXPECT_NE(error.find(" is empty, not UTF-8 or holds a control character (give one with "
                         "--name)"),
              std::string::npos)
        << error;
  }
}

// Two rows written from the formats by hand: a point with every value, and
// one whose longitude is not a number (no geometry), whose height fit it
// took no part in, whose residuals are partly unavailable and whose names
// need escaping and are not all UTF-8.
std::vector<ControlPointRow> HandRows() {
  ControlPointRow a;
  a.name = "P1";
  a.localName = "L1";
  a.geodetic = GeodeticPoint{116.5, 39.25, -3.5};
  a.local = GridPoint{500000.25, 4300000.5, 7.75};
  a.horizontal = Residual{true, 0.003, -0.004, 0, 0.005};
  a.height = Residual{true, 0, 0, -0.0125, 0.0125};
  a.horizontalCheck = Residual{true, 0.006, -0.008, 0, 0.01};
  a.heightCheck = Residual{true, 0, 0, -0.025, 0.025};
  ControlPointRow b;
  b.name = "P,\"2\"";
  b.localName = "\xb6\xab";
  b.geodetic = GeodeticPoint{std::nan(""), 39.125, 1};
  b.local = GridPoint{1, 2, 3};
  b.use = PointUse::kHorizontal;
  b.horizontal = Residual{true, 0.5, 0.25, 0, 0.5590169943749475};
  b.height = Residual{true, 0, 0, 1.5, 1.5};
  return {a, b};
}

TEST(ControlPointsGeoJson, WritesAFeaturePerPoint) {
  bool replaced = false;
  EXPECT_EQ(
      ControlPointsGeoJson(HandRows(), "Site", CgcsGrid(), &replaced),
      "{\"type\":\"FeatureCollection\",\"name\":\"Site\",\"features\":[\n"
      "{\"type\":\"Feature\",\"id\":1,\"geometry\":{\"type\":\"Point\",\"coordinates\":"
      "[116.500000000,39.250000000,-3.500000000]},\"properties\":{\"name\":\"P1\","
      "\"local_name\":\"L1\",\"easting\":500000.25,\"northing\":4300000.5,\"height\":7.75,"
      "\"use\":\"horizontal and height\",\"residual_east\":0.003,\"residual_north\":-0.004,"
      "\"residual_horizontal\":0.005,\"residual_height\":-0.0125,\"check_east\":0.006,"
      "\"check_north\":-0.008,\"check_horizontal\":0.01,\"check_height\":-0.025}},\n"
      "{\"type\":\"Feature\",\"id\":2,\"geometry\":null,\"properties\":{\"name\":"
      "\"P,\\\"2\\\"\",\"local_name\":\"\xEF\xBF\xBD\xEF\xBF\xBD\",\"easting\":1,\"northing\":2,"
      "\"height\":3,\"use\":\"horizontal\",\"residual_east\":0.5,\"residual_north\":0.25,"
      "\"residual_horizontal\":0.5590169943749475,\"residual_height\":1.5,\"check_east\":null,"
      "\"check_north\":null,\"check_horizontal\":null,\"check_height\":null}}\n"
      "]}\n");
  EXPECT_TRUE(replaced);
}

TEST(ControlPointsGeoJson, KeepsEveryDigitOfACoordinate) {
  std::vector<ControlPointRow> rows = HandRows();
  rows.resize(1);
  rows[0].geodetic = GeodeticPoint{115.93063518123456, 39.0059011, -3.227};
  const std::string text = ControlPointsGeoJson(rows, "s", CgcsGrid());
  EXPECT_NE(text.find("[115.93063518123456,39.005901100,-3.227000000]"), std::string::npos) << text;
}

TEST(ResidualCsv, WritesAHeaderAndALinePerPoint) {
  Decimals decimals;
  EXPECT_EQ(ResidualCsv(HandRows(), decimals),
            "name,local_name,longitude,latitude,ellipsoidal_height,easting,northing,height,use,"
            "residual_east,residual_north,residual_horizontal,residual_height,check_east,"
            "check_north,check_horizontal,check_height\n"
            "P1,L1,116.500000000,39.250000000,-3.5000,500000.2500,4300000.5000,7.7500,"
            "horizontal and height,0.0030,-0.0040,0.0050,-0.0125,0.0060,-0.0080,0.0100,-0.0250\n"
            "\"P,\"\"2\"\"\",\xb6\xab,,39.125000000,1.0000,1.0000,2.0000,3.0000,horizontal,"
            "0.5000,0.2500,0.5590,1.5000,,,,\n");
  decimals.shortest = true;
  const std::string full = ResidualCsv(HandRows(), decimals);
  EXPECT_NE(full.find("\nP1,L1,116.5,39.25,-3.5,500000.25,4300000.5,7.75,"), std::string::npos)
      << full;
}

// ---------------------------------------------------------------- the datum

// On Beijing 1954 and Xian 1980 the collection names its geodetic CRS; on
// WGS 84 and CGCS2000 it is plain RFC 7946.
TEST(ControlPointsGeoJson, NamesADatumOtherThanWgs84AndCgcs2000) {
  struct Case {
    const char* ellipsoid;
    const char* crs;  // nullptr: none
  };
  for (const Case& c :
       {Case{"CGCS2000", nullptr}, Case{"WGS84", nullptr},
        Case{"BJ54", "urn:ogc:def:crs:EPSG::4214"}, Case{"XIAN80", "urn:ogc:def:crs:EPSG::4610"}}) {
    SCOPED_TRACE(c.ellipsoid);
    projectinfo grid = CgcsGrid();
    grid.ellipsoidName = c.ellipsoid;
    const std::string text = ControlPointsGeoJson(HandRows(), "Site", grid);
    const std::string head = "{\"type\":\"FeatureCollection\",\"name\":\"Site\",";
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    if (c.crs == nullptr) {
      EXPECT_EQ(text.find("\"crs\""), std::string::npos);
      EXPECT_FALSE(GeoJsonDatumCode(grid));
    } else {
      EXPECT_EQ(
          text.substr(head.size(), text.find("\"features\"") - head.size()),
          std::string("\"crs\":{\"type\":\"name\",\"properties\":{\"name\":\"") + c.crs + "\"}},");
    }
  }
}

// --------------------------------------------------------- the residual table

// The rows are the calibration's own: every point with its use, and each
// residual and check exactly what the calibration file holds for it (the
// same values, null in the same places), for a check point, a point used in
// one fit only and a point not used at all.
TEST(ControlPointTable, RowsAreTheCalibrationsOwn) {
  RunFlags flags;
  flags.Lonlatpoints =
      "name1,115.93063518,39.00590114,-3.227,name2,115.93341690,39.00694247,-3.639,"
      "GP03,115.95163518,39.01790114,-3.571,GP04,115.91263518,39.03090114,-2.179,"
      "GP05,115.96463518,38.99990114,-3.924,GP06,115.90363518,38.98690114,-4.625,"
      "GP07,115.93963518,39.03690114,-3.864,GP08,115.97063518,39.02390114,-3.387";
  flags.GAUSSpoints =
      "name1,493991.668,4319161.398,7.683,name2,494232.703,4319276.821,7.257,"
      "GP03,495811.376,4320492.410,7.355,GP04,492435.190,4321938.140,8.654,"
      "GP05,496936.464,4318493.609,7.054,GP06,491650.719,4317054.235,6.269,"
      "GP07,494773.524,4322602.340,7.008,GP08,497457.081,4321157.800,7.562";
  flags.centralMeridianLongitude = 116;
  flags.ellipsoid = "CGCS2000";
  flags.planefitdefine = "TGO";
  flags.altfitdefine = "TGO";
  DesignFlags design;
  design.use = "name2:height,GP03:check,GP04:none,GP05:horizontal";
  LoadedCalibration loaded;
  std::string error;
  ASSERT_TRUE(CalibrationFromFlags(flags, design, &loaded, &error)) << error;
  const std::vector<ControlPointRow> rows = ControlPointRows(loaded.result);
  ASSERT_EQ(rows.size(), 8u);
  const char* uses[] = {"horizontal and height",
                        "height",
                        "check",
                        "not used",
                        "horizontal",
                        "horizontal and height",
                        "horizontal and height",
                        "horizontal and height"};
  const ComponentResult& h = loaded.result.horizontal;
  const ComponentResult& v = loaded.result.height;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_STREQ(UseText(rows[i].use), uses[i]);
    EXPECT_EQ(rows[i].horizontalCheck.available, h.firstCheck[i].available);
    EXPECT_EQ(rows[i].heightCheck.available, v.firstCheck[i].available);
    EXPECT_EQ(rows[i].horizontalCheck.east, h.firstCheck[i].east);
    EXPECT_EQ(rows[i].heightCheck.up, v.firstCheck[i].up);
    // The residuals are those of the calibration as it is applied.
    GridPoint local;
    ASSERT_TRUE(CalibrationTransform(loaded.calibration()).ToLocal(rows[i].geodetic, &local));
    EXPECT_EQ(rows[i].horizontal.east, rows[i].local.easting - local.easting);
    EXPECT_EQ(rows[i].height.up, rows[i].local.height - local.height);
  }
  // name2 (height only) and GP04 (not used) have no horizontal check; GP04
  // and GP05 (horizontal only) no height check; the check point GP03 both.
  EXPECT_FALSE(rows[1].horizontalCheck.available);
  EXPECT_FALSE(rows[3].horizontalCheck.available);
  EXPECT_FALSE(rows[3].heightCheck.available);
  EXPECT_FALSE(rows[4].heightCheck.available);
  EXPECT_TRUE(rows[2].horizontalCheck.available && rows[2].heightCheck.available);
}

}  // namespace
