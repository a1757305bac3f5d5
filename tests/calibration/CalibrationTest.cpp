// The calibration value: each model applied exactly as its fit evaluates it
// (same bits), inverses that undo the forward, the whole chain against the
// calibration run's projection, and the control area's distances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "calibration/Calibration.h"
#include "calibration/ControlArea.h"
#include "fitting/Fits.h"
#include "geodesy/GridProjector.h"

using namespace quorvin;

namespace {

// The transform, with its sine and cosine computed once, gives the models'
// own equations bit for bit; the inverses undo them.
TEST(CalibrationModels, TheTransformIsTheModelsOwnEvaluationBitForBit) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 2000; ++i) {
    const SimilarityParameters s{
        490000 + 5000 * u(rng), 4.3e6 + 5000 * u(rng), 40 * u(rng), u(rng), u(rng),
        1 + 1e-4 * u(rng)};
    const InclinedPlaneParameters p{490000 + 5000 * u(rng), 4.3e6 + 5000 * u(rng), 30 * u(rng),
                                    30 * u(rng), 10 + u(rng)};
    const QuadraticSurfaceParameters q{1e-5 * u(rng),         1e-5 * u(rng),         1e-9 * u(rng),
                                       1e-9 * u(rng),         1e-9 * u(rng),         10 * u(rng),
                                       4.3e6 + 5000 * u(rng), 490000 + 5000 * u(rng)};
    const double E = 490000 + 8000 * u(rng), N = 4.3e6 + 8000 * u(rng), h = 50 * u(rng);

    Calibration withPlane;
    withPlane.similarity = s;
    withPlane.inclinedPlane = p;
    Calibration withSurface;
    withSurface.quadraticSurface = q;
    const GridPoint a = CalibrationTransform(withPlane).ProjectedToLocal({E, N, h});
    const GridPoint b = CalibrationTransform(withSurface).ProjectedToLocal({E, N, h});
    double X = 0, Y = 0;
    ApplySimilarity(s, E, N, &X, &Y);
    ASSERT_EQ(a.easting, X);
    ASSERT_EQ(a.northing, Y);
    ASSERT_EQ(a.height, ApplyInclinedPlane(p, E, N, h));
    ASSERT_EQ(b.easting, E);
    ASSERT_EQ(b.height, ApplyQuadraticSurface(q, E, N, h));

    // The inverses undo the forward to well below a nanometre.
    double E2 = 0, N2 = 0;
    SimilarityInverse(s, X, Y, &E2, &N2);
    ASSERT_NEAR(E2, E, 1e-9);
    ASSERT_NEAR(N2, N, 1e-9);
    ASSERT_NEAR(InclinedPlaneInverse(p, E, N, a.height), h, 1e-12);
    ASSERT_NEAR(QuadraticSurfaceInverse(q, E, N, b.height), h, 1e-12);
  }
}

TEST(CalibrationTransform, ProjectsAsTheCalibrationRunDoes) {
  for (const char* ellipsoid : {"CGCS2000", "XIAN80", "BJ54", "WGS84", "unknown"}) {
    Calibration c;
    c.projection.ellipsoidName = ellipsoid;
    c.projection.centralMeridian = 116;
    c.projection.originLatitude = 12.5;
    c.projection.projectionHeight = 1500;
    c.projection.falseEasting = 38500000;
    c.projection.falseNorthing = 1000;
    c.similarity = SimilarityParameters{38490000, 3e6, 1.5, 2, -3, 1.00001};
    c.quadraticSurface =
        QuadraticSurfaceParameters{1e-5, -2e-5, 1e-9, 2e-9, -1e-9, 11, 3e6, 38490000};
    const CalibrationTransform t(c);
    GridProjector projector;
    projector.info = c.projection;
    for (double lon = 111; lon <= 121; lon += 0.7) {
      for (double lat = -60; lat <= 60; lat += 9.5) {
        CoordinateTriple grid;
        projector.GeodeticToGrid(CoordinateTriple(lon, lat, 7.5), &grid);
        const GridPoint p = t.Project(GeodeticPoint{lon, lat, 7.5});
        ASSERT_EQ(p.easting, grid.first);
        ASSERT_EQ(p.northing, grid.second);
        ASSERT_EQ(p.height, 7.5);
        GridPoint local;
        ASSERT_TRUE(t.ToLocal(GeodeticPoint{lon, lat, 7.5}, &local));
        GeodeticPoint back;
        ASSERT_TRUE(t.ToGeodetic(local, &back));
        EXPECT_NEAR(back.longitude, lon, 1e-11);
        EXPECT_NEAR(back.latitude, lat, 1e-11);
        EXPECT_NEAR(back.height, 7.5, 1e-9);
      }
    }
  }
}

