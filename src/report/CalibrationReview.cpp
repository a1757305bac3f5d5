/*
 * Analyses a site calibration by fitting the chosen horizontal and height models, checking the
 * points by leave-one-out, and judging the outcome against limits. AnalyseCalibration turns each
 * point's use into a role per component, and AnalyseComponent fits the points with the fit role,
 * runs the suspect search and, if suspects turn up, refits without them. Roles, masks and residual
 * lists all carry one entry per point of the run, in run order, which lets their indexes be mixed
 * freely. JudgeGates comes last because it reads the finished components and fitted parameters
 * from the report.
 */
#include "report/CalibrationReview.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "driver/FitMessages.h"
#include "fitting/Diagnostics.h"

namespace quorvin {

namespace {

// Applies the fitted transformation to the projected point and subtracts the result from the local
// one. With differences of 0.003 east and 0.004 north, size is 0.005. The rigid model uses this
// too, as its parameters are stored as a similarity with Scale 1.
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

// The sign stays in up, while size holds the magnitude that tolerances and statistics use.
Residual HeightResidual(double gaussz, double fittedz) {
  Residual r;
  r.available = true;
  r.up = gaussz - fittedz;
  r.size = std::fabs(r.up);
  return r;
}

// Every point's residual under the fitted model.
void ResidualsUnder(const PreparedRun& run, FitModel model, ComponentFit* fit) {
  // The model's parameters in fit must be set before this call. Points outside the fit get a
  // residual as well, which is what later serves as the check of a check point. Clearing first
  // means a second call replaces the list instead of extending it.
  const std::size_t n = run.projected.size();
  fit->residuals.clear();
  fit->residuals.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const ControlPoint& q = run.projected[i];
    const double z = run.gauss[i].z;
    switch (model) {
      case FitModel::kSimilarity:
      case FitModel::kRigid:
        fit->residuals.push_back(HorizontalResidual(run, i, fit->similarity));
        break;
      case FitModel::kInclinedPlane:
        fit->residuals.push_back(
            HeightResidual(z, ApplyInclinedPlane(fit->inclinedPlane, q.x, q.y, q.z)));
        break;
      case FitModel::kQuadraticSurface:
        fit->residuals.push_back(
            HeightResidual(z, ApplyQuadraticSurface(fit->quadraticSurface, q.x, q.y, q.z)));
        break;
      case FitModel::kHeightShift:
        fit->residuals.push_back(HeightResidual(z, ApplyHeightShift(fit->heightShift, q.z)));
        break;
    }
  }
}

// Reads gauss at each index of projected, so it may run only after the lists are known to pair.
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

// The points of run that points lists, in its order.
struct Subset {
  std::vector<ControlPoint> projected, gauss;
  // Maps an index in the shortened lists back to the point's index in the run, so that a failure
  // can be tied to the right point.
  std::vector<std::size_t> positions;
  std::vector<bool> mask;  // per point of run
};

// Each entry of points must be a valid index of the run. For points {0, 2} of a run of four,
// projected and gauss hold two entries, positions is {0, 2} and mask is {true, false, true,
// false}.
Subset SubsetOf(const PreparedRun& run, const std::vector<std::size_t>& points) {
  Subset s;
  s.positions = points;
  s.mask.assign(run.projected.size(), false);
  for (std::size_t i : points) {
    s.projected.push_back(run.projected[i]);
    s.gauss.push_back(run.gauss[i]);
    s.mask[i] = true;
  }
  return s;
}

// The least-squares fit of model to the usable pairs that mask marks, solved
// in closed form (LeaveOneOut.h) and written as the model's parameters about
// the fitted pairs' centre; no failure is set.
ComponentFit ClosedFormFit(const PreparedRun& run, const std::vector<ControlPair>& pairs,
                           FitModel model, const std::vector<bool>& mask) {
  const FittedModel m = Parameters(FitForChecks(model, pairs, mask));
  // Models have different numbers of terms, so the list is padded with zeros to six; the cases
  // below can then read their terms without going past the end of m.terms.
  const double term[6] = {
      m.terms.size() > 0 ? m.terms[0] : 0.0, m.terms.size() > 1 ? m.terms[1] : 0.0,
      m.terms.size() > 2 ? m.terms[2] : 0.0, m.terms.size() > 3 ? m.terms[3] : 0.0,
      m.terms.size() > 4 ? m.terms[4] : 0.0, m.terms.size() > 5 ? m.terms[5] : 0.0};
  ComponentFit fit;
  switch (model) {
    case FitModel::kSimilarity:
    case FitModel::kRigid:
      // The parameters turn about the centre of the fitted pairs, so the offsets are stored as
      // differences from that centre. A centre east of 1000.0 with m.east at 1002.5 gives Offsetx
      // = 2.5.
      fit.similarity.Startx = m.centreEast;
      fit.similarity.Starty = m.centreNorth;
      fit.similarity.Rotate = WrapDegrees(m.rotation);
      fit.similarity.Offsetx = m.east - m.centreEast;
      fit.similarity.Offsety = m.north - m.centreNorth;
      // Rigid is written as exactly 1 rather than taken from m.scale, so the shared similarity
      // equation applies no scaling.
      fit.similarity.Scale = model == FitModel::kRigid ? 1.0 : m.scale;
      break;
    // The factor 1e6 turns a slope into ppm: 0.00002 m per m becomes 20. The values are given by
    // position, so their order must match the member order of InclinedPlaneParameters.
    case FitModel::kInclinedPlane:
      // c0 + cE dE + cN dN, slopes in m per m.
      fit.inclinedPlane = {m.centreEast, m.centreNorth, term[1] * 1e6, term[2] * 1e6, term[0]};
      break;
    // Here the centre's northing comes before its easting, the reverse of the plane above.
    // Exchanging them would move the surface's origin without any compile error.
    case FitModel::kQuadraticSurface:
      // A, B, C, D, E, F about the centre, dX along the northing.
      fit.quadraticSurface = {term[0], term[1], term[2],      term[3],
                              term[4], term[5], m.centreNorth, m.centreEast};
      break;
    case FitModel::kHeightShift:
      fit.heightShift.shift = term[0];
      break;
  }
  // Runs over the whole run, not just the masked pairs, so that the points left out can be
  // compared with this fit.
  ResidualsUnder(run, model, &fit);
  return fit;
}

// Fits model to the points of run that points lists (at least one) as the
// calibration fits it: the solver for the similarity, the plane and the
// surface (their start rules and iteration limits), the closed form for the
// rigid fit and the height shift; printing nothing. Every point's residual
// under the fit follows from the fitted parameters with the model's own
// equation.
ComponentFit FitPoints(const PreparedRun& run, const std::vector<ControlPair>& pairs,
                       FitModel model, const std::vector<std::size_t>& points) {
  // The solvers take plain point lists, whereas the closed form takes the full pairs with a mask;
  // the subset provides both forms of the same selection.
  const Subset s = SubsetOf(run, points);
  ComponentFit fit;
  switch (model) {
    case FitModel::kSimilarity: {
      const SimilarityFit f = FitSimilarity(s.projected, s.gauss);
      fit.similarity = f.fitted;
      // The failure is recorded without stopping: the parameters the solver returned still go on
      // to the residuals below, and readers must look at failure before relying on them.
      fit.failure = FitFailure(model, f, s.projected, s.gauss, s.positions);
      break;
    }
    case FitModel::kInclinedPlane: {
      const InclinedPlaneFit f = FitInclinedPlane(s.projected, s.gauss);
      fit.inclinedPlane = f.fitted;
      fit.failure = FitFailure(model, f, s.projected, s.gauss, s.positions);
      break;
    }
    case FitModel::kQuadraticSurface: {
      const QuadraticSurfaceFit f = FitQuadraticSurface(s.projected, s.gauss);
      fit.quadraticSurface = f.fitted;
      fit.failure = FitFailure(model, f, s.projected, s.gauss, s.positions);
      break;
    }
    case FitModel::kRigid:
    case FitModel::kHeightShift: {
      // ClosedFormFit has already filled the residuals, so this branch returns directly and skips
      // the shared call at the end.
      ComponentFit closed = ClosedFormFit(run, pairs, model, s.mask);
      closed.failure = ClosedFormFailure(model, s.projected, s.gauss, s.positions);
      return closed;
    }
  }
  ResidualsUnder(run, model, &fit);
  return fit;
}

// Estimates the fit's standard error from the points marked in fitted. With four horizontal
// points, each with a residual of 0.01, and a model of four terms, there are 8 coordinates, f = 4
// and s0 = sqrt(0.0004 / 4) = 0.01.
UnitWeight UnitWeightOf(FitModel model, const std::vector<Residual>& residuals,
                        const std::vector<bool>& fitted) {
  UnitWeight w;
  w.terms = ModelTermCount(model);
  // A horizontal residual's squared size already holds both east and north squared, so it adds one
  // term to the sum but two coordinates to the count.
  const std::size_t perPoint = IsHorizontalModel(model) ? 2 : 1;
  double sum = 0.0;
  for (std::size_t i = 0; i < residuals.size(); ++i) {
    const Residual& r = residuals[i];
    // A skipped residual adds to neither the sum nor the coordinates, so the degrees of freedom
    // reflect only values that entered the sum.
    if (!fitted[i] || !r.available || !std::isfinite(r.size)) continue;
    sum += r.size * r.size;
    w.coordinates += perPoint;
  }
  const std::size_t terms = static_cast<std::size_t>(w.terms);
  // The comparison comes before the subtraction because the counts are unsigned: 3 - 4 would wrap
  // to a huge number instead of going negative.
  w.degreesOfFreedom = w.coordinates > terms ? w.coordinates - terms : 0;
  w.s0 = w.degreesOfFreedom > 0 ? std::sqrt(sum / static_cast<double>(w.degreesOfFreedom))
                                : std::numeric_limits<double>::quiet_NaN();
  return w;
}

// Returns run indexes in ascending order, which fixes the order in which the points reach the
// solver.
std::vector<std::size_t> PointsWithRole(const std::vector<PointRole>& roles, PointRole role) {
  std::vector<std::size_t> points;
  for (std::size_t i = 0; i < roles.size(); ++i) {
    if (roles[i] == role) points.push_back(i);
  }
  return points;
}

// Gives the same selection as PointsWithRole in mask form, one entry per point, for the functions
// that walk whole residual lists.
std::vector<bool> WithRole(const std::vector<PointRole>& roles, PointRole role) {
  std::vector<bool> mask(roles.size());
  for (std::size_t i = 0; i < roles.size(); ++i) mask[i] = roles[i] == role;
  return mask;
}

// How far the fitted values move from one fit to another, at every point.
ResidualStatistics ChangeBetween(const std::vector<Residual>& a,
                                 const std::vector<Residual>& b, bool horizontal) {
  // Entries start as default residuals, and a point lacking a residual in either fit is left that
  // way.
  std::vector<Residual> change(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a[i].available || !b[i].available) continue;
    change[i].available = true;
    if (horizontal) {
      // The local value cancels in the difference, leaving only the movement of the fitted value.
      // Up residuals of 0.010 and then -0.005 mean a move of 0.015. The components come out with
      // the opposite sign to the move, but only size is summarised.
      change[i].east = b[i].east - a[i].east;
      change[i].north = b[i].north - a[i].north;
      change[i].size = std::hypot(change[i].east, change[i].north);
    } else {
      change[i].up = b[i].up - a[i].up;
      change[i].size = std::fabs(change[i].up);
    }
  }
  return Summarise(change);
}

