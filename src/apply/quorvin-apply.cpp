// quorvin-apply: carries a site calibration to new points, from longitude,
// latitude and ellipsoidal height to the site grid (--to=local) or back
// (--to=geodetic, for staking out). The calibration comes from a calibration
// file of quorvin-report or a result document of Quorvin (--calibration), or
// from the calibration's own flags (usually --flagfile), with --crs as a
// shorthand for the projection flags; the run itself is RunApply. --export
// writes the calibration for other tools instead (RunExport), --flags-for the
// projection flags of an EPSG code (RunFlagsFor).
#include <gflags/gflags.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apply/ApplyRun.h"
#include "apply/ExportRun.h"
#include "driver/CalibrationFlags.h"
#include "driver/CommandLine.h"
#include "driver/DesignFlags.h"
#include "driver/FlagFiles.h"
#include "driver/HelpListing.h"
#include "driver/SuiteFlags.h"
#include "results/RunFiles.h"
#include "text/Terminal.h"
#include "text/Translate.h"

QUORVIN_APPLY_FLAGS(QUORVIN_DEFINE_SUITE_FLAG)

// The calibration's flags, as Quorvin reads them, so that its flag file
// serves here too (all but Quorvin's --output: this program's --output is the
// converted points'). Defined in this file, named after the program, so that
// --helpshort lists them.
QUORVIN_CALIBRATION_INPUT_FLAGS(QUORVIN_DEFINE_FLAG_ENGLISH)
// The design flags, as quorvin-report takes them, so that the calibration of
// a flag file is the one the report saves from it.
QUORVIN_DESIGN_FLAGS(QUORVIN_DEFINE_DESIGN_FLAG)

namespace {

// Whether --output (or -output) stands on the command line itself rather
// than in a flag file.
bool OutputOnCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--") == 0) break;
    if (arg[0] != '-') continue;
    arg += arg[1] == '-' ? 2 : 1;
    if (std::strcmp(arg, "output") == 0 || std::strncmp(arg, "output=", 7) == 0) return true;
  }
  return false;
}

bool Changed(const char* name) {
  google::CommandLineFlagInfo info;
  return google::GetCommandLineFlagInfo(name, &info) && !info.is_default;
}

// The help listing's groups (--help): the flags of this file, each with the
// form of its value. A flag defined here and named in no group is listed
// under "Other flags:".
const std::vector<quorvin::HelpGroup>& HelpGroups() {
  static const std::vector<quorvin::HelpGroup> groups = {
      {N_("Source (a calibration file or result document, or the calibration's own flags):"),
       [] {
         std::vector<quorvin::HelpEntry> entries = {{"calibration", "FILE"}, {"crs", "EPSG:NNNN"}};
         const std::vector<quorvin::HelpEntry> flags = quorvin::CalibrationHelpEntries();
         entries.insert(entries.end(), flags.begin(), flags.end());
         return entries;
       }()},
      {N_("The design, as quorvin-report takes it (with the calibration's own flags):"),
       [] {
         std::vector<quorvin::HelpEntry> entries = quorvin::DesignChoiceHelpEntries();
         const std::vector<quorvin::HelpEntry> limits = quorvin::DesignLimitHelpEntries();
         entries.insert(entries.end(), limits.begin(), limits.end());
         return entries;
       }()},
      {N_("Conversion:"),
       {{"to", "local|geodetic"},
        {"input", "FILE"},
        {"columns", "COLUMNS"},
        {"outside", "warn|refuse"},
        {"margin", "PERCENT"},
        {"threads", "N"}}},
      {N_("Output:"),
       {{"output", "FILE"},
        {"decimals", "N|full"},
        {"encoding", "utf-8|utf-8-bom|gb18030"},
        {"precision", ""}}},
      {N_("Exports:"),
       {{"export", "proj|wkt|geojson|csv"}, {"name", "NAME"}, {"flags_for", "EPSG:NNNN"}}},
  };
  return groups;
}

}  // namespace

