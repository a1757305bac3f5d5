/*
 * Collects findings about the parameters, the ellipsoid and then the points, and never stops at
 * the first. Each kind of point finding keeps a count and its first occurrence. A non-finite
 * latitude or longitude skips only the test that uses it.
 */
#include "geodesy/ProjectionDomain.h"

#include <cmath>

#include "geodesy/Ellipsoid.h"

namespace quorvin {

ProjectionDomain CheckProjectionDomain(const projectinfo& info,
                                       const std::vector<ControlPoint>& lonlat) {
  ProjectionDomain domain;
  // The rows' order becomes the order of notFinite, so it must follow the enumeration.
  const struct {
    ProjectionParameter parameter;
    double value;
  } parameters[] = {
      {ProjectionParameter::kCentralMeridian, info.centralMeridian},
      {ProjectionParameter::kOriginLatitude, info.originLatitude},
      {ProjectionParameter::kProjectionHeight, info.projectionHeight},
      {ProjectionParameter::kFalseEasting, info.falseEasting},
      {ProjectionParameter::kFalseNorthing, info.falseNorthing},
  };
  for (const auto& p : parameters) {
    if (!std::isfinite(p.value)) domain.notFinite.push_back(p.parameter);
  }
  domain.originBeyondPole =
      std::isfinite(info.originLatitude) && std::fabs(info.originLatitude) > 90.0;

  const EllipsoidConstants ellipsoid = SelectEllipsoid(info.ellipsoidName);
  domain.semiMinorAxis = ellipsoid.a * (1 - ellipsoid.f);
  // As sqrt(1 - e^2) = 1 - f, the enlarged axis reaches zero at h = -a(1 - f), which is -b.
  domain.heightCollapsesEllipsoid =
      std::isfinite(info.projectionHeight) && info.projectionHeight <= -domain.semiMinorAxis;

  const bool meridianFinite = std::isfinite(info.centralMeridian);
  for (std::size_t i = 0; i < lonlat.size(); ++i) {
    const double longitude = lonlat[i].x;
    const double latitude = lonlat[i].y;
    if (std::isfinite(latitude) && std::fabs(latitude) > 90.0) {
      if (domain.beyondPole++ == 0) domain.firstBeyondPole = {i, latitude};
    }
    if (meridianFinite && std::isfinite(longitude)) {
      // Not wrapped: longitude -179 with central meridian 179 gives -358, hence far.
      const double difference = longitude - info.centralMeridian;
      // The two counts exclude each other: 12 degrees counts only as far, 7 or exactly 10 only as
      // beyond ten millimetres.
      if (std::fabs(difference) > kFarFromCentralMeridian) {
        if (domain.farFromMeridian++ == 0) domain.firstFarFromMeridian = {i, difference};
      } else if (std::fabs(difference) > kSeriesWithinTenMillimetres) {
        if (domain.beyondTenMillimetres++ == 0) {
          domain.firstBeyondTenMillimetres = {i, difference};
        }
      }
    }
  }
  return domain;
}

}  // namespace quorvin
