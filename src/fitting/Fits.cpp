// The three fits: one cost functor per model, one least-squares procedure
// for all of them, and the start, frame and reporting of each model.
#include "fitting/Fits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

#include <ceres/ceres.h>

#include "fitting/LeaveOneOut.h"

namespace quorvin {

namespace {

// ---------------------------------------------------------------------------
// Cost functors: both residuals of a pair, from the model's own equation.
// Every parameter is a block of size 1, in the parameter struct's order.

struct TGOHorizonError {
  TGOHorizonError(double projx_, double projy_, double gaussx_, double gaussy_)
      : projx(projx_), projy(projy_), gaussx(gaussx_), gaussy(gaussy_) {}

  template <typename T>
  bool operator()(const T* const Startx, const T* const Starty,
                  const T* const Rotate, const T* const Offsetx,
                  const T* const Offsety, const T* const Scale,
                  T* residuals) const {
    T X, Y;
    ApplySimilarity(Startx[0], Starty[0], Rotate[0], Offsetx[0], Offsety[0],
                    Scale[0], projx, projy, &X, &Y);
    residuals[0] = X - gaussx;
    residuals[1] = Y - gaussy;
    return true;
  }

  using Cost = ceres::AutoDiffCostFunction<TGOHorizonError, 2, 1, 1, 1, 1, 1, 1>;

  double projx, projy;    // projected easting, northing, m
  double gaussx, gaussy;  // local easting, northing, m
};

// Compatibility: both residuals of a height pair are the same difference, so
// the solver's printed cost 1/2 sum(r0^2 + r1^2) is the plain sum of squared
// height differences. Pinned by VerticalRuns.CostIsTheSumOfSquaredDifferences.
struct TGOVerticalError {
  TGOVerticalError(double projx_, double projy_, double projz_, double gaussz_)
      : projx(projx_), projy(projy_), projz(projz_), gaussz(gaussz_) {}

  template <typename T>
  bool operator()(const T* const Startx, const T* const Starty,
                  const T* const ppmE, const T* const ppmN,
                  const T* const altbase, T* residuals) const {
    const T difference =
        ApplyInclinedPlane(Startx[0], Starty[0], ppmE[0], ppmN[0], altbase[0],
                           projx, projy, projz) -
        gaussz;
    residuals[0] = difference;
    residuals[1] = difference;
    return true;
  }

  using Cost = ceres::AutoDiffCostFunction<TGOVerticalError, 2, 1, 1, 1, 1, 1>;

  double projx, projy, projz;  // projected easting, northing; geodetic height
  double gaussz;               // local height, m
};

struct SurfaceVerticalError {
  SurfaceVerticalError(double projx_, double projy_, double projz_,
                       double gaussz_)
      : projx(projx_), projy(projy_), projz(projz_), gaussz(gaussz_) {}

  template <typename T>
  bool operator()(const T* const A, const T* const B, const T* const C,
                  const T* const D, const T* const E, const T* const F,
                  const T* const X0, const T* const Y0, T* residuals) const {
    const T difference = ApplyQuadraticSurface(A[0], B[0], C[0], D[0], E[0],
                                               F[0], X0[0], Y0[0], projx, projy,
                                               projz) -
                         gaussz;
    residuals[0] = difference;
    residuals[1] = difference;
    return true;
  }

  using Cost = ceres::AutoDiffCostFunction<SurfaceVerticalError, 2, 1, 1, 1, 1, 1, 1, 1, 1>;

