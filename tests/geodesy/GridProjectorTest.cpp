// Ellipsoid selection by name, the projection-height enlargement and the grid
// projection of a run's points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "geodesy/Ellipsoid.h"
#include "geodesy/GaussKruger.h"
#include "geodesy/GridProjector.h"

using namespace quorvin;

namespace {

// Each test sets up a projector or ellipsoid and checks the result against an independent formula,
// a stored value or a direct call to the layer beneath. The tests build on each other: the name
// picks the axis and flattening, the projection height alters the axis alone, and both feed the
// Gauss-Kruger projection that GeodeticToGrid runs. ProjectPoints is then checked point by point
// against GeodeticToGrid. Many comparisons are exact, so a harmless-looking reordering of the
// arithmetic can fail them.
constexpr double kWgs84F = 1 / 298.257223563;
constexpr double kCgcs2000F = 1 / 298.257222101;

// ---------------------------------------------------------------------------
// Ellipsoid names.

struct NameCase {
  std::string name;
  double a, f;
  bool recognised;
};

// GoogleTest finds this overload by argument type and names a failing case with it. The quotes
// make the leading and trailing blanks in some names visible.
void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class EllipsoidName : public testing::TestWithParam<NameCase> {};

TEST_P(EllipsoidName, SelectsByExactText) {
  const NameCase& c = GetParam();
  // Start from the opposite of the expected flag, so a call that forgets to write it fails for
  // hits and misses alike.
  bool recognised = !c.recognised;
  const EllipsoidConstants e = SelectEllipsoid(c.name, &recognised);
  // Exact comparison: the quotients in the table, such as 1 / 298.257, must round to the same
  // double as the library's own constants.
  EXPECT_EQ(e.a, c.a);
  EXPECT_EQ(e.f, c.f);
  EXPECT_EQ(recognised, c.recognised);
  const EllipsoidConstants again = SelectEllipsoid(c.name);  // flag optional
  EXPECT_EQ(again.a, c.a);
  EXPECT_EQ(again.f, c.f);
}

// The zero-byte case passes a length of 5 because a std::string built from the bare literal would
// stop at the NUL and become plain BJ54, which is recognised.
INSTANTIATE_TEST_SUITE_P(
    Cases, EllipsoidName,
    testing::Values(
        NameCase{"CGCS2000", 6378137, kCgcs2000F, true},
        NameCase{"cgcs2000", 6378137, kCgcs2000F, true},
        NameCase{"XIAN80", 6378140, 1 / 298.257, true}, NameCase{"BJ54", 6378245, 1 / 298.3, true},
        NameCase{"wgs84", 6378137, kWgs84F, true}, NameCase{"WGS84", 6378137, kWgs84F, true},
        // Case, blanks, prefixes and embedded zero bytes all miss and give
        // WGS 84.
        NameCase{"Cgcs2000", 6378137, kWgs84F, false}, NameCase{"xian80", 6378137, kWgs84F, false},
        NameCase{"bj54", 6378137, kWgs84F, false}, NameCase{"Wgs84", 6378137, kWgs84F, false},
        NameCase{" WGS84", 6378137, kWgs84F, false}, NameCase{"BJ54 ", 6378137, kWgs84F, false},
        NameCase{"XIAN", 6378137, kWgs84F, false},
        NameCase{std::string("BJ54\0", 5), 6378137, kWgs84F, false},
        NameCase{"", 6378137, kWgs84F, false}, NameCase{"GRS80", 6378137, kWgs84F, false}));

// A plain TEST can share this suite name because the parameterised cases register under the prefix
// Cases/.
TEST(EllipsoidName, Cgcs2000AndWgs84ProjectApart) {
  // Same axis, flattenings 1.6e-11 apart: the grid coordinates differ in their
  // last digits but do differ.
  GridProjector cgcs, wgs;
  // Only the name is set; the other parameters keep their initial values, so any difference in the
  // results comes from the ellipsoid.
  cgcs.info.ellipsoidName = "CGCS2000";
  wgs.info.ellipsoidName = "WGS84";
  CoordinateTriple a, b;
  cgcs.GeodeticToGrid(CoordinateTriple(115.93063518, 39.00590114, 0), &a);
  wgs.GeodeticToGrid(CoordinateTriple(115.93063518, 39.00590114, 0), &b);
  EXPECT_NE(a.second, b.second);
  EXPECT_NEAR(a.first, b.first, 1e-3);
  EXPECT_NEAR(a.second, b.second, 1e-3);
}

// ---------------------------------------------------------------------------
// Projection height.

struct HeightCase {
  double h;
  // True when the height changes the axis at all, so also for negative heights, where the axis
  // shrinks.
  bool enlarges;
};

// Hexadecimal output tells 1e-6 from the next double above it; at the default six digits both
// would print as 1e-06.
void PrintTo(const HeightCase& c, std::ostream* os) { *os << std::hexfloat << c.h; }

class ProjectionHeight : public testing::TestWithParam<HeightCase> {};

TEST_P(ProjectionHeight, EnlargesOnlyAboveAMicrometre) {
  const HeightCase& c = GetParam();
  for (const char* name : {"CGCS2000", "XIAN80", "BJ54", "WGS84"}) {
    SCOPED_TRACE(name);
    const EllipsoidConstants e = SelectEllipsoid(name);
    const double a = EnlargedSemiMajorAxis(e, c.h);
    if (!c.enlarges) {
      // Doubles near 6378137 are 2^-30, about 9.3e-10, apart, so adding 1e-6 would show. Equality
      // therefore proves that the height was ignored and not lost in rounding.
      EXPECT_EQ(a, e.a);
      continue;
    }
    EXPECT_NE(a, e.a);
    // 1 - e^2 = (1 - f)^2, so the enlargement at latitude 0 is h / (1 - f):
    // slightly more than h, and the same sign.
    EXPECT_NEAR(a, e.a + c.h / (1 - e.f), 1e-9);
    EXPECT_EQ(a > e.a, c.h > 0);
    // The surplus over h is about 0.34 percent. Even for heights just over 1e-6 that is some
    // 3.4e-9, more than the spacing of doubles at this size.
    EXPECT_GT(std::fabs(a - e.a), std::fabs(c.h) * (1 - 1e-9));
  }
}

// The threshold is strict and symmetric: 1e-6 and -1e-6 leave the axis alone, while the next
// double outward on either side changes it. NaN counts as no height.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectionHeight,
    testing::Values(HeightCase{0, false}, HeightCase{-0.0, false}, HeightCase{1e-6, false},
                    HeightCase{-1e-6, false}, HeightCase{5e-7, false},
                    HeightCase{std::numeric_limits<double>::quiet_NaN(), false},
                    HeightCase{std::nextafter(1e-6, 1.0), true},
                    HeightCase{std::nextafter(-1e-6, -1.0), true}, HeightCase{1.5e-6, true},
                    HeightCase{0.5, true}, HeightCase{125.7, true}, HeightCase{-86.3, true},
                    HeightCase{4500, true}));

