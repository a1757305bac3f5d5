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
#include "driver/FlagFiles.h"
#include "results/OutputFile.h"
#include "results/RunFiles.h"
#include "text/NumberText.h"
#include "text/Quoting.h"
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

// The tolerances and gate limits: each a positive, finite number. Checked
// after gflags has read them, so that a refusal can quote the text given.
struct PositiveFlag {
  const char* name;   // as gflags knows it
  const char* shown;  // as the usage writes it
  double value;
  const char* what;   // "a tolerance in m"
};

}  // namespace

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
  const quorvin::FlagFileCheck flagFiles = quorvin::CheckFlagFiles(
      std::vector<std::string>(argv, argv + argc), quorvin::SuiteVocabulary("quorvin-report"));
  if (!quorvin::PrintFlagFileCheck(flagFiles)) return quorvin::kStatusFileNotWritten;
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

  for (const PositiveFlag& flag :
       {PositiveFlag{"htol", "--htol", flags.htol, "a tolerance above 0 m"},
        PositiveFlag{"vtol", "--vtol", flags.vtol, "a tolerance above 0 m"},
        PositiveFlag{"max_scale_ppm", "--max-scale-ppm", flags.maxScalePpm,
                     "a limit above 0 ppm"},
        PositiveFlag{"max_slope_ppm", "--max-slope-ppm", flags.maxSlopePpm,
                     "a limit above 0 ppm"}}) {
    if (std::isfinite(flag.value) && flag.value > 0) continue;
    std::fprintf(stderr, "%s: %s is not %s\n", flag.shown,
                 quorvin::JsonQuoted(quorvin::GivenText(flagFiles, flag.name,
                                                        quorvin::ShortestDecimal(flag.value)))
                     .c_str(),
                 flag.what);
    return 1;
  }

  std::string problem;
  if (!crs.empty() && !quorvin::ResolveCrsFlag(crs, given, &flags.calibration, nullptr,
                                               &problem, &flagFiles.values)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }

  // No output may replace an input, nor the page the calibration file:
  // refused before anything is read or written.
  std::vector<quorvin::RunFile> inputs;
  for (const std::string& file : flagFiles.files) inputs.push_back({"the flag file", file});
  inputs.push_back({"--geodetic-file", flags.geodeticFile});
  inputs.push_back({"--local-file", flags.localFile});
  const std::string clash =
      quorvin::OutputClash(inputs, {{"--report", flags.report}, {"--save", flags.save}});
  if (!clash.empty()) {
    std::fprintf(stderr, "%s\n", clash.c_str());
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
