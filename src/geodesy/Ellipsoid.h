// Reference ellipsoids by name, and the projection-height enlargement.
#ifndef QUORVIN_GEODESY_ELLIPSOID_H_
#define QUORVIN_GEODESY_ELLIPSOID_H_

#include <string>
#include <vector>

namespace quorvin {

struct EllipsoidConstants {
  double a = 0.0;  // semi-major axis, m
  double f = 0.0;  // flattening
};

// The constants for an ellipsoid name, compared exactly and case-sensitively
// with "CGCS2000", "cgcs2000" (CGCS2000), "XIAN80" (IAG 1975), "BJ54"
// (Krassovsky 1940), "wgs84", "WGS84" (WGS 84). Any other text, the empty one
// included, gives WGS 84; *recognised (when given) tells whether a name matched.
EllipsoidConstants SelectEllipsoid(const std::string& name, bool* recognised = nullptr);

// The names SelectEllipsoid recognises, in its order of search.
std::vector<std::string> KnownEllipsoidNames();

// The semi-major axis (m) of the ellipsoid enlarged by the projection height h
// (m): a + h / sqrt(1 - e^2), the enlargement at latitude 0. Applied only when
// |h| > 1e-6 m; otherwise (and for a NaN h) a is returned unchanged. A negative
// h shrinks the ellipsoid. The flattening is kept.
double EnlargedSemiMajorAxis(const EllipsoidConstants& ellipsoid, double h);

}  // namespace quorvin

#endif  // QUORVIN_GEODESY_ELLIPSOID_H_