// Fits model to the component's fit points, then runs the leave-one-out
// rounds of the suspect search (see AnalyseCalibration).
ComponentReview AnalyseComponent(const PreparedRun& run,
                                 const std::vector<ControlPair>& pairs, FitModel model,
                                 const std::vector<PointRole>& roles, double tolerance,
                                 ComponentFit* fitToAll) {
  ComponentReview check;
  check.model = model;
  check.role = roles;
  check.tolerance = tolerance;
  check.minimumPoints = CheckMinimum(model);
  const std::vector<bool> fitMask = WithRole(roles, PointRole::kFit);
  const std::vector<bool> checkMask = WithRole(roles, PointRole::kCheck);
  const std::vector<std::size_t> fitPoints = PointsWithRole(roles, PointRole::kFit);
  check.fitPoints = fitPoints.size();
  check.checkPoints = PointsWithRole(roles, PointRole::kCheck).size();
  // The roles and counts are already set, so the report can still show how the points were
  // assigned. fitToAll is not written, and the caller's parameters keep their defaults.
  if (fitPoints.empty()) return check;  // not run
  check.ran = true;

  // The calibration's own fit takes every fit point, as Quorvin takes every
  // point; the checks and the suspect search only the usable ones, so that a
  // point with a NaN cannot make good points look bad.
  *fitToAll = FitPoints(run, pairs, model, fitPoints);
  check.failure = fitToAll->failure;
  check.fitted = fitToAll->residuals;
  // Limited to the fit points, because fitted also holds residuals of check and unused points,
  // which had no part in the fit.
  check.fittedStatistics = Summarise(check.fitted, fitMask);
  check.unitWeight = UnitWeightOf(model, check.fitted, fitMask);
  // Judged per model, so the same point can be usable in one component and not in the other.
  check.usable.resize(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    check.usable[i] = UsableFor(model, pairs[i]);
  }

  // Only the fit mask is passed, so check points and unused points take no part in the search's
  // fits.
  SuspectSearch search = SearchSuspects(model, pairs, fitMask, tolerance,
                                        check.minimumPoints, kMaxSuspects);
  check.firstCheck = std::move(search.firstCheck);
  check.finalCheck = std::move(search.finalCheck);
  check.suspects = std::move(search.suspects);
  check.ranOutOfPoints = search.ranOutOfPoints;
  check.reachedSuspectLimit = search.reachedSuspectLimit;
  // This must follow the moves above, which would overwrite its changes, and come before the
  // statistics, which read the changed lists.
  for (std::size_t i = 0; i < roles.size(); ++i) {
    if (roles[i] == PointRole::kCheck) {
      // A check point's check is its residual under the calibration itself.
      check.firstCheck[i] = check.fitted[i];
    } else if (roles[i] == PointRole::kUnused) {
      // An empty residual is unavailable, which keeps the point out of the statistics and gates
      // without needing a mask there.
      check.firstCheck[i] = Residual();
      check.finalCheck[i] = Residual();
    }
  }

  // Starts from the fit points and removes the suspects, so check points are never counted here.
  // With fit points 0, 1, 2 and suspect 1, the entries for 0 and 2 remain true.
  std::vector<bool> nonSuspects = fitMask;
  for (const Suspect& s : check.suspects) nonSuspects[s.point] = false;
  check.firstCheckStatistics = Summarise(check.firstCheck, fitMask);
  check.nonSuspectCheckStatistics = Summarise(check.finalCheck, nonSuspects);
  // Uses firstCheck, where the check points now hold their residuals under the calibration's own
  // fit.
  check.checkPointStatistics = Summarise(check.firstCheck, checkMask);
  // Given no mask, so suspects and check points count here too; the figure for the remaining fit
  // points alone is nonSuspectCheckStatistics.
  check.checkStatistics = Summarise(check.finalCheck);

  // If each fit point became a suspect there would be nothing to fit, and withoutSuspects stays
  // empty.
  const bool anyLeft = std::find(nonSuspects.begin(), nonSuspects.end(), true) != nonSuspects.end();
  if (!check.suspects.empty() && anyLeft) {
    SuspectFreeRefit refit;
    refit.fit = ClosedFormFit(run, pairs, model, nonSuspects);
    refit.fittedStatistics = Summarise(refit.fit.residuals, nonSuspects);
    refit.unitWeight = UnitWeightOf(model, refit.fit.residuals, nonSuspects);
    // Compares the calibration's fit with the refit at each point, suspects included, so it shows
    // how far the suspects pulled the result across the site.
    refit.change = ChangeBetween(check.fitted, refit.fit.residuals, IsHorizontalModel(model));
    check.withoutSuspects = std::move(refit);
  }
  return check;
}

