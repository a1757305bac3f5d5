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
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "crs/CrsFlags.h"
#include "crs/GeoidGrid.h"
#include "driver/CalibrationFlags.h"
#include "driver/CommandLine.h"
#include "driver/DesignFlags.h"
#include "driver/FlagFiles.h"
#include "driver/HelpListing.h"
#include "driver/ProcessMemory.h"
#include "driver/SuiteFlags.h"
#include "report/ReportRun.h"
#include "report/workbench/WorkbenchReport.h"
#include "results/OutputFile.h"
#include "results/RunFiles.h"
#include "text/NumberText.h"
#include "text/Quoting.h"
#include "text/Terminal.h"
#include "text/Translate.h"

QUORVIN_CALIBRATION_FLAGS(QUORVIN_DEFINE_FLAG_ENGLISH)
QUORVIN_REPORT_FLAGS(QUORVIN_DEFINE_SUITE_FLAG)
// The design flags, the same in quorvin-apply, so that one flag file gives
// the same calibration in both.
QUORVIN_DESIGN_FLAGS(QUORVIN_DEFINE_DESIGN_FLAG)

namespace {

// The help listing's groups (--help): the flags of this file, each with the
// form of its value. A flag defined here and named in no group is listed
// under "Other flags:".
const std::vector<quorvin::HelpGroup>& HelpGroups() {
  static const std::vector<quorvin::HelpGroup> groups = {
      {N_("The calibration (Quorvin's flags, usually from the same flag file):"),
       [] {
         std::vector<quorvin::HelpEntry> entries = quorvin::CalibrationHelpEntries();
         entries.push_back({"crs", "EPSG:NNNN"});
         entries.push_back({"output", "PATH"});
         return entries;
       }()},
      {N_("Choices (which point serves which fit, the models, point files):"),
       quorvin::DesignChoiceHelpEntries()},
      {N_("Tolerances and gates:"), quorvin::DesignLimitHelpEntries()},
      {N_("Outputs:"),
       {{"report", "PATH"}, {"language", "zh|en"}, {"save", "FILE"}, {"workbench", ""}}},
  };
  return groups;
}

}  // namespace

int main(int argc, char** argv) {
  quorvin::KeepLargeBuffers();
  // Messages, the summary and the help in the locale's language and
  // character set; numbers in the C locale's form.
  quorvin::StartTranslation();
  google::SetUsageMessage(
      N_("checks a site calibration point by point, writes an HTML report\n"
         "usage: quorvin-report --flagfile=site.flags [--FLAG=VALUE ...]\n"
         "       quorvin-report --geodetic-file=FILE --local-file=FILE [--FLAG=VALUE ...]"));
  google::SetVersionString(quorvin::kVersion);
  // Standard output closed early costs no file of the run (status 1).
  quorvin::KeepRunningWhenStandardOutputCloses();
  // The command line and its flag files are checked before gflags reads
  // them: an argument that is not a flag, an unknown flag or a flag file
  // that must not be read stops the run here, with status 1; -h is --help; a
  // flag file that begins with a UTF-8 byte-order mark is read without it.
  quorvin::FlagFileCheck flagFiles;
  quorvin::UnmarkedFlagFiles unmarked;
  std::vector<std::string> args;
  if (!quorvin::PrepareCommandLine(argc, argv, "quorvin-report", {{".flags", "flagfile"}},
                                   &flagFiles, &unmarked, &args)) {
    return quorvin::kStatusFileNotWritten;
  }
  quorvin::CheckedArguments arguments(std::move(args));
  // The command line as given, for the workbench's command that reproduces
  // the design.
  const std::vector<std::string> asGiven(argv, argv + argc);
  google::ParseCommandLineNonHelpFlags(arguments.argc(), arguments.argv(), true);
  const int helpStatus =
      quorvin::HandleHelpFlags(HelpGroups(), quorvin::SuiteFlagsOf("quorvin-report"));
  if (helpStatus >= 0) return helpStatus;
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
  // "-" names standard output, as for every output of the suite.
  flags.report = FLAGS_report == "-" ? "/dev/stdout" : FLAGS_report;
  flags.save = FLAGS_save == "-" ? "/dev/stdout" : FLAGS_save;
  const bool workbench = FLAGS_workbench;
  flags.language = FLAGS_language;
  const std::string crs = FLAGS_crs;
  google::ShutDownCommandLineFlags();

  const std::string refused = quorvin::RefusedDesignLimit(flags.design, flagFiles.values);
  if (!refused.empty()) {
    quorvin::PrintLine(stderr, refused);
    return 1;
  }

  std::string problem;
  if (!crs.empty() && !quorvin::ResolveCrsFlag(crs, given, &flags.calibration, nullptr, &problem,
                                               &flagFiles.values)) {
    quorvin::PrintLine(stderr, problem);
    return 1;
  }

  if (flags.report == "/dev/stdout" && flags.save == "/dev/stdout") {
    quorvin::PrintLine(stderr, quorvin::Tr("--report and --save both name standard output: it "
                                           "can hold only one of them; nothing written"));
    return 1;
  }
  // No output may replace an input, nor the page the calibration file:
  // refused before anything is read or written.
  std::vector<quorvin::RunFile> inputs;
  for (const std::string& file : flagFiles.files) inputs.push_back({N_("the flag file"), file});
  inputs.push_back({"--geodetic-file", flags.design.geodetic_file});
  inputs.push_back({"--local-file", flags.design.local_file});
  const std::string clash =
      quorvin::OutputClash(inputs, {{"--report", flags.report}, {"--save", flags.save}});
  if (!clash.empty()) {
    quorvin::PrintLine(stderr, clash);
    return 1;
  }
  // --workbench: the report page becomes the workbench, opened on these
  // flags (the static page, said once, in a build without it).
  if (workbench) quorvin::OpenWorkbench(asGiven, &flags);
  // The geoid grid of --geoid, read through PROJ.
  flags.openGeoid = quorvin::OpenDesignGeoid;

  // The texts the check kept for messages (the lists' among them) are not
  // needed beyond this point.
  std::map<std::string, std::string>().swap(flagFiles.values);
  int status = quorvin::RunReport(std::move(flags));
  std::string failure;
  if (!quorvin::StandardOutputWritten(&failure)) {
    quorvin::PrintLine(stderr, failure);
    if (status == quorvin::kStatusOk) status = quorvin::kStatusFileNotWritten;
  }
  return status;
}
