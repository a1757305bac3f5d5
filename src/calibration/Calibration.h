// A site calibration as a value, and its application to points: from
// longitude, latitude and ellipsoidal height to the site's local grid, and
// back (for staking out).
//
// A calibration is a Gauss–Krüger projection, optionally a horizontal
// similarity from the projected grid onto the local grid (a rigid fit is a
// similarity whose scale is exactly 1), and optionally one height model: an
// inclined plane, a quadratic surface or a constant height shift. Each model
// carries its parameters (fitting/Models.h) in full precision and is applied
// with exactly the operations of its equation there, so a calibration applied
// to its own control points gives the fit's residuals to the last bit.
//
// Units: longitudes and latitudes in degrees (east and north positive),
// lengths and heights in metres. A grid point's first coordinate is its
// easting, the second its northing. "Projected" means on the projection's
// grid (false offsets included), "local" in the site grid.
//
// A calibration with a geoid (Geoid.h) takes each ellipsoidal height h to
// h - N, N the grid's undulation at the point, before its height model (and
// adds N back after the model's inverse): the model's input height is then
// the height above the geoid. Without a geoid it is the ellipsoidal height.
#ifndef QUORVIN_CALIBRATION_CALIBRATION_H_
#define QUORVIN_CALIBRATION_CALIBRATION_H_

#include <optional>
#include <string>

#include "calibration/Geoid.h"
#include "fitting/Models.h"
#include "geodesy/GaussKruger.h"
#include "geodesy/GridProjector.h"
#include "geodesy/ProjectionDomain.h"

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

// The unit of a site grid's eastings, northings and heights: the metre, the
// international foot (0.3048 m) or the US survey foot (1200/3937 m).
enum class LocalUnit { kMetre, kFoot, kUsFoot };

// Metres in one unit.
double MetresPer(LocalUnit unit);
// "metre", "foot", "us-foot" (the --local-unit values and the calibration
// file's); and back, false for any other text.
const char* LocalUnitName(LocalUnit unit);
bool ParseLocalUnitName(const std::string& text, LocalUnit* unit);
// The unit's symbol after a figure: "m", "ft", "US ft".
const char* LocalUnitSymbol(LocalUnit unit);

// A whole calibration. Without a similarity the local grid is the projected
// grid; without a height model local heights are the ellipsoidal heights
// (less the undulation, with a geoid). At
// most one of inclinedPlane, quadraticSurface and heightShift is set. The
// models map metres to metres; a local grid in feet has its coordinates in
// unit, converted from the models' metres as the last step (and to them as
// the first, back).
struct Calibration {
  projectinfo projection;  // as given: the ellipsoid by name, unenlarged
  LocalUnit unit = LocalUnit::kMetre;
  std::optional<SimilarityParameters> similarity;
  std::optional<InclinedPlaneParameters> inclinedPlane;
  std::optional<QuadraticSurfaceParameters> quadraticSurface;
  std::optional<HeightShiftParameters> heightShift;
  // The geoid under the height model, opened (its reader set) to be applied.
  std::optional<GeoidModel> geoid;

  bool HasHeightModel() const {
    return inclinedPlane.has_value() || quadraticSurface.has_value() || heightShift.has_value();
  }
};

// Sets the height model of calibration to that of p (an inclined plane, a
// quadratic surface or a height shift), clearing any other; the height
// model of calibration as parameters, when it has one.
void SetHeightModel(const ModelParameters& p, Calibration* calibration);
std::optional<ModelParameters> HeightModelOf(const Calibration& calibration);

// How a control point takes part in a calibration: in both fits (the
// default), in the horizontal or the height fit only, as a check point (in
// neither fit: its residuals under the calibration check it), or not at all.
enum class PointUse { kBoth, kHorizontal, kHeight, kCheck, kNone };

// A point's part in one component's fit.
enum class PointRole {
  kFit,     // fitted
  kCheck,   // not fitted; its residual is a check of the fit
  kUnused,  // not fitted and not a check; its residual is only shown
};

// The role that use gives a point in the horizontal (horizontal true) or the
// height component.
PointRole RoleIn(PointUse use, bool horizontal);

// "both", "horizontal", "height", "check", "none"; and back (exact, lower
// case), false for any other text.
const char* PointUseName(PointUse use);
bool ParsePointUseName(const std::string& text, PointUse* use);

// "fit", "check", "unused"; and back.
const char* PointRoleName(PointRole role);
bool ParsePointRoleName(const std::string& text, PointRole* role);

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
  // The height passes through.
  bool Unproject(const GridPoint& projected, GeodeticPoint* geodetic) const;

  // The geoid's undulation at a point (m): 0 without a geoid. False when the
  // geoid's grid does not cover the point (or has no value there).
  bool Undulation(double longitude, double latitude, double* undulation) const;

  // Local point of a projected point (similarity, height model), and back.
  // The projected point's height is the height model's input: the
  // ellipsoidal height, less the undulation with a geoid (ToLocal and
  // ToGeodetic take the undulation off and put it back).
  GridPoint ProjectedToLocal(const GridPoint& projected) const;
  GridPoint LocalToProjected(const GridPoint& local) const;

  // The whole chain in each direction, the undulation included. False when
  // the geoid's grid does not cover the point; to geodetic also when the
  // projection has no inverse there (Unproject).
  bool ToLocal(const GeodeticPoint& geodetic, GridPoint* local) const;
  bool ToGeodetic(const GridPoint& local, GeodeticPoint* geodetic) const;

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
