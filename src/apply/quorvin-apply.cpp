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
#include "driver/FlagFiles.h"
#include "driver/HelpListing.h"

DEFINE_string(calibration, "",
              "calibration file of quorvin-report --save, or result document of "
              "Quorvin, holding the calibration (or give the calibration's own "
              "flags, e.g. --flagfile=site.flags)");
DEFINE_string(to, "local",
              "local: geodetic points to the site grid; geodetic: site grid "
              "points to longitude, latitude and ellipsoidal height");
DEFINE_string(input, "", "point file to convert; empty or - reads standard input");
DEFINE_string(output, "",
              "file for the converted points, replaced only when the run "
              "succeeds; empty or - writes standard output. In a flag file "
              "that holds the calibration's flags it names Quorvin's result "
              "document and is ignored here");
DEFINE_string(columns, "name,E,N,H",
              "the input's leading columns: name, E (or lon), N (or lat), H "
              "(or h), - for any other; later columns are copied");
DEFINE_string(decimals, "4",
              "decimals of metres (degrees get 5 more), 0 to 12, or full for "
              "shortest round-trip numbers");
DEFINE_string(outside, "warn",
              "points outside the control points' area by more than --margin: "
              "warn (one line on standard error) or refuse (status 1, nothing "
              "written)");
DEFINE_double(margin, 10, "how far outside the control points' area a point may lie, "
              "in percent of the area's size");
DEFINE_int32(threads, 0, "threads converting blocks of lines; 0 uses one per core");
DEFINE_string(crs, "",
              "EPSG:NNNN of a Gauss-Kruger grid (CGCS2000, Xian 1980, Beijing 1954), as "
              "shorthand for the projection flags; with --calibration, the document's "
              "projection must be this grid");
DEFINE_string(export, "",
              "write the calibration instead of converting points: proj (a PROJ pipeline), "
              "wkt (a WKT2 CRS of the site grid), geojson (the control points with their "
              "residuals), csv (the residual table)");
DEFINE_string(name, "",
              "the site grid's name in --export=wkt and geojson; empty: the calibration "
              "file's name without its extension");
DEFINE_string(flags_for, "",
              "print the projection flag lines of EPSG:NNNN for a Quorvin flag file, and "
              "nothing else");

// The calibration's flags, as Quorvin reads them, so that its flag file
// serves here too (all but Quorvin's --output: this program's --output is the
// converted points'). Defined in this file, named after the program, so that
// --helpshort lists them.
QUORVIN_CALIBRATION_INPUT_FLAGS(QUORVIN_DEFINE_FLAG_ENGLISH)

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
      {"Source (a calibration file or result document, or the calibration's own flags):",
       {{"calibration", "FILE"},
        {"crs", "EPSG:NNNN"},
        {"Lonlatpoints", "LIST"},
        {"GAUSSpoints", "LIST"},
        {"planefitdefine", "TGO"},
        {"altfitdefine", "TGO|surface"},
        {"ellipsoid", "NAME"},
        {"centralMeridianLongitude", "DEGREES"},
        {"centralOriginLatitude", "DEGREES"},
        {"surfaceheight", "METRES"},
        {"xoffset", "METRES"},
        {"yoffset", "METRES"}}},
      {"Conversion:",
       {{"to", "local|geodetic"},
        {"input", "FILE"},
        {"columns", "COLUMNS"},
        {"outside", "warn|refuse"},
        {"margin", "PERCENT"},
        {"threads", "N"}}},
      {"Output:", {{"output", "FILE"}, {"decimals", "N|full"}}},
      {"Exports:",
       {{"export", "proj|wkt|geojson|csv"}, {"name", "NAME"}, {"flags_for", "EPSG:NNNN"}}},
  };
  return groups;
}

}  // namespace

int main(int argc, char** argv) {
  google::SetUsageMessage(
      "carries a site calibration from GNSS to the site grid and back\n"
      "usage: quorvin-apply --calibration=output.json [--to=local|geodetic]\n"
      "           [--input=FILE] [--output=FILE] [--columns=name,E,N,H]\n"
      "       quorvin-apply --flagfile=site.flags [options as above]\n"
      "       quorvin-apply --calibration=output.json --export=proj|wkt|geojson|csv\n"
      "           [--output=FILE]\n"
      "       quorvin-apply --flags-for=EPSG:4526");
  google::SetVersionString(quorvin::kVersion);
  const bool outputOnCommandLine = OutputOnCommandLine(argc, argv);
  // The command line is checked before gflags reads it: an argument that is
  // not a flag or an unknown flag stops the run here, with status 1; -h is
  // --help.
  const quorvin::CommandLineCheck commandLine = quorvin::CheckCommandLine(
      std::vector<std::string>(argv, argv + argc),
      quorvin::ProgramCommandLineVocabulary(
          "quorvin-apply", {{".flags", "flagfile"}, {".json", "calibration"}, {"", "input"}}));
  if (!quorvin::PrintCommandLineCheck(commandLine)) return 1;
  quorvin::CheckedArguments arguments(commandLine.args);
  // Flag files are checked before gflags reads them; a file that must not be
  // read stops the run here, with status 1.
  if (!quorvin::PrintFlagFileCheck(quorvin::CheckFlagFiles(
          arguments.args(), quorvin::SuiteVocabulary("quorvin-apply")))) {
    return 1;
  }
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
  options.outside = FLAGS_outside;
  options.margin = FLAGS_margin;
  options.threads = FLAGS_threads;

  options.crs = FLAGS_crs;
  options.exportKind = FLAGS_export;
  options.name = FLAGS_name;
  options.flagsFor = FLAGS_flags_for;
  google::GetCommandLineOption("flagfile", &options.flagFile);
  const bool otherOptions = Changed("calibration") || Changed("crs") || Changed("export") ||
                            Changed("input") || Changed("to") || Changed("columns");
  for (const std::string& name : quorvin::CalibrationInputFlagNames()) {
    if (Changed(name.c_str())) {
      options.calibrationFlagsGiven = true;
      options.givenCalibrationFlags.push_back(name);
    }
  }
  QUORVIN_COPY_CALIBRATION_INPUT_FLAGS(options.calibrationFlags)
  google::ShutDownCommandLineFlags();

  // A calibration's flag file names the result document with --output; the
  // converted points must not overwrite it.
  if (options.calibrationFlagsGiven && !options.output.empty() && !outputOnCommandLine) {
    std::fprintf(stderr,
                 "note: ignoring --output=%s from the flag file (Quorvin's result document); "
                 "the points go to standard output unless --output is given on the command "
                 "line\n",
                 options.output.c_str());
    options.output.clear();
  }
  if (!options.flagsFor.empty()) {
    if (otherOptions || options.calibrationFlagsGiven) {
      std::fprintf(stderr,
                   "--flags-for prints the projection flags of an EPSG code and takes no "
                   "calibration, --crs, --export, --input, --to or --columns\n");
      return 1;
    }
    return quorvin::RunFlagsFor(options);
  }
  if (!options.exportKind.empty()) return quorvin::RunExport(options);
  return quorvin::RunApply(options);
}
