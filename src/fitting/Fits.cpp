// The three fits: one cost functor per model, one least-squares procedure
// for all of them, and the start, frame and reporting of each model.
#include "fitting/Fits.h"

#include <ceres/ceres.h>

#include <Eigen/Core>
#include <Eigen/QR>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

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
  bool operator()(const T* const Startx, const T* const Starty, const T* const Rotate,
                  const T* const Offsetx, const T* const Offsety, const T* const Scale,
                  T* residuals) const {
    T X, Y;
    ApplySimilarity(Startx[0], Starty[0], Rotate[0], Offsetx[0], Offsety[0], Scale[0], projx, projy,
                    &X, &Y);
    residuals[0] = X - gaussx;
    residuals[1] = Y - gaussy;
    return true;
  }

  // The same residuals in two steps, as the replay of the solver's
  // iterations evaluates them (see Replay below): what every pair shares at
  // the parameters p (the angle's cosine and sine, taken once for all pairs
  // instead of once for each), then the pair's own arithmetic, the very
  // operations of the call above.
  template <typename T>
  struct Shared {
    T c, s;
  };
  template <typename T>
  static Shared<T> Share(const T* const* p) {
    using std::cos;
    using std::sin;
    const T theta = SimilarityRadians(p[2][0]);
    return {T(cos(theta)), T(sin(theta))};
  }
  template <typename T>
  void Residuals(const Shared<T>& shared, const T* const* p, T* residuals) const {
    T X, Y;
    ApplySimilarityTurned(p[0][0], p[1][0], p[3][0], p[4][0], p[5][0], shared.c, shared.s, projx,
                          projy, &X, &Y);
    residuals[0] = X - gaussx;
    residuals[1] = Y - gaussy;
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
  bool operator()(const T* const Startx, const T* const Starty, const T* const ppmE,
                  const T* const ppmN, const T* const altbase, T* residuals) const {
    const T difference = ApplyInclinedPlane(Startx[0], Starty[0], ppmE[0], ppmN[0], altbase[0],
                                            projx, projy, projz) -
                         gaussz;
    residuals[0] = difference;
    residuals[1] = difference;
    return true;
  }

  // Nothing shared between pairs; the call above.
  template <typename T>
  struct Shared {};
  template <typename T>
  static Shared<T> Share(const T* const*) {
    return {};
  }
  template <typename T>
  void Residuals(const Shared<T>&, const T* const* p, T* residuals) const {
    (*this)(p[0], p[1], p[2], p[3], p[4], residuals);
  }

  using Cost = ceres::AutoDiffCostFunction<TGOVerticalError, 2, 1, 1, 1, 1, 1>;

  double projx, projy, projz;  // projected easting, northing; geodetic height
  double gaussz;               // local height, m
};

struct SurfaceVerticalError {
  SurfaceVerticalError(double projx_, double projy_, double projz_, double gaussz_)
      : projx(projx_), projy(projy_), projz(projz_), gaussz(gaussz_) {}

  template <typename T>
  bool operator()(const T* const A, const T* const B, const T* const C, const T* const D,
                  const T* const E, const T* const F, const T* const X0, const T* const Y0,
                  T* residuals) const {
    const T difference = ApplyQuadraticSurface(A[0], B[0], C[0], D[0], E[0], F[0], X0[0], Y0[0],
                                               projx, projy, projz) -
                         gaussz;
    residuals[0] = difference;
    residuals[1] = difference;
    return true;
  }

  // Nothing shared between pairs; the call above.
  template <typename T>
  struct Shared {};
  template <typename T>
  static Shared<T> Share(const T* const*) {
    return {};
  }
  template <typename T>
  void Residuals(const Shared<T>&, const T* const* p, T* residuals) const {
    (*this)(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], residuals);
  }

  using Cost = ceres::AutoDiffCostFunction<SurfaceVerticalError, 2, 1, 1, 1, 1, 1, 1, 1, 1>;

  double projx, projy, projz;  // projected easting, northing; geodetic height
  double gaussz;               // local height, m
};

// ---------------------------------------------------------------------------
// The procedure shared by the three fits.

