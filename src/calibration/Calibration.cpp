/*
 * Carries points between geodetic coordinates and a site's local grid, and turns the calibration's
 * enumerations into their text names and back. The forward path projects longitude and latitude,
 * takes the undulation off the height, applies the horizontal and the height model, and converts
 * to the local unit last; the inverse path undoes these steps in the opposite order. Both
 * directions share the projection grid and the sine and cosine of the similarity's rotation, which
 * the constructor prepares. All models work in metres at projected positions, so the unit matters
 * only at the local end.
 */
#include "calibration/Calibration.h"

#include <cmath>

#include "geodesy/Ellipsoid.h"

namespace quorvin {

// The two feet differ by 2 parts in a million, which shows in large coordinates: 500000 ft is
// 152400 m, but 500000 US ft is 152400.3048 m, about a foot more.
double MetresPer(LocalUnit unit) {
  switch (unit) {
    case LocalUnit::kMetre:
      return 1.0;
    case LocalUnit::kFoot:
      return 0.3048;
    case LocalUnit::kUsFoot:
      return 1200.0 / 3937.0;
  }
  return 1.0;
}

namespace {

struct UnitName {
  LocalUnit unit;
  const char* name;
  const char* symbol;
};
// Parsing compares with the name column only, exactly and with case, so "us-foot" is accepted and
// "ft" is not.
constexpr UnitName kUnitNames[] = {{LocalUnit::kMetre, "metre", "m"},
                                   {LocalUnit::kFoot, "foot", "ft"},
                                   {LocalUnit::kUsFoot, "us-foot", "US ft"}};

}  // namespace

const char* LocalUnitName(LocalUnit unit) {
  for (const UnitName& u : kUnitNames) {
    if (u.unit == unit) return u.name;
  }
  return "";
}

// On an unknown name *unit keeps the value it had, so a caller may set a default first.
bool ParseLocalUnitName(const std::string& text, LocalUnit* unit) {
  for (const UnitName& u : kUnitNames) {
    if (text == u.name) {
      *unit = u.unit;
      return true;
    }
  }
  return false;
}

const char* LocalUnitSymbol(LocalUnit unit) {
  for (const UnitName& u : kUnitNames) {
    if (u.unit == unit) return u.symbol;
  }
  return "";
}

// Clearing all three before setting one keeps at most one height model in the calibration.
// Parameters of a horizontal model match none of the tests and leave it without a height model.
void SetHeightModel(const ModelParameters& p, Calibration* calibration) {
  calibration->inclinedPlane.reset();
  calibration->quadraticSurface.reset();
  calibration->heightShift.reset();
  if (p.model == FitModel::kInclinedPlane) calibration->inclinedPlane = p.inclinedPlane;
  if (p.model == FitModel::kQuadraticSurface) calibration->quadraticSurface = p.quadraticSurface;
  if (p.model == FitModel::kHeightShift) calibration->heightShift = p.heightShift;
}

// Tests the models in the same order as the transform does, so both pick the same one if several
// are set. The similarity is not considered.
std::optional<ModelParameters> HeightModelOf(const Calibration& calibration) {
  ModelParameters p;
  if (calibration.inclinedPlane) {
    p.model = FitModel::kInclinedPlane;
    p.inclinedPlane = *calibration.inclinedPlane;
  } else if (calibration.quadraticSurface) {
    p.model = FitModel::kQuadraticSurface;
    p.quadraticSurface = *calibration.quadraticSurface;
  } else if (calibration.heightShift) {
    p.model = FitModel::kHeightShift;
    p.heightShift = *calibration.heightShift;
  } else {
    return std::nullopt;
  }
  return p;
}

// A point used in one component only is unused in the other, not a check there: kHorizontal gives
// kFit for the horizontal fit and kUnused for the height fit. Only kCheck makes a check point, and
// it does so in both.
PointRole RoleIn(PointUse use, bool horizontal) {
  switch (use) {
    case PointUse::kBoth:
      return PointRole::kFit;
    case PointUse::kHorizontal:
      return horizontal ? PointRole::kFit : PointRole::kUnused;
    case PointUse::kHeight:
      return horizontal ? PointRole::kUnused : PointRole::kFit;
    case PointUse::kCheck:
      return PointRole::kCheck;
    case PointUse::kNone:
      return PointRole::kUnused;
  }
  return PointRole::kUnused;
}

namespace {

struct UseName {
  PointUse use;
  const char* name;
};
constexpr UseName kUseNames[] = {{PointUse::kBoth, "both"},
                                 {PointUse::kHorizontal, "horizontal"},
                                 {PointUse::kHeight, "height"},
                                 {PointUse::kCheck, "check"},
                                 {PointUse::kNone, "none"}};

struct RoleName {
  PointRole role;
  const char* name;
};
constexpr RoleName kRoleNames[] = {
    {PointRole::kFit, "fit"}, {PointRole::kCheck, "check"}, {PointRole::kUnused, "unused"}};

}  // namespace

const char* PointUseName(PointUse use) {
  for (const UseName& u : kUseNames) {
    if (u.use == use) return u.name;
  }
  return "";
}

bool ParsePointUseName(const std::string& text, PointUse* use) {
  for (const UseName& u : kUseNames) {
    if (text == u.name) {
      *use = u.use;
      return true;
    }
  }
  return false;
}

const char* PointRoleName(PointRole role) {
  for (const RoleName& r : kRoleNames) {
    if (r.role == role) return r.name;
  }
  return "";
}

bool ParsePointRoleName(const std::string& text, PointRole* role) {
  for (const RoleName& r : kRoleNames) {
    if (text == r.name) {
      *role = r.role;
      return true;
    }
  }
  return false;
}

namespace {

// The projection height enlarges the semi-major axis only; the flattening stays that of the named
// ellipsoid.
GaussKrugerProjection GridOf(const projectinfo& info) {
  const EllipsoidConstants ellipsoid = SelectEllipsoid(info.ellipsoidName);
  const double a = EnlargedSemiMajorAxis(ellipsoid, info.projectionHeight);
  return GaussKrugerProjection(info.centralMeridian, info.falseEasting, info.falseNorthing, a,
                               ellipsoid.f, info.originLatitude);
}

}  // namespace

CalibrationTransform::CalibrationTransform(const Calibration& calibration)
    : calibration_(calibration), grid_(GridOf(calibration.projection)) {
  // Without a similarity the sine and cosine are never read, as both directions test for it first.
  if (calibration_.similarity) {
    const double theta = SimilarityRadians(calibration_.similarity->Rotate);
    cosRotate_ = std::cos(theta);
    sinRotate_ = std::sin(theta);
  }
}

// The height passes through as ellipsoidal; ToLocal replaces it where a geoid applies.
GridPoint CalibrationTransform::Project(const GeodeticPoint& geodetic) const {
  GridPoint projected;
  grid_.Forward(geodetic.longitude, geodetic.latitude, &projected.easting, &projected.northing);
  projected.height = geodetic.height;
  return projected;
}

bool CalibrationTransform::Unproject(const GridPoint& projected, GeodeticPoint* geodetic) const {
  // Set before the inverse is tried, so the height is written even when this returns false.
  geodetic->height = projected.height;
  return grid_.Inverse(projected.easting, projected.northing, &geodetic->longitude,
                       &geodetic->latitude);
}

GridPoint CalibrationTransform::ProjectedToLocal(const GridPoint& projected) const {
  // Starting from a copy lets a component without a model pass through unchanged.
  GridPoint local = projected;
  if (calibration_.similarity) {
    const SimilarityParameters& s = *calibration_.similarity;
    ApplySimilarityTurned(s.Startx, s.Starty, s.Offsetx, s.Offsety, s.Scale, cosRotate_, sinRotate_,
                          projected.easting, projected.northing, &local.easting, &local.northing);
  }
  // The height models take the projected easting and northing, not the local ones just computed,
  // because they are fitted at projected positions.
  if (calibration_.inclinedPlane) {
    local.height = ApplyInclinedPlane(*calibration_.inclinedPlane, projected.easting,
                                      projected.northing, projected.height);
  } else if (calibration_.quadraticSurface) {
    local.height = ApplyQuadraticSurface(*calibration_.quadraticSurface, projected.easting,
                                         projected.northing, projected.height);
  } else if (calibration_.heightShift) {
    local.height = ApplyHeightShift(*calibration_.heightShift, projected.height);
  }
  // Last, since the models' parameters are in metres: a local height of 30.48 m becomes 100 ft.
  if (calibration_.unit != LocalUnit::kMetre) {
    const double f = MetresPer(calibration_.unit);
    local.easting /= f;
    local.northing /= f;
    local.height /= f;
  }
  return local;
}

GridPoint CalibrationTransform::LocalToProjected(const GridPoint& given) const {
  GridPoint local = given;
  // Must come first, before any model's inverse sees the values: 100 ft becomes 30.48 m.
  if (calibration_.unit != LocalUnit::kMetre) {
    const double f = MetresPer(calibration_.unit);
    local.easting *= f;
    local.northing *= f;
    local.height *= f;
  }
  GridPoint projected = local;
  if (calibration_.similarity) {
    SimilarityInverseTurned(*calibration_.similarity, cosRotate_, sinRotate_, local.easting,
                            local.northing, &projected.easting, &projected.northing);
  }
  // The height models are evaluated at the projected position, which the
  // similarity's inverse has just given.
  if (calibration_.inclinedPlane) {
    projected.height = InclinedPlaneInverse(*calibration_.inclinedPlane, projected.easting,
                                            projected.northing, local.height);
  } else if (calibration_.quadraticSurface) {
    projected.height = QuadraticSurfaceInverse(*calibration_.quadraticSurface, projected.easting,
                                               projected.northing, local.height);
  } else if (calibration_.heightShift) {
    projected.height = HeightShiftInverse(*calibration_.heightShift, local.height);
  }
  return projected;
}

// Without a geoid the undulation is 0 and the call succeeds, so callers need no separate case. A
// geoid whose reader is not set fails instead of counting as 0.
bool CalibrationTransform::Undulation(double longitude, double latitude, double* undulation) const {
  if (!calibration_.geoid) {
    *undulation = 0.0;
    return true;
  }
  return calibration_.geoid->reader != nullptr &&
         calibration_.geoid->reader->Undulation(longitude, latitude, undulation);
}

bool CalibrationTransform::ToLocal(const GeodeticPoint& geodetic, GridPoint* local) const {
  GridPoint projected = Project(geodetic);
  double undulation = 0.0;
  if (!Undulation(geodetic.longitude, geodetic.latitude, &undulation)) return false;
  // The height model takes the height above the geoid: an ellipsoidal height of 250 m with an
  // undulation of 45 m enters it as 205 m. *local is written only after the undulation is found.
  projected.height = geodetic.height - undulation;
  *local = ProjectedToLocal(projected);
  return true;
}

bool CalibrationTransform::ToGeodetic(const GridPoint& local, GeodeticPoint* geodetic) const {
  // The position has to be recovered first, because the undulation is looked up by longitude and
  // latitude.
  if (!Unproject(LocalToProjected(local), geodetic)) return false;
  double undulation = 0.0;
  // On this failure *geodetic already holds the position and a height still without its
  // undulation, so a caller must not use it after false.
  if (!Undulation(geodetic->longitude, geodetic->latitude, &undulation)) return false;
  geodetic->height += undulation;
  return true;
}

// An unsigned difference: longitude 10.5 with central meridian 9 gives 1.5, as does 7.5. It is not
// wrapped at 180 degrees, so both must be counted in the same turn.
double CalibrationTransform::DegreesFromCentralMeridian(double longitude) const {
  return std::fabs(longitude - calibration_.projection.centralMeridian);
}

}  // namespace quorvin
