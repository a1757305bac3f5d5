// The closed-form leave-one-out against two independent computations: the
// calibration's own fits refitted without each point (the solver, as the
// report used to check), and a direct least-squares solve per left-out point
// here (Eigen's SVD, in a frame and parameterisation of its own). Then the
// suspect search against the same search run on the direct solves, the
// factor's downdates against fresh fits, and points that are not finite.
#include <ceres/ceres.h>
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fitting/Fits.h"
#include "fitting/LeaveOneOut.h"

using namespace quorvin;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kSolverAgreement = 1e-6;  // m, closed form against refits
constexpr double kOracleAgreement = 1e-8;  // m, against the direct solves

// A synthetic site: n projected points around (500 km, 4300 km) in a box of
// width by depth metres turned by layoutDegrees, carried onto a local grid by
// a similarity (clockwise rotation, scale) with a far-off origin, heights by
// a plane and a gentle curvature; noise up to noise metres from a fixed
// sequence; with blunder, point n / 2 is 0.15 m off in easting and height.
struct SiteCase {
  const char* name;
  int n;
  double rotationDegrees;
  double scale;
  double noise;
  double width = 2000.0, depth = 1500.0, layoutDegrees = 0.0;
  bool blunder = false;
  // So narrow that the quadratic surface is barely determined across it:
  // the solver, in its own parameters, resolves the check of an end point
  // (an extrapolation along the site) only to a few micrometres.
  bool narrowForSurface = false;
};

std::vector<ControlPair> MakePairs(const SiteCase& c) {
  std::vector<ControlPair> pairs;
  const double t = c.rotationDegrees * kPi / 180.0;
  const double l = c.layoutDegrees * kPi / 180.0;
  for (int i = 0; i < c.n; ++i) {
    const double u = std::fmod(i * 0.618033988749895 + 0.31, 1.0) - 0.5;
    const double v = std::fmod(i * 0.414213562373095 + 0.77, 1.0) - 0.5;
    const double w = std::fmod(i * 0.732050807568877 + 0.13, 1.0) - 0.5;
    const double x = c.width * u, y = c.depth * v;
    const double dx = x * std::cos(l) - y * std::sin(l);
    const double dy = x * std::sin(l) + y * std::cos(l);
    const double off = c.blunder && i == c.n / 2 ? 0.15 : 0.0;
    ControlPair p;
    p.projectedEast = 512345.678 + dx;
    p.projectedNorth = 4312345.678 + dy;
    p.projectedHeight = 20.0 + 30.0 * w;
    p.localEast = 3000.0 + c.scale * (dx * std::cos(t) + dy * std::sin(t)) + c.noise * 2 * w + off;
    p.localNorth =
        7000.0 + c.scale * (dy * std::cos(t) - dx * std::sin(t)) - c.noise * 2 * u * v * 4;
    p.localHeight = p.projectedHeight + 10.9 + 2e-5 * dx - 1.5e-5 * dy + 3e-9 * dx * dy +
                    c.noise * std::sin(7.0 * i) + off;
    pairs.push_back(p);
  }
  return pairs;
}

// The sites of the comparison: rotated grids up to and beyond the quarter
// turn, feet, exact and noisy data, a blunder, elongated sites, and the
// fewest points of each fit and of its checks.
std::vector<SiteCase> Sites() {
  std::vector<SiteCase> sites = {
      {"exact_unrotated", 9, 0.0, 1.0, 0.0},
      {"noisy_30deg", 12, 30.0, 1.00002, 0.01},
      {"plus_90deg", 10, 90.0, 0.99999, 0.005},
      {"minus_90deg", 10, -90.0, 1.00001, 0.005},
      {"half_turn", 10, 180.0, 1.0, 0.005},
      {"feet_37deg", 11, 37.0, 1 / 0.3048, 0.01},
      {"to_feet", 11, -12.0, 0.3048, 0.004},
      {"blunder", 15, 0.01, 1.000012, 0.003},
      {"road_10km_by_40m", 20, 5.0, 1.0, 0.004, 10000.0, 40.0, 0.0},
      {"diagonal_strip", 14, 20.0, 1.00003, 0.006, 6000.0, 200.0, 45.0},
      {"one_point", 1, 30.0, 1.00002, 0.01},
      {"two_points", 2, 30.0, 1.00002, 0.01},
      {"three_points", 3, 30.0, 1.00002, 0.01},
      {"four_points", 4, 30.0, 1.00002, 0.01},
      {"six_points", 6, 30.0, 1.00002, 0.01},
      {"seven_points", 7, 30.0, 1.00002, 0.01},
  };
  sites[7].blunder = true;
  sites[8].narrowForSurface = true;
  return sites;
}

// The fewest points a check's refit keeps, as the report asks.
std::size_t MinimumRefit(FitModel model) {
  switch (model) {
    case FitModel::kSimilarity:
    case FitModel::kRigid:
    case FitModel::kHeightShift:
      return 1;
    case FitModel::kInclinedPlane:
      return 3;
    case FitModel::kQuadraticSurface:
      return 6;
  }
  return 0;
}

const char* ModelName(FitModel model) {
  switch (model) {
    case FitModel::kSimilarity:
      return "similarity";
    case FitModel::kRigid:
      return "rigid";
    case FitModel::kInclinedPlane:
      return "plane";
    case FitModel::kHeightShift:
      return "shift";
    case FitModel::kQuadraticSurface:
      return "surface";
  }
  return "";
}

// --- The calibration's fits, refitted quietly to a subset -------------------

// A refit's residuals at the pairs asked for, and its sum of squares over the
// pairs it fitted (east and north, or height, once per pair).
struct Refit {
  std::vector<Residual> at;
  double sumOfSquares = 0.0;
};

struct SolverInput {
  std::vector<ControlPoint> projected, gauss;
};

SolverInput SolverSubset(const std::vector<ControlPair>& pairs,
                         const std::vector<std::size_t>& subset) {
  SolverInput in;
  for (std::size_t i : subset) {
    const ControlPair& p = pairs[i];
    in.projected.push_back({p.projectedEast, p.projectedNorth, p.projectedHeight, "P"});
    in.gauss.push_back({p.localEast, p.localNorth, p.localHeight, "G"});
  }
  return in;
}

double SumOfSquares(const std::vector<Residual>& residuals) {
  double sum = 0.0;
  for (const Residual& r : residuals) {
    sum += r.east * r.east + r.north * r.north + r.up * r.up;
  }
  return sum;
}

