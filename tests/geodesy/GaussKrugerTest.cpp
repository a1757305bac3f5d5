// The Gauss–Krüger series against the exact transverse Mercator (GeographicLib,
// scale 1 on the central meridian), its exact values and symmetries, and a few
// fixed bit patterns that pin the evaluation order of the series.
#include <gtest/gtest.h>

#include <GeographicLib/TransverseMercatorExact.hpp>
#include <cmath>
#include <cstdio>
#include <string>

#include "geodesy/Ellipsoid.h"
#include "geodesy/GaussKruger.h"

using namespace quorvin;

namespace {

struct Named {
  const char* name;
  double a;  // m
  double f;
};

// The four distinct ellipsoids of the name table.
const Named kEllipsoids[] = {
    {"CGCS2000", 6378137, 1 / 298.257222101},
    {"XIAN80", 6378140, 1 / 298.257},
    {"BJ54", 6378245, 1 / 298.3},
    {"WGS84", 6378137, 1 / 298.257223563},
};

struct Grid {
  double L0, FE, FN;
};

// Central meridians and false offsets the oracle runs over; the largest
// offsets are those of a zone-prefixed easting and a southern false northing.
const Grid kGrids[] = {
    {0, 0, 0},
    {117, 500000, 0},
    {-123.5, 38500000, 10000000},
};

struct Projected {
  double easting = 0;   // m
  double northing = 0;  // m
};

Projected Series(double L, double B, double L0, double FE, double FN, double a, double f,
                 double B0) {
  Projected p;
  GaussKrugerForward(L, B, L0, FE, FN, a, f, B0, &p.easting, &p.northing);
  return p;
}

// Terms of the meridian arc in e^8 that the series leaves out (m). With them
// added, the series' arc agrees with the exact one to a few micrometres up to
// 60 degrees, so the arc can be checked far more tightly than its own
// truncation error.
double ArcEighthOrderTerms(double a, double f, double phi) {
  const double e2 = f * (2 - f);
  const double e8 = e2 * e2 * e2 * e2;
  return a * e8 *
         (-175.0 / 16384 * phi - 105.0 / 4096 * std::sin(2 * phi) +
          525.0 / 16384 * std::sin(4 * phi) - 175.0 / 12288 * std::sin(6 * phi) +
          315.0 / 131072 * std::sin(8 * phi));
}

constexpr double kMm = 1e-3;  // m

// Latitude bands of 15 degrees: [0, 15], (15, 30], (30, 45], (45, 60].
int LatitudeBand(double absLatitude) {
  const int band = static_cast<int>(std::ceil(absLatitude / 15 - 1e-12)) - 1;
  return band < 0 ? 0 : band;
}

// Distance bands of 1 degree from the central meridian: (0, 1], ..., (5, 6].
int DistanceBand(double distance) {
  const int band = static_cast<int>(std::ceil(distance - 1e-12)) - 1;
  return band < 0 ? 0 : band;
}

// Largest |series - exact| (mm) measured on the test grid below, plus 0.04 to
// 0.05 mm of headroom. Rows: latitude bands; columns: distance bands. Easting:
// the easting less the false easting; northing: the northing less that of the
// central meridian at the same latitude (the meridian arc is checked on its
// own). Measured worst cells: easting 11.492 mm at the equator 6 degrees out,
// northing 0.609 mm.
struct Tolerance {
  double easting, northing;  // mm
};
const Tolerance kOffMeridianTolerance[4][6] = {
    {{0.05, 0.04}, {0.05, 0.05}, {0.14, 0.05}, {0.75, 0.07}, {3.30, 0.19}, {11.54, 0.65}},
    {{0.04, 0.04}, {0.05, 0.05}, {0.09, 0.05}, {0.36, 0.07}, {1.54, 0.19}, {5.36, 0.64}},
    {{0.04, 0.04}, {0.05, 0.04}, {0.09, 0.05}, {0.40, 0.05}, {1.72, 0.09}, {6.00, 0.23}},
    {{0.04, 0.04}, {0.05, 0.04}, {0.07, 0.05}, {0.22, 0.05}, {0.89, 0.09}, {3.03, 0.22}},
};

// Meridian arc (northing on the central meridian), mm per latitude band:
// measured worst 0.0003, 0.0272, 0.2541, 0.7598 plus headroom; and after adding
// the e^8 terms, measured worst 0.0033.
const double kArcTolerance[4] = {0.05, 0.07, 0.30, 0.80};
constexpr double kArcWithEighthOrderTolerance = 0.01;  // mm

std::string Where(const char* ellipsoid, double L0, double L, double B) {
  char text[160];
  std::snprintf(text, sizeof text, "%s L0=%.17g L=%.17g B=%.17g", ellipsoid, L0, L, B);
  return text;
}

TEST(GaussKrugerAgainstExact, MeridianArcWithinItsTruncationError) {
  for (const Named& e : kEllipsoids) {
    const GeographicLib::TransverseMercatorExact exact(e.a, e.f, 1);
    for (const Grid& g : kGrids) {
      for (int i = -24; i <= 24; ++i) {
        const double B = 2.5 * i;
        SCOPED_TRACE(Where(e.name, g.L0, g.L0, B));
        double x = 0, y = 0;
        exact.Forward(g.L0, B, g.L0, x, y);
        const Projected p = Series(g.L0, B, g.L0, g.FE, g.FN, e.a, e.f, 0);
        const double difference = p.northing - g.FN - y;
        EXPECT_LE(std::fabs(difference), kArcTolerance[LatitudeBand(std::fabs(B))] * kMm);
        const double phi = B * kGaussKrugerRho;
        EXPECT_LE(std::fabs(difference + ArcEighthOrderTerms(e.a, e.f, phi)),
                  kArcWithEighthOrderTolerance * kMm);
      }
    }
  }
}

TEST(GaussKrugerAgainstExact, OffTheMeridianWithinTheMeasuredEnvelope) {
  double worst[4][6][2] = {};
  for (const Named& e : kEllipsoids) {
    const GeographicLib::TransverseMercatorExact exact(e.a, e.f, 1);
    for (const Grid& g : kGrids) {
      for (int i = -24; i <= 24; ++i) {
        const double B = 2.5 * i;
        double x0 = 0, y0 = 0;
        exact.Forward(g.L0, B, g.L0, x0, y0);
        const Projected onMeridian = Series(g.L0, B, g.L0, g.FE, g.FN, e.a, e.f, 0);
        for (int j = -24; j <= 24; ++j) {
          if (j == 0) continue;
          const double L = g.L0 + 0.25 * j;
          SCOPED_TRACE(Where(e.name, g.L0, L, B));
          double x = 0, y = 0;
          exact.Forward(g.L0, B, L, x, y);
          const Projected p = Series(L, B, g.L0, g.FE, g.FN, e.a, e.f, 0);
          const int lat = LatitudeBand(std::fabs(B));
          const int dist = DistanceBand(std::fabs(0.25 * j));
          const double dE = std::fabs(p.easting - g.FE - x);
          const double dN = std::fabs((p.northing - onMeridian.northing) - (y - y0));
          EXPECT_LE(dE, kOffMeridianTolerance[lat][dist].easting * kMm);
          EXPECT_LE(dN, kOffMeridianTolerance[lat][dist].northing * kMm);
          worst[lat][dist][0] = std::fmax(worst[lat][dist][0], dE);
          worst[lat][dist][1] = std::fmax(worst[lat][dist][1], dN);
        }
      }
    }
  }
  // The envelope is a two-sided ratchet and must stay so: if the series got
  // better, the tolerances should come down with it, or a later regression
  // would go unnoticed.
  for (int lat = 0; lat < 4; ++lat) {
    for (int dist = 0; dist < 6; ++dist) {
      SCOPED_TRACE(testing::Message()
                   << "band " << lat << "," << dist << " worst " << worst[lat][dist][0] / kMm
                   << " / " << worst[lat][dist][1] / kMm << " mm");
      EXPECT_GE(worst[lat][dist][0], (kOffMeridianTolerance[lat][dist].easting - 0.06) * kMm);
      EXPECT_GE(worst[lat][dist][1], (kOffMeridianTolerance[lat][dist].northing - 0.06) * kMm);
    }
  }
}

// An origin latitude moves every northing by minus the meridian arc to it, and
// leaves the eastings alone.
TEST(GaussKrugerAgainstExact, OriginLatitudeShiftsByTheArcToIt) {
  const double origins[] = {-60, -45, -20, -0.5, 1e-5, 12.5, 36.5, 45, 60};
  const double points[][2] = {{117, 39}, {111.5, -59}, {122.75, 0}, {119.25, 27.5}};
  for (const Named& e : kEllipsoids) {
    const GeographicLib::TransverseMercatorExact exact(e.a, e.f, 1);
    for (double B0 : origins) {
      double x0 = 0, y0 = 0;
      exact.Forward(117, B0, 117, x0, y0);
      const double phi0 = B0 * kGaussKrugerRho;
      for (const auto& point : points) {
        SCOPED_TRACE(Where(e.name, 117, point[0], point[1]) + " B0=" + std::to_string(B0));
        const Projected base = Series(point[0], point[1], 117, 500000, 2000, e.a, e.f, 0);
        const Projected shifted = Series(point[0], point[1], 117, 500000, 2000, e.a, e.f, B0);
        EXPECT_EQ(shifted.easting, base.easting);
        const double shift = shifted.northing - base.northing;
        EXPECT_LE(std::fabs(shift + y0), kArcTolerance[LatitudeBand(std::fabs(B0))] * kMm);
        EXPECT_LE(std::fabs(shift + y0 - ArcEighthOrderTerms(e.a, e.f, phi0)),
                  kArcWithEighthOrderTolerance * kMm);
      }
    }
  }
}

// The sample control point lies about 92 km west of central meridian 117.
TEST(GaussKrugerAgainstExact, SampleControlPoint) {
  const Named& wgs84 = kEllipsoids[3];
  const GeographicLib::TransverseMercatorExact exact(wgs84.a, wgs84.f, 1);
  double x = 0, y = 0;
  exact.Forward(117, 39.00590114, 115.93063518, x, y);
  const Projected p = Series(115.93063518, 39.00590114, 117, 500000, 0, wgs84.a, wgs84.f, 0);
  EXPECT_NEAR(p.easting, 500000 + x, 0.05 * kMm);
  EXPECT_NEAR(p.northing, y, 0.2 * kMm);
  EXPECT_GT(p.easting, 407000);
  EXPECT_LT(p.easting, 408000);
}

// ---------------------------------------------------------------------------
// Exact values and symmetries.

struct ExactCase {
  double B, L0, FE, FN, B0;
  int ellipsoid;
};

class OnTheCentralMeridian : public testing::TestWithParam<ExactCase> {};

TEST_P(OnTheCentralMeridian, EastingIsTheFalseEastingExactly) {
  const ExactCase& c = GetParam();
  const Named& e = kEllipsoids[c.ellipsoid];
  const Projected p = Series(c.L0, c.B, c.L0, c.FE, c.FN, e.a, e.f, c.B0);
  EXPECT_EQ(p.easting, c.FE);
  // Its northing is the meridian arc, less the arc to the origin latitude.
  const GeographicLib::TransverseMercatorExact exact(e.a, e.f, 1);
  double x = 0, y = 0, x0 = 0, y0 = 0;
  exact.Forward(c.L0, c.B, c.L0, x, y);
  if (std::fabs(c.B0) > 1e-6) exact.Forward(c.L0, c.B0, c.L0, x0, y0);
  EXPECT_NEAR(p.northing, y - y0 + c.FN, 2 * kArcTolerance[3] * kMm);
}

INSTANTIATE_TEST_SUITE_P(Cases, OnTheCentralMeridian,
                         testing::Values(ExactCase{39.00590114, 117, 500000, 0, 0, 3},
                                         ExactCase{-33.25, 117, 500000, 10000000, 0, 0},
                                         ExactCase{0, 0, 0, 0, 0, 1},
                                         ExactCase{59.999, -123.5, 38500000, -5000, 30, 2},
                                         ExactCase{-12.5, 3.0000001, 123.456, 0, -45, 0},
                                         ExactCase{80, 179.5, 500000, 0, 1e-6, 3}));

class OnTheEquator : public testing::TestWithParam<ExactCase> {};

// Here ExactCase::B is the longitude's distance from the central meridian.
TEST_P(OnTheEquator, NorthingIsTheFalseNorthingExactly) {
  const ExactCase& c = GetParam();
  const Named& e = kEllipsoids[c.ellipsoid];
  for (double side : {1.0, -1.0}) {
    const Projected p = Series(c.L0 + side * c.B, 0, c.L0, c.FE, c.FN, e.a, e.f, c.B0);
    EXPECT_EQ(p.northing, c.FN);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OnTheEquator,
                         testing::Values(ExactCase{1.5, 117, 500000, 0, 0, 3},
                                         ExactCase{6, 117, 500000, 10000000, 1e-6, 0},
                                         ExactCase{0.25, 0, 0, 0, -1e-6, 1},
                                         ExactCase{45, -75, 0, -1234.5, 0, 2},
                                         ExactCase{0, 117, 500000, 3, 0, 3}));

struct MirrorCase {
  double L0, d, B, FE, FN;
  int ellipsoid;
};

void PrintTo(const MirrorCase& c, std::ostream* os) {
  *os << "L0=" << c.L0 << " d=" << c.d << " B=" << c.B << " FE=" << c.FE << " FN=" << c.FN;
}

class Mirrored : public testing::TestWithParam<MirrorCase> {};

TEST_P(Mirrored, AboutTheCentralMeridian) {
  const MirrorCase& c = GetParam();
  const Named& e = kEllipsoids[c.ellipsoid];
  const Projected east = Series(c.L0 + c.d, c.B, c.L0, c.FE, c.FN, e.a, e.f, 0);
  const Projected west = Series(c.L0 - c.d, c.B, c.L0, c.FE, c.FN, e.a, e.f, 0);
  EXPECT_GT(east.easting, c.FE);
  EXPECT_LT(west.easting, c.FE);
  if (c.L0 == 0 && c.FE == 0 && c.FN == 0) {
    // The longitude difference is then negated exactly, and so is x.
    EXPECT_EQ(west.easting, -east.easting);
    EXPECT_EQ(west.northing, east.northing);
  } else {
    // Otherwise only to the rounding of the angles and the offsets.
    EXPECT_NEAR(west.easting - c.FE, c.FE - east.easting, 1e-8);
    EXPECT_NEAR(west.northing, east.northing, 1e-8);
  }
}

TEST_P(Mirrored, AboutTheEquator) {
  const MirrorCase& c = GetParam();
  const Named& e = kEllipsoids[c.ellipsoid];
  for (double B0 : {0.0, 1e-6, -1e-6}) {
    const Projected north = Series(c.L0 + c.d, c.B, c.L0, c.FE, c.FN, e.a, e.f, B0);
    const Projected south = Series(c.L0 + c.d, -c.B, c.L0, c.FE, c.FN, e.a, e.f, B0);
    EXPECT_EQ(south.easting, north.easting);
    if (c.FN == 0) {
      EXPECT_EQ(south.northing, -north.northing);
    } else {
      EXPECT_NEAR(south.northing, 2 * c.FN - north.northing, 1e-8);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Mirrored,
                         testing::Values(MirrorCase{0, 2.75, 41.5, 0, 0, 0},
                                         MirrorCase{0, 6, 7.25, 0, 0, 2},
                                         MirrorCase{117, 1.06936482, 39.00590114, 500000, 0, 3},
                                         MirrorCase{-123.5, 4.5, 59.75, 38500000, 10000000, 1},
                                         MirrorCase{3, 1e-7, 12, 500000, -2500, 0}));

TEST(OriginLatitude, AMillionthOfADegreeCountsAsTheEquator) {
  const Named& e = kEllipsoids[3];
  const Projected base = Series(118.5, 30.5, 117, 500000, 0, e.a, e.f, 0);
  for (double B0 : {1e-6, -1e-6, 5e-7, 0.0, -0.0}) {
    const Projected p = Series(118.5, 30.5, 117, 500000, 0, e.a, e.f, B0);
    EXPECT_EQ(p.easting, base.easting) << B0;
    EXPECT_EQ(p.northing, base.northing) << B0;
  }
  // Just above it, the arc to the origin (about 0.11 m per millionth of a
  // degree) is subtracted; a southern origin moves the northings up.
  const GeographicLib::TransverseMercatorExact exact(e.a, e.f, 1);
  for (double B0 : {std::nextafter(1e-6, 1.0), std::nextafter(-1e-6, -1.0), 2e-6, -3e-6}) {
    double x0 = 0, y0 = 0;
    exact.Forward(117, B0, 117, x0, y0);
    const Projected p = Series(118.5, 30.5, 117, 500000, 0, e.a, e.f, B0);
    EXPECT_EQ(p.easting, base.easting) << B0;
    EXPECT_NEAR(p.northing - base.northing, -y0, 1e-8) << B0;
    if (B0 > 0) {
      EXPECT_LT(p.northing, base.northing - 0.1) << B0;
    } else {
      EXPECT_GT(p.northing, base.northing + 0.1) << B0;
    }
  }
}

TEST(GaussKruger, NonFiniteInputGivesNonFiniteOutput) {
  const Named& e = kEllipsoids[3];
  const double nan = std::nan("");
  Projected p = Series(nan, 30, 117, 500000, 0, e.a, e.f, 0);
  EXPECT_TRUE(std::isnan(p.easting));
  EXPECT_TRUE(std::isnan(p.northing));
  p = Series(118, nan, 117, 500000, 0, e.a, e.f, 0);
  EXPECT_TRUE(std::isnan(p.easting));
  EXPECT_TRUE(std::isnan(p.northing));
  p = Series(118, 30, 117, 500000, 0, e.a, e.f, nan);  // NaN fails |B0| > 1e-6
  EXPECT_FALSE(std::isnan(p.northing));
  p = Series(118, 30, 117, 500000, 0, e.a, e.f, INFINITY);
  EXPECT_FALSE(std::isfinite(p.northing));
}

// ---------------------------------------------------------------------------
// Evaluation order. Grid coordinates are compared byte for byte downstream, so
// the order and grouping of every sum and product is part of the result. The
// hex-float values below were taken once from this implementation after the
// expressions had been checked term by term against the written order, and
// they lock that order: regrouping any sum or product, folding a power of A,
// fusing a multiply-add or changing the degree factor shows up as a changed
// bit. (They also rely on the platform's sin, cos, tan and sqrt; glibc on
// x86-64 here.) Each case is also checked against an extended-precision
// evaluation of the same series, so what is locked is the series and not a
// slip in it.

struct LockCase {
  double L, B, L0, FE, FN, a, f, B0;
  double easting, northing;  // expected bit patterns
};

// The series in long double, with the same degree factor.
void SeriesLongDouble(const LockCase& c, long double* easting, long double* northing) {
  const long double rho = kGaussKrugerRho;
  const long double f = c.f, a = c.a;
  const long double phi = c.B * rho;
  const long double e2 = 2 * f - f * f;
  const long double ep2 = e2 / (1 - e2);
  const long double s = sinl(phi), co = cosl(phi), t = tanl(phi);
  const long double N = a / sqrtl(1 - e2 * s * s);
  const long double T = t * t, C = ep2 * co * co;
  const long double A = (c.L * rho - c.L0 * rho) * co;
  auto arc = [&](long double p) {
    const long double m1 = 1 - e2 / 4 - 3 * e2 * e2 / 64 - 5 * e2 * e2 * e2 / 256;
    const long double m2 = 3 * e2 / 8 + 3 * e2 * e2 / 32 + 45 * e2 * e2 * e2 / 1024;
    const long double m3 = 15 * e2 * e2 / 256 + 45 * e2 * e2 * e2 / 1024;
    const long double m4 = 35 * e2 * e2 * e2 / 3072;
    return a * (m1 * p - m2 * sinl(2 * p) + m3 * sinl(4 * p) - m4 * sinl(6 * p));
  };
  const long double x = N * (A + (1 - T + C) * powl(A, 3) / 6 +
                             (5 - 18 * T + T * T + 72 * C - 58 * ep2) * powl(A, 5) / 120);
  long double y = arc(phi) + N * t *
                                 (A * A / 2 + (5 - T + 9 * C + 4 * C * C) * powl(A, 4) / 24 +
                                  (61 - 58 * T + T * T + 600 * C - 330 * ep2) * powl(A, 6) / 720);
  if (std::fabs(c.B0) > 1e-6) y -= arc(c.B0 * rho);
  *easting = x + c.FE;
  *northing = y + c.FN;
}

class LockedBits : public testing::TestWithParam<LockCase> {};

TEST_P(LockedBits, ExactBitPattern) {
  const LockCase& c = GetParam();
  const Projected p = Series(c.L, c.B, c.L0, c.FE, c.FN, c.a, c.f, c.B0);
  EXPECT_EQ(p.easting, c.easting) << std::hexfloat << p.easting;
  EXPECT_EQ(p.northing, c.northing) << std::hexfloat << p.northing;
  long double easting = 0, northing = 0;
  SeriesLongDouble(c, &easting, &northing);
  EXPECT_NEAR(static_cast<double>(easting), c.easting, 1e-8);
  EXPECT_NEAR(static_cast<double>(northing), c.northing, 1e-8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockedBits,
    testing::Values(
        // The sample control point, WGS 84, central meridian 117.
        LockCase{115.93063518, 39.00590114, 117, 500000, 0, 6378137, 0.0033528106647474805, 0,
                 0x1.8dd2d587edb1bp+18, 0x1.07a75cc9a540ep+22},
        // Far out and far south on Krassovsky, with a northern origin
        // latitude and a southern false northing.
        LockCase{123.75, -57.5, 117, 500000, 10000000, 6378245, 0.003352329869259135, 36.5,
                 0x1.b98e1d95fbdedp+19, -0x1.aaaf957ee91ep+18},
        // Points found by searching for places where regrouping a term
        // changes a bit: the powers of A taken left to right, a series term
        // divided before it is multiplied, the x terms summed right to left,
        // N multiplied into the bracket before tan, a distributed into the
        // arc, the longitude difference taken in degrees, e^2 as f(2 - f),
        // pi/180 as the degree factor, and a fused multiply-add each change
        // at least one of these values.
        LockCase{114.1958, 32.9103, 117, 0, 0, 6378245, 0.003352329869259135, 0,
                 -0x1.00397fda514aap+18, 0x1.bd1c9699958b2p+21},
        LockCase{2.5732, -22.494, 0, 500000, 0, 6378140, 0.0033528131778969143, 0,
                 0x1.7575f2685f8fep+19, -0x1.300ce383e1b2cp+21},
        LockCase{-5.6331, -30.893, 0, 500000, 0, 6378140, 0.0033528131778969143, 0,
                 -0x1.30ac4a982f26p+15, -0x1.a30943f2453d6p+21}));

}  // namespace
