#include "driver/RunDriver.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "calibration/FitMessages.h"
#include "driver/FitConsole.h"
#include "driver/InputWarnings.h"
#include "fitting/Fits.h"
#include "geodesy/Ellipsoid.h"
#include "geodesy/GridProjector.h"
#include "results/OutputFile.h"
#include "results/ParameterText.h"
#include "text/Quoting.h"
#include "text/Terminal.h"
#include "text/Translate.h"

namespace quorvin {

namespace {

void Warn(const Message& message) {
  PrintLine(stderr, Msg("warning: {message}").With("message", message).Translated());
}

// Prints a solved fit's console lines, its warnings and its failure, in the
// order of the run: the geometry before the fit, the failure and what the
// result suggests after it. Gives whether the fit was ok.
bool Report(const ComponentResult& c) {
  if (c.geometryWarning) {
    std::fflush(stdout);
    Warn(*c.geometryWarning);
  }
  std::fputs(ConsoleText(c).c_str(), stdout);
  if (c.failure) {
    std::fflush(stdout);
    PrintLine(stderr, Msg("error: {message}").With("message", *c.failure).Translated());
  }
  for (const Message& w : c.warnings) {
    std::fflush(stdout);
    Warn(w);
  }
  return !c.failure;
}

}  // namespace

bool ListsPair(const std::vector<ControlPoint>& lonlat, const std::vector<ControlPoint>& gauss) {
  return !lonlat.empty() && lonlat.size() == gauss.size();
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

void SayEmptyInput() {
  // Compatibility: on standard output, without a line end.
  std::printf("input controlpoints is empty!!");
  std::fflush(stdout);
}

bool PrepareRun(const RunFlags& flags, PreparedRun* run) {
  if (flags.GAUSSpoints.empty() || flags.Lonlatpoints.empty()) {
    SayEmptyInput();
    return false;
  }

  std::vector<ControlPoint> gauss = ParseControlPoints(flags.GAUSSpoints);
  std::vector<ControlPoint> lonlat = ParseControlPoints(flags.Lonlatpoints);
  PrepareParsedRun(flags, std::move(lonlat), std::move(gauss), run);
  return true;
}

void PrepareParsedRun(const RunFlags& flags, std::vector<ControlPoint> lonlat,
                      std::vector<ControlPoint> gauss, PreparedRun* run, bool pairedByPosition,
                      const PointOrigins& origins) {
  GridProjector projector;
  projector.info = ProjectionFromFlags(flags);

  // An unrecognised name projects on WGS 84. Say so: a differently cased name
  // ("xian80", "bj54") would otherwise move every grid point silently, and the
  // residuals of a calibration can hide that.
  bool recognised = false;
  SelectEllipsoid(projector.info.ellipsoidName, &recognised);
  if (!recognised) {
    Warn(UnrecognisedEllipsoidWarning(projector.info.ellipsoidName));
  }

  // What the input holds that is read without complaint, said on standard
  // error; names that are not UTF-8 are mended here, before anything shows
  // them.
  for (const std::string& warning :
       InputWarnings(flags, projector.info, &gauss, &lonlat, pairedByPosition, origins)) {
    PrintLine(stderr, warning);
  }

  run->ellipsoidparam = FormatEllipsoidParam(projector.info);
  run->projection = projector.info;
  run->lonlat = std::move(lonlat);
  run->gauss = std::move(gauss);
}

CalibrationDesign QuorvinDesign(const RunFlags& flags, PreparedRun run) {
  CalibrationDesign design;
  design.projection = run.projection;
  design.geodetic = std::move(run.lonlat);
  design.local = std::move(run.gauss);
  design.selected = SelectFits(flags);
  design.method = FitMethod::kSolver;
  design.review = false;
  return design;
}

int RunCalibration(const std::string& outputDirectory, RunFlags flags) {
  PreparedRun run;
  if (!PrepareRun(flags, &run)) return kStatusEmptyInput;
  // Swapped out, not assigned: assigning an empty text keeps the capacity.
  std::string().swap(flags.GAUSSpoints);
  std::string().swap(flags.Lonlatpoints);
  const std::string ellipsoidparam = run.ellipsoidparam;
  CalibrationResult result = Calibrate(QuorvinDesign(flags, std::move(run)));

  bool fitsOk = true;
  std::string planeparam;
  if (result.horizontal.ran) {
    fitsOk = Report(result.horizontal) && fitsOk;
    planeparam = PlaneParamText(result.horizontal.parameters.similarity, flags.planefitdefine);
  }
  // A fit the selectors ask for that cannot run (the lists do not pair) is
  // a failure too; its error line was said with the input's.
  const FitSelection selected = SelectFits(flags);
  if ((selected.similarity || selected.height) && !result.listsPair) fitsOk = false;
  std::string verticalparam;
  if (result.height.ran) {
    fitsOk = Report(result.height) && fitsOk;
    const ModelParameters& p = result.height.parameters;
    verticalparam = p.model == FitModel::kInclinedPlane
                        ? InclinedPlaneParamText(p.inclinedPlane, flags.altfitdefine)
                        : QuadraticSurfaceParamText(p.quadraticSurface, flags.altfitdefine);
  }

  std::vector<ControlPoint>().swap(result.projected);
  std::vector<OutputRecord> records = BeginRecords(result.geodetic);
  std::vector<ControlPoint>().swap(result.geodetic);
  if (result.horizontal.ran)
    StoreHorizontalResiduals(result.horizontal.fitted, result.local, &records);
  if (result.height.ran) StoreHeightResiduals(result.height.fitted, result.local, &records);
  result = CalibrationResult();

  // The document goes to its file as it is made where the file takes it so
  // (a temporary file beside the result file, flushed and renamed at the
  // end, as always); otherwise it is made whole first.
  const std::string path = ResultFilePath(outputDirectory, flags.output);
  std::fflush(stdout);
  std::string failure;
  std::string warning;
  FileReplacement file;
  bool written = file.Open(path, &failure, N_("result file"), &warning);
  if (written && file.WritesAsItGoes()) {
    written = WriteResultDocument(records, planeparam, verticalparam, ellipsoidparam,
                                  [&](const char* data, std::size_t size) {
                                    return file.Write(data, size, &failure);
                                  }) &&
              file.Commit(&failure, &warning);
  } else if (written) {
    const std::string document =
        BuildResultDocument(records, planeparam, verticalparam, ellipsoidparam);
    written = file.CommitWith(document.data(), document.size(), &failure, &warning);
  }
  if (!warning.empty()) PrintLine(stderr, warning);
  if (!written) {
    PrintLine(stderr, failure);
    return kStatusFileNotWritten;
  }
  return fitsOk ? kStatusOk : kStatusFitFailed;
}

}  // namespace quorvin