// The calibration's quiet fit of model to subset (its start rule, iteration
// limit and stopping tolerances), evaluated at the pairs at.
Refit CalibrationRefit(FitModel model, const std::vector<ControlPair>& pairs,
                       const std::vector<std::size_t>& subset, const std::vector<std::size_t>& at) {
  const SolverInput in = SolverSubset(pairs, subset);
  Refit refit;
  refit.at.resize(at.size());
  for (Residual& r : refit.at) r.available = true;
  std::vector<Residual> own(subset.size());
  switch (model) {
    case FitModel::kSimilarity: {
      const SimilarityFit fit = FitSimilarity(in.projected, in.gauss);
      for (std::size_t k = 0; k < at.size(); ++k) {
        const ControlPair& p = pairs[at[k]];
        double X, Y;
        ApplySimilarity(fit.fitted, p.projectedEast, p.projectedNorth, &X, &Y);
        refit.at[k].east = p.localEast - X;
        refit.at[k].north = p.localNorth - Y;
      }
      for (std::size_t k = 0; k < subset.size(); ++k) {
        own[k].east = fit.residuals[k].east;
        own[k].north = fit.residuals[k].north;
      }
      break;
    }
    case FitModel::kInclinedPlane: {
      const InclinedPlaneFit fit = FitInclinedPlane(in.projected, in.gauss);
      for (std::size_t k = 0; k < at.size(); ++k) {
        const ControlPair& p = pairs[at[k]];
        refit.at[k].up = p.localHeight - ApplyInclinedPlane(fit.fitted, p.projectedEast,
                                                            p.projectedNorth, p.projectedHeight);
      }
      for (std::size_t k = 0; k < subset.size(); ++k) own[k].up = fit.residuals[k];
      break;
    }
    case FitModel::kQuadraticSurface: {
      const QuadraticSurfaceFit fit = FitQuadraticSurface(in.projected, in.gauss);
      for (std::size_t k = 0; k < at.size(); ++k) {
        const ControlPair& p = pairs[at[k]];
        refit.at[k].up = p.localHeight - ApplyQuadraticSurface(fit.fitted, p.projectedEast,
                                                               p.projectedNorth, p.projectedHeight);
      }
      for (std::size_t k = 0; k < subset.size(); ++k) own[k].up = fit.residuals[k];
      break;
    }
    case FitModel::kRigid:
    case FitModel::kHeightShift:
      ADD_FAILURE() << "the calibration has no such fit";
      break;
  }
  refit.sumOfSquares = SumOfSquares(own);
  return refit;
}

// Cost functors over the models' own equations, as the calibration's fits
// build theirs, for solves run to the end.
struct SimilarityCost {
  double e, n, E, N;
  template <typename T>
  bool operator()(const T* a, const T* b, const T* c, const T* d, const T* f, const T* g,
                  T* r) const {
    T X, Y;
    ApplySimilarity(a[0], b[0], c[0], d[0], f[0], g[0], e, n, &X, &Y);
    r[0] = X - E;
    r[1] = Y - N;
    return true;
  }
  static ceres::CostFunction* Create(double e, double n, double E, double N) {
    return new ceres::AutoDiffCostFunction<SimilarityCost, 2, 1, 1, 1, 1, 1, 1>(
        new SimilarityCost{e, n, E, N});
  }
};

struct PlaneCost {
  double e, n, h, H;
  template <typename T>
  bool operator()(const T* a, const T* b, const T* c, const T* d, const T* f, T* r) const {
    r[0] = ApplyInclinedPlane(a[0], b[0], c[0], d[0], f[0], e, n, h) - H;
    r[1] = r[0];
    return true;
  }
  static ceres::CostFunction* Create(double e, double n, double h, double H) {
    return new ceres::AutoDiffCostFunction<PlaneCost, 2, 1, 1, 1, 1, 1>(new PlaneCost{e, n, h, H});
  }
};

struct SurfaceCost {
  double e, n, h, H;
  template <typename T>
  bool operator()(const T* a, const T* b, const T* c, const T* d, const T* f, const T* g,
                  const T* x0, const T* y0, T* r) const {
    r[0] = ApplyQuadraticSurface(a[0], b[0], c[0], d[0], f[0], g[0], x0[0], y0[0], e, n, h) - H;
    r[1] = r[0];
    return true;
  }
  static ceres::CostFunction* Create(double e, double n, double h, double H) {
    return new ceres::AutoDiffCostFunction<SurfaceCost, 2, 1, 1, 1, 1, 1, 1, 1, 1>(
        new SurfaceCost{e, n, h, H});
  }
};

// The calibration's cost functors, started by its rule (at the subset's
// first pair, in coordinates relative to it) with its iteration limit, but
// solved until the solver can improve no further: the optimum the solver
// reaches. The rigid fit is the similarity's functor with the scale (and the
// centre, which then adds nothing) held.
Refit ConvergedRefit(FitModel model, const std::vector<ControlPair>& pairs,
                     const std::vector<std::size_t>& subset, const std::vector<std::size_t>& at) {
  const ControlPair& o = pairs[subset[0]];
  const auto e = [&](const ControlPair& p) { return p.projectedEast - o.projectedEast; };
  const auto n = [&](const ControlPair& p) { return p.projectedNorth - o.projectedNorth; };
  ceres::Problem problem;
  ceres::Solver::Options options;
  options.linear_solver_type = ceres::DENSE_QR;
  options.function_tolerance = 1e-16;
  options.parameter_tolerance = 1e-16;
  options.gradient_tolerance = 1e-20;
  ceres::Solver::Summary summary;
  std::vector<std::size_t> all = subset;
  all.insert(all.end(), at.begin(), at.end());
  std::vector<Residual> residuals(all.size());
  for (Residual& r : residuals) r.available = true;

  if (IsHorizontalModel(model)) {
    // Startx, Starty, Rotate, Offsetx, Offsety, Scale.
    double q[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 1.0};
    for (std::size_t i : subset) {
      problem.AddResidualBlock(
          SimilarityCost::Create(e(pairs[i]), n(pairs[i]), pairs[i].localEast - o.localEast,
                                 pairs[i].localNorth - o.localNorth),
          nullptr, q, q + 1, q + 2, q + 3, q + 4, q + 5);
    }
    if (model == FitModel::kRigid) {
      for (double* block : {q, q + 1, q + 5}) problem.SetParameterBlockConstant(block);
    }
    options.max_num_iterations = kSimilarityIterationLimit;
    ceres::Solve(options, &problem, &summary);
    for (std::size_t k = 0; k < all.size(); ++k) {
      const ControlPair& p = pairs[all[k]];
      double X, Y;
      ApplySimilarity(q[0], q[1], q[2], q[3], q[4], q[5], e(p), n(p), &X, &Y);
      residuals[k].east = (p.localEast - o.localEast) - X;
      residuals[k].north = (p.localNorth - o.localNorth) - Y;
    }
  } else if (model == FitModel::kInclinedPlane) {
    // Startx, Starty, ppmE, ppmN, altbase.
    double q[5] = {0.0, 0.0, 0.0, 0.0, o.localHeight - o.projectedHeight};
    for (std::size_t i : subset) {
      problem.AddResidualBlock(PlaneCost::Create(e(pairs[i]), n(pairs[i]), pairs[i].projectedHeight,
                                                 pairs[i].localHeight),
                               nullptr, q, q + 1, q + 2, q + 3, q + 4);
    }
    options.max_num_iterations = kInclinedPlaneIterationLimit;
    ceres::Solve(options, &problem, &summary);
    for (std::size_t k = 0; k < all.size(); ++k) {
      const ControlPair& p = pairs[all[k]];
      residuals[k].up = p.localHeight - ApplyInclinedPlane(q[0], q[1], q[2], q[3], q[4], e(p), n(p),
                                                           p.projectedHeight);
    }
  } else {
    // A, B, C, D, E, F, X0, Y0.
    double q[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    for (std::size_t i : subset) {
      problem.AddResidualBlock(SurfaceCost::Create(e(pairs[i]), n(pairs[i]),
                                                   pairs[i].projectedHeight, pairs[i].localHeight),
                               nullptr, q, q + 1, q + 2, q + 3, q + 4, q + 5, q + 6, q + 7);
    }
    options.max_num_iterations = kQuadraticSurfaceIterationLimit;
    ceres::Solve(options, &problem, &summary);
    for (std::size_t k = 0; k < all.size(); ++k) {
      const ControlPair& p = pairs[all[k]];
      residuals[k].up =
          p.localHeight - ApplyQuadraticSurface(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7],
                                                e(p), n(p), p.projectedHeight);
    }
  }
  Refit refit;
  refit.sumOfSquares =
      SumOfSquares(std::vector<Residual>(residuals.begin(), residuals.begin() + subset.size()));
  refit.at.assign(residuals.begin() + subset.size(), residuals.end());
  return refit;
}

