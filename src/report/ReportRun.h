// One report run: the calibration of a set of flags, checked point by point,
// written as an HTML report, with a plain-text summary on standard output.
#ifndef QUORVIN_REPORT_REPORTRUN_H_
#define QUORVIN_REPORT_REPORTRUN_H_

#include <string>

#include "driver/RunDriver.h"

namespace quorvin {

// The values of a report run: the calibration's eleven flags (output is read
// but unused: the report writes no result document) and the report's own.
struct ReportFlags {
  RunFlags calibration;
  std::string report = "report.html";  // path of the HTML report
  double htol = 0.02;                  // m, horizontal check tolerance
  double vtol = 0.03;                  // m, height check tolerance
};

// Prepares the calibration exactly as a calibration run does, checks it
// (AnalyseCalibration), writes the report to flags.report and prints the
// summary (SummaryText) on standard output, or on standard error when the
// report itself goes to standard output (DescriptorNamedBy gives 1).
// Returns the exit status: 0 when the report was written; -1 (with the
// calibration run's message "input controlpoints is empty!!", nothing
// written) when a list text is empty; 1 when the report file could not be
// written (one line on standard error says why; an existing report is left
// as it was); 2 when the calibration's fit to every point failed (the report
// is written and says so).
int RunReport(const ReportFlags& flags);

}  // namespace quorvin

#endif  // QUORVIN_REPORT_REPORTRUN_H_