  double projx, projy, projz;  // projected easting, northing; geodetic height
  double gaussz;               // local height, m
};

// ---------------------------------------------------------------------------
// The procedure shared by the three fits.

template <std::size_t K, std::size_t... I>
void AddPairBlock(ceres::Problem* problem, ceres::CostFunction* cost,
                  std::array<double, K>* values, std::index_sequence<I...>) {
  problem->AddResidualBlock(cost, nullptr, &(*values)[I]...);
}

Termination TerminationOf(ceres::TerminationType type) {
  switch (type) {
    case ceres::CONVERGENCE:
    case ceres::USER_SUCCESS:
      return Termination::kConvergence;
    case ceres::NO_CONVERGENCE:
      return Termination::kNoConvergence;
    default:
      return Termination::kFailure;
  }
}

// One residual block per pair over the K values (the start on entry, the
// solver's final values on return), no loss function, dense QR; the solver
// prints nothing. pairFields(i) gives pair i's four functor fields.
template <typename Functor, std::size_t K, typename PairFields>
SolverOutcome Solve(std::size_t pairCount, const PairFields& pairFields,
                    std::array<double, K>* values, int maxIterations) {
  // The functors and their cost functions are held here, each in one block,
  // not one allocation per pair owned by the problem: at 100,000 pairs some
  // 15 MB less at the peak (the problem's table of the cost functions it
  // owns, and the heap's overhead of small blocks). Both vectors are
  // reserved to their final size, so nothing moves once the problem points
  // at it; the problem, declared last, goes first.
  using Cost = typename Functor::Cost;
  std::vector<Functor> functors;
  functors.reserve(pairCount);
  std::vector<Cost> costs;
  costs.reserve(pairCount);
  ceres::Problem::Options problemOptions;
  problemOptions.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
  ceres::Problem problem(problemOptions);
  for (std::size_t i = 0; i < pairCount; ++i) {
    const std::array<double, 4> f = pairFields(i);
    functors.emplace_back(f[0], f[1], f[2], f[3]);
    costs.emplace_back(&functors.back(), ceres::DO_NOT_TAKE_OWNERSHIP);
    AddPairBlock(&problem, &costs.back(), values,
                 std::make_index_sequence<K>());
  }

  ceres::Solver::Options options;
  options.max_num_iterations = maxIterations;
  options.linear_solver_type = ceres::DENSE_QR;
  options.minimizer_progress_to_stdout = false;
  // Nor does it format a log line per iteration that nobody reads (the
  // solver's log is kept to fatal messages); the solve is the same.
  options.logging_type = ceres::SILENT;

  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);

  SolverOutcome outcome;
  outcome.termination = TerminationOf(summary.termination_type);
  outcome.terminationName =
      ceres::TerminationTypeToString(summary.termination_type);
  outcome.iterations =
      summary.num_successful_steps + summary.num_unsuccessful_steps;
  outcome.initialCost = summary.initial_cost;
  outcome.finalCost = summary.final_cost;
  outcome.briefReport = summary.BriefReport();
  return outcome;
}

bool AllFinite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

template <typename Fit>
bool NoPairs(const std::vector<ControlPoint>& projected,
             const std::vector<ControlPoint>& gauss, Fit* fit) {
  if (!projected.empty() && projected.size() == gauss.size()) return false;
  fit->finite = false;  // nothing was fitted
  return true;
}

// Each solve runs in coordinates relative to pair 0: projected points minus
// projected point 0 and, for the similarity, local points minus local point
// 0. Centred near zero, the free centre and the solver's relative step
// tolerance no longer fight with coordinates of millions of metres. What is
// reported is in the original grid: centres and origins move back by
// projected point 0, the similarity's shift by local point 0 minus projected
// point 0; rotations, scales, slopes and coefficients do not change.

}  // namespace

SimilarityParameters SimilarityStart(const std::vector<ControlPoint>& projected,
                                     const std::vector<ControlPoint>& gauss) {
  SimilarityParameters start;
  if (projected.empty() || gauss.size() != projected.size()) return start;
  const ControlPoint& p0 = projected[0];
  const ControlPoint& g0 = gauss[0];
  start.Startx = p0.x;
  start.Starty = p0.y;
  start.Offsetx = g0.x - p0.x;
  start.Offsety = g0.y - p0.y;

  std::size_t farthest = 0;
  double farthestSquared = 0.0;
  for (std::size_t i = 1; i < projected.size(); ++i) {
    const double de = projected[i].x - p0.x;
    const double dn = projected[i].y - p0.y;
    const double squared = de * de + dn * dn;
    if (squared > farthestSquared) {  // false for NaN: never picked
      farthestSquared = squared;
      farthest = i;
    }
  }
  if (farthest == 0) return start;
  const double pe = projected[farthest].x - p0.x;
  const double pn = projected[farthest].y - p0.y;
  const double le = gauss[farthest].x - g0.x;
  const double ln = gauss[farthest].y - g0.y;
  const double projectedDistance = std::hypot(pe, pn);
  const double localDistance = std::hypot(le, ln);
  if (!(projectedDistance > 0.0 && localDistance > 0.0) ||
      !std::isfinite(projectedDistance) || !std::isfinite(localDistance)) {
    return start;
  }
  start.Scale = localDistance / projectedDistance;
  // Bearings clockwise from north; a clockwise rotation adds to a bearing.
  const double turn = std::atan2(le, ln) - std::atan2(pe, pn);
  start.Rotate = WrapDegrees(turn * 180.0 / 3.141592653589793);
  return start;
}

