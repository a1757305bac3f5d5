// Forward Gauss–Krüger (transverse Mercator, scale 1 on the central meridian)
// projection by the truncated power series in the longitude difference: terms
// up to the fifth power for the easting and the sixth for the northing, with
// the meridian arc expanded to the sixth power of the eccentricity.
//
// Accuracy against the exact transverse Mercator falls off with the distance
// from the central meridian and with the latitude; docs/accuracy.md tabulates
// it. No input is refused; non-finite input gives non-finite output.
//
// The grid coordinates are reproducible to the last bit: the series is
// evaluated in one fixed order and grouping, built without fused multiply-add,
// with the C library's sin, cos, tan and sqrt.
#ifndef QUORVIN_GEODESY_GAUSSKRUGER_H_
#define QUORVIN_GEODESY_GAUSSKRUGER_H_

namespace quorvin {

// Degrees to radians as the projection converts its angles. This 15-digit
// constant is one unit in the last place above the double nearest to pi/180;
// grid coordinates depend on it to the last bit.
constexpr double kGaussKrugerRho = 0.0174532925199433;

// Projects longitude L and latitude B (degrees) onto the grid of central
// meridian L0 (degrees) and origin latitude B0 (degrees), on the ellipsoid of
// semi-major axis a (m) and flattening f. The northing is measured from the
// equator, less the meridian arc to B0 when |B0| > 1e-6 degrees. Writes the
// easting (x + FE, m) and the northing (y + FN, m).
void GaussKrugerForward(double L, double B, double L0, double FE, double FN,
                        double a, double f, double B0, double* easting,
                        double* northing);

}  // namespace quorvin

#endif  // QUORVIN_GEODESY_GAUSSKRUGER_H_
