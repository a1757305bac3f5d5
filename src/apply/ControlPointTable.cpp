#include "apply/ControlPointTable.h"

#include <cmath>

namespace quorvin {

CalibrationModels ModelsOf(const Calibration& calibration) {
  CalibrationModels models;
  if (calibration.similarity) models.horizontal = FitModel::kSimilarity;
  if (calibration.inclinedPlane) {
    models.height = FitModel::kInclinedPlane;
  } else if (calibration.quadraticSurface) {
    models.height = FitModel::kQuadraticSurface;
  } else if (calibration.heightShift) {
    models.height = FitModel::kHeightShift;
  }
  return models;
}

std::string UseText(const CalibrationControlPoint& point) {
  if (point.horizontalFit && point.heightFit) return "horizontal and height";
  if (point.horizontalFit) return "horizontal";
  if (point.heightFit) return "height";
  return "check";
}

namespace {

Residual Horizontal(double east, double north) {
  Residual r;
  r.available = std::isfinite(east) && std::isfinite(north);
  if (r.available) {
    r.east = east;
    r.north = north;
    r.size = std::hypot(east, north);
  }
  return r;
}

Residual Height(double up) {
  Residual r;
  r.available = std::isfinite(up);
  if (r.available) {
    r.up = up;
    r.size = std::fabs(up);
  }
  return r;
}

std::vector<Residual> Checks(FitModel model, const std::vector<ControlPair>& pairs,
                             const std::vector<bool>& use) {
  const CheckFit fit = FitForChecks(model, pairs, use);
  return CheckResiduals(fit, pairs, CheckMinimum(model));
}

}  // namespace

std::vector<ControlPointRow> BuildControlPointTable(
    const Calibration& calibration, const CalibrationModels& models,
    const std::vector<CalibrationControlPoint>& points) {
  const CalibrationTransform transform(calibration);
  std::vector<ControlPointRow> rows(points.size());
  std::vector<ControlPair> pairs(points.size());
  std::vector<bool> horizontalUse(points.size()), heightUse(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const CalibrationControlPoint& p = points[i];
    ControlPointRow& row = rows[i];
    row.point = p;
    const GridPoint projected = transform.Project(p.geodetic);
    const GridPoint local = transform.ProjectedToLocal(projected);
    if (calibration.similarity) {
      row.horizontal = Horizontal(p.local.easting - local.easting,
                                  p.local.northing - local.northing);
    }
    if (calibration.HasHeightModel()) row.height = Height(p.local.height - local.height);
    pairs[i] = ControlPair{projected.easting, projected.northing, p.geodetic.height,
                           p.local.easting,   p.local.northing,   p.local.height};
    horizontalUse[i] = p.horizontalFit;
    heightUse[i] = p.heightFit;
  }
  if (models.horizontal && calibration.similarity) {
    const std::vector<Residual> checks = Checks(*models.horizontal, pairs, horizontalUse);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].horizontalCheck = checks[i];
  }
  if (models.height && calibration.HasHeightModel()) {
    const std::vector<Residual> checks = Checks(*models.height, pairs, heightUse);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].heightCheck = checks[i];
  }
  return rows;
}

}  // namespace quorvin
