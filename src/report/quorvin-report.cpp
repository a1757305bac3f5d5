// quorvin-report: the calibration report of a set of Quorvin flags. Takes the
// calibration's eleven flags (usually from the same --flagfile) and its own
// --report, --htol and --vtol; the run itself is RunReport. The flags are
// defined in this file, named after the program, so that --helpshort lists
// them.
#include <gflags/gflags.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/CalibrationFlags.h"
#include "driver/FlagFiles.h"
#include "results/OutputFile.h"
#include "report/ReportRun.h"

QUORVIN_CALIBRATION_FLAGS(QUORVIN_DEFINE_FLAG_ENGLISH)
DEFINE_string(report, "report.html", "path of the HTML report");
DEFINE_double(htol, 0.02, "tolerance of a horizontal check residual, m");
DEFINE_double(vtol, 0.03, "tolerance of a height check residual, m");

namespace {

bool IsPositiveLength(const char*, double value) {
  return std::isfinite(value) && value > 0;
}

}  // namespace

DEFINE_validator(htol, &IsPositiveLength);
DEFINE_validator(vtol, &IsPositiveLength);

int main(int argc, char** argv) {
  google::SetUsageMessage(
      "checks a site calibration point by point and writes an HTML report\n"
      "usage: quorvin-report --flagfile=site.flags [--report=report.html] "
      "[--htol=0.02] [--vtol=0.03]");
  google::SetVersionString(quorvin::kVersion);
  // Flag files are checked before gflags reads them; a file that must not be
  // read stops the run here, with status 1.
  if (!quorvin::PrintFlagFileCheck(quorvin::CheckFlagFiles(
          std::vector<std::string>(argv, argv + argc),
          quorvin::SuiteVocabulary("quorvin-report")))) {
    return quorvin::kStatusFileNotWritten;
  }
  google::ParseCommandLineFlags(&argc, &argv, true);
  quorvin::QuietenSolverLog();

  quorvin::ReportFlags flags;
  QUORVIN_COPY_CALIBRATION_FLAGS(flags.calibration)
  flags.report = FLAGS_report;
  flags.htol = FLAGS_htol;
  flags.vtol = FLAGS_vtol;
  google::ShutDownCommandLineFlags();

  int status = quorvin::RunReport(flags);
  std::string failure;
  if (!quorvin::StandardOutputWritten(&failure)) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    if (status == quorvin::kStatusOk) status = quorvin::kStatusFileNotWritten;
  }
  return status;
}