// --- The direct solves -------------------------------------------------------

// The residuals of the pairs at under the least-squares fit of model to
// subset, solved directly: coordinates from the subset's first pair in
// kilometres, the similarity as E' = c + a dE + b dN, N' = d + a dN - b dE,
// the minimum-norm solution where the subset leaves terms free, except that
// one pair fixes only the similarity's shift (the calibration's start). The
// rigid fit minimises its one-dimensional sum of squares over the rotation
// by a scan and Newton steps.
std::vector<Residual> DirectResiduals(FitModel model, const std::vector<ControlPair>& pairs,
                                      const std::vector<std::size_t>& subset,
                                      const std::vector<std::size_t>& at) {
  const ControlPair& o = pairs[subset[0]];
  const auto dE = [&](const ControlPair& p) {
    return (p.projectedEast - o.projectedEast) / 1000.0;
  };
  const auto dN = [&](const ControlPair& p) {
    return (p.projectedNorth - o.projectedNorth) / 1000.0;
  };
  std::vector<Residual> out(at.size());
  for (Residual& r : out) r.available = true;

  if (model == FitModel::kRigid) {
    // With the rotation t fixed, the best shift carries the mean projected
    // point onto the mean local one; scan t.
    double pe = 0, pn = 0, me = 0, mn = 0;
    for (std::size_t i : subset) {
      pe += dE(pairs[i]);
      pn += dN(pairs[i]);
      me += pairs[i].localEast - o.localEast;
      mn += pairs[i].localNorth - o.localNorth;
    }
    const double count = static_cast<double>(subset.size());
    pe /= count, pn /= count, me /= count, mn /= count;
    const auto fitted = [&](double t, const ControlPair& p, double* fe, double* fn) {
      const double de = (dE(p) - pe) * 1000.0, dn = (dN(p) - pn) * 1000.0;
      *fe = o.localEast + me + (de * std::cos(t) + dn * std::sin(t));
      *fn = o.localNorth + mn + (dn * std::cos(t) - de * std::sin(t));
    };
    const auto cost = [&](double t) {
      double sum = 0;
      for (std::size_t i : subset) {
        double fe, fn;
        fitted(t, pairs[i], &fe, &fn);
        sum += std::pow(pairs[i].localEast - fe, 2) + std::pow(pairs[i].localNorth - fn, 2);
      }
      return sum;
    };
    double best = 0.0;
    if (subset.size() > 1) {
      // The cost is a constant minus a sinusoid of t: a scan by degrees
      // finds the one valley, Newton steps its bottom.
      double lowest = cost(best);
      for (int k = -180; k < 180; ++k) {
        const double c = cost(k * kPi / 180);
        if (c < lowest) lowest = c, best = k * kPi / 180;
      }
      for (int step = 0; step < 20; ++step) {
        const double h = 1e-5;
        const double g = (cost(best + h) - cost(best - h)) / (2 * h);
        const double c = (cost(best + h) - 2 * cost(best) + cost(best - h)) / (h * h);
        if (!(c > 0)) break;
        best -= g / c;
      }
    }
    for (std::size_t k = 0; k < at.size(); ++k) {
      double fe, fn;
      fitted(best, pairs[at[k]], &fe, &fn);
      out[k].east = pairs[at[k]].localEast - fe;
      out[k].north = pairs[at[k]].localNorth - fn;
    }
    return out;
  }

  if (model == FitModel::kSimilarity && subset.size() == 1) {
    for (std::size_t k = 0; k < at.size(); ++k) {
      const ControlPair& p = pairs[at[k]];
      out[k].east = (p.localEast - o.localEast) - (p.projectedEast - o.projectedEast);
      out[k].north = (p.localNorth - o.localNorth) - (p.projectedNorth - o.projectedNorth);
    }
    return out;
  }

  const bool horizontal = model == FitModel::kSimilarity;
  const int terms = FactsOf(model).terms;
  const auto rowsOf = [&](const ControlPair& p, Eigen::MatrixXd* x, Eigen::VectorXd* y) {
    const double e = dE(p), n = dN(p);
    if (horizontal) {
      x->resize(2, 4);
      *x << e, n, 1, 0, n, -e, 0, 1;
      y->resize(2);
      *y << p.localEast - o.localEast, p.localNorth - o.localNorth;
      return;
    }
    x->resize(1, terms);
    if (model == FitModel::kInclinedPlane) *x << 1, e, n;
    if (model == FitModel::kHeightShift) *x << 1;
    if (model == FitModel::kQuadraticSurface) *x << 1, n, e, n * n, e * e, n * e;
    y->resize(1);
    *y << p.localHeight - p.projectedHeight;
  };
  const int perPair = horizontal ? 2 : 1;
  Eigen::MatrixXd a(perPair * subset.size(), terms);
  Eigen::VectorXd b(perPair * subset.size());
  for (std::size_t k = 0; k < subset.size(); ++k) {
    Eigen::MatrixXd x;
    Eigen::VectorXd y;
    rowsOf(pairs[subset[k]], &x, &y);
    a.middleRows(perPair * k, perPair) = x;
    b.segment(perPair * k, perPair) = y;
  }
  Eigen::JacobiSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeThinU | Eigen::ComputeThinV);
  svd.setThreshold(1e-10);
  const Eigen::VectorXd solution = svd.solve(b);
  for (std::size_t k = 0; k < at.size(); ++k) {
    Eigen::MatrixXd x;
    Eigen::VectorXd y;
    rowsOf(pairs[at[k]], &x, &y);
    const Eigen::VectorXd e = y - x * solution;
    if (horizontal) {
      out[k].east = e(0);
      out[k].north = e(1);
    } else {
      out[k].up = e(0);
    }
  }
  return out;
}

using Solve =
    std::function<Refit(FitModel, const std::vector<ControlPair>&, const std::vector<std::size_t>&,
                        const std::vector<std::size_t>&)>;

Refit Direct(FitModel model, const std::vector<ControlPair>& pairs,
             const std::vector<std::size_t>& subset, const std::vector<std::size_t>& at) {
  Refit refit;
  refit.at = DirectResiduals(model, pairs, subset, at);
  refit.sumOfSquares = SumOfSquares(DirectResiduals(model, pairs, subset, subset));
  return refit;
}

// Every pair of active: solve's fit to the others of active.
std::vector<Refit> LeaveEachOut(const Solve& solve, FitModel model,
                                const std::vector<ControlPair>& pairs,
                                const std::vector<std::size_t>& active) {
  std::vector<Refit> refits(pairs.size());
  for (std::size_t left : active) {
    std::vector<std::size_t> others;
    for (std::size_t j : active) {
      if (j != left) others.push_back(j);
    }
    refits[left] = solve(model, pairs, others, {left});
  }
  return refits;
}

