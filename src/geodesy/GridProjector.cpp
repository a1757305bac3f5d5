#include "geodesy/GridProjector.h"

#include "geodesy/Ellipsoid.h"
#include "geodesy/GaussKruger.h"
#include "results/ParameterText.h"

namespace quorvin {

bool GridProjector::GeodeticToGrid(CoordinateTriple geodetic,
                                   CoordinateTriple* grid) const {
  const EllipsoidConstants ellipsoid = SelectEllipsoid(info.ellipsoidName);
  const double a = EnlargedSemiMajorAxis(ellipsoid, info.projectionHeight);
  double easting = 0.0;
  double northing = 0.0;
  GaussKrugerForward(geodetic.first, geodetic.second, info.centralMeridian,
                     info.falseEasting, info.falseNorthing, a, ellipsoid.f,
                     info.originLatitude, &easting, &northing);
  grid->first = easting;
  grid->second = northing;
  grid->third = geodetic.third;  // heights are not projected
  return true;
}

std::string FormatEllipsoidParam(const projectinfo& info) {
  std::string text = "{\"centralMeridianLongitude\":";
  text += FixedOrNull(info.centralMeridian, 6);
  text += ",\"centralOriginLatitude\":";
  text += FixedOrNull(info.originLatitude, 6);
  text += ",\"Eastoffset\":";
  text += FixedOrNull(info.falseEasting, 6);
  text += ",\"Northoffset\":";
  text += FixedOrNull(info.falseNorthing, 6);
  text += ",\"Ellipsoid\":";
  text += JsonQuoted(info.ellipsoidName);
  text += ",\"Projectalt\":";
  text += FixedOrNull(info.projectionHeight, 6);
  text += "}";
  return text;
}

void BuildRecords(const std::vector<ControlPoint>& lonlat,
                  const GridProjector& projector,
                  std::vector<ControlPoint>* projected,
                  std::vector<OutputRecord>* records) {
  for (const ControlPoint& point : lonlat) {
    const double lon = point.x;
    const double lat = point.y;
    const double alt = point.z;
    CoordinateTriple grid;
    projector.GeodeticToGrid(CoordinateTriple(lon, lat, alt), &grid);

    ControlPoint gridPoint;
    gridPoint.x = grid.first;
    gridPoint.y = grid.second;
    gridPoint.z = grid.third;
    gridPoint.name = point.name;
    projected->push_back(gridPoint);

    OutputRecord record;
    record.lon = lon;
    record.lat = lat;
    record.alt = alt;
    record.llaname = point.name;
    records->push_back(record);
  }
}

}  // namespace quorvin
