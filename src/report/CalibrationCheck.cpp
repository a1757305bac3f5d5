#include "report/CalibrationCheck.h"

#include <cmath>
#include <optional>

#include "driver/FitMessages.h"
#include "fitting/Diagnostics.h"


namespace quorvin {

namespace {

// The pairs of run at the given indices, in that order, as a fit takes them:
// projected and gauss points.
struct PairSubset {
  std::vector<ControlPoint> projected;
  std::vector<ControlPoint> gauss;
};

PairSubset SubsetOf(const PreparedRun& run,
                    const std::vector<std::size_t>& indices) {
  PairSubset subset;
  subset.projected.reserve(indices.size());
  subset.gauss.reserve(indices.size());
  for (std::size_t i : indices) {
    subset.projected.push_back(run.projected[i]);
    subset.gauss.push_back(run.gauss[i]);
  }
  return subset;
}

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

// One quiet fit of a model: its parameters (those of the model fitted) and
// the residuals of the points asked for under it.
struct RefitResult {
  std::vector<Residual> residuals;  // one per entry of at
  std::optional<std::string> failure;  // why the fit failed, if it did
  SimilarityParameters horizon;
  InclinedPlaneParameters plane;
  QuadraticSurfaceParameters surface;
};

// Fits model to the pairs listed in subset, in that order (so with the
// calibration's start rule at the subset's first pair, and its iteration
// limit), printing nothing, and evaluates the points listed in at.
RefitResult Refit(const PreparedRun& run, FitModel model,
                  const std::vector<std::size_t>& subset,
                  const std::vector<std::size_t>& at) {
  const PairSubset pairs = SubsetOf(run, subset);
  RefitResult result;
  result.residuals.reserve(at.size());
  switch (model) {
    case FitModel::kSimilarity:
    {
      const SimilarityFit fit = FitSimilarity(pairs.projected, pairs.gauss);
      result.horizon = fit.fitted;
      result.failure = FitFailure(model, fit, pairs.projected, pairs.gauss);
      for (std::size_t i : at) {
        result.residuals.push_back(HorizontalResidual(run, i, result.horizon));
      }
      break;
    }
    case FitModel::kInclinedPlane:
    {
      const InclinedPlaneFit fit = FitInclinedPlane(pairs.projected, pairs.gauss);
      result.plane = fit.fitted;
      result.failure = FitFailure(model, fit, pairs.projected, pairs.gauss);
      for (std::size_t i : at) {
        result.residuals.push_back(PlaneResidual(run, i, result.plane));
      }
      break;
    }
    case FitModel::kQuadraticSurface:
    {
      const QuadraticSurfaceFit fit =
          FitQuadraticSurface(pairs.projected, pairs.gauss);
      result.surface = fit.fitted;
      result.failure = FitFailure(model, fit, pairs.projected, pairs.gauss);
      for (std::size_t i : at) {
        result.residuals.push_back(SurfaceResidual(run, i, result.surface));
      }
      break;
    }
  }
  return result;
}

std::vector<std::size_t> AllPoints(std::size_t n) {
  std::vector<std::size_t> all(n);
  for (std::size_t i = 0; i < n; ++i) all[i] = i;
  return all;
}

// The check residual of every point in active: its residual under a refit to
// the other points of active.
std::vector<Residual> LeaveOneOut(const PreparedRun& run, FitModel model,
                                  const std::vector<std::size_t>& active,
                                  std::size_t n) {
  std::vector<Residual> checks(n);
  std::vector<std::size_t> others;
  others.reserve(active.size());
  for (std::size_t left : active) {
    others.clear();
    for (std::size_t j : active) {
      if (j != left) others.push_back(j);
    }
    checks[left] = Refit(run, model, others, {left}).residuals[0];
  }
  return checks;
}

// Fits model to every pair, then runs the leave-one-out rounds of the
// suspect search (see CheckCalibration).
ComponentCheck CheckComponent(const PreparedRun& run, FitModel model,
                              double tolerance, std::size_t minimumPoints,
                              RefitResult* fitToAll) {
  const std::size_t n = run.projected.size();
  ComponentCheck check;
  check.ran = true;
  check.tolerance = tolerance;
  check.minimumPoints = minimumPoints;

  // The calibration's own fit takes every point; the checks and the suspect
  // search only the usable ones, so that a point with a NaN cannot make good
  // points look bad.
  *fitToAll = Refit(run, model, AllPoints(n), AllPoints(n));
  check.failure = fitToAll->failure;
  check.usable.assign(n, false);
  std::vector<std::size_t> active;
  for (std::size_t i = 0; i < n; ++i) {
    check.usable[i] = PairIsFinite(model, run.projected[i], run.gauss[i]);
    if (check.usable[i]) active.push_back(i);
  }
  check.fitted = fitToAll->residuals;
  check.fittedStatistics = Summarise(check.fitted);
  check.firstCheck.assign(n, Residual());
  check.finalCheck.assign(n, Residual());

  check.tooManyPoints = n > kMaxCheckedPoints;
  if (check.tooManyPoints) return check;

  for (int round = 1; active.size() >= minimumPoints + 1; ++round) {
    const std::vector<Residual> checks = LeaveOneOut(run, model, active, n);
    if (round == 1) check.firstCheck = checks;

    // The worst check residual relative to the tolerance; a comparison with
    // NaN is false, so a non-finite residual is never picked.
    bool found = false;
    std::size_t worst = 0;
    double worstRatio = 1.0;
    for (std::size_t i : active) {
      const double ratio = checks[i].size / tolerance;
      if (ratio > worstRatio) {
        worstRatio = ratio;
        worst = i;
        found = true;
      }
    }
    if (!found) {
      for (std::size_t i : active) check.finalCheck[i] = checks[i];
      break;
    }
    check.suspects.push_back(Suspect{worst, round, checks[worst]});
    std::vector<std::size_t> remaining;
    for (std::size_t i : active) {
      if (i != worst) remaining.push_back(i);
    }
    active.swap(remaining);
  }

  check.ranOutOfPoints = active.size() < minimumPoints + 1;

  // The suspects against the fit to every other point, when that fit has the
  // points it needs.
  if (!check.suspects.empty() && active.size() >= minimumPoints) {
    std::vector<std::size_t> suspects;
    for (const Suspect& s : check.suspects) suspects.push_back(s.point);
    const std::vector<Residual> residuals =
        Refit(run, model, active, suspects).residuals;
    for (std::size_t k = 0; k < suspects.size(); ++k) {
      check.finalCheck[suspects[k]] = residuals[k];
    }
  }
  check.checkStatistics = Summarise(check.finalCheck);
  return check;
}

}  // namespace

namespace {

void AddGeometryWarning(FitModel model, const PreparedRun& run,
                        CalibrationCheck* report) {
  if (const auto warning = GeometryWarning(model, run.projected)) {
    report->warnings.push_back(*warning);
  }
}

}  // namespace

CheckSettings SelectedChecks(const RunFlags& flags, double htol, double vtol) {
  CheckSettings settings;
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

CalibrationCheck CheckCalibration(const PreparedRun& run,
                                  const CheckSettings& settings) {
  CalibrationCheck report;
  report.selected = settings;
  report.gaussCount = run.gauss.size();
  report.lonlatCount = run.records.size();
  report.listsPair = ListsPair(run.projected, run.gauss);
  report.pointCount = run.projected.size();
  report.ellipsoidparam = run.ellipsoidparam;
  for (std::size_t i = 0; i < run.projected.size(); ++i) {
    report.names.push_back(run.records[i].llaname);
    const ControlPoint& drawn =
        report.listsPair ? run.gauss[i] : run.projected[i];
    report.gaussNames.push_back(report.listsPair ? run.gauss[i].name : "");
    report.plotEast.push_back(drawn.x);
    report.plotNorth.push_back(drawn.y);
  }
  if (!report.listsPair) return report;

  if (settings.fits.similarity) {
    AddGeometryWarning(FitModel::kSimilarity, run, &report);
    RefitResult fit;
    report.horizontal = CheckComponent(run, FitModel::kSimilarity, settings.htol,
                                       kHorizontalCheckMinimum, &fit);
    report.horizon = fit.horizon;
    for (const std::string& w :
         SimilarityWarnings(fit.horizon, run.projected, run.gauss)) {
      report.warnings.push_back(w);
    }
  }
  if (settings.fits.height) AddGeometryWarning(*settings.fits.height, run, &report);
  if (settings.fits.height == FitModel::kInclinedPlane) {
    RefitResult fit;
    report.height = CheckComponent(run, FitModel::kInclinedPlane, settings.vtol,
                                   kPlaneCheckMinimum, &fit);
    report.plane = fit.plane;
  } else if (settings.fits.height == FitModel::kQuadraticSurface) {
    RefitResult fit;
    report.height = CheckComponent(run, FitModel::kQuadraticSurface, settings.vtol,
                                   kSurfaceCheckMinimum, &fit);
    report.surface = fit.surface;
  }
  return report;
}

}  // namespace quorvin