std::vector<std::size_t> Indices(std::size_t n) {
  std::vector<std::size_t> all(n);
  for (std::size_t i = 0; i < n; ++i) all[i] = i;
  return all;
}

// The largest component difference of two residuals.
double Difference(const Residual& a, const Residual& b) {
  return std::max(
      {std::fabs(a.east - b.east), std::fabs(a.north - b.north), std::fabs(a.up - b.up)});
}

// The sum of squares of the closed-form fit to the pairs of subset.
double ClosedFormSumOfSquares(FitModel model, const std::vector<ControlPair>& pairs,
                              const std::vector<std::size_t>& subset) {
  std::vector<bool> use(pairs.size(), false);
  for (std::size_t i : subset) use[i] = true;
  const std::vector<Residual> all = Residuals(FitForChecks(model, pairs, use), pairs);
  std::vector<Residual> own;
  for (std::size_t i : subset) own.push_back(all[i]);
  return SumOfSquares(own);
}

class ClosedFormLeaveOneOut : public testing::TestWithParam<std::tuple<FitModel, SiteCase>> {};

// Fitted and check residuals of every point against the direct solves, the
// converged refits and the calibration's own refits; checks unavailable
// where a refit would keep too few points.
TEST_P(ClosedFormLeaveOneOut, EqualsRefitsAndDirectSolves) {
  const FitModel model = std::get<0>(GetParam());
  const SiteCase& site = std::get<1>(GetParam());
  const std::vector<ControlPair> pairs = MakePairs(site);
  const std::size_t n = pairs.size();
  const std::size_t minimum = MinimumRefit(model);
  const bool calibrationFit = model == FitModel::kSimilarity || model == FitModel::kInclinedPlane ||
                              model == FitModel::kQuadraticSurface;
  // A rigid refit started half a turn from its optimum sits on a saddle of
  // its cost (the turn's gradient vanishes there), so the solver cannot
  // leave its start; and a rigid fit between grids in different units leaves
  // residuals of kilometres, which the solver resolves only to its relative
  // precision. The direct solves check those.
  const bool solver = model != FitModel::kHeightShift &&
                      !(model == FitModel::kRigid && (std::fabs(site.rotationDegrees) > 90.0 ||
                                                      std::fabs(site.scale - 1.0) > 0.01)) &&
                      !(model == FitModel::kQuadraticSurface && site.narrowForSurface);

  const CheckFit fit = FitForChecks(model, pairs);
  ASSERT_EQ(fit.count(), n);
  const std::vector<Residual> fitted = Residuals(fit, pairs);
  const std::vector<Residual> checks = CheckResiduals(fit, pairs, minimum);
  const std::vector<std::size_t> all = Indices(n);

  // Largest differences: direct solves, converged refits, calibration refits.
  double worst[3] = {0.0, 0.0, 0.0};
  const auto compare = [&](int k, const Residual& closed, const Residual& other, double agreement,
                           const char* what, std::size_t i) {
    ASSERT_TRUE(closed.available) << what << " " << i;
    const double d = Difference(closed, other);
    if (agreement > 0) {
      EXPECT_LT(d, agreement) << what << " of point " << i;
    }
    worst[k] = std::max(worst[k], d);
  };
  // The calibration's own refit stops once the cost changes by less than a
  // millionth, so it may lie off the optimum; the closed form's sum of
  // squares is never the larger, beyond what residuals rounded to 1e-9 m in
  // grid coordinates can change it.
  const auto notWorse = [&](const std::vector<std::size_t>& subset, const Refit& refit) {
    const double closed = ClosedFormSumOfSquares(model, pairs, subset);
    const double rows = 2.0 * static_cast<double>(subset.size());
    EXPECT_LE(closed, refit.sumOfSquares + 2e-9 * std::sqrt(rows * refit.sumOfSquares) + 1e-18);
  };

  const Refit direct = Direct(model, pairs, all, all);
  for (std::size_t i = 0; i < n; ++i) {
    compare(0, fitted[i], direct.at[i], kOracleAgreement, "fitted", i);
  }
  if (solver) {
    const Refit converged = ConvergedRefit(model, pairs, all, all);
    for (std::size_t i = 0; i < n; ++i) {
      compare(1, fitted[i], converged.at[i], kSolverAgreement, "fitted", i);
    }
  }
  if (calibrationFit) {
    const Refit own = CalibrationRefit(model, pairs, all, all);
    notWorse(all, own);
    for (std::size_t i = 0; i < n; ++i) {
      compare(2, fitted[i], own.at[i], 0, "fitted", i);
    }
  }

  if (n < minimum + 1) {
    for (const Residual& r : checks) EXPECT_FALSE(r.available);
  } else {
    const std::vector<Refit> directChecks = LeaveEachOut(Direct, model, pairs, all);
    for (std::size_t i = 0; i < n; ++i) {
      compare(0, checks[i], directChecks[i].at[0], kOracleAgreement, "check", i);
      const double size = IsHorizontalModel(model) ? std::hypot(checks[i].east, checks[i].north)
                                                   : std::fabs(checks[i].up);
      EXPECT_EQ(checks[i].size, size);
    }
    if (solver) {
      const std::vector<Refit> converged = LeaveEachOut(ConvergedRefit, model, pairs, all);
      for (std::size_t i = 0; i < n; ++i) {
        compare(1, checks[i], converged[i].at[0], kSolverAgreement, "check", i);
      }
    }
    if (calibrationFit) {
      const std::vector<Refit> own = LeaveEachOut(CalibrationRefit, model, pairs, all);
      for (std::size_t i = 0; i < n; ++i) {
        std::vector<std::size_t> others;
        for (std::size_t j : all) {
          if (j != i) others.push_back(j);
        }
        notWorse(others, own[i]);
        compare(2, checks[i], own[i].at[0], 0, "check", i);
      }
    }
  }
  const auto figure = [](bool compared, double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1e m", value);
    return compared ? std::string(text) : std::string("-");
  };
  std::printf(
      "[ leave-one-out ] %-10s %-18s n=%-3zu largest difference from "
      "direct solves %s, converged refits %s, the calibration's "
      "refits %s\n",
      ModelName(model), site.name, n, figure(true, worst[0]).c_str(),
      figure(solver, worst[1]).c_str(), figure(calibrationFit, worst[2]).c_str());
}

