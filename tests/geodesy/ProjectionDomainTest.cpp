// The projection's domain: where its parameters and points stop meaning
// anything. The projection-height bound is checked against the enlargement
// itself: at minus the semi-minor axis the enlarged semi-major axis is zero.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geodesy/Ellipsoid.h"
#include "geodesy/ProjectionDomain.h"

using namespace quorvin;

namespace {

// Builds parameter records and point lists, runs CheckProjectionDomain on them and reads the
// findings it returns. Parameters and points are judged separately, and one input can raise
// several findings at once. The last test ties the height bound to EnlargedSemiMajorAxis, so the
// two must change together.
projectinfo Info(double meridian, double origin, double height, double east, double north,
                 const char* ellipsoid = "CGCS2000") {
  projectinfo info;
  info.centralMeridian = meridian;
  info.originLatitude = origin;
  info.projectionHeight = height;
  info.falseEasting = east;
  info.falseNorthing = north;
  info.ellipsoidName = ellipsoid;
  return info;
}

ControlPoint Geodetic(double lon, double lat) {
  ControlPoint p;
  p.x = lon;
  p.y = lat;
  return p;
}

TEST(ProjectionDomain, AnOrdinarySiteIsInside) {
  // Latitudes of exactly -90 and 90 count as inside, just as the 10 degree limit does on both
  // sides of the meridian.
  const ProjectionDomain d =
      CheckProjectionDomain(Info(117, 0, 50, 500000, 0),
                            {Geodetic(116.5, 39.0), Geodetic(107.0, -90.0), Geodetic(127.0, 90.0)});
  EXPECT_TRUE(d.notFinite.empty());
  EXPECT_FALSE(d.originBeyondPole);
  EXPECT_FALSE(d.heightCollapsesEllipsoid);
  EXPECT_EQ(d.beyondPole, 0u);
  EXPECT_EQ(d.farFromMeridian, 0u);  // exactly 10 degrees is still inside
}

TEST(ProjectionDomain, PointsBeyondAPoleOrFarFromTheMeridian) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each coordinate is judged alone: the NaN longitude does not hide the latitude -95 beside it,
  // nor the NaN latitude the longitude -179. A NaN itself counts in neither total.
  const ProjectionDomain d = CheckProjectionDomain(
      Info(117, 0, 0, 500000, 0), {Geodetic(117, 39), Geodetic(130.5, 90.5), Geodetic(nan, -95),
                                   Geodetic(-179, nan), Geodetic(1e308, 10)});
  EXPECT_EQ(d.beyondPole, 2u);
  // Indices start at zero, and the point at index 1 is the first of both kinds.
  EXPECT_EQ(d.firstBeyondPole.point, 1u);
  EXPECT_EQ(d.firstBeyondPole.value, 90.5);
  EXPECT_EQ(d.farFromMeridian, 3u);  // 13.5, -296 (no wrapping), 1e308
  EXPECT_EQ(d.firstFarFromMeridian.point, 1u);
  // The value is the distance from the meridian, 130.5 - 117, whereas firstBeyondPole holds the
  // latitude itself.
  EXPECT_EQ(d.firstFarFromMeridian.value, 13.5);
}

TEST(ProjectionDomain, ParametersThatAreNotFiniteOrOutOfRange) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const ProjectionDomain d =
      CheckProjectionDomain(Info(inf, -95, nan, nan, -inf), {Geodetic(130, 39)});
  // The list follows the order of the parameters. The origin latitude of -95 is finite, so it is
  // reported by its own flag instead.
  EXPECT_EQ(d.notFinite,
            (std::vector<ProjectionParameter>{
                ProjectionParameter::kCentralMeridian, ProjectionParameter::kProjectionHeight,
                ProjectionParameter::kFalseEasting, ProjectionParameter::kFalseNorthing}));
  EXPECT_TRUE(d.originBeyondPole);
  // A NaN height is reported only as not finite.
  EXPECT_FALSE(d.heightCollapsesEllipsoid);
  EXPECT_EQ(d.farFromMeridian, 0u);  // no distance from an infinite meridian
}

TEST(ProjectionDomain, TheHeightBoundIsWhereTheEnlargedAxisVanishes) {
  for (const char* name : {"CGCS2000", "XIAN80", "BJ54", "WGS84"}) {
    const EllipsoidConstants e = SelectEllipsoid(name);
    // The semi-minor axis is filled in even with no points and a height of zero.
    const double b = CheckProjectionDomain(Info(117, 0, 0, 0, 0, name), {}).semiMinorAxis;
    EXPECT_DOUBLE_EQ(b, e.a * (1 - e.f)) << name;
    // One part in 1e9 of the axis is about 6.4 mm, well above the rounding allowed at the bound
    // itself, so the signs checked next are reliable.
    const double below = -b * (1 + 1e-9);
    const double above = -b * (1 - 1e-9);
    EXPECT_LT(EnlargedSemiMajorAxis(e, below), 0.0) << name;
    EXPECT_GT(EnlargedSemiMajorAxis(e, above), 0.0) << name;
    EXPECT_NEAR(EnlargedSemiMajorAxis(e, -b), 0.0, 1e-6) << name;
    EXPECT_TRUE(
        CheckProjectionDomain(Info(117, 0, below, 0, 0, name), {}).heightCollapsesEllipsoid);
    // The bound is inclusive: a height of exactly -b already collapses the ellipsoid, since a - b
    // / (1 - f) = 0.
    EXPECT_TRUE(CheckProjectionDomain(Info(117, 0, -b, 0, 0, name), {}).heightCollapsesEllipsoid);
    EXPECT_FALSE(
        CheckProjectionDomain(Info(117, 0, above, 0, 0, name), {}).heightCollapsesEllipsoid);
  }
}

}  // namespace
