#include "geodesy/GaussKruger.h"

#include <cmath>

namespace quorvin {

// Every expression below is written in the order and grouping that fixes the
// last bits of the result: sums run left to right, a power of A is a repeated
// product, a coefficient term starts with its integer, and each series term is
// its bracket times the power of A, divided by its constant afterwards. The
// library is compiled with -ffp-contract=off so that no multiply-add is fused.

namespace {

// Meridian arc from the equator to latitude phi (radians) on the ellipsoid of
// semi-major axis a (m) and first eccentricity squared e2, expanded to e^6.
double MeridianArc(double a, double e2, double phi) {
  const double m1 = 1 - e2 / 4 - 3 * e2 * e2 / 64 - 5 * e2 * e2 * e2 / 256;
  const double m2 = 3 * e2 / 8 + 3 * e2 * e2 / 32 + 45 * e2 * e2 * e2 / 1024;
  const double m3 = 15 * e2 * e2 / 256 + 45 * e2 * e2 * e2 / 1024;
  const double m4 = 35 * e2 * e2 * e2 / 3072;
  return a * (m1 * phi - m2 * std::sin(2 * phi) + m3 * std::sin(4 * phi) -
              m4 * std::sin(6 * phi));
}

}  // namespace

void GaussKrugerForward(double L, double B, double L0, double FE, double FN,
                        double a, double f, double B0, double* easting,
                        double* northing) {
  const double lambda0 = L0 * kGaussKrugerRho;
  const double lambda = L * kGaussKrugerRho;
  const double phi = B * kGaussKrugerRho;

  const double e2 = 2 * f - f * f;      // first eccentricity squared
  const double ep2 = e2 / (1 - e2);     // second eccentricity squared
  const double sinPhi = std::sin(phi);
  const double cosPhi = std::cos(phi);
  const double tanPhi = std::tan(phi);

  const double N = a / std::sqrt(1 - e2 * sinPhi * sinPhi);  // prime vertical
  const double T = tanPhi * tanPhi;
  const double C = ep2 * cosPhi * cosPhi;
  const double A = (lambda - lambda0) * cosPhi;

  const double A2 = A * A;
  const double A3 = A * A * A;
  const double A4 = A * A * A * A;
  const double A5 = A * A * A * A * A;
  const double A6 = A * A * A * A * A * A;

  const double x =
      N * (A + (1 - T + C) * A3 / 6 +
           (5 - 18 * T + T * T + 72 * C - 58 * ep2) * A5 / 120);

  double y = MeridianArc(a, e2, phi) +
             N * tanPhi *
                 (A2 / 2 + (5 - T + 9 * C + 4 * C * C) * A4 / 24 +
                  (61 - 58 * T + T * T + 600 * C - 330 * ep2) * A6 / 720);

  // An origin latitude of at most a millionth of a degree counts as the
  // equator: the northing is then measured from the equator itself.
  // Compatibility: an origin latitude of a millionth of a degree is the equator.
  if (std::fabs(B0) > 1e-6) y = y - MeridianArc(a, e2, B0 * kGaussKrugerRho);

  *easting = x + FE;
  *northing = y + FN;
}

}  // namespace quorvin
