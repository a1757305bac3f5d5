/*
 * Projects points one at a time; the ellipsoid is looked up from info on every call, so a change
 * to info takes effect at the next point.
 */
#include "geodesy/GridProjector.h"

#include "geodesy/Ellipsoid.h"
#include "geodesy/GaussKruger.h"

namespace quorvin {

bool GridProjector::GeodeticToGrid(CoordinateTriple geodetic, CoordinateTriple* grid) const {
  const EllipsoidConstants ellipsoid = SelectEllipsoid(info.ellipsoidName);
  // The height changes only the semi-major axis: f goes to the series as selected, so the
  // eccentricity stays the same.
  const double a = EnlargedSemiMajorAxis(ellipsoid, info.projectionHeight);
  double easting = 0.0;
  double northing = 0.0;
  GaussKrugerForward(geodetic.first, geodetic.second, info.centralMeridian, info.falseEasting,
                     info.falseNorthing, a, ellipsoid.f, info.originLatitude, &easting, &northing);
  grid->first = easting;
  grid->second = northing;
  grid->third = geodetic.third;  // heights are not projected
  return true;
}

std::vector<ControlPoint> ProjectPoints(const std::vector<ControlPoint>& lonlat,
                                        const GridProjector& projector) {
  std::vector<ControlPoint> projected;
  projected.reserve(lonlat.size());
  for (const ControlPoint& point : lonlat) {
    CoordinateTriple grid;
    // The result can be ignored, as GeodeticToGrid returns true on every path.
    projector.GeodeticToGrid(CoordinateTriple(point.x, point.y, point.z), &grid);
    projected.push_back(ControlPoint{grid.first, grid.second, grid.third, point.name});
  }
  return projected;
}

}  // namespace quorvin
