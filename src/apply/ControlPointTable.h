// The control points of a calibration as the GeoJSON and CSV exports write
// them: every point of the calibration with its use, its residuals and its
// check residuals, the values the calibration file holds for it. Lengths are
// metres, angles degrees; a residual is the local value minus the
// calibrated one, as in the result document.
#ifndef QUORVIN_APPLY_CONTROLPOINTTABLE_H_
#define QUORVIN_APPLY_CONTROLPOINTTABLE_H_

#include <string>
#include <vector>

#include "calibration/Calibrate.h"
#include "calibration/Calibration.h"

namespace quorvin {

// One control point with what the calibration makes of it. A residual is
// unavailable when the calibration has no fit of its component or the point
// no values for it; a check residual where the calibration file's "check" is
// null (an unused point, too few points left for the refit).
struct ControlPointRow {
  std::string name;        // the geodetic point's name
  std::string localName;   // the local point's name
  GeodeticPoint geodetic;  // longitude, latitude (degrees), ellipsoidal height
  GridPoint local;         // easting, northing, height in the site grid
  PointUse use = PointUse::kBoth;
  Residual horizontal;       // local minus calibrated, east and north
  Residual height;           // local minus calibrated height (up)
  Residual horizontalCheck;  // a fit point's under the fit to the others;
  Residual heightCheck;      // a check point's under the fit
};

// The words for a use: "horizontal and height", "horizontal", "height",
// "check", "not used".
const char* UseText(PointUse use);

// Every control point of a reviewed calibration whose lists pair, in order.
std::vector<ControlPointRow> ControlPointRows(const CalibrationResult& result);

}  // namespace quorvin

#endif  // QUORVIN_APPLY_CONTROLPOINTTABLE_H_