std::string CaseName(const testing::TestParamInfo<std::tuple<FitModel, SiteCase>>& info) {
  return std::string(ModelName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Sites, ClosedFormLeaveOneOut,
                         testing::Combine(testing::Values(FitModel::kSimilarity, FitModel::kRigid,
                                                          FitModel::kInclinedPlane,
                                                          FitModel::kHeightShift,
                                                          FitModel::kQuadraticSurface),
                                          testing::ValuesIn(Sites())),
                         CaseName);

// --- The suspect search ------------------------------------------------------

// The search as SearchSuspects states it, every check a direct solve.
SuspectSearch DirectSearch(FitModel model, const std::vector<ControlPair>& pairs, double tolerance,
                           std::size_t minimum) {
  SuspectSearch search;
  search.firstCheck.assign(pairs.size(), Residual());
  search.finalCheck.assign(pairs.size(), Residual());
  std::vector<std::size_t> active;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (UsableFor(model, pairs[i])) active.push_back(i);
  }
  bool ended = false;
  for (int round = 1; active.size() >= minimum + 1; ++round) {
    std::vector<Residual> checks(pairs.size());
    const std::vector<Refit> refits = LeaveEachOut(Direct, model, pairs, active);
    for (std::size_t i : active) {
      checks[i] = refits[i].at[0];
      checks[i].size = IsHorizontalModel(model) ? std::hypot(checks[i].east, checks[i].north)
                                                : std::fabs(checks[i].up);
    }
    if (round == 1) search.firstCheck = checks;
    std::size_t worst = 0;
    double worstRatio = 1.0;
    bool found = false;
    for (std::size_t i : active) {
      if (checks[i].size / tolerance > worstRatio) {
        worstRatio = checks[i].size / tolerance;
        worst = i;
        found = true;
      }
    }
    if (!found) {
      for (std::size_t i : active) search.finalCheck[i] = checks[i];
      ended = true;
      break;
    }
    search.suspects.push_back(Suspect{worst, round, checks[worst]});
    active.erase(std::find(active.begin(), active.end(), worst));
  }
  search.ranOutOfPoints = !ended;
  if (active.size() >= std::max<std::size_t>(1, minimum)) {
    for (const Suspect& s : search.suspects) {
      Residual r = Direct(model, pairs, active, {s.point}).at[0];
      r.size = IsHorizontalModel(model) ? std::hypot(r.east, r.north) : std::fabs(r.up);
      search.finalCheck[s.point] = r;
    }
  }
  return search;
}

// A planted blunder: the pair, and what is added to its local point, m.
struct Blunder {
  int point;
  double east, north, up;
};

struct SearchCase {
  const char* name;
  FitModel model;
  SiteCase site;
  std::vector<Blunder> blunders;
  double tolerance;
  bool foundAsPlanted = true;  // every blunder of 1.4 tolerances is a suspect
};

std::vector<SearchCase> SearchCases() {
  const SiteCase site40{"site", 40, 30.0, 1.00002, 0.004};
  const SiteCase rigidSite{"site", 30, -20.0, 1.0, 0.004};
  std::vector<Blunder> many;  // a fifth of the points, 3 to 27 cm off
  for (int k = 0; k < 25; ++k) {
    many.push_back({3 * k + 1, 0.03 + 0.01 * k, (k % 3) * 0.02, 0.03 + 0.01 * k});
  }
  return {
      {"similarity_six",
       FitModel::kSimilarity,
       site40,
       {{3, 0.3, 0, 0},
        {11, 0, -0.12, 0},
        {17, 0.05, 0.05, 0},
        {25, -0.04, 0, 0},
        {30, 0.2, 0.2, 0},
        {38, 0, 0.03, 0}},
       0.02},
      {"rigid_three",
       FitModel::kRigid,
       rigidSite,
       {{2, 0.1, 0, 0}, {9, 0, 0.2, 0}, {20, -0.06, 0.04, 0}},
       0.02},
      {"plane_five",
       FitModel::kInclinedPlane,
       site40,
       {{0, 0, 0, 0.1}, {5, 0, 0, -0.08}, {13, 0, 0, 0.25}, {21, 0, 0, 0.05}, {39, 0, 0, -0.04}},
       0.03},
      {"shift_three",
       FitModel::kHeightShift,
       SiteCase{"site", 20, 0, 1, 0.004},
       {{4, 0, 0, 0.1}, {8, 0, 0, -0.2}, {15, 0, 0, 0.06}},
       0.03},
      {"surface_four",
       FitModel::kQuadraticSurface,
       SiteCase{"site", 30, 0, 1, 0.004},
       {{1, 0, 0, 0.12}, {7, 0, 0, -0.09}, {19, 0, 0, 0.3}, {28, 0, 0, 0.07}},
       0.03},
      {"similarity_twenty_five_of_eighty", FitModel::kSimilarity,
       SiteCase{"site", 80, 12.0, 0.99998, 0.002, 5000, 3000}, many, 0.02},
      {"plane_twenty_five_of_eighty", FitModel::kInclinedPlane,
       SiteCase{"site", 80, 12.0, 0.99998, 0.002, 5000, 3000}, many, 0.02},
      {"surface_twenty_five_of_eighty", FitModel::kQuadraticSurface,
       SiteCase{"site", 80, 12.0, 0.99998, 0.002, 5000, 3000}, many, 0.02},
      // Four points for a plane with one bad height: one redundant height, so
      // every check is the same misfit over that point's share of it and the
      // search cannot tell the bad one; after the first suspect three
      // remain, too few for another round.
      {"plane_runs_out",
       FitModel::kInclinedPlane,
       SiteCase{"site", 4, 0, 1, 0.003},
       {{2, 0, 0, 0.2}},
       0.03,
       false},
      // Every point of a noisy site beyond a tiny tolerance: the search goes
      // on until a refit would keep too few points.
      {"surface_until_too_few",
       FitModel::kQuadraticSurface,
       SiteCase{"site", 10, 0, 1, 0.01},
       {},
       0.0001},
  };
}

void ExpectSameResidual(const Residual& a, const Residual& b, const std::string& what) {
  ASSERT_EQ(a.available, b.available) << what;
  if (!a.available) return;
  EXPECT_LT(Difference(a, b), kOracleAgreement) << what;
  EXPECT_NEAR(a.size, b.size, kOracleAgreement) << what;
}

class SuspectSearchCase : public testing::TestWithParam<SearchCase> {};

// The one-at-a-time search on the downdated factor finds the same suspects in
// the same rounds, with the same check residuals, as the search on direct
// solves; and clear blunders are exactly the suspects.
TEST_P(SuspectSearchCase, EqualsTheSearchOnDirectSolves) {
  const SearchCase& c = GetParam();
  std::vector<ControlPair> pairs = MakePairs(c.site);
  for (const Blunder& b : c.blunders) {
    pairs[b.point].localEast += b.east;
    pairs[b.point].localNorth += b.north;
    pairs[b.point].localHeight += b.up;
  }
  const std::size_t minimum = MinimumRefit(c.model);
  const SuspectSearch search = SearchSuspects(c.model, pairs, {}, c.tolerance, minimum);
  const SuspectSearch direct = DirectSearch(c.model, pairs, c.tolerance, minimum);

  ASSERT_EQ(search.suspects.size(), direct.suspects.size());
  for (std::size_t k = 0; k < search.suspects.size(); ++k) {
    EXPECT_EQ(search.suspects[k].point, direct.suspects[k].point) << k;
    EXPECT_EQ(search.suspects[k].round, static_cast<int>(k) + 1);
    ExpectSameResidual(search.suspects[k].check, direct.suspects[k].check,
                       "suspect " + std::to_string(k));
  }
  EXPECT_EQ(search.ranOutOfPoints, direct.ranOutOfPoints);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    ExpectSameResidual(search.firstCheck[i], direct.firstCheck[i],
                       "first check " + std::to_string(i));
    ExpectSameResidual(search.finalCheck[i], direct.finalCheck[i],
                       "final check " + std::to_string(i));
  }

  // A blunder several times the tolerance is found, and nothing else is.
  bool allClear = c.foundAsPlanted && !c.blunders.empty();
  for (const Blunder& b : c.blunders) {
    const bool horizontal = IsHorizontalModel(c.model);
    const double size = horizontal ? std::hypot(b.east, b.north) : std::fabs(b.up);
    allClear = allClear && size > 1.4 * c.tolerance;
  }
  if (allClear) {
    std::vector<std::size_t> found, planted;
    for (const Suspect& s : search.suspects) found.push_back(s.point);
    for (const Blunder& b : c.blunders) planted.push_back(b.point);
    std::sort(found.begin(), found.end());
    std::sort(planted.begin(), planted.end());
    EXPECT_EQ(found, planted);
  }
  if (std::string(c.name) == "plane_runs_out") {
    ASSERT_EQ(search.suspects.size(), 1u);
    EXPECT_TRUE(search.ranOutOfPoints);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      EXPECT_EQ(search.finalCheck[i].available, i == search.suspects[0].point);
    }
  }
  if (std::string(c.name) == "surface_until_too_few") {
    EXPECT_TRUE(search.ranOutOfPoints);
    EXPECT_EQ(search.suspects.size(), 4u);  // 10 points, refits keep 6
  }
}

