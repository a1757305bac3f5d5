#include "geodesy/GaussKruger.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quorvin {

// Every expression below is written in the order and grouping that fixes the
// last bits of the result: sums run left to right, a power of A is a repeated
// product, a coefficient term starts with its integer, and each series term is
// its bracket times the power of A, divided by its constant afterwards. The
// library is compiled with -ffp-contract=off so that no multiply-add is fused.
// The constants that depend only on the ellipsoid and the origin are computed
// once per grid, by the expressions a per-point evaluation would use, so they
// have the same bits.

GaussKrugerProjection::GaussKrugerProjection(double L0, double FE, double FN, double a, double f,
                                             double B0)
    : L0_(L0), FE_(FE), FN_(FN), a_(a) {
  lambda0_ = L0 * kGaussKrugerRho;
  e2_ = 2 * f - f * f;
  ep2_ = e2_ / (1 - e2_);
  const double e2 = e2_;
  m1_ = 1 - e2 / 4 - 3 * e2 * e2 / 64 - 5 * e2 * e2 * e2 / 256;
  m2_ = 3 * e2 / 8 + 3 * e2 * e2 / 32 + 45 * e2 * e2 * e2 / 1024;
  m3_ = 15 * e2 * e2 / 256 + 45 * e2 * e2 * e2 / 1024;
  m4_ = 35 * e2 * e2 * e2 / 3072;
  // Compatibility: an origin latitude of a millionth of a degree is the
  // equator; the northing is then measured from the equator itself.
  subtractOriginArc_ = std::fabs(B0) > 1e-6;
  originArc_ = subtractOriginArc_ ? MeridianArc(B0 * kGaussKrugerRho) : 0.0;

  // Inverse of the meridian arc (footpoint latitude), in the third
  // flattening-like e1 = (1 - sqrt(1 - e^2)) / (1 + sqrt(1 - e^2)).
  const double root = std::sqrt(1 - e2);
  const double e1 = (1 - root) / (1 + root);
  f1_ = 3 * e1 / 2 - 27 * e1 * e1 * e1 / 32;
  f2_ = 21 * e1 * e1 / 16 - 55 * e1 * e1 * e1 * e1 / 32;
  f3_ = 151 * e1 * e1 * e1 / 96;
  f4_ = 1097 * e1 * e1 * e1 * e1 / 512;
}

// Meridian arc from the equator to latitude phi (radians), expanded to e^6.
double GaussKrugerProjection::MeridianArc(double phi) const {
  return a_ *
         (m1_ * phi - m2_ * std::sin(2 * phi) + m3_ * std::sin(4 * phi) - m4_ * std::sin(6 * phi));
}

void GaussKrugerProjection::Forward(double L, double B, double* easting, double* northing) const {
  Evaluate(L, B, easting, northing, nullptr);
}

void GaussKrugerProjection::Evaluate(double L, double B, double* easting, double* northing,
                                     Derivatives* derivatives) const {
  const double lambda = L * kGaussKrugerRho;
  const double phi = B * kGaussKrugerRho;

  const double e2 = e2_;    // first eccentricity squared
  const double ep2 = ep2_;  // second eccentricity squared
  const double sinPhi = std::sin(phi);
  const double cosPhi = std::cos(phi);
  const double tanPhi = std::tan(phi);

  const double N = a_ / std::sqrt(1 - e2 * sinPhi * sinPhi);  // prime vertical
  const double T = tanPhi * tanPhi;
  const double C = ep2 * cosPhi * cosPhi;
  const double A = (lambda - lambda0_) * cosPhi;

  const double A2 = A * A;
  const double A3 = A * A * A;
  const double A4 = A * A * A * A;
  const double A5 = A * A * A * A * A;
  const double A6 = A * A * A * A * A * A;

  const double x =
      N * (A + (1 - T + C) * A3 / 6 + (5 - 18 * T + T * T + 72 * C - 58 * ep2) * A5 / 120);

  double y = MeridianArc(phi) + N * tanPhi *
                                    (A2 / 2 + (5 - T + 9 * C + 4 * C * C) * A4 / 24 +
                                     (61 - 58 * T + T * T + 600 * C - 330 * ep2) * A6 / 720);

  if (subtractOriginArc_) y = y - originArc_;

  *easting = x + FE_;
  *northing = y + FN_;

  if (derivatives != nullptr) {
    // The series' derivatives along the longitude (per radian); those along
    // the latitude follow from conformality, which the series has to its
    // truncation error: with the isometric latitude psi, dx/dpsi = -dy/dlambda
    // and dy/dpsi = dx/dlambda.
    derivatives->xLambda =
        N * cosPhi *
        (1 + (1 - T + C) * A2 / 2 + (5 - 18 * T + T * T + 72 * C - 58 * ep2) * A4 / 24);
    derivatives->yLambda = N * tanPhi * cosPhi *
                           (A + (5 - T + 9 * C + 4 * C * C) * A3 / 6 +
                            (61 - 58 * T + T * T + 600 * C - 330 * ep2) * A5 / 120);
    derivatives->psiPhi = (1 - e2) / ((1 - e2 * sinPhi * sinPhi) * cosPhi);
    derivatives->lambda = lambda;
    derivatives->phi = phi;
  }
}