// Looks only at the positions of the fit points, so it needs no fit and can run before one.
void AddGeometryWarning(FitModel model, const PreparedRun& run,
                        const std::vector<PointRole>& roles, CalibrationReview* report) {
  const Subset fitted = SubsetOf(run, PointsWithRole(roles, PointRole::kFit));
  // The geometry test is not asked about an empty set; in that case AnalyseComponent does not run
  // either.
  if (fitted.projected.empty()) return;
  if (const auto warning = GeometryWarning(model, fitted.projected)) {
    report->warnings.push_back(*warning);
  }
}

// The same use can give different roles in the two components, so this is called once for each.
std::vector<PointRole> RolesOf(const std::vector<PointUse>& use, bool horizontal) {
  std::vector<PointRole> roles(use.size());
  for (std::size_t i = 0; i < use.size(); ++i) roles[i] = RoleIn(use[i], horizontal);
  return roles;
}

// The check gate of a component.
Gate CheckGate(GateKind kind, const ComponentReview& c, double tolerance) {
  // The early returns below leave the verdict at its default, not applicable, and only add a
  // reason.
  Gate gate;
  gate.kind = kind;
  gate.limit = tolerance;
  if (!c.ran) {
    gate.reason = kind == GateKind::kHorizontalChecks ? "no horizontal fit ran"
                                                      : "no height fit ran";
    return gate;
  }
  std::vector<bool> judged(c.role.size());
  // Fit points and check points are judged together. Both have their value in firstCheck, though a
  // fit point's comes from a refit without it and a check point's from the calibration itself.
  for (std::size_t i = 0; i < c.role.size(); ++i) judged[i] = c.role[i] != PointRole::kUnused;
  const ResidualStatistics s = Summarise(c.firstCheck, judged);
  if (s.count == 0) {
    gate.reason = "no check residual is available";
    return gate;
  }
  // A residual equal to the tolerance passes. With a tolerance of 0.02 and checks of 0.01, 0.02
  // and 0.05, over is 1, value is 0.05 and the gate fails.
  for (std::size_t i = 0; i < c.firstCheck.size(); ++i) {
    const Residual& r = c.firstCheck[i];
    if (judged[i] && r.available && std::isfinite(r.size) && r.size > tolerance) ++gate.over;
  }
  gate.value = s.largest;
  gate.hasPoint = true;
  gate.point = s.largestPoint;
  gate.verdict = gate.over > 0 ? GateVerdict::kFail : GateVerdict::kPass;
  return gate;
}