SimilarityFit FitSimilarity(const std::vector<ControlPoint>& projected,
                            const std::vector<ControlPoint>& gauss,
                            int maxIterations) {
  SimilarityFit fit;
  if (NoPairs(projected, gauss, &fit)) return fit;
  const ControlPoint& p0 = projected[0];
  const ControlPoint& g0 = gauss[0];
  fit.start = SimilarityStart(projected, gauss);

  const auto toOriginal = [&](const std::array<double, 6>& v) {
    SimilarityParameters p;
    p.Startx = v[0] + p0.x;
    p.Starty = v[1] + p0.y;
    p.Rotate = v[2];
    p.Offsetx = v[3] + (g0.x - p0.x);
    p.Offsety = v[4] + (g0.y - p0.y);
    p.Scale = v[5];
    return p;
  };
  std::array<double, 6> values = {0.0, 0.0, fit.start.Rotate,
                                  0.0, 0.0, fit.start.Scale};
  const auto pairFields = [&](std::size_t i) {
    return std::array<double, 4>{projected[i].x - p0.x, projected[i].y - p0.y,
                                 gauss[i].x - g0.x, gauss[i].y - g0.y};
  };
  fit.solver = Solve<TGOHorizonError>(projected.size(), pairFields, &values,
                                      maxIterations);

  // A negative scale with the rotation turned by 180 degrees is the same
  // similarity; it is reported with the positive scale.
  if (values[5] < 0.0) {
    values[5] = -values[5];
    values[2] += 180.0;
  }
  values[2] = WrapDegrees(values[2]);
  fit.fitted = toOriginal(values);

  const SimilarityParameters& p = fit.fitted;
  fit.finite = AllFinite(
      {p.Startx, p.Starty, p.Rotate, p.Offsetx, p.Offsety, p.Scale});
  fit.residuals = SimilarityResiduals(p, projected, gauss);
  for (const PlanarResidual& r : fit.residuals) {
    fit.finite = fit.finite && AllFinite({r.east, r.north});
  }
  if (!fit.ok()) return fit;

  // The optimum about the solver's centre, taken when the solver stopped
  // short of it.
  const ModelParameters optimum =
      Recentred(LeastSquaresFit(FitModel::kSimilarity, PairsOf(projected, gauss)),
                fit.fitted.Startx, fit.fitted.Starty);
  std::vector<PlanarResidual> optimal =
      SimilarityResiduals(optimum.similarity, projected, gauss);
  double apart = 0.0;
  for (std::size_t i = 0; i < optimal.size(); ++i) {
    apart = std::max(apart, std::hypot(optimal[i].east - fit.residuals[i].east,
                                       optimal[i].north - fit.residuals[i].north));
  }
  if (apart > kOptimumTolerance) {
    fit.fitted = optimum.similarity;
    fit.residuals = std::move(optimal);
    fit.polished = true;
  }
  return fit;
}

std::vector<PlanarResidual> SimilarityResiduals(
    const SimilarityParameters& p, const std::vector<ControlPoint>& projected,
    const std::vector<ControlPoint>& gauss) {
  std::vector<PlanarResidual> residuals(projected.size());
  for (std::size_t i = 0; i < projected.size(); ++i) {
    double X, Y;
    ApplySimilarity(p, projected[i].x, projected[i].y, &X, &Y);
    residuals[i] = {gauss[i].x - X, gauss[i].y - Y};
  }
  return residuals;
}