INSTANTIATE_TEST_SUITE_P(Blunders, SuspectSearchCase, testing::ValuesIn(SearchCases()),
                         [](const testing::TestParamInfo<SearchCase>& info) {
                           return std::string(info.param.name);
                         });

// At the suspect limit the search stops, and every pair's final check is its
// check against the fit without the suspects.
TEST(SuspectSearchLimit, StopsAndChecksAgainstTheFitWithoutTheSuspects) {
  const std::vector<ControlPair> pairs = MakePairs({"site", 40, 30.0, 1.0001, 0.01});
  for (FitModel model : {FitModel::kRigid, FitModel::kQuadraticSurface}) {
    const SuspectSearch search = SearchSuspects(model, pairs, {}, 0.0001, MinimumRefit(model), 5);
    EXPECT_TRUE(search.reachedSuspectLimit);
    EXPECT_FALSE(search.ranOutOfPoints);
    ASSERT_EQ(search.suspects.size(), 5u);
    std::vector<bool> use(pairs.size(), true);
    for (const Suspect& s : search.suspects) use[s.point] = false;
    const std::vector<Residual> expected =
        CheckResiduals(FitForChecks(model, pairs, use), pairs, MinimumRefit(model));
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      ASSERT_TRUE(search.finalCheck[i].available) << i;
      EXPECT_LT(Difference(search.finalCheck[i], expected[i]), 1e-9) << i;
    }
  }
}

// --- The factor's updates ----------------------------------------------------

// Taking pairs out one by one, the far-off ones too (whose removal the
// factor cannot follow by a downdate), leaves the fit that a fresh fit to the
// remaining pairs gives: the same residuals and the same checks.
TEST(LeaveOut, FollowsAFreshFitToTheRemainingPairs) {
  for (FitModel model : {FitModel::kSimilarity, FitModel::kRigid, FitModel::kInclinedPlane,
                         FitModel::kHeightShift, FitModel::kQuadraticSurface}) {
    std::vector<ControlPair> pairs = MakePairs({"site", 30, 25.0, 1.00001, 0.01});
    // Two points far beyond the site: each has nearly the whole say over
    // some terms.
    for (const double away : {60000.0, -45000.0}) {
      ControlPair far = pairs[3];
      far.projectedEast += away;
      far.projectedNorth -= away / 3;
      far.localEast += away * 0.99;  // no model fits it well
      far.localNorth -= away / 3;
      far.localHeight += away * 1e-5 + 0.3;
      pairs.push_back(far);
    }
    CheckFit fit = FitForChecks(model, pairs);
    std::vector<bool> use(pairs.size(), true);
    const std::size_t minimum = MinimumRefit(model);
    for (std::size_t point : {30u, 5u, 31u, 17u, 0u, 29u, 12u, 8u, 22u, 1u}) {
      ASSERT_TRUE(LeaveOut(&fit, pairs, point));
      EXPECT_FALSE(LeaveOut(&fit, pairs, point)) << "already out";
      use[point] = false;
      const CheckFit fresh = FitForChecks(model, pairs, use);
      ASSERT_EQ(fit.count(), fresh.count());
      const std::vector<Residual> a = Residuals(fit, pairs), b = Residuals(fresh, pairs);
      const std::vector<Residual> ca = CheckResiduals(fit, pairs, minimum);
      const std::vector<Residual> cb = CheckResiduals(fresh, pairs, minimum);
      std::vector<std::size_t> in;
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (use[i]) in.push_back(i);
      }
      const std::vector<Refit> direct = LeaveEachOut(Direct, model, pairs, in);
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        const std::string what = std::string(ModelName(model)) + " point " + std::to_string(i) +
                                 " after " + std::to_string(point);
        EXPECT_LT(Difference(a[i], b[i]), 1e-9) << what;
        EXPECT_LT(Difference(ca[i], cb[i]), 1e-9) << what;
        if (use[i]) {
          EXPECT_LT(Difference(ca[i], direct[i].at[0]), kOracleAgreement) << what;
        }
      }
    }
  }
}

// --- Points that are not finite ---------------------------------------------

// A pair with an infinite or NaN value that a model reads is left out of
// that model's fit, checks and search as if it were not in the list; a value
// the model does not read changes nothing.
TEST(NonFinite, APairThatIsNotFiniteIsNeverUsed) {
  const double bad[] = {std::nan(""), INFINITY, -INFINITY};
  double ControlPair::*const fields[] = {
      &ControlPair::projectedEast, &ControlPair::projectedNorth, &ControlPair::projectedHeight,
      &ControlPair::localEast,     &ControlPair::localNorth,     &ControlPair::localHeight};
  for (FitModel model : {FitModel::kSimilarity, FitModel::kRigid, FitModel::kInclinedPlane,
                         FitModel::kHeightShift, FitModel::kQuadraticSurface}) {
    for (double ControlPair::*field : fields) {
      for (double value : bad) {
        std::vector<ControlPair> pairs = MakePairs({"site", 20, 10.0, 1.0, 0.004});
        pairs[4].localEast += 0.5;  // a blunder in every component
        pairs[4].localHeight += 0.5;
        pairs[4].*field = value;
        const bool read = !UsableFor(model, pairs[4]);
        std::vector<ControlPair> without = pairs;
        without.erase(without.begin() + 4);
        const std::size_t minimum = MinimumRefit(model);
        const SuspectSearch search = SearchSuspects(model, pairs, {}, 0.02, minimum);
        const SuspectSearch reference = read ? SearchSuspects(model, without, {}, 0.02, minimum)
                                             : SearchSuspects(model, pairs, {}, 0.02, minimum);
        const auto at = [&](std::size_t i) { return read && i >= 4 ? i - 1 : i; };
        const std::string what = std::string(ModelName(model)) + " value " + std::to_string(value);
        if (read) {
          EXPECT_FALSE(search.firstCheck[4].available) << what;
          EXPECT_FALSE(search.finalCheck[4].available) << what;
          EXPECT_FALSE(Residuals(FitForChecks(model, pairs), pairs)[4].available) << what;
        } else {
          // The blunder itself is found.
          ASSERT_FALSE(search.suspects.empty()) << what;
          EXPECT_EQ(search.suspects[0].point, 4u) << what;
        }
        ASSERT_EQ(search.suspects.size(), reference.suspects.size()) << what;
        for (std::size_t k = 0; k < search.suspects.size(); ++k) {
          EXPECT_NE(search.suspects[k].point, read ? 4u : 99u) << what;
          EXPECT_EQ(at(search.suspects[k].point), reference.suspects[k].point) << what;
        }
        for (std::size_t i = 0; i < pairs.size(); ++i) {
          if (read && i == 4) continue;
          EXPECT_LT(Difference(search.firstCheck[i], reference.firstCheck[at(i)]), 1e-12)
              << what << " point " << i;
        }
      }
    }
  }
}

