#include "driver/RunDriver.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "driver/FitConsole.h"
#include "driver/FitMessages.h"
#include "driver/InputWarnings.h"
#include "fitting/Fits.h"
#include "geodesy/Ellipsoid.h"
#include "geodesy/GridProjector.h"
#include "results/OutputFile.h"
#include "results/ParameterText.h"
#include "text/Quoting.h"

namespace quorvin {

namespace {

void Warn(const std::string& message) {
  std::fprintf(stderr, "warning: %s\n", message.c_str());
}

// Prints a fit's console lines; one error line when it failed. Gives whether
// the fit was ok.
template <typename Fit>
bool Report(FitModel model, const Fit& fit, const PreparedRun& run) {
  std::fputs(ConsoleText(fit).c_str(), stdout);
  const std::optional<std::string> failure =
      FitFailure(model, fit, run.projected, run.gauss);
  if (failure) {
    std::fflush(stdout);
    std::fprintf(stderr, "error: %s\n", failure->c_str());
  }
  return !failure;
}

void WarnAboutGeometry(FitModel model, const PreparedRun& run) {
  if (const auto warning = GeometryWarning(model, run.projected)) {
    std::fflush(stdout);
    Warn(*warning);
  }
}

// While the fits run, the geodetic points keep only their coordinates: their
// names are also the projected points' (the projection copies them), and
// come back from there once the fits are done. At 100,000 points that is
// 3 MB less at the solver's peak.
std::vector<CoordinateTriple> TakeGeodeticCoordinates(
    std::vector<ControlPoint>* lonlat) {
  std::vector<CoordinateTriple> coordinates;
  coordinates.reserve(lonlat->size());
  for (const ControlPoint& p : *lonlat) coordinates.emplace_back(p.x, p.y, p.z);
  std::vector<ControlPoint>().swap(*lonlat);
  return coordinates;
}

// The geodetic points again, each named as its projected point; the projected
// points give up their names.
std::vector<ControlPoint> RestoreGeodeticPoints(
    const std::vector<CoordinateTriple>& coordinates,
    std::vector<ControlPoint>* projected) {
  std::vector<ControlPoint> lonlat;
  lonlat.reserve(coordinates.size());
  for (std::size_t i = 0; i < coordinates.size(); ++i) {
    const CoordinateTriple& c = coordinates[i];
    lonlat.push_back(ControlPoint{c.first, c.second, c.third,
                                  std::move((*projected)[i].name)});
  }
  return lonlat;
}

}  // namespace

bool ListsPair(const std::vector<ControlPoint>& projected,
               const std::vector<ControlPoint>& gauss) {
  return !projected.empty() && projected.size() == gauss.size();
}

projectinfo ProjectionFromFlags(const RunFlags& flags) {
  projectinfo info;
  info.centralMeridian = flags.centralMeridianLongitude;
  info.originLatitude = flags.centralOriginLatitude;
  info.ellipsoidName = flags.ellipsoid;
  info.projectionHeight = flags.surfaceheight;
  info.falseEasting = flags.xoffset;
  info.falseNorthing = flags.yoffset;
  return info;
}

bool PrepareRun(const RunFlags& flags, PreparedRun* run) {
  if (flags.GAUSSpoints.empty() || flags.Lonlatpoints.empty()) {
    // Compatibility: on standard output, without a line end.
    std::printf("input controlpoints is empty!!");
    std::fflush(stdout);
    return false;
  }

  std::vector<ControlPoint> gauss = ParseControlPoints(flags.GAUSSpoints);
  std::vector<ControlPoint> lonlat = ParseControlPoints(flags.Lonlatpoints);
  PrepareParsedRun(flags, std::move(lonlat), std::move(gauss), run);
  return true;
}

void PrepareParsedRun(const RunFlags& flags, std::vector<ControlPoint> lonlat,
                      std::vector<ControlPoint> gauss, PreparedRun* run) {
  GridProjector projector;
  projector.info = ProjectionFromFlags(flags);

  // An unrecognised name projects on WGS 84. Say so: a differently cased name
  // ("xian80", "bj54") would otherwise move every grid point silently, and the
  // residuals of a calibration can hide that.
  bool recognised = false;
  SelectEllipsoid(projector.info.ellipsoidName, &recognised);
  if (!recognised) {
    Warn("unrecognised ellipsoid " + JsonQuoted(projector.info.ellipsoidName) +
         ", projecting on WGS 84 instead");
  }

  // What the input holds that is read without complaint, said on standard
  // error; names that are not UTF-8 are mended here, before anything shows
  // them.
  for (const std::string& warning :
       InputWarnings(flags, projector.info, &gauss, &lonlat)) {
    std::fprintf(stderr, "%s\n", warning.c_str());
  }

  run->ellipsoidparam = FormatEllipsoidParam(projector.info);
  run->projection = projector.info;
  run->projected = ProjectPoints(lonlat, projector);
  run->lonlat = std::move(lonlat);
  run->gauss = std::move(gauss);
}

int RunCalibration(const std::string& outputDirectory, RunFlags flags) {
  PreparedRun run;
  if (!PrepareRun(flags, &run)) return kStatusEmptyInput;
  // Swapped out, not assigned: assigning an empty text keeps the capacity.
  std::string().swap(flags.GAUSSpoints);
  std::string().swap(flags.Lonlatpoints);
  const FitSelection selection = SelectFits(flags);
  const bool pairs = ListsPair(run.projected, run.gauss);
  std::vector<CoordinateTriple> geodetic = TakeGeodeticCoordinates(&run.lonlat);
  bool fitsOk = true;

  // The records are begun after the fits, so that the solver's working
  // memory and the records are never held at once. Until then the height
  // fit's residuals wait here, and of the similarity only its fitted values:
  // its residuals are computed again from them (the same values), so that
  // they are not held through the height fit either.
  std::optional<SimilarityParameters> similarity;
  std::vector<double> heightResiduals;

  std::string planeparam;
  if (selection.similarity && pairs) {
    WarnAboutGeometry(FitModel::kSimilarity, run);
    const SimilarityFit fit = FitSimilarity(run.projected, run.gauss);
    fitsOk = Report(FitModel::kSimilarity, fit, run) && fitsOk;
    planeparam = PlaneParamText(fit.fitted, flags.planefitdefine);
    similarity = fit.fitted;
    for (const std::string& w : SimilarityWarnings(fit.fitted, run.projected, run.gauss)) {
      std::fflush(stdout);
      Warn(w);
    }
  }

  std::string verticalparam;
  if (selection.height && pairs) {
    const FitModel model = *selection.height;
    WarnAboutGeometry(model, run);
    if (model == FitModel::kInclinedPlane) {
      const InclinedPlaneFit fit = FitInclinedPlane(run.projected, run.gauss);
      fitsOk = Report(model, fit, run) && fitsOk;
      verticalparam = InclinedPlaneParamText(fit.fitted, flags.altfitdefine);
      heightResiduals = fit.residuals;
    } else {
      const QuadraticSurfaceFit fit =
          FitQuadraticSurface(run.projected, run.gauss);
      fitsOk = Report(model, fit, run) && fitsOk;
      verticalparam = QuadraticSurfaceParamText(fit.fitted, flags.altfitdefine);
      heightResiduals = fit.residuals;
    }
  }

  const std::vector<PlanarResidual> horizontalResiduals =
      similarity ? SimilarityResiduals(*similarity, run.projected, run.gauss)
                 : std::vector<PlanarResidual>();
  run.lonlat = RestoreGeodeticPoints(geodetic, &run.projected);
  std::vector<CoordinateTriple>().swap(geodetic);
  std::vector<ControlPoint>().swap(run.projected);
  std::vector<OutputRecord> records = BeginRecords(run.lonlat);
  std::vector<ControlPoint>().swap(run.lonlat);
  StoreHorizontalResiduals(horizontalResiduals, run.gauss, &records);
  StoreHeightResiduals(heightResiduals, run.gauss, &records);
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
    return kStatusFileNotWritten;
  }
  return fitsOk ? kStatusOk : kStatusFitFailed;
}

}  // namespace quorvin
