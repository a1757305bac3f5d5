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
#include "driver/CommandLine.h"
#include "driver/FlagFiles.h"
#include "driver/HelpListing.h"
#include "results/OutputFile.h"
#include "report/ReportRun.h"

QUORVIN_CALIBRATION_FLAGS(QUORVIN_DEFINE_FLAG_ENGLISH)
DEFINE_string(report, "report.html", "path of the HTML report");
DEFINE_double(htol, 0.02, "tolerance of a horizontal check residual, m");
DEFINE_double(vtol, 0.03, "tolerance of a height check residual, m");
DEFINE_string(crs, "",
              "EPSG:NNNN of a Gauss-Kruger grid (CGCS2000, Xian 1980, Beijing 1954), as "
              "shorthand for the projection flags");
DEFINE_string(use, "",
              "use of control points: POINT:USE,... with POINT a name or #N (the "
              "N-th point) and USE both, horizontal, height, check or none; "
              "unlisted points are used for both fits");
DEFINE_string(horizontal_model, "",
              "similarity, rigid (scale held at 1) or none, over the flag file's "
              "planefitdefine for this report; empty: as the flag file selects");
DEFINE_string(height_model, "",
              "plane, surface, shift (a constant) or none, over the flag file's "
              "altfitdefine for this report; empty: as the flag file selects");
DEFINE_string(pairing, "position",
              "position: the lists pair point by point in order; name: by "
              "name, each name once in each list");
DEFINE_string(geodetic_file, "",
              "point file of the geodetic points, instead of --Lonlatpoints");
DEFINE_string(geodetic_columns, "name,lon,lat,h",
              "columns of --geodetic-file: name, lon, lat, h, - for any other");
DEFINE_string(local_file, "",
              "point file of the local points, instead of --GAUSSpoints");
DEFINE_string(local_columns, "name,E,N,H",
              "columns of --local-file: name, E, N, H, - for any other");
DEFINE_double(max_scale_ppm, 100,
              "gate: largest |scale - 1| of the similarity, ppm");
DEFINE_double(max_slope_ppm, 100,
              "gate: steepest slope of the inclined plane, ppm (mm per km)");
DEFINE_string(save, "",
              "write the calibration as a calibration file (JSON) for "
              "quorvin-apply --calibration");

namespace {

// A positive, finite tolerance or limit.
bool IsPositiveLength(const char*, double value) {
  return std::isfinite(value) && value > 0;
}

}  // namespace

DEFINE_validator(htol, &IsPositiveLength);
DEFINE_validator(vtol, &IsPositiveLength);
DEFINE_validator(max_scale_ppm, &IsPositiveLength);
DEFINE_validator(max_slope_ppm, &IsPositiveLength);

namespace {

// The help listing's groups (--help): the flags of this file, each with the
// form of its value. A flag defined here and named in no group is listed
// under "Other flags:".
const std::vector<quorvin::HelpGroup>& HelpGroups() {
  static const std::vector<quorvin::HelpGroup> groups = {
      {"The calibration (Quorvin's flags, usually from the same flag file):",
       {{"Lonlatpoints", "LIST"},
        {"GAUSSpoints", "LIST"},
        {"planefitdefine", "TGO"},
        {"altfitdefine", "TGO|surface"},
        {"ellipsoid", "NAME"},
        {"centralMeridianLongitude", "DEGREES"},
        {"centralOriginLatitude", "DEGREES"},
        {"surfaceheight", "METRES"},
        {"xoffset", "METRES"},
        {"yoffset", "METRES"},
        {"crs", "EPSG:NNNN"},
        {"output", "PATH"}}},
      {"Choices (which point serves which fit, the models, point files):",
       {{"use", "POINT:USE,..."},
        {"horizontal_model", "similarity|rigid|none"},
        {"height_model", "plane|surface|shift|none"},
        {"pairing", "position|name"},
        {"geodetic_file", "FILE"},
        {"geodetic_columns", "COLUMNS"},
        {"local_file", "FILE"},
        {"local_columns", "COLUMNS"}}},
      {"Tolerances and gates:",
       {{"htol", "METRES"},
        {"vtol", "METRES"},
        {"max_scale_ppm", "PPM"},
        {"max_slope_ppm", "PPM"}}},
      {"Outputs:", {{"report", "PATH"}, {"save", "FILE"}}},
  };
  return groups;
}

}  // namespace

int main(int argc, char** argv) {
  google::SetUsageMessage(
      "checks a site calibration point by point, writes an HTML report\n"
      "usage: quorvin-report --flagfile=site.flags [--FLAG=VALUE ...]\n"
      "       quorvin-report --geodetic-file=FILE --local-file=FILE [--FLAG=VALUE ...]");
  google::SetVersionString(quorvin::kVersion);
  // The command line is checked before gflags reads it: an argument that is
  // not a flag or an unknown flag stops the run here, with status 1; -h is
  // --help.
  const quorvin::CommandLineCheck commandLine = quorvin::CheckCommandLine(
      std::vector<std::string>(argv, argv + argc),
      quorvin::ProgramCommandLineVocabulary("quorvin-report", {{".flags", "flagfile"}}));
  if (!quorvin::PrintCommandLineCheck(commandLine)) return quorvin::kStatusFileNotWritten;
  quorvin::CheckedArguments arguments(commandLine.args);
  // Flag files are checked before gflags reads them; a file that must not be
  // read stops the run here, with status 1.
  if (!quorvin::PrintFlagFileCheck(quorvin::CheckFlagFiles(
          arguments.args(), quorvin::SuiteVocabulary("quorvin-report")))) {
    return quorvin::kStatusFileNotWritten;
  }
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
  flags.report = FLAGS_report;
  flags.htol = FLAGS_htol;
  flags.vtol = FLAGS_vtol;
  flags.use = FLAGS_use;
  flags.horizontalModel = FLAGS_horizontal_model;
  flags.heightModel = FLAGS_height_model;
  flags.pairing = FLAGS_pairing;
  flags.geodeticFile = FLAGS_geodetic_file;
  flags.geodeticColumns = FLAGS_geodetic_columns;
  flags.localFile = FLAGS_local_file;
  flags.localColumns = FLAGS_local_columns;
  flags.maxScalePpm = FLAGS_max_scale_ppm;
  flags.maxSlopePpm = FLAGS_max_slope_ppm;
  flags.save = FLAGS_save;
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