int main(int argc, char** argv) {
  // Messages and the help in the locale's language and character set;
  // numbers in the C locale's form, and the converted points and exports as
  // --encoding says.
  quorvin::StartTranslation();
  google::SetUsageMessage(
      N_("carries a site calibration from GNSS to the site grid and back\n"
         "usage: quorvin-apply --calibration=output.json [--to=local|geodetic]\n"
         "           [--input=FILE] [--output=FILE] [--columns=name,E,N,H]\n"
         "       quorvin-apply --flagfile=site.flags [options as above]\n"
         "       quorvin-apply --calibration=output.json --export=proj|wkt|geojson|csv\n"
         "           [--output=FILE]\n"
         "       quorvin-apply --flags-for=EPSG:4526"));
  google::SetVersionString(quorvin::kVersion);
  const bool outputOnCommandLine = OutputOnCommandLine(argc, argv);
  // The command line and its flag files are checked before gflags reads
  // them: an argument that is not a flag, an unknown flag or a flag file
  // that must not be read stops the run here, with status 1; -h is --help; a
  // flag file that begins with a UTF-8 byte-order mark is read without it.
  quorvin::FlagFileCheck flagFiles;
  quorvin::UnmarkedFlagFiles unmarked;
  std::vector<std::string> args;
  if (!quorvin::PrepareCommandLine(
          argc, argv, "quorvin-apply",
          {{".flags", "flagfile"}, {".json", "calibration"}, {"", "input"}}, &flagFiles, &unmarked,
          &args)) {
    return 1;
  }
  quorvin::CheckedArguments arguments(std::move(args));
  google::ParseCommandLineNonHelpFlags(arguments.argc(), arguments.argv(), true);
  const int helpStatus =
      quorvin::HandleHelpFlags(HelpGroups(), quorvin::SuiteFlagsOf("quorvin-apply"));
  if (helpStatus >= 0) return helpStatus;
  quorvin::QuietenSolverLog();

  quorvin::ApplyOptions options;
  options.calibration = FLAGS_calibration;
  options.to = FLAGS_to;
  options.input = FLAGS_input;
  options.output = FLAGS_output;
  options.columns = FLAGS_columns;
  options.decimals = FLAGS_decimals;
  options.precision = FLAGS_precision;
  options.outside = FLAGS_outside;
  options.margin = FLAGS_margin;
  options.threads = FLAGS_threads;
  options.encoding = FLAGS_encoding;
  options.flagTexts = flagFiles.values;

  options.crs = FLAGS_crs;
  options.exportKind = FLAGS_export;
  options.name = FLAGS_name;
  options.flagsFor = FLAGS_flags_for;
  google::GetCommandLineOption("flagfile", &options.flagFile);
  options.flagFile = unmarked.Original(options.flagFile);
  const bool otherOptions = Changed("calibration") || Changed("crs") || Changed("export") ||
                            Changed("input") || Changed("to") || Changed("columns") ||
                            Changed("geoid");
  for (const std::string& name : quorvin::CalibrationInputFlagNames()) {
    if (Changed(name.c_str())) {
      options.calibrationFlagsGiven = true;
      options.givenCalibrationFlags.push_back(name);
    }
  }
  for (const std::string& name : quorvin::DesignFlagNames()) {
    // --geoid may also stand beside --calibration, to say where the grid
    // the file was saved with is.
    if (name == "geoid") continue;
    if (Changed(name.c_str())) {
      options.calibrationFlagsGiven = true;
      options.givenCalibrationFlags.push_back(name);
    }
  }
  QUORVIN_COPY_CALIBRATION_INPUT_FLAGS(options.calibrationFlags)
  QUORVIN_COPY_DESIGN_FLAGS(options.design)
  google::ShutDownCommandLineFlags();

  const std::string refused = quorvin::RefusedDesignLimit(options.design, flagFiles.values);
  if (!refused.empty()) {
    quorvin::PrintLine(stderr, refused);
    return 1;
  }

  // A calibration's flag file names the result document with --output; the
  // converted points must not overwrite it.
  if (options.calibrationFlagsGiven && !options.output.empty() && !outputOnCommandLine) {
    quorvin::PrintLine(stderr,
                       quorvin::Msg("note: ignoring --output={file} from the flag file (Quorvin's "
                                    "result document); the points go to standard output unless "
                                    "--output is given on the command line")
                           .With("file", quorvin::FromTerminal(options.output))
                           .Translated());
    options.output.clear();
  }
  // No output may replace an input: refused before anything is read or
  // written. The converted points may replace their own input file, which
  // is read to its end before the output is put in place.
  std::vector<quorvin::RunFile> inputs;
  for (const std::string& file : flagFiles.files) inputs.push_back({N_("the flag file"), file});
  inputs.push_back({"--calibration", options.calibration});
  inputs.push_back({"--geodetic-file", options.design.geodetic_file});
  inputs.push_back({"--local-file", options.design.local_file});
  if (options.input != "-") inputs.push_back({"--input", options.input, true});
  if (options.output != "-") {
    const std::string clash = quorvin::OutputClash(inputs, {{"--output", options.output}});
    if (!clash.empty()) {
      quorvin::PrintLine(stderr, clash);
      return 1;
    }
  }
  if (options.precision && (!options.flagsFor.empty() || !options.exportKind.empty())) {
    quorvin::PrintLine(stderr,
                       quorvin::Msg("--precision gives converted points their predicted "
                                    "precision; {flag} converts no points")
                           .With("flag", options.flagsFor.empty() ? "--export" : "--flags-for")
                           .Translated());
    return 1;
  }
  if (!options.flagsFor.empty()) {
    if (otherOptions || options.calibrationFlagsGiven) {
      quorvin::PrintLine(stderr, quorvin::Tr("--flags-for prints the projection flags of an EPSG "
                                             "code and takes no calibration, --crs, --geoid, "
                                             "--export, --input, --to or --columns"));
      return 1;
    }
    return quorvin::RunFlagsFor(options);
  }
  if (!options.exportKind.empty()) return quorvin::RunExport(options);
  return quorvin::RunApply(options);
}
