// One report run: the calibration of a set of flags, designed with the
// design flags, checked point by point, written as an HTML report with a
// plain-text summary on standard output, and saved as a calibration file
// when asked.
#ifndef QUORVIN_REPORT_REPORTRUN_H_
#define QUORVIN_REPORT_REPORTRUN_H_

#include <functional>
#include <optional>
#include <string>

#include "calibration/Calibrate.h"
#include "driver/DesignFlags.h"
#include "driver/RunDriver.h"
#include "report/ReportHtml.h"

namespace quorvin {

// The values of a report run: the calibration's eleven flags (output is read
// but unused: the report writes no result document), the design flags and
// the report's own outputs.
struct ReportFlags {
  RunFlags calibration;
  DesignFlags design;
  std::string report = "report.html";  // path of the HTML report
  std::string save;                    // the calibration file; empty: none
  std::string language;                // the page's: "zh", "en"; empty: the messages'
  // The page written to report in place of the static report, when set
  // (quorvin-report --workbench): made of the design as read (before it is
  // calibrated), its calibration and the page's language.
  std::function<std::string(const CalibrationDesign&, const CalibrationResult&,
                            const PageLanguage&)>
      page;
  // Opens the geoid grid a design names (crs/GeoidGrid.h's OpenDesignGeoid
  // in quorvin-report; a build that reads no grids leaves it unset, and a
  // design with a geoid is then refused).
  std::function<bool(CalibrationDesign*, std::string*)> openGeoid;
};

// The page's language for --language: "en" English, "zh" Chinese (the
// catalogue LocaleDirectory() holds for zh_CN, the one the messages come
// from), empty the language of the messages (Chinese when they are, by the
// locale, English otherwise). False with *problem (one line) for any other
// value. A Chinese page whose catalogue cannot be read is made in English,
// with *warning saying so.
bool ChoosePageLanguage(const std::string& flag, PageLanguage* language, std::string* problem,
                        std::string* warning);

// The statuses of a report run besides the calibration run's (RunDriver.h):
constexpr int kStatusChoiceRefused = 1;  // a choice or a point file was refused
constexpr int kStatusGateFailed = 3;     // the report was written; a gate failed

// Why a reviewed calibration cannot be saved as a calibration file: a fit
// failed, or a chosen fit did not run (the lists do not pair, or no point is
// used for it). Nothing when it can.
std::optional<std::string> WhyNotSaved(const CalibrationResult& result);

// Chooses the page's language (ChoosePageLanguage), reads the design
// (DesignFromFlags, with its input warnings on standard error), opens its
// geoid grid (openGeoid), calibrates it, writes the report to flags.report
// and the calibration file to flags.save (when given), and prints the summary
// (SummaryText, then "saved: PATH" when the calibration was saved) on
// standard output, or on standard error when the report itself goes to
// standard output (DescriptorNamedBy gives 1). Returns the exit status:
//   0  the report (and the calibration file) were written and every gate passed;
//   1  --language, a choice, a point file, a geoid grid or a pairing was
//      refused (one line on standard error, nothing written; a grid that
//      does not cover a control point names the point), or the report or
//      the calibration file could not be written (one line on standard
//      error says why; an existing file is left as it was), or the
//      calibration could not be saved (a chosen fit did not run);
//   2  the calibration's fit failed (the report is written and says so; the
//      calibration is not saved);
//   3  a gate failed: a check residual beyond its tolerance, or the scale or
//      the slope beyond its limit (everything was written);
//   -1 (with the calibration run's message "input controlpoints is empty!!",
//      nothing written) when a list text is empty and no file replaces it.
int RunReport(ReportFlags flags);

}  // namespace quorvin

#endif  // QUORVIN_REPORT_REPORTRUN_H_