// ---------------------------------------------------------------------------
// The solver's iterations, replayed.
//
// Every fit is the solver's (Ceres 2.1) Levenberg-Marquardt trust-region
// method with its default options: dense QR, Jacobian scaling, no loss
// function, one residual block of two residuals per pair and one parameter
// block per parameter, one thread. The documents hold its results to the last
// bit. For a large site the solver spends most of its time on the general
// machinery around each residual block (a thousand and more instructions a
// block and evaluation), not on the arithmetic of the fit. Replay takes the
// same steps with the same arithmetic, in the same order and with the same
// linear algebra on the same matrix layouts (the solver's row-major Jacobian,
// its column-major augmented matrix, Eigen's Householder QR), and so reaches
// the same values, the same iteration count and costs, and the same end.
// Where a solve leaves the paths replayed here (a residual or derivative that
// is not finite, a step that is not finite or that the linear model says does
// not decrease the cost), Replay gives up and the solver itself solves from
// the start, as it always did. tests/fitting/SolverReplayTest.cpp holds the
// two to the same bits over many sites.
template <typename Functor, std::size_t K>
class Replay {
 public:
  using Vector = Eigen::Matrix<double, Eigen::Dynamic, 1>;
  using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  using ColMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor>;

  explicit Replay(const std::vector<Functor>& functors) : functors_(functors) {}

  // Solves from *values; true with the solver's summary and final values,
  // false (nothing changed) where the solve leaves the replayed paths.
  bool Solve(std::array<double, K>* values, int maxIterations, ceres::Solver::Summary* summary);

 private:
  // The solver's defaults (ceres::Solver::Options).
  static constexpr double kInitialRadius = 1e4;
  static constexpr double kMaxRadius = 1e16;
  static constexpr double kMinRadius = 1e-32;
  static constexpr double kMinRelativeDecrease = 1e-3;
  static constexpr double kMinDiagonal = 1e-6;
  static constexpr double kMaxDiagonal = 1e32;
  static constexpr double kFunctionTolerance = 1e-6;
  static constexpr double kGradientTolerance = 1e-10;
  static constexpr double kParameterTolerance = 1e-8;
  // The value the solver writes into buffers to see whether they are filled.
  static constexpr double kImpossibleValue = 1e302;

  static bool Valid(const double* x, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (!std::isfinite(x[i]) || x[i] == kImpossibleValue) return false;
    }
    return true;
  }

  // The cost at x, and with the Jacobian the residuals, the gradient and the
  // Jacobian there; false where a residual or derivative is not valid.
  bool Evaluate(const Vector& x, double* cost, bool withJacobian);
  bool EvaluateGradientAndJacobian(bool firstIteration);
  bool ComputeStep();

  const std::vector<Functor>& functors_;
  Vector x_, candidate_, residuals_, modelResiduals_, gradient_, step_, delta_, scaling_;
  RowMatrix jacobian_;
  // The linear solver's augmented system [J; D] x = [r; 0].
  ColMatrix lhs_;
  Vector rhs_;
  // The trust-region strategy's state.
  double radius_ = kInitialRadius;
  double decreaseFactor_ = 2.0;
  bool reuseDiagonal_ = false;
  Vector diagonal_, lmDiagonal_;
  // The iteration's figures.
  double cost_ = 0.0;
  double gradientNorm_ = 0.0, gradientMaxNorm_ = 0.0;
};

