#include "report/CalibrationReview.h"

#include <cmath>
#include <optional>

#include "driver/FitMessages.h"
#include "fitting/Diagnostics.h"

namespace quorvin {

namespace {

Residual HorizontalResidual(const PreparedRun& run, std::size_t i,
                            const SimilarityParameters& p) {
  double X, Y;
  ApplySimilarity(p, run.projected[i].x, run.projected[i].y, &X, &Y);
  Residual r;
  r.available = true;
  r.east = run.gauss[i].x - X;
  r.north = run.gauss[i].y - Y;
  r.size = std::hypot(r.east, r.north);
  return r;
}

Residual HeightResidual(double gaussz, double fittedz) {
  Residual r;
  r.available = true;
  r.up = gaussz - fittedz;
  r.size = std::fabs(r.up);
  return r;
}

Residual PlaneResidual(const PreparedRun& run, std::size_t i,
                       const InclinedPlaneParameters& p) {
  const ControlPoint& q = run.projected[i];
  return HeightResidual(run.gauss[i].z, ApplyInclinedPlane(p, q.x, q.y, q.z));
}

Residual SurfaceResidual(const PreparedRun& run, std::size_t i,
                         const QuadraticSurfaceParameters& p) {
  const ControlPoint& q = run.projected[i];
  return HeightResidual(run.gauss[i].z, ApplyQuadraticSurface(p, q.x, q.y, q.z));
}

// The calibration's own fit of a model to every pair: its parameters (those
// of the model fitted) and every pair's residual under it.
struct CalibrationFit {
  std::vector<Residual> residuals;
  std::optional<std::string> failure;  // why the fit failed, if it did
  SimilarityParameters similarity;
  InclinedPlaneParameters inclinedPlane;
  QuadraticSurfaceParameters quadraticSurface;
};

// Fits model to every pair of run as the calibration does (its start rule
// and iteration limit), printing nothing.
CalibrationFit FitEveryPair(const PreparedRun& run, FitModel model) {
  CalibrationFit fit;
  const std::size_t n = run.projected.size();
  fit.residuals.reserve(n);
  switch (model) {
    case FitModel::kSimilarity: {
      const SimilarityFit f = FitSimilarity(run.projected, run.gauss);
      fit.similarity = f.fitted;
      fit.failure = FitFailure(model, f, run.projected, run.gauss);
      for (std::size_t i = 0; i < n; ++i) {
        fit.residuals.push_back(HorizontalResidual(run, i, fit.similarity));
      }
      break;
    }
    case FitModel::kInclinedPlane: {
      const InclinedPlaneFit f = FitInclinedPlane(run.projected, run.gauss);
      fit.inclinedPlane = f.fitted;
      fit.failure = FitFailure(model, f, run.projected, run.gauss);
      for (std::size_t i = 0; i < n; ++i) {
        fit.residuals.push_back(PlaneResidual(run, i, fit.inclinedPlane));
      }
      break;
    }
    case FitModel::kQuadraticSurface: {
      const QuadraticSurfaceFit f = FitQuadraticSurface(run.projected, run.gauss);
      fit.quadraticSurface = f.fitted;
      fit.failure = FitFailure(model, f, run.projected, run.gauss);
      for (std::size_t i = 0; i < n; ++i) {
        fit.residuals.push_back(SurfaceResidual(run, i, fit.quadraticSurface));
      }
      break;
    }
    case FitModel::kRigid:
    case FitModel::kHeightShift:
      break;  // not fits of the calibration
  }
  return fit;
}

std::vector<ControlPair> ControlPairs(const PreparedRun& run) {
  std::vector<ControlPair> pairs(run.projected.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    pairs[i].projectedEast = run.projected[i].x;
    pairs[i].projectedNorth = run.projected[i].y;
    pairs[i].projectedHeight = run.projected[i].z;
    pairs[i].localEast = run.gauss[i].x;
    pairs[i].localNorth = run.gauss[i].y;
    pairs[i].localHeight = run.gauss[i].z;
  }
  return pairs;
}

// Fits model to every pair, then runs the leave-one-out rounds of the
// suspect search (see AnalyseCalibration).
ComponentReview AnalyseComponent(const PreparedRun& run,
                              const std::vector<ControlPair>& pairs,
                              FitModel model, double tolerance,
                              std::size_t minimumPoints,
                              CalibrationFit* fitToAll) {
  ComponentReview check;
  check.ran = true;
  check.tolerance = tolerance;
  check.minimumPoints = minimumPoints;

  // The calibration's own fit takes every point, as Quorvin does; the checks
  // and the suspect search only the usable ones, so that a point with a NaN
  // cannot make good points look bad.
  *fitToAll = FitEveryPair(run, model);
  check.failure = fitToAll->failure;
  check.fitted = fitToAll->residuals;
  check.fittedStatistics = Summarise(check.fitted);
  check.usable.resize(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    check.usable[i] = UsableFor(model, pairs[i]);
  }

  SuspectSearch search =
      SearchSuspects(model, pairs, {}, tolerance, minimumPoints, kMaxSuspects);
  check.firstCheck = std::move(search.firstCheck);
  check.finalCheck = std::move(search.finalCheck);
  check.suspects = std::move(search.suspects);
  check.ranOutOfPoints = search.ranOutOfPoints;
  check.reachedSuspectLimit = search.reachedSuspectLimit;
  check.checkStatistics = Summarise(check.finalCheck);
  return check;
}

}  // namespace

namespace {

void AddGeometryWarning(FitModel model, const PreparedRun& run,
                        CalibrationReview* report) {
  if (const auto warning = GeometryWarning(model, run.projected)) {
    report->warnings.push_back(*warning);
  }
}

}  // namespace

ReviewSettings SettingsFromFlags(const RunFlags& flags, double htol, double vtol) {
  ReviewSettings settings;
  settings.fits = SelectFits(flags);
  settings.htol = htol;
  settings.vtol = vtol;
  return settings;
}

ResidualStatistics Summarise(const std::vector<Residual>& residuals) {
  ResidualStatistics statistics;
  double sumOfSquares = 0.0;
  for (std::size_t i = 0; i < residuals.size(); ++i) {
    const Residual& r = residuals[i];
    if (!r.available || !std::isfinite(r.size)) continue;
    if (statistics.count == 0 || r.size > statistics.largest) {
      statistics.largest = r.size;
      statistics.largestPoint = i;
    }
    sumOfSquares += r.size * r.size;
    ++statistics.count;
  }
  if (statistics.count > 0) {
    statistics.rms =
        std::sqrt(sumOfSquares / static_cast<double>(statistics.count));
  }
  return statistics;
}

CalibrationReview AnalyseCalibration(const PreparedRun& run,
                                  const ReviewSettings& settings) {
  CalibrationReview report;
  report.selected = settings;
  report.gaussCount = run.gauss.size();
  report.lonlatCount = run.lonlat.size();
  report.listsPair = ListsPair(run.projected, run.gauss);
  report.pointCount = run.projected.size();
  report.ellipsoidparam = run.ellipsoidparam;
  for (std::size_t i = 0; i < run.projected.size(); ++i) {
    report.names.push_back(run.projected[i].name);
    const ControlPoint& drawn =
        report.listsPair ? run.gauss[i] : run.projected[i];
    report.gaussNames.push_back(report.listsPair ? run.gauss[i].name : "");
    report.plotEast.push_back(drawn.x);
    report.plotNorth.push_back(drawn.y);
  }
  if (!report.listsPair) return report;

  const std::vector<ControlPair> pairs = ControlPairs(run);
  if (settings.fits.similarity) {
    AddGeometryWarning(FitModel::kSimilarity, run, &report);
    CalibrationFit fit;
    report.horizontal =
        AnalyseComponent(run, pairs, FitModel::kSimilarity, settings.htol,
                       kHorizontalCheckMinimum, &fit);
    report.similarity = fit.similarity;
    for (const std::string& w :
         SimilarityWarnings(fit.similarity, run.projected, run.gauss)) {
      report.warnings.push_back(w);
    }
  }
  if (settings.fits.height) AddGeometryWarning(*settings.fits.height, run, &report);
  if (settings.fits.height == FitModel::kInclinedPlane) {
    CalibrationFit fit;
    report.height = AnalyseComponent(run, pairs, FitModel::kInclinedPlane,
                                   settings.vtol, kPlaneCheckMinimum, &fit);
    report.inclinedPlane = fit.inclinedPlane;
  } else if (settings.fits.height == FitModel::kQuadraticSurface) {
    CalibrationFit fit;
    report.height = AnalyseComponent(run, pairs, FitModel::kQuadraticSurface,
                                   settings.vtol, kSurfaceCheckMinimum, &fit);
    report.quadraticSurface = fit.quadraticSurface;
  }
  return report;
}

}  // namespace quorvin
