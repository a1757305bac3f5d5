// quorvin-report: the calibration report of a set of Quorvin flags. Takes the
// calibration's eleven flags (usually from the same --flagfile), --crs as a
// shorthand for the projection flags, and its own --report, --htol and
// --vtol; the run itself is RunReport. The flags are
// defined in this file, named after the program, so that --helpshort lists
// them.
#include <gflags/gflags.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "crs/CrsFlags.h"
#include "driver/CalibrationFlags.h"
#include "driver/FlagFiles.h"
#include "results/OutputFile.h"
#include "report/ReportRun.h"

QUORVIN_CALIBRATION_FLAGS(QUORVIN_DEFINE_FLAG_ENGLISH)
DEFINE_string(report, "report.html", "path of the HTML report");
DEFINE_double(htol, 0.02, "tolerance of a horizontal check residual, m");
DEFINE_double(vtol, 0.03, "tolerance of a height check residual, m");
DEFINE_string(crs, "",
              "EPSG:NNNN of a Gauss-Kruger grid (CGCS2000, Xian 1980, Beijing 1954), as "
              "shorthand for the projection flags");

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
      "usage: quorvin-report --flagfile=site.flags [--crs=EPSG:NNNN] "
      "[--report=report.html] [--htol=0.02] [--vtol=0.03]");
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
  std::vector<std::string> given;
  for (const std::string& name : quorvin::CalibrationFlagNames()) {
    google::CommandLineFlagInfo info;
    if (google::GetCommandLineFlagInfo(name.c_str(), &info) && !info.is_default) {
      given.push_back(name);
    }
  }
  QUORVIN_COPY_CALIBRATION_FLAGS(flags.calibration)
  flags.report = FLAGS_report;
  flags.htol = FLAGS_htol;
  flags.vtol = FLAGS_vtol;
  const std::string crs = FLAGS_crs;
  google::ShutDownCommandLineFlags();

  std::string problem;
  if (!crs.empty() && !quorvin::ResolveCrsFlag(crs, given, &flags.calibration, nullptr,
                                               &problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }

  int status = quorvin::RunReport(flags);
  std::string failure;
  if (!quorvin::StandardOutputWritten(&failure)) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    if (status == quorvin::kStatusOk) status = quorvin::kStatusFileNotWritten;
  }
  return status;
}
