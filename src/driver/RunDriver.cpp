#include "driver/RunDriver.h"

#include <cstdio>
#include <vector>

#include "driver/InputWarnings.h"
#include "fitting/Fits.h"
#include "geodesy/Ellipsoid.h"
#include "geodesy/GridProjector.h"
#include "points/ControlPoints.h"
#include "results/OutputFile.h"
#include "results/ParameterText.h"
#include "results/ResultDocument.h"

namespace quorvin {

bool ListsPair(const std::vector<ControlPoint>& projected,
               const std::vector<ControlPoint>& gauss) {
  return !projected.empty() && projected.size() == gauss.size();
}

bool PrepareRun(const RunFlags& flags, PreparedRun* run) {
  if (flags.GAUSSpoints.empty() || flags.Lonlatpoints.empty()) {
    std::printf("input controlpoints is empty!!");
    std::fflush(stdout);
    return false;
  }

  run->gauss = ParseControlPoints(flags.GAUSSpoints);
  run->lonlat = ParseControlPoints(flags.Lonlatpoints);

  GridProjector projector;
  projector.info.centralMeridian = flags.centralMeridianLongitude;
  projector.info.originLatitude = flags.centralOriginLatitude;
  projector.info.ellipsoidName = flags.ellipsoid;
  projector.info.projectionHeight = flags.surfaceheight;
  projector.info.falseEasting = flags.xoffset;
  projector.info.falseNorthing = flags.yoffset;

  // An unrecognised name projects on WGS 84. Say so: a differently cased name
  // ("xian80", "bj54") would otherwise move every grid point silently, and the
  // residuals of a calibration can hide that.
  bool recognised = false;
  SelectEllipsoid(projector.info.ellipsoidName, &recognised);
  if (!recognised) {
    std::fprintf(stderr, "warning: unrecognised ellipsoid %s, projecting on WGS 84 instead\n",
                 JsonQuoted(projector.info.ellipsoidName).c_str());
  }

  // What the input holds that is read without complaint, said on standard
  // error; names that are not UTF-8 are mended here, before anything shows
  // them.
  for (const std::string& warning :
       InputWarnings(flags, projector.info, &run->gauss, &run->lonlat)) {
    std::fprintf(stderr, "%s\n", warning.c_str());
  }

  run->ellipsoidparam = FormatEllipsoidParam(projector.info);

  run->projected.clear();
  run->records.clear();
  BuildRecords(run->lonlat, projector, &run->projected, &run->records);
  return true;
}

int RunCalibration(const std::string& outputDirectory, const RunFlags& flags) {
  PreparedRun run;
  if (!PrepareRun(flags, &run)) return -1;
  const std::vector<ControlPoint>& gauss = run.gauss;
  const std::vector<ControlPoint>& projected = run.projected;
  std::vector<OutputRecord>& records = run.records;

  std::string planeparam;
  std::string verticalparam;
  if (flags.planefitdefine == "TGO" && ListsPair(projected, gauss)) {
    FitTGOHorizon(projected, gauss, records, flags.planefitdefine, &planeparam);
  }
  if (flags.altfitdefine == "TGO") {
    if (ListsPair(projected, gauss)) {
      FitTGOVertical(projected, gauss, records, flags.altfitdefine, &verticalparam);
    }
  } else if (flags.altfitdefine == "surface") {
    if (ListsPair(projected, gauss)) {
      FitSurfaceVertical(projected, gauss, records, flags.altfitdefine,
                         &verticalparam);
    }
  }

  const std::string document =
      BuildResultDocument(records, planeparam, verticalparam, run.ellipsoidparam);

  const std::string path = ResultFilePath(outputDirectory, flags.output);
  std::fflush(stdout);
  std::string failure;
  std::string warning;
  const bool written = WriteTextFile(path, document, &failure, "result file", &warning);
  if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
  if (!written) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 1;
  }
  return 0;
}

}  // namespace quorvin