template <typename Functor, std::size_t K>
bool Replay<Functor, K>::Evaluate(const Vector& x, double* cost, bool withJacobian) {
  double scratchCost = 0.0;
  if (!withJacobian) {
    const double* parameters[K];
    for (std::size_t j = 0; j < K; ++j) parameters[j] = x.data() + j;
    const auto shared = Functor::Share(parameters);
    alignas(16) double r[2];
    for (const Functor& functor : functors_) {
      functor.Residuals(shared, parameters, r);
      if (!Valid(r, 2)) return false;
      const double blockCost = 0.5 * Eigen::Map<Vector>(r, 2).squaredNorm();
      scratchCost += blockCost;
    }
    *cost = 0.0;
    *cost += scratchCost;
    return true;
  }

  // The parameters as the solver's automatic differentiation seeds them:
  // parameter j with derivative 1 in place j.
  using Jet = ceres::Jet<double, static_cast<int>(K)>;
  Jet jets[K];
  const Jet* parameters[K];
  for (std::size_t j = 0; j < K; ++j) {
    jets[j] = Jet(x[j], static_cast<int>(j));
    parameters[j] = &jets[j];
  }
  const auto shared = Functor::Share(parameters);
  // Every residual and Jacobian entry is written below, so the solver's
  // clearing of them first is left out; its clearing of the sums is not.
  Vector scratchGradient = Vector::Zero(K);
  for (std::size_t i = 0; i < functors_.size(); ++i) {
    Jet out[2];
    functors_[i].Residuals(shared, parameters, out);
    double* r = residuals_.data() + 2 * i;
    r[0] = out[0].a;
    r[1] = out[1].a;
    if (!Valid(r, 2)) return false;
    for (std::size_t j = 0; j < K; ++j) {
      const double derivatives[2] = {out[0].v[j], out[1].v[j]};
      if (!Valid(derivatives, 2)) return false;
    }
    const double blockCost = 0.5 * Eigen::Map<Vector>(r, 2).squaredNorm();
    scratchCost += blockCost;
    double* row0 = jacobian_.data() + 2 * i * K;
    double* row1 = row0 + K;
    for (std::size_t j = 0; j < K; ++j) {
      row0[j] = out[0].v[j];
      row1[j] = out[1].v[j];
      double sum = 0.0;
      sum += out[0].v[j] * r[0];
      sum += out[1].v[j] * r[1];
      scratchGradient[j] += sum;
    }
  }
  *cost = 0.0;
  *cost += scratchCost;
  gradient_.setZero();
  gradient_ += scratchGradient;
  return true;
}

template <typename Functor, std::size_t K>
bool Replay<Functor, K>::EvaluateGradientAndJacobian(bool firstIteration) {
  if (!Evaluate(x_, &cost_, true)) return false;
  if (firstIteration) {
    Eigen::Map<Vector>(scaling_.data(), K) = jacobian_.colwise().squaredNorm();
    for (std::size_t i = 0; i < K; ++i) scaling_[i] = 1.0 / (1.0 + std::sqrt(scaling_[i]));
  }
  jacobian_ *= Eigen::Map<const Vector>(scaling_.data(), K).asDiagonal();
  const Vector negativeGradient = -gradient_;
  Vector projected(K);
  for (std::size_t j = 0; j < K; ++j) projected[j] = x_[j] + negativeGradient[j];
  gradientMaxNorm_ = (x_ - projected).template lpNorm<Eigen::Infinity>();
  gradientNorm_ = (x_ - projected).norm();
  return true;
}

template <typename Functor, std::size_t K>
bool Replay<Functor, K>::ComputeStep() {
  const Eigen::Index rows = jacobian_.rows();
  const Eigen::Index cols = static_cast<Eigen::Index>(K);
  if (!reuseDiagonal_) {
    Eigen::Map<Vector>(diagonal_.data(), cols) = jacobian_.colwise().squaredNorm();
    for (Eigen::Index i = 0; i < cols; ++i) {
      diagonal_[i] = std::min(std::max(diagonal_[i], kMinDiagonal), kMaxDiagonal);
    }
  }
  lmDiagonal_ = (diagonal_ / radius_).array().sqrt();

  lhs_.topRows(rows) = jacobian_;
  rhs_.head(rows) = Eigen::Map<const Vector>(residuals_.data(), rows);
  lhs_.bottomRows(cols) = Eigen::Map<const Vector>(lmDiagonal_.data(), cols).asDiagonal();
  rhs_.tail(cols).setZero();
  {
    Eigen::Map<ColMatrix> m(lhs_.data(), lhs_.rows(), lhs_.cols());
    const Eigen::HouseholderQR<Eigen::Ref<ColMatrix>> qr(m);
    Eigen::Map<Vector>(step_.data(), cols) =
        qr.solve(Eigen::Map<const Vector>(rhs_.data(), qr.rows()));
  }
  if (!Valid(step_.data(), K)) return false;
  Eigen::Map<Vector>(step_.data(), cols) *= -1.0;
  reuseDiagonal_ = true;

  modelResiduals_.setZero();
  Eigen::Map<Vector>(modelResiduals_.data(), rows) +=
      jacobian_ * Eigen::Map<const Vector>(step_.data(), cols);
  return true;
}

