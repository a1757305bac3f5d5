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

  double centralMeridian = 0;           // degrees, east positive
  double originLatitude = 0;            // degrees, north positive
  std::string ellipsoidName = "CGCS2000";
  double projectionHeight = 0;          // m
  double falseEasting = 500000;         // m
  double falseNorthing = 0;             // m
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

// The ellipsoidparam text:
// {"centralMeridianLongitude":%lf,"centralOriginLatitude":%lf,"Eastoffset":%lf,
//  "Northoffset":%lf,"Ellipsoid":"<name>","Projectalt":%lf}
// (one line, no spaces). The name is the one given, JSON-escaped; a non-finite
// number is written as null.
std::string FormatEllipsoidParam(const projectinfo& info);

// Projects every lonlat point in order, appending one projected point (grid
// coordinates and the lonlat point's name) to *projected and one record (lon,
// lat, alt, llaname) to *records.
void BuildRecords(const std::vector<ControlPoint>& lonlat,
                  const GridProjector& projector,
                  std::vector<ControlPoint>* projected,
                  std::vector<OutputRecord>* records);

}  // namespace quorvin

#endif  // QUORVIN_GEODESY_GRIDPROJECTOR_H_
