#include "report/ReportRun.h"

#include <cstdio>

#include "report/CalibrationReview.h"
#include "report/ReportHtml.h"
#include "report/ReportText.h"
#include "results/OutputFile.h"

namespace quorvin {

int RunReport(const ReportFlags& flags) {
  PreparedRun run;
  if (!PrepareRun(flags.calibration, &run)) return -1;

  const CalibrationReview check = AnalyseCalibration(
      run, SettingsFromFlags(flags.calibration, flags.htol, flags.vtol));
  const std::string html = ReportHtml(check);

  // A page that goes to standard output keeps it to itself: the summary
  // then goes to standard error.
  FILE* summary = DescriptorNamedBy(flags.report) == 1 ? stderr : stdout;
  std::fflush(stdout);
  std::string failure;
  std::string warning;
  const bool written =
      WriteTextFile(flags.report, html, &failure, "report file", &warning);
  if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
  std::fputs(SummaryText(check, written ? flags.report : std::string()).c_str(),
             summary);
  if (!written) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return kStatusFileNotWritten;
  }
  return AnyFitFailed(check) ? kStatusFitFailed : kStatusOk;
}

}  // namespace quorvin