// The comparison is written as value <= limit so that a NaN, for which it is false, fails the
// gate. Testing value > limit for failure instead would let a NaN pass.
Gate LimitGate(GateKind kind, double value, double limit) {
  Gate gate;
  gate.kind = kind;
  gate.value = value;
  gate.limit = limit;
  gate.verdict = value <= limit ? GateVerdict::kPass : GateVerdict::kFail;
  return gate;
}

// Sets the value to NaN so that it cannot be taken for a measured 0; the verdict stays at its
// default.
Gate NotApplicable(GateKind kind, double limit, const char* reason) {
  Gate gate;
  gate.kind = kind;
  gate.limit = limit;
  gate.value = std::numeric_limits<double>::quiet_NaN();
  gate.reason = reason;
  return gate;
}

}  // namespace

// A given choice wins even when its model is empty. That is how a caller switches the component
// off although the flags select a similarity.
std::optional<FitModel> HorizontalModel(const ReviewSettings& settings) {
  if (settings.horizontal.given) return settings.horizontal.model;
  if (settings.fits.similarity) return FitModel::kSimilarity;
  return std::nullopt;
}

// Follows the same precedence, but the selectors' value is returned as it is because it can itself
// be empty.
std::optional<FitModel> HeightModel(const ReviewSettings& settings) {
  if (settings.height.given) return settings.height.model;
  return settings.fits.height;
}