namespace {

// The spacing of doubles just above |value|: the next double up, the one
// whose bits count one more, less |value| (nextafter's, without its call).
double Ulp(double value) {
  const double magnitude = std::fabs(value);
  std::uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  ++bits;
  double next;
  std::memcpy(&next, &bits, sizeof next);
  return next - magnitude;
}

// fmax of two values of which at most one is NaN (the other, then), for
// values that are not both zeros, without the call.
double Larger(double a, double b) { return a != a ? b : (a < b ? b : a); }

// value moved by steps units in the last place (down when negative).
double StepUlps(double value, int steps) {
  const double towards = steps < 0 ? -std::numeric_limits<double>::infinity()
                                   : std::numeric_limits<double>::infinity();
  for (int k = 0; k < std::abs(steps); ++k) value = std::nextafter(value, towards);
  return value;
}

}  // namespace

void GaussKrugerProjection::StartingPoint(double easting, double northing, double* L,
                                          double* B) const {
  // Snyder's inverse series about the footpoint latitude phi1, the latitude
  // whose meridian arc is the northing y.
  const double x = easting - FE_;
  const double y = (northing - FN_) + originArc_;
  const double mu = y / (a_ * m1_);
  const double phi1 = mu + f1_ * std::sin(2 * mu) + f2_ * std::sin(4 * mu) +
                      f3_ * std::sin(6 * mu) + f4_ * std::sin(8 * mu);
  const double sin1 = std::sin(phi1);
  const double cos1 = std::cos(phi1);
  const double tan1 = std::tan(phi1);
  const double w = 1 - e2_ * sin1 * sin1;
  const double N1 = a_ / std::sqrt(w);
  const double R1 = a_ * (1 - e2_) / (w * std::sqrt(w));
  const double T1 = tan1 * tan1;
  const double C1 = ep2_ * cos1 * cos1;
  const double D = x / N1;
  const double D2 = D * D;
  const double D4 = D2 * D2;
  const double phi =
      phi1 -
      (N1 * tan1 / R1) *
          (D2 / 2 - (5 + 3 * T1 + 10 * C1 - 4 * C1 * C1 - 9 * ep2_) * D4 / 24 +
           (61 + 90 * T1 + 298 * C1 + 45 * T1 * T1 - 252 * ep2_ - 3 * C1 * C1) * D4 * D2 / 720);
  const double dlambda =
      (D - (1 + 2 * T1 + C1) * D2 * D / 6 +
       (5 - 2 * C1 + 28 * T1 - 3 * C1 * C1 + 8 * ep2_ + 24 * T1 * T1) * D4 * D / 120) /
      cos1;
  *B = phi / kGaussKrugerRho;
  *L = L0_ + dlambda / kGaussKrugerRho;
}

