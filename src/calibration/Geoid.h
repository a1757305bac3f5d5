// A geoid model under a calibration's heights: a grid of geoid undulations
// N (the geoid's height above the ellipsoid, m) that takes the ellipsoidal
// height h of a GNSS point to a height above the geoid, h - N, before the
// height model fits or applies what the geoid leaves (a site's local height
// datum is rarely the geoid itself: a shift and a small tilt remain).
//
// The grid is read elsewhere (crs/GeoidGrid.h reads any vertical grid PROJ
// reads); here it is an interface, so that the calibration computes with it
// and a test can give it a grid of its own. A grid is named by the text it
// was given by and identified by the SHA-256 of its file's bytes, which a
// calibration file saves so that it is applied with the same grid only.
#ifndef QUORVIN_CALIBRATION_GEOID_H_
#define QUORVIN_CALIBRATION_GEOID_H_

#include <cstdint>
#include <memory>
#include <string>

namespace quorvin {

// The undulations of a grid at any point it covers.
class GeoidGrid {
 public:
  virtual ~GeoidGrid() = default;
  // The undulation at a longitude and latitude (degrees, east and north
  // positive), in m, interpolated as the grid's reader interpolates it.
  // False when the grid does not cover the point, has no value there, or the
  // coordinates are not finite. May be called from many threads at once.
  virtual bool Undulation(double longitude, double latitude, double* undulation) const = 0;
};

// A calibration's geoid: which grid, and the grid itself once it is open.
struct GeoidModel {
  std::string grid;                         // as given (--geoid): a name PROJ finds, or a path
  std::string sha256;                       // of the grid file's bytes, 64 lower-case hex digits
  std::uint64_t bytes = 0;                  // the grid file's size
  std::string path;                         // where the grid was found (not saved: machines differ)
  std::shared_ptr<const GeoidGrid> reader;  // null until opened
};

// "\"egm96_15.gtx\" (SHA-256 a1b2c3d4e5f6...)": a grid as messages name it,
// JSON-quoted, with its checksum shortened to 12 digits; the name alone while
// no checksum is known.
std::string GeoidTitle(const GeoidModel& geoid);

}  // namespace quorvin

#endif  // QUORVIN_CALIBRATION_GEOID_H_
