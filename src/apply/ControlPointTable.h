// The control points of a calibration, as its sources give them, and the
// table of their residuals and check residuals under the calibration: what
// the GeoJSON and CSV exports write. Lengths are metres, angles degrees; a
// residual is the local value minus the calibrated one, as in the result
// document.
#ifndef QUORVIN_APPLY_CONTROLPOINTTABLE_H_
#define QUORVIN_APPLY_CONTROLPOINTTABLE_H_

#include <optional>
#include <string>
#include <vector>

#include "calibration/Calibration.h"
#include "fitting/Fits.h"
#include "fitting/LeaveOneOut.h"

namespace quorvin {

// One control point: the geodetic point as measured, the local point it is
// paired with, and the fits it took part in. A point in neither fit is a
// check point: its residuals are taken against the fits of the others.
struct CalibrationControlPoint {
  std::string name;        // the geodetic point's name
  std::string localName;   // the local point's name
  GeodeticPoint geodetic;  // longitude, latitude (degrees), ellipsoidal height
  GridPoint local;         // easting, northing, height in the site grid
  bool horizontalFit = true;  // in the horizontal fit
  bool heightFit = true;      // in the height fit
};

// The models a calibration's fits are, for the checks.
struct CalibrationModels {
  std::optional<FitModel> horizontal;  // kSimilarity or kRigid
  std::optional<FitModel> height;      // kInclinedPlane, kHeightShift or kQuadraticSurface
};

// The models of the fits calibration holds: the similarity (a rigid fit is
// a similarity with scale 1 here; a calibration file names it), the inclined
// plane, the quadratic surface, the height shift.
CalibrationModels ModelsOf(const Calibration& calibration);

// The words for a point's use: "horizontal and height", "horizontal",
// "height" or "check".
std::string UseText(const CalibrationControlPoint& point);

// One control point with what the calibration makes of it. A residual is
// unavailable when the calibration has no fit of its component, or when the
// values it needs are not finite; a check residual also when the refit
// without the point would keep fewer than CheckMinimum points.
struct ControlPointRow {
  CalibrationControlPoint point;
  Residual horizontal;       // local minus calibrated, east and north
  Residual height;           // local minus calibrated height (up)
  Residual horizontalCheck;  // under the fit to the other points of the fit
  Residual heightCheck;
};

// The residuals of every point under calibration (applied exactly as
// quorvin-apply applies it), and each point's check residual in closed form
// (FitForChecks and CheckResiduals of LeaveOneOut.h over the points of each
// fit; a check point is checked against the whole fit).
std::vector<ControlPointRow> BuildControlPointTable(
    const Calibration& calibration, const CalibrationModels& models,
    const std::vector<CalibrationControlPoint>& points);

}  // namespace quorvin

#endif  // QUORVIN_APPLY_CONTROLPOINTTABLE_H_