GaussKrugerProjection::Resolution GaussKrugerProjection::ResolutionAt(double easting,
                                                                      double northing, double L,
                                                                      double B,
                                                                      const Derivatives& d) const {
  // The series reaches only the grid points of doubles: its longitude and
  // latitude, in degrees and in radians, move in steps of one unit in the
  // last place, each moving the grid point by the derivative times the step,
  // and the grid coordinates are rounded to doubles themselves.
  const double stepLambda = Larger(Ulp(d.lambda), Ulp(L) * kGaussKrugerRho);
  const double stepPhi = Larger(Ulp(d.phi), Ulp(B) * kGaussKrugerRho);
  // The series rounds x and y before the false offsets are added: the
  // coarser of the two roundings counts.
  const double ulpE = Larger(Ulp(easting), Ulp(easting - FE_));
  const double ulpN =
      Larger(Ulp(northing), Larger(Ulp(northing - FN_), Ulp(northing - FN_ + originArc_)));
  Resolution r;
  r.easting = Larger(kGaussKrugerInverseTolerance, std::fabs(d.xLambda) * stepLambda + 2 * ulpE);
  r.northing =
      Larger(kGaussKrugerInverseTolerance, std::fabs(d.psiPhi * d.xLambda) * stepPhi + 2 * ulpN);
  return r;
}

bool GaussKrugerProjection::Inverse(double easting, double northing, double* L, double* B) const {
  if (!std::isfinite(easting) || !std::isfinite(northing)) {
    *L = *B = std::numeric_limits<double>::quiet_NaN();
    return false;
  }
  double lon = 0.0;
  double lat = 0.0;
  StartingPoint(easting, northing, &lon, &lat);
  if (!std::isfinite(lon) || !std::isfinite(lat) || std::fabs(lat) > 90) {
    // Beyond the pole: no point of the ellipsoid projects there.
    *L = lon;
    *B = lat;
    return false;
  }

  // Newton's method on the forward series itself.
  double bestLon = lon, bestLat = lat, bestError = INFINITY;
  Resolution resolution;
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    double E = 0.0, N = 0.0;
    Derivatives d;
    Evaluate(lon, lat, &E, &N, &d);
    const double rE = easting - E;
    const double rN = northing - N;
    if (iteration == 0) resolution = ResolutionAt(easting, northing, lon, lat, d);
    const double error =
        std::fmax(std::fabs(rE) / resolution.easting, std::fabs(rN) / resolution.northing);
    if (!(error < bestError)) break;  // no more progress (or NaN)
    bestError = error;
    bestLon = lon;
    bestLat = lat;
    if (error <= 0.25) break;  // well inside the tolerance

    const double norm = d.xLambda * d.xLambda + d.yLambda * d.yLambda;
    const double dLambda = (d.xLambda * rE + d.yLambda * rN) / norm;
    const double dPhi = (d.xLambda * rN - d.yLambda * rE) / (d.psiPhi * norm);
    lon += dLambda / kGaussKrugerRho;
    lat += dPhi / kGaussKrugerRho;
    if (!std::isfinite(lon) || !std::isfinite(lat) || std::fabs(lat) > 90) break;
  }

  if (bestError > 1 && bestError < kPolishLimit) {
    // Within a few steps: the rounding of the series, not the solution, is
    // what is left. Look among the neighbouring doubles for the one that the
    // series maps closest to the target.
    Polish(easting, northing, resolution, &bestLon, &bestLat, &bestError);
  }
  *L = bestLon;
  *B = bestLat;
  return bestError <= 1;
}

void GaussKrugerProjection::Polish(double easting, double northing, const Resolution& resolution,
                                   double* L, double* B, double* error) const {
  const double lon0 = *L;
  const double lat0 = *B;
  for (int i = -kPolishSteps; i <= kPolishSteps; ++i) {
    const double lat = StepUlps(lat0, i);
    for (int j = -kPolishSteps; j <= kPolishSteps; ++j) {
      const double lon = StepUlps(lon0, j);
      double E = 0.0, N = 0.0;
      Forward(lon, lat, &E, &N);
      const double e = std::fmax(std::fabs(easting - E) / resolution.easting,
                                 std::fabs(northing - N) / resolution.northing);
      if (e < *error) {
        *error = e;
        *L = lon;
        *B = lat;
      }
    }
  }
}

void GaussKrugerForward(double L, double B, double L0, double FE, double FN, double a, double f,
                        double B0, double* easting, double* northing) {
  GaussKrugerProjection(L0, FE, FN, a, f, B0).Forward(L, B, easting, northing);
}

bool GaussKrugerInverse(double easting, double northing, double L0, double FE, double FN, double a,
                        double f, double B0, double* L, double* B) {
  return GaussKrugerProjection(L0, FE, FN, a, f, B0).Inverse(easting, northing, L, B);
}

}  // namespace quorvin
