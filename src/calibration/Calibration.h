// A site calibration as a value, and its application to points: from
// longitude, latitude and ellipsoidal height to the site's local grid, and
// back (for staking out).
//
// A calibration is a Gauss–Krüger projection, optionally a horizontal
// similarity from the projected grid onto the local grid, and optionally one
// height model: an inclined plane or a quadratic surface. Each model carries
// the parameters of the fit of the same name in full precision and is applied
// with exactly the operations of that fit, so a calibration applied to its
// own control points gives the fit's residuals to the last bit.
//
// Units: longitudes and latitudes in degrees (east and north positive),
// lengths and heights in metres. A grid point's first coordinate is its
// easting, the second its northing. "Projected" means on the projection's
// grid (false offsets included), "local" in the site grid.
#ifndef QUORVIN_CALIBRATION_CALIBRATION_H_
#define QUORVIN_CALIBRATION_CALIBRATION_H_

#include <optional>

#include "geodesy/GaussKruger.h"
#include "geodesy/GridProjector.h"

namespace quorvin {

struct GeodeticPoint {
  double longitude = 0.0;  // degrees, east positive
  double latitude = 0.0;   // degrees, north positive
  double height = 0.0;     // ellipsoidal height, m
};

struct GridPoint {
  double easting = 0.0;   // m
  double northing = 0.0;  // m
  double height = 0.0;    // m
};

// The horizontal similarity: a rotation (degrees, clockwise positive) and a
// scale about the centre (Startx, Starty), then a shift (Offsetx, Offsety),
// all in metres of the projected grid:
//   X = (Offsetx + Startx) + Scale (dE cos t + dN sin t)
//   Y = (Offsety + Starty) + Scale (dN cos t - dE sin t)
// with t = Rotate * pi / 180, dE = E - Startx, dN = N - Starty. Fields in the
// fit's parameter order.
struct Similarity {
  double Startx = 0.0;   // centre easting, m
  double Starty = 0.0;   // centre northing, m
  double Rotate = 0.0;   // degrees, clockwise positive
  double Offsetx = 0.0;  // m
  double Offsety = 0.0;  // m
  double Scale = 1.0;
};

// The inclined plane: the local height is the ellipsoidal height h plus a
// shift and slopes along the projected easting and northing (ppm, i.e. mm
// per km) about its own centre:
//   H = (h + altbase) + (ppmE (E - Startx) / 1e6 + ppmN (N - Starty) / 1e6)
struct InclinedPlane {
  double Startx = 0.0;   // projected easting of the centre, m
  double Starty = 0.0;   // projected northing of the centre, m
  double ppmE = 0.0;     // slope along the easting, ppm
  double ppmN = 0.0;     // slope along the northing, ppm
  double altbase = 0.0;  // height shift at the centre, m
};

// The quadratic surface, with its X axis along the projected northing and
// its Y axis along the projected easting about the origin (X0, Y0):
//   dX = N - X0, dY = E - Y0
//   H = h + C dX dX + D dY dY + A dX + B dY + E dX dY + F
struct QuadraticSurface {
  double A = 0.0;   // per metre of northing
  double B = 0.0;   // per metre of easting
  double C = 0.0;   // 1/m
  double D = 0.0;   // 1/m
  double E = 0.0;   // 1/m
  double F = 0.0;   // m
  double X0 = 0.0;  // origin northing, m
  double Y0 = 0.0;  // origin easting, m
};

// A whole calibration. Without a similarity the local grid is the projected
// grid; without a height model local heights are the ellipsoidal heights. At
// most one of inclinedPlane and quadraticSurface is set.
struct Calibration {
  projectinfo projection;  // as given: the ellipsoid by name, unenlarged
  std::optional<Similarity> similarity;
  std::optional<InclinedPlane> inclinedPlane;
  std::optional<QuadraticSurface> quadraticSurface;

  bool HasHeightModel() const {
    return inclinedPlane.has_value() || quadraticSurface.has_value();
  }
};

// Each model's forward and inverse application. The forward functions use
// the operations of the fits, in their order; the inverses undo them to
// rounding (well below a nanometre for site-sized coordinates).
void SimilarityForward(const Similarity& s, double E, double N, double* X,
                       double* Y);
void SimilarityInverse(const Similarity& s, double X, double Y, double* E,
                       double* N);
// Local height of ellipsoidal height h at the projected point (E, N), and
// back.
double InclinedPlaneForward(const InclinedPlane& p, double E, double N, double h);
double InclinedPlaneInverse(const InclinedPlane& p, double E, double N, double H);
double QuadraticSurfaceForward(const QuadraticSurface& q, double E, double N,
                               double h);
double QuadraticSurfaceInverse(const QuadraticSurface& q, double E, double N,
                               double H);

// The points farther than this from the central meridian (degrees) are
// outside the calibration's domain: the series loses its millimetre beyond
// about 4 degrees and its meaning beyond 10.
constexpr double kMaxDegreesFromCentralMeridian = 10.0;

// A calibration prepared for many points: the ellipsoid selected and
// enlarged once, the projection's constants and the similarity's sine and
// cosine computed once. Each step gives the same bits as the model functions
// above and as GridProjector::GeodeticToGrid. Immutable; its const methods
// may be called from many threads at once.
class CalibrationTransform {
 public:
  explicit CalibrationTransform(const Calibration& calibration);

  const Calibration& calibration() const { return calibration_; }

  // Projected grid point of a geodetic point; the height passes through.
  GridPoint Project(const GeodeticPoint& geodetic) const;
  // Geodetic point of a projected grid point by the inverse of the series;
  // false when it has none to the series' tolerance (GaussKrugerInverse).
  bool Unproject(const GridPoint& projected, GeodeticPoint* geodetic) const;

  // Local point of a projected point (similarity, height model), and back.
  GridPoint ProjectedToLocal(const GridPoint& projected) const;
  GridPoint LocalToProjected(const GridPoint& local) const;

  // The whole chain in each direction.
  GridPoint ToLocal(const GeodeticPoint& geodetic) const {
    return ProjectedToLocal(Project(geodetic));
  }
  bool ToGeodetic(const GridPoint& local, GeodeticPoint* geodetic) const {
    return Unproject(LocalToProjected(local), geodetic);
  }

  // Degrees from the central meridian of a longitude (no wrapping: the
  // series takes the difference as it stands).
  double DegreesFromCentralMeridian(double longitude) const;

 private:
  Calibration calibration_;
  GaussKrugerProjection grid_;
  double cosRotate_ = 1.0;
  double sinRotate_ = 0.0;
};

}  // namespace quorvin

#endif  // QUORVIN_CALIBRATION_CALIBRATION_H_
