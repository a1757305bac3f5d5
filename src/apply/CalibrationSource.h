// Where quorvin-apply gets its calibration: a calibration file saved by
// quorvin-report (calibration/CalibrationFile.h), a result document of
// Quorvin, or the calibration's own flags (as in the flag file Quorvin ran
// with).
//
// A calibration file holds the parameters in full precision and is applied
// as it stands. The other two do not (the document's parameter texts are
// rounded; the flags hold only the control points), so both rebuild the
// calibration by running the calibration's fits again on its control points.
// The fits are deterministic: the same control points and projection give the
// same parameters, which a document's residuals confirm.
#ifndef QUORVIN_APPLY_CALIBRATIONSOURCE_H_
#define QUORVIN_APPLY_CALIBRATIONSOURCE_H_

#include <string>
#include <vector>

#include "apply/ControlPointTable.h"
#include "calibration/Calibration.h"
#include "calibration/ControlArea.h"
#include "driver/RunDriver.h"
#include "geodesy/GridProjector.h"
#include "points/ControlPoints.h"

namespace quorvin {

// What the fits of a calibration take.
struct CalibrationFitInputs {
  projectinfo projection;
  std::vector<ControlPoint> lonlat;  // longitude, latitude (degrees), height (m)
  std::vector<ControlPoint> gauss;   // local easting, northing, height (m), paired by position
  FitSelection fits;                 // the fits the calibration selected
};

// The calibration that the selected fits give, in full precision: the one
// place where quorvin-apply runs the fitting core. As in Quorvin, a fit runs
// only when both lists hold the same, non-zero number of points.
Calibration FitCalibration(const CalibrationFitInputs& inputs);

// A calibration ready to apply.
struct LoadedCalibration {
  Calibration calibration;
  // The control points' projected positions, where the calibration was
  // fitted (empty when no fit ran).
  std::vector<PlanePoint> controlPoints;
  // The control points the calibration was fitted on, with their use, and
  // the models of its fits (empty when the lists do not pair).
  std::vector<CalibrationControlPoint> controls;
  CalibrationModels models;
  bool ellipsoidRecognised = true;  // false: the name projects on WGS 84
  std::vector<std::string> warnings;  // lines for standard error
};

// Residuals a rebuilt calibration must reproduce, at every control point (m).
constexpr double kRebuildTolerance = 1e-6;

// Rebuilds the calibration of the result document at path: the projection
// from "ellipsoidparam", the fits that "planeparam" and "verticalparam" say
// ran, refitted on the records' lon, lat, alt and X, Y, Z; then checks that
// it reproduces every record's deltaX, deltaY and deltaZ to
// kRebuildTolerance. False, with *error (one line, naming the file) when the
// file cannot be read, is no result document, or the check fails.
bool CalibrationFromResultDocument(const std::string& path, LoadedCalibration* loaded,
                                   std::string* error);

// The residuals a calibration file's parameters must reproduce at every
// control point (m): the file holds them in full precision, so only the
// rounding of another build's arithmetic separates the two.
constexpr double kSavedResidualTolerance = 1e-9;

// Reads the calibration file whose text was read from path: its projection
// and models as they stand; then checks that they reproduce, to
// kSavedResidualTolerance, every point's saved projected position and every
// residual the file holds (fit points, check points and unused ones alike).
// The control area is that of the points fitted in either component; the
// control points (controls) are the points the calibration fits or checks,
// with their use, and models the file's models (the rigid fit and the height
// shift among them). A file whose gates failed when it was saved loads with a
// warning that names them.
// False, with *error (one line, naming the file), when the text is no
// calibration file of this version or the check fails.
bool CalibrationFromCalibrationFile(const std::string& path, const std::string& text,
                                    LoadedCalibration* loaded, std::string* error);

// Reads the file at path and loads it as a calibration file when its content
// says it is one (a JSON object whose "format" is "quorvin-calibration"),
// else as a result document (CalibrationFromResultDocument).
bool CalibrationFromFile(const std::string& path, LoadedCalibration* loaded,
                         std::string* error);

// The calibration of Quorvin's flags, fitted as Quorvin fits it. False, with
// *error, when a list is empty. Fits selected that cannot run because the
// lists differ in length are skipped (as in Quorvin) with a warning.
bool CalibrationFromFlags(const RunFlags& flags, LoadedCalibration* loaded,
                          std::string* error);

}  // namespace quorvin

#endif  // QUORVIN_APPLY_CALIBRATIONSOURCE_H_
