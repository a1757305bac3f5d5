// quorvin-report: the calibration report of a set of Quorvin flags, and the
// place where a calibration is designed. Takes the calibration's eleven flags
// (usually from the same --flagfile), --crs as a shorthand for the projection
// flags, and its own: --report, the tolerances, the choices (point use,
// models, pairing, point files), the gates' limits and --save; the run itself
// is RunReport. The flags are defined in this file, named after the program,
// so that --helpshort lists them. gflags reads a dash in a flag's name as an
// underscore, so --geodetic-file is --geodetic_file.
#include <gflags/gflags.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "crs/CrsFlags.h"
#include "driver/CalibrationFlags.h"
#include "driver/DesignFlags.h"
#include "driver/FlagFiles.h"
#include "driver/SuiteFlags.h"
#include "results/OutputFile.h"
#include "report/ReportRun.h"
#include "workbench/WorkbenchReport.h"

QUORVIN_CALIBRATION_FLAGS(QUORVIN_DEFINE_FLAG_ENGLISH)
QUORVIN_REPORT_FLAGS(QUORVIN_DEFINE_SUITE_FLAG)
// The design flags, the same in quorvin-apply, so that one flag file gives
// the same calibration in both.
QUORVIN_DESIGN_FLAGS(QUORVIN_DEFINE_DESIGN_FLAG)

QUORVIN_VALIDATE_DESIGN_FLAGS

int main(int argc, char** argv) {
  google::SetUsageMessage(
      "checks a site calibration point by point and writes an HTML report\n"
      "usage: quorvin-report --flagfile=site.flags [--crs=EPSG:NNNN] "
      "[--report=report.html] [--htol=0.02] [--vtol=0.03] [--use=POINT:USE,...] "
      "[--horizontal-model=similarity|rigid|none] "
      "[--height-model=plane|surface|shift|none] [--pairing=position|name] "
      "[--geodetic-file=FILE] [--local-file=FILE] [--max-scale-ppm=100] "
      "[--max-slope-ppm=100] [--save=calibration.json]");
  google::SetVersionString(quorvin::kVersion);
  // Flag files are checked before gflags reads them; a file that must not be
  // read stops the run here, with status 1.
  if (!quorvin::PrintFlagFileCheck(quorvin::CheckFlagFiles(
          std::vector<std::string>(argv, argv + argc),
          quorvin::SuiteVocabulary("quorvin-report")))) {
    return quorvin::kStatusFileNotWritten;
  }
  // The command line as given, for the workbench's command that reproduces
  // the design.
  const std::vector<std::string> arguments(argv, argv + argc);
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
  QUORVIN_COPY_DESIGN_FLAGS(flags.design)
  flags.report = FLAGS_report;
  flags.save = FLAGS_save;
  const bool workbench = FLAGS_workbench;
  const std::string crs = FLAGS_crs;
  google::ShutDownCommandLineFlags();

  std::string problem;
  if (!crs.empty() && !quorvin::ResolveCrsFlag(crs, given, &flags.calibration, nullptr,
                                               &problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }

  // --workbench: the report page becomes the workbench, opened on these
  // flags (the static page, said once, in a build without it).
  if (workbench) quorvin::OpenWorkbench(arguments, &flags);

  int status = quorvin::RunReport(flags);
  std::string failure;
  if (!quorvin::StandardOutputWritten(&failure)) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    if (status == quorvin::kStatusOk) status = quorvin::kStatusFileNotWritten;
  }
  return status;
}
