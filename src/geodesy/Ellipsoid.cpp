#include "geodesy/Ellipsoid.h"

#include <cmath>

namespace quorvin {

namespace {

struct NamedEllipsoid {
  const char* name;
  EllipsoidConstants constants;
};

// Searched in this order; the first exact match wins. Each flattening is the
// double of 1 / (inverse flattening): 298.257222101 (CGCS2000), 298.257
// (IAG 1975), 298.3 (Krassovsky 1940), 298.257223563 (WGS 84).
constexpr double kWgs84A = 6378137;
constexpr double kWgs84F = 0.0033528106647474805;

const NamedEllipsoid kEllipsoids[] = {
    {"CGCS2000", {6378137, 0.003352810681182319}},
    // Compatibility: these two lower-case spellings, and no others, match.
    {"cgcs2000", {6378137, 0.003352810681182319}},
    {"XIAN80", {6378140, 0.0033528131778969143}},
    {"BJ54", {6378245, 0.003352329869259135}},
    {"wgs84", {kWgs84A, kWgs84F}},
    {"WGS84", {kWgs84A, kWgs84F}},
};

}  // namespace

std::vector<std::string> KnownEllipsoidNames() {
  std::vector<std::string> names;
  for (const NamedEllipsoid& entry : kEllipsoids) names.push_back(entry.name);
  return names;
}

EllipsoidConstants SelectEllipsoid(const std::string& name, bool* recognised) {
  for (const NamedEllipsoid& entry : kEllipsoids) {
    if (name == entry.name) {
      if (recognised) *recognised = true;
      return entry.constants;
    }
  }
  if (recognised) *recognised = false;
  return EllipsoidConstants{kWgs84A, kWgs84F};
}

double EnlargedSemiMajorAxis(const EllipsoidConstants& ellipsoid, double h) {
  double a = ellipsoid.a;
  // Strictly above a micrometre; a NaN height fails the test as well.
  // Compatibility: strictly above a micrometre, as stored documents assume.
  if (std::fabs(h) > 1e-6) {
    const double b = a * (1 - ellipsoid.f);
    const double e2 = (a * a - b * b) / (a * a);
    // The radius of curvature grows by h / sqrt(1 - e^2 sin^2 B); the
    // enlargement is taken at latitude 0, the same for every point.
    // Compatibility: the latitude term is kept, though always 0, so that the
    // enlarged axis keeps its last bit.
    const double sinB = std::sin(0.0);
    a = a + h * (1 - e2 * sinB * sinB) / std::sqrt(1 - e2);
  }
  return a;
}

}  // namespace quorvin
