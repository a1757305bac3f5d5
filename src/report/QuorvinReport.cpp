// quorvin-report: the calibration report of a set of Quorvin flags. Takes the
// calibration's eleven flags (usually from the same --flagfile) and its own
// --report, --htol and --vtol; the run itself is RunReport.
#include <gflags/gflags.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/FlagFiles.h"
#include "report/ReportRun.h"
#include "results/OutputFile.h"

DEFINE_string(
    GAUSSpoints, "",
    "control points in the local grid: name,easting,northing,height,... (m)");
DEFINE_string(
    Lonlatpoints, "",
    "the same points as name,longitude,latitude,height,... (degrees, m)");
DEFINE_string(planefitdefine, "", "TGO checks the horizontal similarity fit");
DEFINE_string(
    altfitdefine, "",
    "TGO checks the inclined-plane height fit, surface the quadratic surface");
DEFINE_string(ellipsoid, "WGS84", "CGCS2000, XIAN80, BJ54 or WGS84");
DEFINE_double(centralMeridianLongitude, 117, "central meridian, degrees");
DEFINE_double(centralOriginLatitude, 0, "origin latitude, degrees");
DEFINE_double(surfaceheight, 0, "projection height, m");
DEFINE_double(xoffset, 500000, "false easting, m");
DEFINE_double(yoffset, 0, "false northing, m");
DEFINE_string(output, "",
              "accepted so that one flag file serves both programs; the report "
              "writes no result document");
DEFINE_string(report, "report.html", "path of the HTML report");
DEFINE_double(htol, 0.02, "tolerance of a horizontal check residual, m");
DEFINE_double(vtol, 0.03, "tolerance of a height check residual, m");

namespace {

bool IsPositiveLength(const char*, double value) {
  return std::isfinite(value) && value > 0;
}

// The flags of this program and of the others of the suite, for the check of
// flag files (a file shared with Quorvin may hold its flags).
quorvin::FlagVocabulary Vocabulary() {
  quorvin::FlagVocabulary vocabulary;
  for (const char* name :
       {"GAUSSpoints", "Lonlatpoints", "planefitdefine", "altfitdefine", "ellipsoid",
        "centralMeridianLongitude", "centralOriginLatitude", "surfaceheight", "xoffset",
        "yoffset", "output", "report", "htol", "vtol"}) {
    vocabulary.own.push_back({name, false});
  }
  vocabulary.otherPrograms = {"Quorvin"};
  return vocabulary;
}

}  // namespace

DEFINE_validator(htol, &IsPositiveLength);
DEFINE_validator(vtol, &IsPositiveLength);

int main(int argc, char** argv) {
  google::SetUsageMessage(
      "checks a site calibration point by point and writes an HTML report\n"
      "usage: quorvin-report --flagfile=site.flags [--report=report.html] "
      "[--htol=0.02] [--vtol=0.03]");
  google::SetVersionString("0.0.8");
  // Flag files are checked before gflags reads them; a file that must not be
  // read stops the run here, with status 1.
  if (!quorvin::PrintFlagFileCheck(quorvin::CheckFlagFiles(
          std::vector<std::string>(argv, argv + argc), Vocabulary()))) {
    return 1;
  }
  google::ParseCommandLineFlags(&argc, &argv, true);

  quorvin::ReportFlags flags;
  flags.calibration.GAUSSpoints = FLAGS_GAUSSpoints;
  flags.calibration.Lonlatpoints = FLAGS_Lonlatpoints;
  flags.calibration.planefitdefine = FLAGS_planefitdefine;
  flags.calibration.altfitdefine = FLAGS_altfitdefine;
  flags.calibration.ellipsoid = FLAGS_ellipsoid;
  flags.calibration.centralMeridianLongitude = FLAGS_centralMeridianLongitude;
  flags.calibration.centralOriginLatitude = FLAGS_centralOriginLatitude;
  flags.calibration.surfaceheight = FLAGS_surfaceheight;
  flags.calibration.xoffset = FLAGS_xoffset;
  flags.calibration.yoffset = FLAGS_yoffset;
  flags.calibration.output = FLAGS_output;
  flags.report = FLAGS_report;
  flags.htol = FLAGS_htol;
  flags.vtol = FLAGS_vtol;
  google::ShutDownCommandLineFlags();

  int status = quorvin::RunReport(flags);
  std::string failure;
  if (!quorvin::StandardOutputWritten(&failure)) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    if (status == 0) status = 1;
  }
  return status;
}