TEST(ControlArea, DistancesOutsideTheHull) {
  const ControlArea square({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {50, 50}, {100, 50}});
  EXPECT_EQ(square.hull().size(), 4u);
  EXPECT_DOUBLE_EQ(square.size(), std::sqrt(2.0) * 100);
  EXPECT_EQ(square.DistanceOutside(50, 50), 0.0);
  EXPECT_EQ(square.DistanceOutside(100, 100), 0.0);
  EXPECT_DOUBLE_EQ(square.DistanceOutside(130, 50), 30);
  EXPECT_DOUBLE_EQ(square.DistanceOutside(-30, -40), 50);
  const ControlArea line({{0, 0}, {10, 0}, {5, 0}});
  EXPECT_EQ(line.hull().size(), 2u);
  EXPECT_DOUBLE_EQ(line.DistanceOutside(5, 3), 3);
  EXPECT_DOUBLE_EQ(line.DistanceOutside(13, 4), 5);
  const ControlArea point({{7, 7}, {7, 7}});
  EXPECT_EQ(point.size(), 0.0);
  EXPECT_DOUBLE_EQ(point.DistanceOutside(10, 11), 5);
  EXPECT_TRUE(std::isinf(ControlArea().DistanceOutside(0, 0)));
  // Grid coordinates of millions of metres lose nothing.
  const ControlArea site({{4.9e5, 4.3e6}, {4.9e5 + 1, 4.3e6}, {4.9e5, 4.3e6 + 1}});
  EXPECT_EQ(site.DistanceOutside(4.9e5 + 0.25, 4.3e6 + 0.25), 0.0);
  EXPECT_NEAR(site.DistanceOutside(4.9e5 - 0.5, 4.3e6 + 0.5), 0.5, 1e-9);
}

// The distance outside is the least distance to an edge, each the square
// root of its square: taken as the root of the least square, it is the same
// to the bit (the root rounds correctly and never decreases), over random
// hulls and points around and inside them.
TEST(ControlArea, TheLeastDistanceToTheBit) {
  std::mt19937_64 random(1729);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int hullCase = 0; hullCase < 200; ++hullCase) {
    std::vector<PlanePoint> points;
    const int count = 3 + static_cast<int>(random() % 30);
    const double spread = std::ldexp(1.0, static_cast<int>(random() % 20));
    for (int k = 0; k < count; ++k) {
      points.push_back({495000 + spread * unit(random), 4319000 + spread * unit(random)});
    }
    const ControlArea area(points);
    const std::vector<PlanePoint>& hull = area.hull();
    for (int k = 0; k < 500; ++k) {
      const double e = 495000 + 3 * spread * unit(random);
      const double n = 4319000 + 3 * spread * unit(random);
      const double got = area.DistanceOutside(e, n);
      if (got == 0.0) continue;
      double expected = std::numeric_limits<double>::infinity();
      for (std::size_t i = 0; i < hull.size(); ++i) {
        const PlanePoint& a = hull[i];
        const PlanePoint& b = hull[(i + 1) % hull.size()];
        const double dx = b.east - a.east, dy = b.north - a.north;
        const double length2 = dx * dx + dy * dy;
        double t = 0.0;
        if (length2 > 0)
          t = std::clamp(((e - a.east) * dx + (n - a.north) * dy) / length2, 0.0, 1.0);
        const double ex = e - (a.east + t * dx), ey = n - (a.north + t * dy);
        expected = std::fmin(expected, std::sqrt(ex * ex + ey * ey));
      }
      ASSERT_EQ(got, expected) << hullCase << " " << k;
    }
  }
}

}  // namespace