namespace {

// The two height fits alike: pair fields relative to projected point 0
// (heights unchanged), the solve from values, and the residuals of the
// reported parameters by the model's own equation.
template <typename Functor, typename Parameters, std::size_t K,
          typename ToOriginal, typename Apply, typename Optimum>
ModelFit<Parameters, double> FitHeightModel(
    const std::vector<ControlPoint>& projected,
    const std::vector<ControlPoint>& gauss, std::array<double, K> values,
    const ToOriginal& toOriginal, const Apply& apply,
    const Optimum& optimumAbout, int maxIterations) {
  ModelFit<Parameters, double> fit;
  const ControlPoint& p0 = projected[0];
  fit.start = toOriginal(values);
  const auto pairFields = [&](std::size_t i) {
    return std::array<double, 4>{projected[i].x - p0.x, projected[i].y - p0.y,
                                 projected[i].z, gauss[i].z};
  };
  fit.solver =
      Solve<Functor>(projected.size(), pairFields, &values, maxIterations);
  fit.fitted = toOriginal(values);
  fit.finite = std::all_of(values.begin(), values.end(),
                           [](double v) { return std::isfinite(v); }) &&
               std::isfinite(p0.x) && std::isfinite(p0.y);
  fit.residuals.resize(projected.size());
  for (std::size_t i = 0; i < projected.size(); ++i) {
    fit.residuals[i] = gauss[i].z - apply(fit.fitted, projected[i]);
    fit.finite = fit.finite && std::isfinite(fit.residuals[i]);
  }
  if (!fit.ok()) return fit;

  // The optimum about the solver's own origin, taken when the solver stopped
  // short of it.
  const Parameters optimum = optimumAbout(fit.fitted);
  std::vector<double> optimal(projected.size());
  double apart = 0.0;
  for (std::size_t i = 0; i < projected.size(); ++i) {
    optimal[i] = gauss[i].z - apply(optimum, projected[i]);
    apart = std::max(apart, std::fabs(optimal[i] - fit.residuals[i]));
  }
  if (apart > kOptimumTolerance) {
    fit.fitted = optimum;
    fit.residuals = std::move(optimal);
    fit.polished = true;
  }
  return fit;
}

}  // namespace

InclinedPlaneFit FitInclinedPlane(const std::vector<ControlPoint>& projected,
                                  const std::vector<ControlPoint>& gauss,
                                  int maxIterations) {
  InclinedPlaneFit fit;
  if (NoPairs(projected, gauss, &fit)) return fit;
  const ControlPoint& p0 = projected[0];
  const auto toOriginal = [&](const std::array<double, 5>& v) {
    InclinedPlaneParameters p;
    p.Startx = v[0] + p0.x;
    p.Starty = v[1] + p0.y;
    p.ppmE = v[2];
    p.ppmN = v[3];
    p.altbase = v[4];
    return p;
  };
  const auto apply = [](const InclinedPlaneParameters& p, const ControlPoint& q) {
    return ApplyInclinedPlane(p, q.x, q.y, q.z);
  };
  const auto optimumAbout = [&](const InclinedPlaneParameters& fitted) {
    return Recentred(LeastSquaresFit(FitModel::kInclinedPlane, PairsOf(projected, gauss)),
                     fitted.Startx, fitted.Starty)
        .inclinedPlane;
  };
  return FitHeightModel<TGOVerticalError, InclinedPlaneParameters>(
      projected, gauss,
      std::array<double, 5>{0.0, 0.0, 0.0, 0.0, gauss[0].z - p0.z}, toOriginal,
      apply, optimumAbout, maxIterations);
}

QuadraticSurfaceFit FitQuadraticSurface(
    const std::vector<ControlPoint>& projected,
    const std::vector<ControlPoint>& gauss, int maxIterations) {
  QuadraticSurfaceFit fit;
  if (NoPairs(projected, gauss, &fit)) return fit;
  const ControlPoint& p0 = projected[0];
  const auto toOriginal = [&](const std::array<double, 8>& v) {
    QuadraticSurfaceParameters p;
    p.A = v[0];
    p.B = v[1];
    p.C = v[2];
    p.D = v[3];
    p.E = v[4];
    p.F = v[5];
    p.X0 = v[6] + p0.y;  // the surface's X axis is the northing
    p.Y0 = v[7] + p0.x;
    return p;
  };
  const auto apply = [](const QuadraticSurfaceParameters& p,
                        const ControlPoint& q) {
    return ApplyQuadraticSurface(p, q.x, q.y, q.z);
  };
  const auto optimumAbout = [&](const QuadraticSurfaceParameters& fitted) {
    return Recentred(LeastSquaresFit(FitModel::kQuadraticSurface, PairsOf(projected, gauss)),
                     fitted.Y0, fitted.X0)
        .quadraticSurface;
  };
  return FitHeightModel<SurfaceVerticalError, QuadraticSurfaceParameters>(
      projected, gauss, std::array<double, 8>{}, toOriginal, apply, optimumAbout,
      maxIterations);
}

}  // namespace quorvin
