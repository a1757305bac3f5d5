/*
 * Tests a site calibration by fitting the chosen models to every control point and then checking
 * each point against fits that leave points out. CheckCalibration copies the run's identifying
 * data first and goes on only when the projected and local lists pair. For each selected component
 * CheckComponent then fits the model through the calibration's own solver, takes the fitted
 * residuals, and hands the same pairs to SearchSuspects for the check residuals and suspects.
 * Summarise reduces both sets of residuals to a count, an RMS and a largest value. Pairs are
 * matched by index throughout, so entry i means the same point in every list.
 */
#include "report/CalibrationCheck.h"

#include <cmath>

#include "fitting/FitSettings.h"

namespace quorvin {

namespace {

// The pairs of run, in order, as a fit takes them: projected and gauss points
// and the records the fit updates.
struct PairLists {
  // These are copies because the run is const while the fit updates its records; fitting through
  // them leaves the caller's run unchanged.
  std::vector<ControlPoint> projected;
  std::vector<ControlPoint> gauss;
  std::vector<OutputRecord> records;
};

// Evaluates the solver's own error model at the fitted parameters, so the residual follows the
// same equation the fit minimised. A local east of 100.010 against a fitted 100.000 gives east =
// +0.010. Only east, north and size are set; up keeps its default.
Residual HorizontalResidual(const PreparedRun& run, std::size_t i,
                            const HorizonParameters& p) {
  const TGOHorizonError model(run.projected[i].x, run.projected[i].y,
                              run.gauss[i].x, run.gauss[i].y);
  double fitted[2];
  model.Fitted(&p.Startx, &p.Starty, &p.Rotate, &p.Offsetx, &p.Offsety,
               &p.Scale, fitted);
  Residual r;
  r.available = true;
  r.east = run.gauss[i].x - fitted[0];
  r.north = run.gauss[i].y - fitted[1];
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
                       const VerticalParameters& p) {
  const TGOVerticalError model(run.projected[i].x, run.projected[i].y,
                               run.projected[i].z, run.gauss[i].z);
  return HeightResidual(
      run.gauss[i].z,
      model.Fitted(&p.Startx, &p.Starty, &p.ppmE, &p.ppmN, &p.altbase));
}

Residual SurfaceResidual(const PreparedRun& run, std::size_t i,
                         const SurfaceParameters& p) {
  const SurfaceVerticalError model(run.projected[i].x, run.projected[i].y,
                                   run.projected[i].z, run.gauss[i].z);
  return HeightResidual(run.gauss[i].z, model.Fitted(&p.A, &p.B, &p.C, &p.D,
                                                     &p.E, &p.F, &p.X0, &p.Y0));
}

// The calibration's own fit of a model to every pair: its parameters (those
// of the model fitted) and every pair's residual under it.
struct CalibrationFit {
  std::vector<Residual> residuals;
  HorizonParameters horizon;
  VerticalParameters plane;
  SurfaceParameters surface;
};

// Fits model to every pair of run as the calibration does (its start rule
// and iteration limit), printing nothing.
CalibrationFit FitEveryPair(const PreparedRun& run, CheckModel model) {
  PairLists pairs{run.projected, run.gauss, run.records};
  std::string text;  // the parameter text, not needed here
  CalibrationFit fit;
  // Residuals are taken from run, not from the copies given to the fit, so they depend on the fit
  // only through its returned parameters.
  const std::size_t n = run.projected.size();
  fit.residuals.reserve(n);
  switch (model) {
    case CheckModel::kSimilarity:
      fit.horizon =
          RunTGOHorizonFit(pairs.projected, pairs.gauss, pairs.records, "TGO",
                           &text, FitSettings{kHorizonIterationLimit, false});
      for (std::size_t i = 0; i < n; ++i) {
        fit.residuals.push_back(HorizontalResidual(run, i, fit.horizon));
      }
      break;
    case CheckModel::kInclinedPlane:
      fit.plane = RunTGOVerticalFit(
          pairs.projected, pairs.gauss, pairs.records, "TGO", &text,
          FitSettings{kInclinedPlaneIterationLimit, false});
      for (std::size_t i = 0; i < n; ++i) {
        fit.residuals.push_back(PlaneResidual(run, i, fit.plane));
      }
      break;
    case CheckModel::kQuadraticSurface:
      fit.surface = RunSurfaceVerticalFit(
          pairs.projected, pairs.gauss, pairs.records, "surface", &text,
          FitSettings{kSurfaceIterationLimit, false});
      for (std::size_t i = 0; i < n; ++i) {
        fit.residuals.push_back(SurfaceResidual(run, i, fit.surface));
      }
      break;
    // For these two models the residuals stay empty and the parameters keep their defaults.
    case CheckModel::kRigid:
    case CheckModel::kHeightShift:
      break;  // not fits of the calibration
  }
  return fit;
}

// Flattens the two point lists into one record per pair for the suspect search. The result is
// sized by projected and gauss is read at the same index, so the lists must already be known to
// pair.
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
// suspect search (see CheckCalibration).
ComponentCheck CheckComponent(const PreparedRun& run,
                              const std::vector<ControlPair>& pairs,
                              CheckModel model, double tolerance,
                              std::size_t minimumPoints,
                              CalibrationFit* fitToAll) {
  ComponentCheck check;
  check.ran = true;
  check.tolerance = tolerance;
  check.minimumPoints = minimumPoints;

  *fitToAll = FitEveryPair(run, model);
  check.fitted = fitToAll->residuals;
  check.fittedStatistics = Summarise(check.fitted);

  // The search gets the pairs and not the solver's result, so the check residuals do not depend on
  // the parameters fitted above. Its vectors are moved out, after which search must not be used
  // for them again.
  SuspectSearch search =
      SearchSuspects(model, pairs, {}, tolerance, minimumPoints, kMaxSuspects);
  check.firstCheck = std::move(search.firstCheck);
  check.finalCheck = std::move(search.finalCheck);
  check.suspects = std::move(search.suspects);
  check.ranOutOfPoints = search.ranOutOfPoints;
  check.reachedSuspectLimit = search.reachedSuspectLimit;
  // Summarises the final round, where the suspects are left out of the fits; fittedStatistics
  // above covers the fit that includes them.
  check.checkStatistics = Summarise(check.finalCheck);
  return check;
}

}  // namespace

// The flags are compared exactly, including case. Any other altfitdefine leaves the height model
// at its default, and any other planefitdefine turns the horizontal check off.
CheckSettings SelectedChecks(const RunFlags& flags, double htol, double vtol) {
  CheckSettings settings;
  settings.horizontal = flags.planefitdefine == "TGO";
  if (flags.altfitdefine == "TGO") {
    settings.height = HeightModel::kInclinedPlane;
  } else if (flags.altfitdefine == "surface") {
    settings.height = HeightModel::kSurface;
  }
  settings.htol = htol;
  settings.vtol = vtol;
  return settings;
}

// Unavailable and non-finite residuals are skipped, so one NaN cannot spoil the sums. Sizes of
// 0.03 and 0.04 give rms = sqrt(0.0025 / 2), about 0.035, and largest = 0.04. With nothing to
// count, the statistics keep their defaults.
ResidualStatistics Summarise(const std::vector<Residual>& residuals) {
  ResidualStatistics statistics;
  double sumOfSquares = 0.0;
  for (std::size_t i = 0; i < residuals.size(); ++i) {
    const Residual& r = residuals[i];
    if (!r.available || !std::isfinite(r.size)) continue;
    // The count test lets the first usable residual set largestPoint even when its size is 0. The
    // strict comparison keeps the earliest point on a tie.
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

// The header data is filled in even when the lists do not pair, so a report can still name and
// draw the projected points.
CalibrationCheck CheckCalibration(const PreparedRun& run,
                                  const CheckSettings& settings) {
  CalibrationCheck report;
  report.selected = settings;
  report.gaussCount = run.gauss.size();
  report.lonlatCount = run.lonlat.size();
  report.listsPair = ListsPair(run.projected, run.gauss);
  report.pointCount = run.projected.size();
  report.ellipsoidparam = run.ellipsoidparam;
  // The loop runs over projected and reads records at the same index, so records needs an entry
  // for each projected point. Local coordinates are used for drawing only when the lists pair,
  // since gauss may otherwise be shorter.
  for (std::size_t i = 0; i < run.projected.size(); ++i) {
    report.names.push_back(run.records[i].llaname);
    const ControlPoint& drawn =
        report.listsPair ? run.gauss[i] : run.projected[i];
    report.gaussNames.push_back(report.listsPair ? run.gauss[i].name : "");
    report.plotEast.push_back(drawn.x);
    report.plotNorth.push_back(drawn.y);
  }
  // Everything below indexes both lists together and relies on this return.
  if (!report.listsPair) return report;

  const std::vector<ControlPair> pairs = ControlPairs(run);
  if (settings.horizontal) {
    CalibrationFit fit;
    report.horizontal =
        CheckComponent(run, pairs, CheckModel::kSimilarity, settings.htol,
                       kHorizontalCheckMinimum, &fit);
    report.horizon = fit.horizon;
  }
  // At most one height model runs. Only its own parameters are copied to the report; those of the
  // other model keep their defaults.
  if (settings.height == HeightModel::kInclinedPlane) {
    CalibrationFit fit;
    report.height = CheckComponent(run, pairs, CheckModel::kInclinedPlane,
                                   settings.vtol, kPlaneCheckMinimum, &fit);
    report.plane = fit.plane;
  } else if (settings.height == HeightModel::kSurface) {
    CalibrationFit fit;
    report.height = CheckComponent(run, pairs, CheckModel::kQuadraticSurface,
                                   settings.vtol, kSurfaceCheckMinimum, &fit);
    report.surface = fit.surface;
  }
  return report;
}

}  // namespace quorvin
