// Control points: the record that carries a point through a calibration run,
// and the parser of the comma-separated control-point lists.
//
// Coordinates are metres for grid values and decimal degrees for longitude and
// latitude (east and north positive). In every record the first grid
// coordinate is the easting and the second the northing.
#ifndef QUORVIN_POINTS_CONTROLPOINTS_H_
#define QUORVIN_POINTS_CONTROLPOINTS_H_

#include <cstddef>
#include <string>
#include <vector>

namespace quorvin {

// One control point. Meaning of x, y, z by list:
//   gauss list:     local easting, northing, height (m)
//   lonlat list:    longitude, latitude (degrees), ellipsoidal height (m)
//   projected list: projected easting, northing (false offsets included, m)
//                   and the lonlat point's height, unchanged (m)
struct ControlPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  std::string name;  // exactly the bytes given in the list
};

// Three doubles handed to and returned from the projection: (longitude,
// latitude, height) in, (easting, northing, height) out.
struct CoordinateTriple {
  CoordinateTriple() = default;
  CoordinateTriple(double a, double b, double c) : first(a), second(b), third(c) {}
  double first = 0.0;
  double second = 0.0;
  double third = 0.0;
};

// Parses a list text "name,x,y,z,name,x,y,z,...": the text is split at every
// comma into fields (a trailing comma adds one empty field), fields are taken
// in groups of four from the start, every complete group gives one point and
// one to three leftover fields are dropped. Number fields convert as atof does
// in the C locale (leading blanks skipped, trailing text ignored, 0.0 for a
// field that does not start with a number); names are kept byte for byte.
// Never fails. Cost is linear in the length of the text; the list is
// reserved to its final size.
std::vector<ControlPoint> ParseControlPoints(const std::string& text);

// The names of one list that were mended, with the first of them.
struct NameRepairs {
  std::size_t fromGb18030 = 0;  // names converted from GB18030
  std::size_t replaced = 0;     // names with U+FFFD for their invalid bytes
  std::size_t firstPoint = 0;   // index of the first mended name's point
  std::string firstOriginal;    // its bytes as they were given
  std::string firstRepaired;    // and as it now reads
  std::size_t Count() const { return fromGb18030 + replaced; }
};

// Mends every name of points (RepairedUtf8) in place and tells which were
// mended. Coordinates are untouched. Linear in the total length of the
// names; only names that are not UTF-8 cost a conversion.
NameRepairs RepairNames(std::vector<ControlPoint>* points);

// Where the points of the two lists came from: the point file and each
// point's line in it, or an empty file name for a list given as a flag's
// text. Warnings about a point of a file name its file and line
// ("control.csv:3") rather than its list and position.
struct PointOrigins {
  std::string gaussFile, lonlatFile;
  std::vector<std::size_t> gaussLines, lonlatLines;
};

}  // namespace quorvin

#endif  // QUORVIN_POINTS_CONTROLPOINTS_H_