template <typename Functor, std::size_t K>
bool Replay<Functor, K>::Solve(std::array<double, K>* values, int maxIterations,
                               ceres::Solver::Summary* summary) {
  const Eigen::Index n = static_cast<Eigen::Index>(2 * functors_.size());
  const Eigen::Index k = static_cast<Eigen::Index>(K);
  if (maxIterations < 0 || n == 0) return false;
  x_ = Eigen::Map<const Vector>(values->data(), k);
  Vector best = x_;
  residuals_.resize(n);
  modelResiduals_.resize(n);
  gradient_.resize(k);
  step_.resize(k);
  delta_.resize(k);
  candidate_.resize(k);
  scaling_ = Vector::Ones(k);
  diagonal_.resize(k, 1);
  jacobian_.resize(n, k);
  lhs_.resize(n + k, k);
  rhs_.resize(n + k);

  int successful = 0, unsuccessful = 0;
  ceres::TerminationType termination = ceres::NO_CONVERGENCE;
  double xNorm = -1.0;  // as the solver starts it
  double minimumCost = std::numeric_limits<double>::max();

  // Iteration 0.
  if (!EvaluateGradientAndJacobian(true)) return false;
  const double initialCost = cost_;
  double finalCost = initialCost;
  // The step evaluator of monotonic steps.
  double currentCost = cost_, referenceCost = cost_, candidateCost = cost_;
  double minimumStepCost = cost_;
  double accumulatedReference = 0.0, accumulatedCandidate = 0.0;

  int iteration = 0;
  bool stepSuccessful = true;
  double iterationCost = cost_;
  double iterationGradientNorm = gradientNorm_, iterationGradientMaxNorm = gradientMaxNorm_;
  for (;;) {
    // The iteration's end: the best point kept, then the stopping tests.
    if (stepSuccessful) {
      ++successful;
      if (cost_ < minimumCost) {
        minimumCost = cost_;
        best = x_;
      }
    } else {
      ++unsuccessful;
    }
    finalCost = std::min(iterationCost, finalCost);
    if (iteration >= maxIterations) {
      termination = ceres::NO_CONVERGENCE;
      break;
    }
    if (stepSuccessful && !(iterationGradientMaxNorm > kGradientTolerance)) {
      termination = ceres::CONVERGENCE;
      break;
    }
    if (!(radius_ > kMinRadius)) {
      termination = ceres::CONVERGENCE;
      break;
    }

    const double previousGradientNorm = iterationGradientNorm;
    const double previousGradientMaxNorm = iterationGradientMaxNorm;
    ++iteration;

    if (!ComputeStep()) return false;
    const double modelCostChange = -modelResiduals_.dot(residuals_ + modelResiduals_ / 2.0);
    if (!(modelCostChange > 0.0)) return false;
    delta_ = (step_.array() * scaling_.array()).matrix();

    for (Eigen::Index j = 0; j < k; ++j) candidate_[j] = x_[j] + delta_[j];
    double stepCost = 0.0;
    if (!Evaluate(candidate_, &stepCost, false)) stepCost = std::numeric_limits<double>::max();

    const double stepNorm = (x_ - candidate_).norm();
    if (!(stepNorm > kParameterTolerance * (xNorm + kParameterTolerance))) {
      termination = ceres::CONVERGENCE;
      break;
    }
    const double costChange = cost_ - stepCost;
    if (!(std::fabs(costChange) > kFunctionTolerance * cost_)) {
      termination = ceres::CONVERGENCE;
      break;
    }

    double quality = std::numeric_limits<double>::lowest();
    if (stepCost < std::numeric_limits<double>::max()) {
      const double relative = (currentCost - stepCost) / modelCostChange;
      const double historical =
          (referenceCost - stepCost) / (accumulatedReference + modelCostChange);
      quality = std::max(relative, historical);
    }

    if (quality > kMinRelativeDecrease) {
      x_ = candidate_;
      xNorm = x_.norm();
      if (!EvaluateGradientAndJacobian(false)) return false;
      stepSuccessful = true;
      iterationCost = cost_;
      iterationGradientNorm = gradientNorm_;
      iterationGradientMaxNorm = gradientMaxNorm_;
      radius_ = radius_ / std::max(1.0 / 3.0, 1.0 - std::pow(2.0 * quality - 1.0, 3));
      radius_ = std::min(kMaxRadius, radius_);
      decreaseFactor_ = 2.0;
      reuseDiagonal_ = false;
      // Monotonic steps: the reference moves with every new least cost.
      currentCost = stepCost;
      accumulatedCandidate += modelCostChange;
      accumulatedReference += modelCostChange;
      if (currentCost < minimumStepCost) {
        minimumStepCost = currentCost;
        candidateCost = currentCost;
        accumulatedCandidate = 0.0;
        referenceCost = candidateCost;
        accumulatedReference = accumulatedCandidate;
      } else if (currentCost > candidateCost) {
        candidateCost = currentCost;
        accumulatedCandidate = 0.0;
      }
    } else {
      stepSuccessful = false;
      iterationCost = stepCost;
      iterationGradientNorm = previousGradientNorm;
      iterationGradientMaxNorm = previousGradientMaxNorm;
      radius_ = radius_ / decreaseFactor_;
      decreaseFactor_ *= 2.0;
      reuseDiagonal_ = true;
    }
  }

  Eigen::Map<Vector>(values->data(), k) = best;
  *summary = ceres::Solver::Summary();
  summary->termination_type = termination;
  summary->num_successful_steps = successful;
  summary->num_unsuccessful_steps = unsuccessful;
  summary->initial_cost = initialCost;
  summary->final_cost = finalCost;
  return true;
}