TEST(ProjectionHeight, EnlargedAxisBitPatterns) {
  // a + h (1 - e^2 sin^2 0) / sqrt(1 - e^2) with e^2 = (a^2 - b^2) / a^2 and
  // b = a (1 - f), taken once from this implementation to lock its rounding.
  EXPECT_EQ(EnlargedSemiMajorAxis(SelectEllipsoid("WGS84"), 125.7), 0x1.854c5c7dd09bcp+22);
  // The negative height shrinks the axis: 6378245 - 86.3 / (1 - 1 / 298.3) is about 6378158.41.
  // The literal fixes every bit, so it catches changes that the 1e-9 tolerance above lets through.
  EXPECT_EQ(EnlargedSemiMajorAxis(SelectEllipsoid("BJ54"), -86.3), 0x1.854ab9a38ddadp+22);
}

// The enlarged ellipsoid keeps its flattening and grows every coordinate
// measured from the false origin by the same factor, whatever the origin
// latitude or the point.
TEST(ProjectionHeight, ScalesTheGridAboutTheFalseOrigin) {
  // At origin latitude 0 the meridian arc to the origin is zero. Only 36.5 shows that this arc is
  // scaled along with the point's own.
  for (double B0 : {0.0, 36.5}) {
    for (double h : {125.7, -86.3}) {
      GridProjector plain, raised;
      for (GridProjector* p : {&plain, &raised}) {
        p->info.centralMeridian = 117;
        p->info.originLatitude = B0;
        p->info.ellipsoidName = "XIAN80";
        p->info.falseEasting = 500000;
        p->info.falseNorthing = 100000;
      }
      raised.info.projectionHeight = h;
      const EllipsoidConstants e = SelectEllipsoid("XIAN80");
      // For h = 125.7 the factor is about 1 + 126.12 / 6378140, or 1.0000198, far enough from 1
      // for the 1e-12 tolerance to tell them apart.
      const double scale = EnlargedSemiMajorAxis(e, h) / e.a;
      // The points lie on both sides of meridian 117 and away from both origin latitudes, so
      // neither quotient below divides by zero.
      for (const auto& point : {std::pair<double, double>{114.2, 41.7}, {119.9, -12.3}}) {
        CoordinateTriple p0, p1;
        plain.GeodeticToGrid(CoordinateTriple(point.first, point.second, 0), &p0);
        raised.GeodeticToGrid(CoordinateTriple(point.first, point.second, 0), &p1);
        // The false easting and northing are added unscaled, so they must come off before the
        // ratio is taken.
        EXPECT_NEAR((p1.first - 500000) / (p0.first - 500000), scale, 1e-12);
        EXPECT_NEAR((p1.second - 100000) / (p0.second - 100000), scale, 1e-12);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// GeodeticToGrid.

struct ProjectCase {
  const char* ellipsoid;
  // h is the run's projection height, which alters the ellipsoid; alt below is the point's own
  // height, which is only passed through.
  double L0, B0, h, FE, FN;
  double lon, lat, alt;
};

void PrintTo(const ProjectCase& c, std::ostream* os) {
  *os << c.ellipsoid << " L0=" << c.L0 << " B0=" << c.B0 << " h=" << c.h << " alt=" << c.alt;
}

class GeodeticToGrid : public testing::TestWithParam<ProjectCase> {};

TEST_P(GeodeticToGrid, ProjectsWithTheRunsParametersAndKeepsTheHeight) {
  const ProjectCase& c = GetParam();
  GridProjector projector;
  projector.info.centralMeridian = c.L0;
  projector.info.originLatitude = c.B0;
  projector.info.ellipsoidName = c.ellipsoid;
  projector.info.projectionHeight = c.h;
  projector.info.falseEasting = c.FE;
  projector.info.falseNorthing = c.FN;

  CoordinateTriple grid;
  EXPECT_TRUE(projector.GeodeticToGrid(CoordinateTriple(c.lon, c.lat, c.alt), &grid));

  const EllipsoidConstants e = SelectEllipsoid(c.ellipsoid);
  double easting = 0, northing = 0;
  // The expected values use the enlarged axis with the original flattening. This checks how
  // GeodeticToGrid wires its parameters together, not the accuracy of the series, which both sides
  // share.
  GaussKrugerForward(c.lon, c.lat, c.L0, c.FE, c.FN, EnlargedSemiMajorAxis(e, c.h), e.f, c.B0,
                     &easting, &northing);
  EXPECT_EQ(grid.first, easting);
  EXPECT_EQ(grid.second, northing);
  // NaN never equals itself, so it needs its own check. The exact comparisons above also show that
  // a NaN height does not spread into the grid coordinates.
  if (std::isnan(c.alt)) {
    EXPECT_TRUE(std::isnan(grid.third));
  } else {
    EXPECT_EQ(grid.third, c.alt);
  }
  // Projecting leaves the parameters as they were.
  if (std::isnan(c.h)) {
    EXPECT_TRUE(std::isnan(projector.info.projectionHeight));
  } else {
    EXPECT_EQ(projector.info.projectionHeight, c.h);
  }
  // An unrecognised name such as " WGS84" projects on WGS 84 but stays in the record as given.
  EXPECT_EQ(projector.info.ellipsoidName, c.ellipsoid);
}

// The cases mix both hemispheres, nonzero origins, a projection height exactly on the threshold, a
// NaN projection height and extreme point heights.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeodeticToGrid,
    testing::Values(ProjectCase{"WGS84", 117, 0, 0, 500000, 0, 115.93063518, 39.00590114, -3.227},
                    ProjectCase{"CGCS2000", 116, 0, 52.4, 500000, 0, 116.3, 39.9, 1e300},
                    ProjectCase{"cgcs2000", 116, 22.5, -30, 500000, -2000, 115.1, 23.0, -0.0},
                    ProjectCase{"XIAN80", 111, 0, 1e-6, 38500000, 0, 113.5, 34.2, 412.75},
                    ProjectCase{"BJ54", 123, -15, 2000, 0, 10000000, 120.25, -33.4,
                                std::numeric_limits<double>::quiet_NaN()},
                    ProjectCase{" WGS84", 0, 0, std::numeric_limits<double>::quiet_NaN(), 500000, 0,
                                -1.5, 51.5, 48},
                    ProjectCase{"", -75, 1e-6, 7.5, 500000, 0, -72.1, 41.3, 0}));

TEST(GeodeticToGrid, HeightPlaysNoPartInTheProjection) {
  GridProjector projector;
  projector.info.centralMeridian = 117;
  projector.info.ellipsoidName = "BJ54";
  projector.info.projectionHeight = 350;
  CoordinateTriple low, high;
  projector.GeodeticToGrid(CoordinateTriple(118.2, 31.7, -40), &low);
  projector.GeodeticToGrid(CoordinateTriple(118.2, 31.7, 8848.86), &high);
  // Exact equality, since both calls must run the same arithmetic: the projection height of 350
  // applies to both and the points' own heights to neither.
  EXPECT_EQ(low.first, high.first);
  EXPECT_EQ(low.second, high.second);
  EXPECT_EQ(low.third, -40);
  EXPECT_EQ(high.third, 8848.86);
}

TEST(GeodeticToGrid, NewProjectorUsesTheRecordsInitialValues) {
  // A new record: central meridian 0, origin 0, CGCS2000, no projection
  // height, false easting 500000, false northing 0.
  const GridProjector projector;
  EXPECT_EQ(projector.info.centralMeridian, 0);
  EXPECT_EQ(projector.info.originLatitude, 0);
  EXPECT_EQ(projector.info.ellipsoidName, "CGCS2000");
  EXPECT_EQ(projector.info.projectionHeight, 0);
  EXPECT_EQ(projector.info.falseEasting, 500000);
  EXPECT_EQ(projector.info.falseNorthing, 0);
  CoordinateTriple grid;
  projector.GeodeticToGrid(CoordinateTriple(0, 45, 1), &grid);
  // The point lies on the central meridian, so its longitude difference is zero and the false
  // easting comes back without rounding.
  EXPECT_EQ(grid.first, 500000);
}

// ---------------------------------------------------------------------------
// The projected list.

ControlPoint Point(const std::string& name, double x, double y, double z) {
  ControlPoint p;
  p.name = name;
  // For geodetic points x is the longitude and y the latitude; in projected points the same fields
  // hold easting and northing.
  p.x = x;
  p.y = y;
  p.z = z;
  return p;
}

TEST(ProjectPoints, OneProjectedPointPerGeodeticPointInOrder) {
  GridProjector projector;
  projector.info.centralMeridian = 117;
  projector.info.ellipsoidName = "WGS84";
  projector.info.projectionHeight = 35;
  projector.info.falseEasting = 500000;
  const std::vector<ControlPoint> lonlat = {
      Point("name1", 115.93063518, 39.00590114, -3.227),
      Point("name2", 115.93341690, 39.00694247, -3.639),
      Point("name1", 118.5, -20.25, 1200),  // same name: still its own point
      Point(" ", 0, 0, 0),
  };
  const std::vector<ControlPoint> projected = ProjectPoints(lonlat, projector);
  // Fatal on a mismatch, because the loop indexes both lists with the same i.
  ASSERT_EQ(projected.size(), lonlat.size());
  for (size_t i = 0; i < lonlat.size(); ++i) {
    SCOPED_TRACE(i);
    CoordinateTriple grid;
    projector.GeodeticToGrid(CoordinateTriple(lonlat[i].x, lonlat[i].y, lonlat[i].z), &grid);
    EXPECT_EQ(projected[i].x, grid.first);
    EXPECT_EQ(projected[i].y, grid.second);
    EXPECT_EQ(projected[i].z, lonlat[i].z);
    EXPECT_EQ(projected[i].name, lonlat[i].name);
  }
  // The two sample points lie about 92 km west of the central meridian.
  EXPECT_NEAR(projected[0].x, 407371, 1);
  // The second point is about 0.0028 degrees further east, roughly 240 m at this latitude, so its
  // easting must be larger.
  EXPECT_LT(projected[0].x, projected[1].x);
}

TEST(ProjectPoints, EmptyListGivesNothing) {
  EXPECT_TRUE(ProjectPoints({}, GridProjector()).empty());
}

}  // namespace
