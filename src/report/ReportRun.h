// One report run: the calibration of a set of flags, designed with the
// report's choices, checked point by point, written as an HTML report with a
// plain-text summary on standard output, and saved as a calibration file
// when asked.
#ifndef QUORVIN_REPORT_REPORTRUN_H_
#define QUORVIN_REPORT_REPORTRUN_H_

#include <string>

#include "driver/RunDriver.h"
#include "report/CalibrationReview.h"

namespace quorvin {

// The values of a report run: the calibration's eleven flags (output is read
// but unused: the report writes no result document) and the report's own.
struct ReportFlags {
  RunFlags calibration;
  std::string report = "report.html";  // path of the HTML report
  double htol = 0.02;                  // m, horizontal check tolerance
  double vtol = 0.03;                  // m, height check tolerance

  // The choices (ReportChoices.h); empty texts keep what the flag file says.
  std::string use;              // --use: POINT:USE,...
  std::string horizontalModel;  // similarity, rigid, none
  std::string heightModel;      // plane, surface, shift, none
  std::string pairing = "position";  // or name
  std::string geodeticFile;     // instead of --Lonlatpoints
  std::string geodeticColumns = "name,lon,lat,h";
  std::string localFile;        // instead of --GAUSSpoints
  std::string localColumns = "name,E,N,H";
  double maxScalePpm = kDefaultMaxScalePpm;
  double maxSlopePpm = kDefaultMaxSlopePpm;
  std::string save;             // the calibration file; empty: none
};

// The statuses of a report run besides the calibration run's (RunDriver.h):
constexpr int kStatusChoiceRefused = 1;  // a choice or a point file was refused
constexpr int kStatusGateFailed = 3;     // the report was written; a gate failed

// Reads the choices, the points (the list flags or the point files, paired
// by position or by name), prepares the calibration as a calibration run
// does (with its input warnings on standard error), checks it
// (AnalyseCalibration), writes the report to flags.report and the
// calibration file to flags.save (when given), and prints the summary
// (SummaryText, then "saved: PATH" when the calibration was saved) on
// standard output, or on standard error when the report itself goes to
// standard output (DescriptorNamedBy gives 1). Returns the exit status:
//   0  the report (and the calibration file) were written and every gate passed;
//   1  a choice, a point file or a pairing was refused (one line on standard
//      error, nothing written), or the report or the calibration file could
//      not be written (one line on standard error says why; an existing file
//      is left as it was), or the calibration could not be saved (a chosen
//      fit did not run);
//   2  the calibration's fit failed (the report is written and says so; the
//      calibration is not saved);
//   3  a gate failed: a check residual beyond its tolerance, or the scale or
//      the slope beyond its limit (everything was written);
//   -1 (with the calibration run's message "input controlpoints is empty!!",
//      nothing written) when a list text is empty and no file replaces it.
int RunReport(const ReportFlags& flags);

}  // namespace quorvin

#endif  // QUORVIN_REPORT_REPORTRUN_H_
