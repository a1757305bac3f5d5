// Where a run's projection input leaves the domain in which the grid
// coordinates mean something: projection parameters that are not finite or
// out of range, and geodetic points beyond a pole or too far from the
// central meridian for the series. The projection itself refuses nothing;
// this tells the user. Angles in degrees, lengths in metres.
#ifndef QUORVIN_GEODESY_PROJECTIONDOMAIN_H_
#define QUORVIN_GEODESY_PROJECTIONDOMAIN_H_

#include <cstddef>
#include <vector>

#include "geodesy/GridProjector.h"
#include "points/ControlPoints.h"

namespace quorvin {

// Longitude difference from the central meridian (degrees) beyond which a
// point is outside the projection's domain: Quorvin and the report warn of
// it, quorvin-apply refuses it. At 10 degrees the series is off by 0.4 m
// (docs/accuracy.md).
constexpr double kFarFromCentralMeridian = 10.0;

// Longitude difference from the central meridian (degrees) up to which the
// series stays within 10 mm of the exact transverse Mercator at every
// latitude up to 80 degrees (docs/accuracy.md; the accuracy table's program
// checks this value). The programs warn of points beyond it.
constexpr double kSeriesWithinTenMillimetres = 5.87;

enum class ProjectionParameter {
  kCentralMeridian,
  kOriginLatitude,
  kProjectionHeight,
  kFalseEasting,
  kFalseNorthing,
};

// A geodetic point with the value that puts it outside the domain.
struct PointOutside {
  std::size_t point = 0;  // index in the lonlat list
  double value = 0.0;     // its latitude, or its longitude minus the central meridian
};

struct ProjectionDomain {
  // Parameters that are NaN or infinite, in the order of the enumeration.
  std::vector<ProjectionParameter> notFinite;
  // A finite origin latitude beyond +-90 degrees.
  bool originBeyondPole = false;
  // A finite projection height at or below minus the ellipsoid's semi-minor
  // axis: the enlarged semi-major axis, a + h / sqrt(1 - e^2), is then zero
  // or negative.
  bool heightCollapsesEllipsoid = false;
  double semiMinorAxis = 0.0;  // b of the selected ellipsoid, m

  // Points with a finite latitude beyond +-90 degrees.
  std::size_t beyondPole = 0;
  PointOutside firstBeyondPole;
  // Points whose finite longitude is more than kFarFromCentralMeridian from
  // a finite central meridian (the difference the series uses, not reduced
  // modulo 360).
  std::size_t farFromMeridian = 0;
  // Points more than kSeriesWithinTenMillimetres but at most
  // kFarFromCentralMeridian from it: projected more than 10 mm off.
  std::size_t beyondTenMillimetres = 0;
  PointOutside firstBeyondTenMillimetres;
  PointOutside firstFarFromMeridian;
};

// Checks the projection parameters of info (its ellipsoid selected by name,
// as the projection does) and every point of the lonlat list (x longitude,
// y latitude). Linear in the number of points.
ProjectionDomain CheckProjectionDomain(const projectinfo& info,
                                       const std::vector<ControlPoint>& lonlat);

}  // namespace quorvin

#endif  // QUORVIN_GEODESY_PROJECTIONDOMAIN_H_