template <std::size_t K, std::size_t... I>
void AddPairBlock(ceres::Problem* problem, ceres::CostFunction* cost, std::array<double, K>* values,
                  std::index_sequence<I...>) {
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

// The solver itself on the pairs' functors: one residual block per pair
// over the K values (the start on entry, the solver's final values on
// return), no loss function, dense QR; the solver prints nothing.
template <typename Functor, std::size_t K>
void SolveByLibrary(const std::vector<Functor>& functors, std::array<double, K>* values,
                    int maxIterations, ceres::Solver::Summary* summary) {
  // The cost functions are held here, in one block, not one allocation per
  // pair owned by the problem: at 100,000 pairs some 15 MB less at the peak
  // (the problem's table of the cost functions it owns, and the heap's
  // overhead of small blocks). The vector is reserved to its final size, so
  // nothing moves once the problem points at it; the problem, declared last,
  // goes first.
  using Cost = typename Functor::Cost;
  std::vector<Cost> costs;
  costs.reserve(functors.size());
  ceres::Problem::Options problemOptions;
  problemOptions.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
  ceres::Problem problem(problemOptions);
  for (const Functor& functor : functors) {
    costs.emplace_back(const_cast<Functor*>(&functor), ceres::DO_NOT_TAKE_OWNERSHIP);
    AddPairBlock(&problem, &costs.back(), values, std::make_index_sequence<K>());
  }

  ceres::Solver::Options options;
  options.max_num_iterations = maxIterations;
  options.linear_solver_type = ceres::DENSE_QR;
  options.minimizer_progress_to_stdout = false;
  // Nor does it format a log line per iteration that nobody reads (the
  // solver's log is kept to fatal messages); the solve is the same.
  options.logging_type = ceres::SILENT;
  ceres::Solve(options, &problem, summary);
}

// The solve of one fit: pairFields(i) gives pair i's four functor fields;
// *values holds the start on entry and the solver's final values on return.
template <typename Functor, std::size_t K, typename PairFields>
SolverOutcome Solve(std::size_t pairCount, const PairFields& pairFields,
                    std::array<double, K>* values, int maxIterations, SolverEngine engine) {
  std::vector<Functor> functors;
  functors.reserve(pairCount);
  for (std::size_t i = 0; i < pairCount; ++i) {
    const std::array<double, 4> f = pairFields(i);
    functors.emplace_back(f[0], f[1], f[2], f[3]);
  }
  ceres::Solver::Summary summary;
  bool replayed = false;
  if (engine == SolverEngine::kReplay) {
    Replay<Functor, K> replay(functors);
    replayed = replay.Solve(values, maxIterations, &summary);
  }
  if (!replayed) SolveByLibrary(functors, values, maxIterations, &summary);

  SolverOutcome outcome;
  outcome.termination = TerminationOf(summary.termination_type);
  outcome.terminationName = ceres::TerminationTypeToString(summary.termination_type);
  outcome.iterations = summary.num_successful_steps + summary.num_unsuccessful_steps;
  outcome.rejectedSteps = summary.num_unsuccessful_steps;
  outcome.initialCost = summary.initial_cost;
  outcome.finalCost = summary.final_cost;
  outcome.briefReport = summary.BriefReport();
  outcome.replayed = replayed;
  return outcome;
}

bool AllFinite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

template <typename Fit>
bool NoPairs(const std::vector<ControlPoint>& projected, const std::vector<ControlPoint>& gauss,
             Fit* fit) {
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
  if (!(projectedDistance > 0.0 && localDistance > 0.0) || !std::isfinite(projectedDistance) ||
      !std::isfinite(localDistance)) {
    return start;
  }
  start.Scale = localDistance / projectedDistance;
  // Bearings clockwise from north; a clockwise rotation adds to a bearing.
  const double turn = std::atan2(le, ln) - std::atan2(pe, pn);
  start.Rotate = WrapDegrees(turn * 180.0 / 3.141592653589793);
  return start;
}

SimilarityFit FitSimilarity(const std::vector<ControlPoint>& projected,
                            const std::vector<ControlPoint>& gauss, int maxIterations,
                            SolverEngine engine) {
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
  std::array<double, 6> values = {0.0, 0.0, fit.start.Rotate, 0.0, 0.0, fit.start.Scale};
  const auto pairFields = [&](std::size_t i) {
    return std::array<double, 4>{projected[i].x - p0.x, projected[i].y - p0.y, gauss[i].x - g0.x,
                                 gauss[i].y - g0.y};
  };
  fit.solver = Solve<TGOHorizonError>(projected.size(), pairFields, &values, maxIterations, engine);

  // A negative scale with the rotation turned by 180 degrees is the same
  // similarity; it is reported with the positive scale.
  if (values[5] < 0.0) {
    values[5] = -values[5];
    values[2] += 180.0;
  }
  values[2] = WrapDegrees(values[2]);
  fit.fitted = toOriginal(values);

  const SimilarityParameters& p = fit.fitted;
  fit.finite = AllFinite({p.Startx, p.Starty, p.Rotate, p.Offsetx, p.Offsety, p.Scale});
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
  std::vector<PlanarResidual> optimal = SimilarityResiduals(optimum.similarity, projected, gauss);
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

std::vector<PlanarResidual> SimilarityResiduals(const SimilarityParameters& p,
                                                const std::vector<ControlPoint>& projected,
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
template <typename Functor, typename Parameters, std::size_t K, typename ToOriginal, typename Apply,
          typename Optimum>
ModelFit<Parameters, double> FitHeightModel(const std::vector<ControlPoint>& projected,
                                            const std::vector<ControlPoint>& gauss,
                                            std::array<double, K> values,
                                            const ToOriginal& toOriginal, const Apply& apply,
                                            const Optimum& optimumAbout, int maxIterations,
                                            SolverEngine engine) {
  ModelFit<Parameters, double> fit;
  const ControlPoint& p0 = projected[0];
  fit.start = toOriginal(values);
  const auto pairFields = [&](std::size_t i) {
    return std::array<double, 4>{projected[i].x - p0.x, projected[i].y - p0.y, projected[i].z,
                                 gauss[i].z};
  };
  fit.solver = Solve<Functor>(projected.size(), pairFields, &values, maxIterations, engine);
  fit.fitted = toOriginal(values);
  fit.finite =
      std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); }) &&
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
                                  const std::vector<ControlPoint>& gauss, int maxIterations,
                                  SolverEngine engine) {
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
      projected, gauss, std::array<double, 5>{0.0, 0.0, 0.0, 0.0, gauss[0].z - p0.z}, toOriginal,
      apply, optimumAbout, maxIterations, engine);
}

QuadraticSurfaceFit FitQuadraticSurface(const std::vector<ControlPoint>& projected,
                                        const std::vector<ControlPoint>& gauss, int maxIterations,
                                        SolverEngine engine) {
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
  const auto apply = [](const QuadraticSurfaceParameters& p, const ControlPoint& q) {
    return ApplyQuadraticSurface(p, q.x, q.y, q.z);
  };
  const auto optimumAbout = [&](const QuadraticSurfaceParameters& fitted) {
    return Recentred(LeastSquaresFit(FitModel::kQuadraticSurface, PairsOf(projected, gauss)),
                     fitted.Y0, fitted.X0)
        .quadraticSurface;
  };
  return FitHeightModel<SurfaceVerticalError, QuadraticSurfaceParameters>(
      projected, gauss, std::array<double, 8>{}, toOriginal, apply, optimumAbout, maxIterations,
      engine);
}

}  // namespace quorvin