// --- Degenerate layouts -----------------------------------------------------

// Points on one straight line leave the plane's slope across it free; every
// residual and check of the points on the line is still determined, and
// equals the minimum-norm direct solve and the converged refit.
TEST(Layout, PointsOnOneLine) {
  for (FitModel model : {FitModel::kInclinedPlane, FitModel::kQuadraticSurface}) {
    for (double layout : {0.0, 90.0, 30.0}) {
      SiteCase line{"line", 12, 0.0, 1.0, 0.01, 3000.0, 0.0, layout};
      const std::vector<ControlPair> pairs = MakePairs(line);
      const CheckFit fit = FitForChecks(model, pairs);
      EXPECT_FALSE(Parameters(fit).determined);
      const std::size_t minimum = MinimumRefit(model);
      const std::vector<Residual> fitted = Residuals(fit, pairs);
      const std::vector<Residual> checks = CheckResiduals(fit, pairs, minimum);
      const std::vector<std::size_t> all = Indices(pairs.size());
      const Refit direct = Direct(model, pairs, all, all);
      const std::vector<Refit> directChecks = LeaveEachOut(Direct, model, pairs, all);
      const std::vector<Refit> refits = LeaveEachOut(ConvergedRefit, model, pairs, all);
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        const std::string what = std::string(ModelName(model)) + " at " + std::to_string(layout) +
                                 " point " + std::to_string(i);
        EXPECT_LT(Difference(fitted[i], direct.at[i]), kOracleAgreement) << what;
        ASSERT_TRUE(checks[i].available) << what;
        EXPECT_LT(Difference(checks[i], directChecks[i].at[0]), kOracleAgreement) << what;
        EXPECT_LT(Difference(checks[i], refits[i].at[0]), kSolverAgreement) << what;
      }
    }
  }
}

// Pairs on one spot give the similarity and the rigid fit nothing but a shift:
// scale 1 and rotation 0 are kept, as the calibration starts them.
TEST(Layout, PairsOnOneSpotFixOnlyTheShift) {
  for (FitModel model : {FitModel::kSimilarity, FitModel::kRigid}) {
    std::vector<ControlPair> pairs = MakePairs({"spot", 3, 30.0, 1.0, 0.0});
    for (ControlPair& p : pairs) p = pairs[0];
    pairs[1].localEast += 0.02;
    pairs[2].localNorth -= 0.01;
    const FittedModel m = Parameters(FitForChecks(model, pairs));
    EXPECT_FALSE(m.determined);
    EXPECT_EQ(m.scale, 1.0);
    EXPECT_EQ(m.rotation, 0.0);
    EXPECT_NEAR(m.east, pairs[0].localEast + 0.02 / 3, 1e-9);
    EXPECT_NEAR(m.north, pairs[0].localNorth - 0.01 / 3, 1e-9);
  }
}

// --- The fitted parameters --------------------------------------------------

// On exact data the parameters are the planted ones, and on noisy data they
// reproduce every residual through the header's equations.
TEST(Parameters, ThePlantedModelAndTheResidualsAgain) {
  for (double rotation : {0.0, 30.0, 90.0, -90.0, 180.0, -135.0}) {
    SiteCase exact{"exact", 10, rotation, 1.00002, 0.0};
    const std::vector<ControlPair> pairs = MakePairs(exact);
    const FittedModel m = Parameters(FitForChecks(FitModel::kSimilarity, pairs));
    EXPECT_TRUE(m.determined);
    EXPECT_NEAR(m.scale, 1.00002, 1e-12);
    const double turn = std::remainder(m.rotation - rotation, 360.0);
    EXPECT_NEAR(turn, 0.0, 1e-9) << rotation;
    const FittedModel r = Parameters(FitForChecks(FitModel::kRigid, pairs));
    EXPECT_TRUE(r.determined);
    EXPECT_EQ(r.scale, 1.0);
    EXPECT_NEAR(std::remainder(r.rotation - rotation, 360.0), 0.0, 1e-9) << rotation;
  }
  const std::vector<ControlPair> pairs = MakePairs({"noisy", 15, 40.0, 0.99997, 0.01});
  for (FitModel model : {FitModel::kSimilarity, FitModel::kRigid, FitModel::kInclinedPlane,
                         FitModel::kHeightShift, FitModel::kQuadraticSurface}) {
    const CheckFit fit = FitForChecks(model, pairs);
    const FittedModel m = Parameters(fit);
    const std::vector<Residual> residuals = Residuals(fit, pairs);
    EXPECT_EQ(m.count, pairs.size());
    const double t = m.rotation * kPi / 180.0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const ControlPair& p = pairs[i];
      const double dE = p.projectedEast - m.centreEast;
      const double dN = p.projectedNorth - m.centreNorth;
      if (IsHorizontalModel(model)) {
        const double e = m.east + m.scale * (dE * std::cos(t) + dN * std::sin(t));
        const double n = m.north + m.scale * (dN * std::cos(t) - dE * std::sin(t));
        EXPECT_NEAR(p.localEast - e, residuals[i].east, 1e-8);
        EXPECT_NEAR(p.localNorth - n, residuals[i].north, 1e-8);
        continue;
      }
      const std::vector<double>& c = m.terms;
      double fitted = 0.0;
      if (model == FitModel::kHeightShift) fitted = c[0];
      if (model == FitModel::kInclinedPlane) fitted = c[0] + c[1] * dE + c[2] * dN;
      if (model == FitModel::kQuadraticSurface) {
        const double dX = dN, dY = dE;
        fitted = c[0] * dX + c[1] * dY + c[2] * dX * dX + c[3] * dY * dY + c[4] * dX * dY + c[5];
      }
      EXPECT_NEAR((p.localHeight - p.projectedHeight) - fitted, residuals[i].up, 1e-9)
          << ModelName(model) << " " << i;
    }
  }
}

}  // namespace

