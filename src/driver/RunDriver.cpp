#include "driver/RunDriver.h"

#include <cstdio>
#include <vector>

#include "fitting/Fits.h"
#include "geodesy/Ellipsoid.h"
#include "geodesy/GridProjector.h"
#include "points/ControlPoints.h"
#include "results/OutputFile.h"
#include "results/ParameterText.h"
#include "results/ResultDocument.h"

namespace {

// Both fits pair the lists by position, so they need one gauss point for
// every projected point, and at least one pair.
bool ListsPair(const std::vector<ControlPoint>& projected,
               const std::vector<ControlPoint>& gauss) {
  return !projected.empty() && projected.size() == gauss.size();
}

}  // namespace

int RunCalibration(const std::string& outputDirectory, const RunFlags& flags) {
  if (flags.GAUSSpoints.empty() || flags.Lonlatpoints.empty()) {
    std::printf("input controlpoints is empty!!");
    std::fflush(stdout);
    return -1;
  }

  const std::vector<ControlPoint> gauss = ParseControlPoints(flags.GAUSSpoints);
  const std::vector<ControlPoint> lonlat = ParseControlPoints(flags.Lonlatpoints);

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

  const std::string ellipsoidparam = FormatEllipsoidParam(projector.info);

  std::vector<OutputRecord> records;
  std::vector<ControlPoint> projected;
  BuildRecords(lonlat, projector, &projected, &records);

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
      BuildResultDocument(records, planeparam, verticalparam, ellipsoidparam);

  const std::string path = ResultFilePath(outputDirectory, flags.output);
  std::fflush(stdout);
  std::string failure;
  if (!WriteTextFile(path, document, &failure)) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 1;
  }
  return 0;
}
