#include "calibration/Calibration.h"

#include <cmath>

#include "geodesy/Ellipsoid.h"

namespace quorvin {

namespace {

// The similarity's angle in radians, converted as the fit converts it.
double RotateRadians(const SimilarityParameters& s) {
  return s.Rotate * 3.141592653589793 / 180.0;
}

void SimilarityForwardWith(const SimilarityParameters& s, double c, double sn, double E,
                           double N, double* X, double* Y) {
  const double dx = E - s.Startx;
  const double dy = N - s.Starty;
  *X = (s.Offsetx + s.Startx) + s.Scale * (dx * c + dy * sn);
  *Y = (s.Offsety + s.Starty) + s.Scale * (dy * c - dx * sn);
}

void SimilarityInverseWith(const SimilarityParameters& s, double c, double sn, double X,
                           double Y, double* E, double* N) {
  // The forward turns (dE, dN) by the matrix [c sn; -sn c] and scales it;
  // the inverse scales back and turns by the transpose.
  const double u = (X - (s.Offsetx + s.Startx)) / s.Scale;
  const double v = (Y - (s.Offsety + s.Starty)) / s.Scale;
  *E = s.Startx + (u * c - v * sn);
  *N = s.Starty + (u * sn + v * c);
}

// The plane's and the surface's height difference H - h at (E, N), as the
// fits add it to h.
double PlaneRise(const InclinedPlaneParameters& p, double E, double N) {
  const double e = p.ppmE * (E - p.Startx) / 1000000.0;
  const double n = p.ppmN * (N - p.Starty) / 1000000.0;
  return e + n;
}

}  // namespace

void SimilarityInverse(const SimilarityParameters& s, double X, double Y, double* E,
                       double* N) {
  const double theta = RotateRadians(s);
  SimilarityInverseWith(s, std::cos(theta), std::sin(theta), X, Y, E, N);
}

double InclinedPlaneInverse(const InclinedPlaneParameters& p, double E, double N, double H) {
  return H - PlaneRise(p, E, N) - p.altbase;
}

double QuadraticSurfaceInverse(const QuadraticSurfaceParameters& q, double E, double N,
                               double H) {
  const double dX = N - q.X0;
  const double dY = E - q.Y0;
  const double rise = q.C * dX * dX + q.D * dY * dY + q.A * dX + q.B * dY +
                      q.E * dX * dY + q.F;
  return H - rise;
}

double HeightShiftInverse(const HeightShiftParameters& p, double H) {
  return H - p.shift;
}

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
constexpr RoleName kRoleNames[] = {{PointRole::kFit, "fit"},
                                   {PointRole::kCheck, "check"},
                                   {PointRole::kUnused, "unused"}};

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

GaussKrugerProjection GridOf(const projectinfo& info) {
  const EllipsoidConstants ellipsoid = SelectEllipsoid(info.ellipsoidName);
  const double a = EnlargedSemiMajorAxis(ellipsoid, info.projectionHeight);
  return GaussKrugerProjection(info.centralMeridian, info.falseEasting,
                               info.falseNorthing, a, ellipsoid.f,
                               info.originLatitude);
}

}  // namespace

CalibrationTransform::CalibrationTransform(const Calibration& calibration)
    : calibration_(calibration), grid_(GridOf(calibration.projection)) {
  if (calibration_.similarity) {
    const double theta = RotateRadians(*calibration_.similarity);
    cosRotate_ = std::cos(theta);
    sinRotate_ = std::sin(theta);
  }
}

GridPoint CalibrationTransform::Project(const GeodeticPoint& geodetic) const {
  GridPoint projected;
  grid_.Forward(geodetic.longitude, geodetic.latitude, &projected.easting,
                &projected.northing);
  projected.height = geodetic.height;
  return projected;
}

bool CalibrationTransform::Unproject(const GridPoint& projected,
                                     GeodeticPoint* geodetic) const {
  geodetic->height = projected.height;
  return grid_.Inverse(projected.easting, projected.northing,
                       &geodetic->longitude, &geodetic->latitude);
}

GridPoint CalibrationTransform::ProjectedToLocal(const GridPoint& projected) const {
  GridPoint local = projected;
  if (calibration_.similarity) {
    SimilarityForwardWith(*calibration_.similarity, cosRotate_, sinRotate_,
                          projected.easting, projected.northing, &local.easting,
                          &local.northing);
  }
  if (calibration_.inclinedPlane) {
    local.height = ApplyInclinedPlane(*calibration_.inclinedPlane, projected.easting,
                                      projected.northing, projected.height);
  } else if (calibration_.quadraticSurface) {
    local.height = ApplyQuadraticSurface(*calibration_.quadraticSurface,
                                         projected.easting, projected.northing,
                                         projected.height);
  } else if (calibration_.heightShift) {
    local.height = ApplyHeightShift(*calibration_.heightShift, projected.height);
  }
  return local;
}

GridPoint CalibrationTransform::LocalToProjected(const GridPoint& local) const {
  GridPoint projected = local;
  if (calibration_.similarity) {
    SimilarityInverseWith(*calibration_.similarity, cosRotate_, sinRotate_,
                          local.easting, local.northing, &projected.easting,
                          &projected.northing);
  }
  // The height models are evaluated at the projected position, which the
  // similarity's inverse has just given.
  if (calibration_.inclinedPlane) {
    projected.height = InclinedPlaneInverse(*calibration_.inclinedPlane,
                                            projected.easting, projected.northing,
                                            local.height);
  } else if (calibration_.quadraticSurface) {
    projected.height = QuadraticSurfaceInverse(*calibration_.quadraticSurface,
                                               projected.easting,
                                               projected.northing, local.height);
  } else if (calibration_.heightShift) {
    projected.height = HeightShiftInverse(*calibration_.heightShift, local.height);
  }
  return projected;
}

double CalibrationTransform::DegreesFromCentralMeridian(double longitude) const {
  return std::fabs(longitude - calibration_.projection.centralMeridian);
}

}  // namespace quorvin
