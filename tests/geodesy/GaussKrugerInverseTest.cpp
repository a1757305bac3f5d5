// The inverse of the Gauss–Krüger series: against GeographicLib's exact
// inverse (TransverseMercatorExact, scale 1 on the central meridian) within
// the series' own accuracy, and by round trips through the forward series,
// which must return the input to 1e-9 m or to the nearest grid point the
// series can reach in doubles.
#include <gtest/gtest.h>

#include <GeographicLib/TransverseMercatorExact.hpp>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "geodesy/GaussKruger.h"

using namespace quorvin;

namespace {

struct Named {
  const char* name;
  double a;  // m
  double f;
};

const Named kEllipsoids[] = {
    {"CGCS2000", 6378137, 1 / 298.257222101},
    {"XIAN80", 6378140, 1 / 298.257},
    {"BJ54", 6378245, 1 / 298.3},
    {"WGS84", 6378137, 1 / 298.257223563},
};

struct Grid {
  double L0, FE, FN, B0;
};

// A plain grid, a zone-prefixed easting with a southern false northing, and
// an origin latitude.
const Grid kGrids[] = {
    {117, 500000, 0, 0},
    {-123.5, 38500000, 10000000, 0},
    {105, 500000, 0, 30},
};

double Ulp(double v) { return std::nextafter(std::fabs(v), INFINITY) - std::fabs(v); }

std::string Where(const char* ellipsoid, const Grid& g, double L, double B) {
  char text[200];
  std::snprintf(text, sizeof text, "%s L0=%.17g FE=%.17g FN=%.17g B0=%g L=%.17g B=%.17g", ellipsoid,
                g.L0, g.FE, g.FN, g.B0, L, B);
  return text;
}

// How far from a target the series can be forced to land, in doubles (m):
// one step of the longitude and latitude in radians (which the series forms
// from the degrees given) moves the grid point by the radius times the step,
// and the grid coordinates are rounded doubles, before and after the false
// offsets are added. Worked out here from the ellipsoid, independently of
// the inverse's own bookkeeping.
struct Reach {
  double easting, northing;
};
Reach ReachAt(const Named& e, const Grid& g, double L, double B, double E, double N) {
  // The series' northing before the false northing and the origin's arc
  // are taken off.
  double unused = 0, originArc = 0;
  GaussKrugerForward(g.L0, g.B0, g.L0, 0, 0, e.a, e.f, 0, &unused, &originArc);
  const double series = N - g.FN + (std::fabs(g.B0) > 1e-6 ? originArc : 0);
  const double rho = kGaussKrugerRho;
  const double e2 = e.f * (2 - e.f);
  const double phi = B * rho;
  const double w = 1 - e2 * std::sin(phi) * std::sin(phi);
  const double nu = e.a / std::sqrt(w);
  const double meridional = e.a * (1 - e2) / (w * std::sqrt(w));
  const double scale = 1.02;  // the grid's scale factor within 10 degrees, and then some
  const double stepLambda = std::fmax(Ulp(L * rho), Ulp(L) * rho);
  const double stepPhi = std::fmax(Ulp(phi), Ulp(B) * rho);
  Reach r;
  r.easting = std::fmax(
      1e-9, scale * nu * std::cos(phi) * stepLambda + 2 * std::fmax(Ulp(E), Ulp(E - g.FE)));
  r.northing = std::fmax(1e-9, scale * meridional * stepPhi +
                                   2 * std::fmax(Ulp(N), std::fmax(Ulp(N - g.FN), Ulp(series))));
  return r;
}

TEST(GaussKrugerInverse, ForwardOfTheInverseReturnsTheInput) {
  long points = 0, withinNanometre = 0;
  for (const Named& e : kEllipsoids) {
    for (const Grid& g : kGrids) {
      const GaussKrugerProjection grid(g.L0, g.FE, g.FN, e.a, e.f, g.B0);
      for (double B = -84; B <= 84; B += 1.75) {
        for (double d = -6; d <= 6; d += 0.375) {
          // Grid coordinates that are no output of the forward series.
          double E = 0, N = 0;
          grid.Forward(g.L0 + d, B, &E, &N);
          E += 0.1234567891;
          N -= 0.9876543219;
          SCOPED_TRACE(Where(e.name, g, g.L0 + d, B));
          double L = 0, Bi = 0;
          ASSERT_TRUE(grid.Inverse(E, N, &L, &Bi));
          double E2 = 0, N2 = 0;
          grid.Forward(L, Bi, &E2, &N2);
          const Reach reach = ReachAt(e, g, L, Bi, E, N);
          EXPECT_LE(std::fabs(E2 - E), reach.easting);
          EXPECT_LE(std::fabs(N2 - N), reach.northing);
          ++points;
          if (std::fabs(E2 - E) <= 1e-9 && std::fabs(N2 - N) <= 1e-9) ++withinNanometre;
        }
      }
    }
  }
  // Most points reach the nanometre; the others are where the doubles are
  // coarser (longitudes beyond 114.6 degrees in radians, high latitudes,
  // zone-prefixed eastings).
  EXPECT_GT(withinNanometre, points / 3);
}

// The inverse is the best the doubles allow: no neighbouring longitude or
// latitude brings the forward series closer to the target.
TEST(GaussKrugerInverse, NoNeighbouringPointComesCloser) {
  const Named& e = kEllipsoids[0];
  const Grid g{117, 500000, 0, 0};
  const GaussKrugerProjection grid(g.L0, g.FE, g.FN, e.a, e.f, g.B0);
  for (double B = -80; B <= 80; B += 7.3) {
    for (double d = -5.5; d <= 5.5; d += 1.1) {
      double E = 0, N = 0;
      grid.Forward(g.L0 + d, B, &E, &N);
      E += 0.3141592653;
      N += 0.2718281828;
      double L = 0, Bi = 0;
      ASSERT_TRUE(grid.Inverse(E, N, &L, &Bi));
      double E2 = 0, N2 = 0;
      grid.Forward(L, Bi, &E2, &N2);
      const Reach reach = ReachAt(e, g, L, Bi, E, N);
      const double best =
          std::fmax(std::fabs(E2 - E) / reach.easting, std::fabs(N2 - N) / reach.northing);
      for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
          const double Ln = i == 0 ? L : std::nextafter(L, i * INFINITY);
          const double Bn = j == 0 ? Bi : std::nextafter(Bi, j * INFINITY);
          double En = 0, Nn = 0;
          grid.Forward(Ln, Bn, &En, &Nn);
          const double other =
              std::fmax(std::fabs(En - E) / reach.easting, std::fabs(Nn - N) / reach.northing);
          SCOPED_TRACE(Where(e.name, g, Ln, Bn));
          // Within the tolerance any point will do; beyond it none may be
          // better.
          if (best > 1) {
            EXPECT_GE(other, best);
          }
        }
      }
    }
  }
}