namespace {

bool SameResidualBits(const Residual& a, const Residual& b) {
  return a.available == b.available && std::memcmp(&a.east, &b.east, sizeof a.east) == 0 &&
         std::memcmp(&a.north, &b.north, sizeof a.north) == 0 &&
         std::memcmp(&a.up, &b.up, sizeof a.up) == 0 &&
         std::memcmp(&a.size, &b.size, sizeof a.size) == 0;
}

// The bounded search (the default) against the search that computes every
// pair in every round: the same suspects, rounds, check residuals, first and
// final checks and ends, to the bit, over sites of up to 3,000 pairs with up
// to 60 gross errors of every size (some barely over the tolerance), for
// every linear model, with point selections, iteration of the search to its
// suspect limit, and sites so small that the search runs out of pairs.
TEST(SuspectSearchBounded, TheSameSearchToTheBitAsEveryPairEveryRound) {
  std::mt19937_64 random(271828);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int searches = 0, suspectsFound = 0, ranOut = 0, limited = 0;
  for (int caseNumber = 0; caseNumber < 160; ++caseNumber) {
    const int sizes[] = {4, 7, 12, 40, 150, 600, 3000};
    const int n = sizes[caseNumber % 7];
    SiteCase site{"bounded",
                  n,
                  360.0 * unit(random),
                  1.0 + 1e-4 * (unit(random) - 0.5),
                  0.001 + 0.004 * unit(random),
                  300.0 + 5000.0 * unit(random),
                  200.0 + 4000.0 * unit(random),
                  90.0 * unit(random)};
    std::vector<ControlPair> pairs = MakePairs(site);
    const int blunders =
        caseNumber % 5 == 0 ? 0 : static_cast<int>(random() % std::min(n / 4 + 2, 61));
    for (int k = 0; k < blunders; ++k) {
      ControlPair& p = pairs[random() % pairs.size()];
      const double size = (caseNumber % 3 == 0 ? 0.03 : 0.3) * unit(random);
      p.localEast += size * (unit(random) - 0.5);
      p.localNorth += size * (unit(random) - 0.5);
      p.localHeight += size * (unit(random) - 0.5);
    }
    std::vector<bool> use;
    if (caseNumber % 4 == 1) {
      use.assign(pairs.size(), true);
      for (std::size_t i = 0; i < use.size(); i += 5) use[i] = false;
    }
    const double tolerance = 0.008 + 0.02 * unit(random);
    for (FitModel model : {FitModel::kSimilarity, FitModel::kInclinedPlane, FitModel::kHeightShift,
                           FitModel::kQuadraticSurface}) {
      const std::size_t minimum = MinimumRefit(model);
      const std::size_t limit = caseNumber % 6 == 2 ? 3 : SIZE_MAX;
      const SuspectSearch bounded = SearchSuspects(model, pairs, use, tolerance, minimum, limit,
                                                   SuspectSearchMethod::kBounded);
      const SuspectSearch every = SearchSuspects(model, pairs, use, tolerance, minimum, limit,
                                                 SuspectSearchMethod::kEveryPair);
      const std::string what = "case " + std::to_string(caseNumber) + ", " + std::to_string(n) +
                               " pairs, model " + std::to_string(static_cast<int>(model));
      ++searches;
      suspectsFound += static_cast<int>(every.suspects.size());
      ranOut += every.ranOutOfPoints;
      limited += every.reachedSuspectLimit;
      ASSERT_EQ(bounded.suspects.size(), every.suspects.size()) << what;
      for (std::size_t k = 0; k < every.suspects.size(); ++k) {
        EXPECT_EQ(bounded.suspects[k].point, every.suspects[k].point) << what;
        EXPECT_EQ(bounded.suspects[k].round, every.suspects[k].round) << what;
        EXPECT_TRUE(SameResidualBits(bounded.suspects[k].check, every.suspects[k].check)) << what;
      }
      EXPECT_EQ(bounded.ranOutOfPoints, every.ranOutOfPoints) << what;
      EXPECT_EQ(bounded.reachedSuspectLimit, every.reachedSuspectLimit) << what;
      ASSERT_EQ(bounded.firstCheck.size(), every.firstCheck.size()) << what;
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_TRUE(SameResidualBits(bounded.firstCheck[i], every.firstCheck[i])) << what << i;
        EXPECT_TRUE(SameResidualBits(bounded.finalCheck[i], every.finalCheck[i])) << what << i;
      }
    }
  }
  // The cases cover many suspects, searches that run out of pairs and
  // searches stopped at their limit.
  EXPECT_GT(suspectsFound, 500);
  EXPECT_GT(ranOut, 5);
  EXPECT_GT(limited, 20);
  std::printf("%d searches, %d suspects, %d ran out of pairs, %d at the limit\n", searches,
              suspectsFound, ranOut, limited);
}

// A point whose error the gross errors hide: a quarter of the site's points
// are a metre out, pulling the fit a quarter of a metre their way, and one
// point is a quarter of a metre out the same way. Under the first fit its
// check is within the tolerance, far from every bound the first rounds
// draw; it becomes a suspect only once the gross errors are out. The
// bounded search, which stops computing such a point's check until the
// removals could have brought it near the tolerance, finds it in the same
// round as the search that checks every pair in every round, with the same
// check residuals to the bit, for every linear model.
TEST(SuspectSearchBounded, FindsThePointTheGrossErrorsHide) {
  const std::size_t n = 400, gross = 100, hidden = 209;  // 20 x 20, at (9, 10)
  std::mt19937_64 random(16180);
  std::normal_distribution<double> noise(0.0, 0.002);
  std::vector<ControlPair> pairs(n);
  for (std::size_t i = 0; i < n; ++i) {
    ControlPair& p = pairs[i];
    p.projectedEast = 500000.0 + 40.0 * static_cast<double>(i % 20);
    p.projectedNorth = 3500000.0 + 35.0 * static_cast<double>(i / 20);
    p.projectedHeight = 50.0 + 0.01 * static_cast<double>(i % 13);
    p.localEast = p.projectedEast - 412.5 + noise(random);
    p.localNorth = p.projectedNorth + 77.25 + noise(random);
    p.localHeight = p.projectedHeight + 3.5 + noise(random);
  }
  // The gross errors: diagonal stripes, every fourth point of each row and
  // column, as evenly spread as the site.
  for (std::size_t i = 0; i < n; ++i) {
    if ((i % 20 + i / 20) % 4 != 1) continue;
    pairs[i].localEast += 1.0;
    pairs[i].localHeight += 1.0;
  }
  pairs[hidden].localEast += 0.25;
  pairs[hidden].localHeight += 0.25;
  const double tolerance = 0.02;
  for (FitModel model : {FitModel::kSimilarity, FitModel::kInclinedPlane, FitModel::kHeightShift,
                         FitModel::kQuadraticSurface}) {
    const std::string what = "model " + std::to_string(static_cast<int>(model));
    const std::size_t minimum = MinimumRefit(model);
    const SuspectSearch bounded = SearchSuspects(model, pairs, {}, tolerance, minimum, SIZE_MAX,
                                                 SuspectSearchMethod::kBounded);
    const SuspectSearch every = SearchSuspects(model, pairs, {}, tolerance, minimum, SIZE_MAX,
                                               SuspectSearchMethod::kEveryPair);
    // Hidden at first, found after every gross error, as the last suspect.
    ASSERT_FALSE(every.firstCheck[hidden].size > tolerance)
        << what << " " << every.firstCheck[hidden].size;
    ASSERT_EQ(every.suspects.size(), gross + 1) << what;
    EXPECT_EQ(every.suspects.back().point, hidden) << what;
    ASSERT_EQ(bounded.suspects.size(), every.suspects.size()) << what;
    for (std::size_t k = 0; k < every.suspects.size(); ++k) {
      EXPECT_EQ(bounded.suspects[k].point, every.suspects[k].point) << what << " " << k;
      EXPECT_EQ(bounded.suspects[k].round, every.suspects[k].round) << what << " " << k;
      EXPECT_TRUE(SameResidualBits(bounded.suspects[k].check, every.suspects[k].check))
          << what << " " << k;
    }
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_TRUE(SameResidualBits(bounded.firstCheck[i], every.firstCheck[i])) << what << i;
      EXPECT_TRUE(SameResidualBits(bounded.finalCheck[i], every.finalCheck[i])) << what << i;
    }
  }
}

}  // namespace