// Leaves the explicit model choices ungiven, the list of uses empty and the gate limits at their
// defaults, so the flags alone decide the models and each point is used in both components.
ReviewSettings SettingsFromFlags(const RunFlags& flags, double htol, double vtol) {
  ReviewSettings settings;
  settings.fits = SelectFits(flags);
  settings.htol = htol;
  settings.vtol = vtol;
  return settings;
}

ResidualStatistics Summarise(const std::vector<Residual>& residuals,
                             const std::vector<bool>& include) {
  ResidualStatistics statistics;
  double sumOfSquares = 0.0;
  for (std::size_t i = 0; i < residuals.size(); ++i) {
    // An empty include means no restriction. A non-empty one that is too short leaves out the
    // points beyond its end.
    if (!include.empty() && (i >= include.size() || !include[i])) continue;
    const Residual& r = residuals[i];
    if (!r.available || !std::isfinite(r.size)) continue;
    // On equal sizes the earlier point is kept, and the count test makes the first accepted
    // residual the starting value.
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

// Pushes exactly one gate per kind on each path, in the order of GateKind, so the result has four
// entries even when neither component ran.
std::vector<Gate> JudgeGates(const CalibrationReview& review, const GateLimits& limits) {
  std::vector<Gate> gates;
  gates.push_back(
      CheckGate(GateKind::kHorizontalChecks, review.horizontal, review.selected.htol));
  gates.push_back(CheckGate(GateKind::kHeightChecks, review.height, review.selected.vtol));

  if (!review.horizontal.ran) {
    gates.push_back(NotApplicable(GateKind::kScale, limits.maxScalePpm, "no horizontal fit ran"));
  } else if (review.horizontal.model == FitModel::kRigid) {
    gates.push_back(NotApplicable(GateKind::kScale, limits.maxScalePpm,
                                  "the rigid fit holds the scale at 1"));
  } else {
    // The absolute value treats shrinking and stretching alike: scales of 1.00012 and 0.99988 both
    // give about 120 ppm, which fails a limit of 100.
    gates.push_back(LimitGate(GateKind::kScale,
                              std::fabs(review.similarity.Scale - 1.0) * 1e6,
                              limits.maxScalePpm));
  }

  if (!review.height.ran) {
    gates.push_back(NotApplicable(GateKind::kSlope, limits.maxSlopePpm, "no height fit ran"));
  } else if (review.height.model == FitModel::kInclinedPlane) {
    // The two slopes are at right angles, so their hypotenuse is the steepest slope: 30 and 40 ppm
    // give 50 ppm.
    gates.push_back(LimitGate(GateKind::kSlope,
                              std::hypot(review.inclinedPlane.ppmE, review.inclinedPlane.ppmN),
                              limits.maxSlopePpm));
  } else if (review.height.model == FitModel::kQuadraticSurface) {
    gates.push_back(NotApplicable(GateKind::kSlope, limits.maxSlopePpm,
                                  "the quadratic surface has no single slope"));
  } else {
    gates.push_back(NotApplicable(GateKind::kSlope, limits.maxSlopePpm,
                                  "the height shift has no slope"));
  }
  // A fit that failed passes nothing.
  for (Gate& gate : gates) {
    // This pass runs after the gates are built and also overrides those marked not applicable. A
    // failed rigid fit therefore fails the scale gate as well.
    const bool horizontal = gate.kind == GateKind::kHorizontalChecks || gate.kind == GateKind::kScale;
    const ComponentReview& c = horizontal ? review.horizontal : review.height;
    if (c.ran && c.failure) {
      gate.verdict = GateVerdict::kFail;
      gate.reason = "the fit failed";
      // The point, the count and the value came from an unusable fit, so they are cleared and only
      // the reason is left to show.
      gate.hasPoint = false;
      gate.over = 0;
      gate.value = std::numeric_limits<double>::quiet_NaN();
    }
  }
  return gates;
}

// A gate that is not applicable does not count as a failure, so a review in which nothing ran
// returns false.
bool AnyGateFailed(const CalibrationReview& review) {
  for (const Gate& gate : review.gates) {
    if (gate.verdict == GateVerdict::kFail) return true;
  }
  return false;
}

// Runs the two components independently: each gets its own roles, model and tolerance, and
// suspects found in one are not left out of the other.
CalibrationReview AnalyseCalibration(const PreparedRun& run,
                                     const ReviewSettings& settings) {
  CalibrationReview report;
  report.selected = settings;
  report.gaussCount = run.gauss.size();
  report.lonlatCount = run.lonlat.size();
  report.listsPair = ListsPair(run.projected, run.gauss);
  report.pointCount = run.projected.size();
  report.ellipsoidparam = run.ellipsoidparam;
  report.projection = run.projection;
  // A list of uses that is too short is filled up with kBoth and one that is too long is cut, so
  // the roles made from it match the points one to one. The list in selected keeps the caller's
  // length.
  report.use = settings.use;
  report.use.resize(report.pointCount, PointUse::kBoth);
  for (std::size_t i = 0; i < run.projected.size(); ++i) {
    report.names.push_back(run.projected[i].name);
    const ControlPoint& drawn =
        report.listsPair ? run.gauss[i] : run.projected[i];
    report.gaussNames.push_back(report.listsPair ? run.gauss[i].name : "");
    report.plotEast.push_back(drawn.x);
    report.plotNorth.push_back(drawn.y);
  }
  // Without paired lists neither component runs, but the gates are still judged below and come out
  // as not applicable.
  if (report.listsPair) {
    const std::vector<ControlPair> pairs = ControlPairs(run);
    if (const std::optional<FitModel> model = HorizontalModel(settings)) {
      const std::vector<PointRole> roles = RolesOf(report.use, true);
      AddGeometryWarning(*model, run, roles, &report);
      ComponentFit fit;
      report.horizontal = AnalyseComponent(run, pairs, *model, roles, settings.htol, &fit);
      report.similarity = fit.similarity;
      // These warnings concern the fitted values, so they wait for the fit and see just the fit
      // points. The rigid model is left out although it shares the parameter type.
      if (report.horizontal.ran && *model == FitModel::kSimilarity) {
        const Subset s = SubsetOf(run, PointsWithRole(roles, PointRole::kFit));
        for (const std::string& w : SimilarityWarnings(fit.similarity, s.projected, s.gauss)) {
          report.warnings.push_back(w);
        }
      }
    }
    if (const std::optional<FitModel> model = HeightModel(settings)) {
      const std::vector<PointRole> roles = RolesOf(report.use, false);
      AddGeometryWarning(*model, run, roles, &report);
      ComponentFit fit;
      report.height = AnalyseComponent(run, pairs, *model, roles, settings.vtol, &fit);
      // All three are copied whichever model ran; those of the models not chosen hold defaults, so
      // height.model tells which one to read.
      report.inclinedPlane = fit.inclinedPlane;
      report.quadraticSurface = fit.quadraticSurface;
      report.heightShift = fit.heightShift;
    }
  }
  // Must stay last, as it reads both components and the fitted parameters from the report.
  report.gates = JudgeGates(report, settings.gates);
  return report;
}

}  // namespace quorvin