// Against the exact inverse: the series inverts its own forward, so its
// difference from the exact inverse is the forward series' error, which
// docs/accuracy.md tabulates: within 1 mm up to 4 degrees from the central
// meridian (0.8 mm of it the meridian arc at 60 degrees), 3.3 mm at 5 and
// 11.5 mm at 6 degrees, up to 60 degrees of latitude.
TEST(GaussKrugerInverse, AgreesWithTheExactInverseWithinTheSeriesAccuracy) {
  const double toleranceMm[] = {0.8, 0.8, 0.8, 0.8, 1.0, 3.4, 11.6};  // per degree band
  for (const Named& e : kEllipsoids) {
    const GeographicLib::TransverseMercatorExact exact(e.a, e.f, 1);
    for (const Grid& g : {Grid{117, 500000, 0, 0}, Grid{-123.5, 38500000, 10000000, 0}}) {
      const GaussKrugerProjection grid(g.L0, g.FE, g.FN, e.a, e.f, g.B0);
      for (double B = -60; B <= 60; B += 2.5) {
        for (double d = -6; d <= 6; d += 0.25) {
          double x = 0, y = 0;
          exact.Forward(g.L0, B, g.L0 + d, x, y);
          double Lx = 0, Bx = 0;
          exact.Reverse(g.L0, x, y, Bx, Lx);
          double L = 0, Bi = 0;
          SCOPED_TRACE(Where(e.name, g, g.L0 + d, B));
          ASSERT_TRUE(grid.Inverse(x + g.FE, y + g.FN, &L, &Bi));
          // The difference as a ground distance (m).
          const double phi = Bx * kGaussKrugerRho;
          const double east = (L - Lx) * kGaussKrugerRho * e.a * std::cos(phi);
          const double north = (Bi - Bx) * kGaussKrugerRho * e.a;
          const double tolerance = toleranceMm[static_cast<int>(std::ceil(std::fabs(d)))] * 1e-3;
          EXPECT_LE(std::hypot(east, north), tolerance * 1.01);
        }
      }
    }
  }
}

TEST(GaussKrugerInverse, RefusesWhatHasNoInverse) {
  const Named& e = kEllipsoids[0];
  double L = 0, B = 0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(GaussKrugerInverse(nan, 4e6, 117, 500000, 0, e.a, e.f, 0, &L, &B));
  EXPECT_FALSE(GaussKrugerInverse(500000, INFINITY, 117, 500000, 0, e.a, e.f, 0, &L, &B));
  // Northings beyond the pole.
  EXPECT_FALSE(GaussKrugerInverse(500000, 1.2e7, 117, 500000, 0, e.a, e.f, 0, &L, &B));
  EXPECT_FALSE(GaussKrugerInverse(500000, -1.2e7, 117, 500000, 0, e.a, e.f, 0, &L, &B));
}

TEST(GaussKrugerInverse, FreeFunctionAndGridAgree) {
  const Named& e = kEllipsoids[2];
  const GaussKrugerProjection grid(111, 500000, 0, e.a, e.f, 12.5);
  double L1 = 0, B1 = 0, L2 = 0, B2 = 0;
  ASSERT_TRUE(grid.Inverse(612345.678, 3456789.012, &L1, &B1));
  ASSERT_TRUE(
      GaussKrugerInverse(612345.678, 3456789.012, 111, 500000, 0, e.a, e.f, 12.5, &L2, &B2));
  EXPECT_EQ(L1, L2);
  EXPECT_EQ(B1, B2);
  // On the central meridian the longitude is the meridian's.
  double E = 0, N = 0;
  GaussKrugerForward(111, 40, 111, 500000, 0, e.a, e.f, 12.5, &E, &N);
  ASSERT_TRUE(grid.Inverse(E, N, &L1, &B1));
  EXPECT_NEAR(L1, 111, 1e-13);
  EXPECT_NEAR(B1, 40, 1e-13);
}

}  // namespace
