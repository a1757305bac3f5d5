// The projection parameters of a run and the projection of geodetic points
// (longitude, latitude in degrees; height in m) to grid points (easting,
// northing, height in m).
#ifndef QUORVIN_GEODESY_GRIDPROJECTOR_H_
#define QUORVIN_GEODESY_GRIDPROJECTOR_H_

#include <string>
#include <vector>

#include "points/ControlPoints.h"

namespace quorvin {

// Projection parameters. The run fills every field from its flags before the
// first point is projected; the initial values are only those of a new record.
class projectinfo {
 public:
  virtual ~projectinfo() = default;

  double centralMeridian = 0;  // degrees, east positive
  double originLatitude = 0;   // degrees, north positive
  std::string ellipsoidName = "CGCS2000";
  double projectionHeight = 0;   // m
  double falseEasting = 500000;  // m
  double falseNorthing = 0;      // m
};

// Owns one projectinfo and projects with it; keeps no other state.
class GridProjector {
 public:
  projectinfo info;

  // Selects the ellipsoid by info.ellipsoidName, enlarges it by the projection
  // height and projects (longitude, latitude, height) to (easting, northing,
  // height) into *grid. The height passes through unchanged. Always true.
  bool GeodeticToGrid(CoordinateTriple geodetic, CoordinateTriple* grid) const;
};

// The projected list: every geodetic point (longitude, latitude, height) in
// order, projected to (easting, northing, height) with its name.
std::vector<ControlPoint> ProjectPoints(const std::vector<ControlPoint>& lonlat,
                                        const GridProjector& projector);

}  // namespace quorvin

#endif  // QUORVIN_GEODESY_GRIDPROJECTOR_H_
