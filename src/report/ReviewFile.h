// A reviewed calibration as a calibration file (calibration/CalibrationFile.h):
// what quorvin-report --save writes.
#ifndef QUORVIN_REPORT_REVIEWFILE_H_
#define QUORVIN_REPORT_REVIEWFILE_H_

#include <optional>
#include <string>

#include "calibration/CalibrationFile.h"
#include "driver/RunDriver.h"
#include "report/CalibrationReview.h"

namespace quorvin {

// Why review cannot be saved as a calibration: a chosen fit did not run (the
// lists do not pair, or no point is used for it) or a fit failed. Nothing
// when it can.
std::optional<std::string> WhyNotSaved(const CalibrationReview& review);

// The calibration file of review, analysed from run: the projection, the
// models that ran with their parameters, every point of run with its inputs
// (the geodetic point as given, the local point, the projected position),
// its use, residuals and checks, the statistics and the gates; program and
// version as given.
SavedCalibration SavedFromReview(const CalibrationReview& review, const PreparedRun& run,
                                 const std::string& program, const std::string& version);

}  // namespace quorvin

#endif  // QUORVIN_REPORT_REVIEWFILE_H_
