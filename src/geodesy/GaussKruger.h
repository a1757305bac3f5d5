// Forward Gauss–Krüger projection: transverse Mercator with scale 1 on the
// central meridian, by the truncated power series in the longitude
// difference (terms up to the fifth power for the easting, the sixth for the
// northing) with the meridian arc expanded to the sixth power of the
// eccentricity. The series and its coefficients are those of J. P. Snyder,
// Map Projections: A Working Manual, USGS Professional Paper 1395 (1987),
// the transverse Mercator ellipsoidal forward equations, with k0 = 1.
//
// Accuracy, against the exact transverse Mercator (GeographicLib's
// TransverseMercatorExact) on the four ellipsoids the program knows, as
// docs/accuracy.md tabulates it:
//   - within 4 degrees of longitude of the central meridian every easting and
//     northing is within 1 mm, from the equator to 60 degrees of latitude
//     (0.70 mm easting at 4 degrees on the equator; the northing's error near
//     the meridian is that of the truncated arc, 0.14 mm at 40 degrees and
//     0.76 mm at 60);
//   - beyond, the easting error grows with about the seventh power of the
//     distance: 3.3 mm at 5 degrees and 11.5 mm at 6 degrees on the equator
//     (while at the edge of a 6-degree zone, 3 degrees out, the easting is
//     still within 0.1 mm);
//   - nothing is refused: the series keeps giving numbers far outside its
//     range (the poles, a whole hemisphere away) that are no projection at
//     all. Non-finite input gives non-finite output.
//
// The grid coordinates are reproducible to the last bit: the series is
// evaluated in one fixed order and grouping, compiled without fused
// multiply-add (-ffp-contract=off), with the C library's sin, cos, tan and
// sqrt. Result documents and stored calibrations compare grid coordinates
// bit for bit, and the tests pin bit patterns (GaussKrugerTest): a
// regrouping that changes a last bit is a change of every document written.
#ifndef QUORVIN_GEODESY_GAUSSKRUGER_H_
#define QUORVIN_GEODESY_GAUSSKRUGER_H_

namespace quorvin {

// Compatibility: degrees to radians as the projection has always converted
// its angles, which every stored grid coordinate depends on. This 15-digit
// constant is one unit in the last place above the double nearest to pi/180;
// grid coordinates depend on it to the last bit.
constexpr double kGaussKrugerRho = 0.0174532925199433;

// Projects longitude L and latitude B (degrees, east and north positive) onto
// the grid of central meridian L0 (degrees) and origin latitude B0 (degrees),
// on the ellipsoid of semi-major axis a (m) and flattening f. The northing is
// measured from the equator, less the meridian arc to B0 when |B0| > 1e-6
// degrees. Writes the easting (x + FE, m: FE on the central meridian,
// growing eastwards) and the northing (y + FN, m). Pure: no state, no
// allocation, no failure.
void GaussKrugerForward(double L, double B, double L0, double FE, double FN,
                        double a, double f, double B0, double* easting,
                        double* northing);

}  // namespace quorvin

#endif  // QUORVIN_GEODESY_GAUSSKRUGER_H_
