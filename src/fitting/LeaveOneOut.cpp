#include "fitting/LeaveOneOut.h"

#include <Eigen/Core>
#include <Eigen/Householder>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

namespace quorvin {

namespace {

using Fit = CheckFit::State;

constexpr double kDegreesPerRadian = 180.0 / 3.141592653589793;

// A design column whose part independent of the columns before it is below
// this fraction of its norm is taken as determined by them: its term is held
// at its start value.
constexpr double kDependentColumn = 1e-9;

// Beyond this leverage (the largest eigenvalue of a pair's block of the hat
// matrix), the closed form would divide by less than 1 - kHighLeverage, and
// taking the pair out of the factor would lose as many digits: such a pair's
// check is a fit to the others, and its removal a refactorisation. The
// leverages of the pairs sum to the number of terms, so at most p / 0.9 pairs
// of a fit are beyond it.
constexpr double kHighLeverage = 0.9;

// Rows of a pair in the design matrix: two for a horizontal model (east,
// north), one for a height model.
int RowsPerPair(FitModel model) { return IsHorizontalModel(model) ? 2 : 1; }

// The design rows of pair in a linear fit's frame, before column scaling, and
// their targets (also from the frame's centres). The similarity is written for
// the local minus the projected position:
//   E' - E = (tE - E0) + (a - 1) dE + b dN
//   N' - N = (tN - N0) + (a - 1) dN - b dE
// so that a term it cannot determine is held at scale 1 and rotation 0.
// Column order: similarity tE, tN, a - 1, b; plane 1, dE, dN; shift 1;
// surface 1, dX, dY, dX^2, dY^2, dX dY; dE, dN, dX, dY over length.
void DesignRows(const Fit& fit, const ControlPair& pair, double rows[2][6], double targets[2]) {
  const double u = (pair.projectedEast - fit.centreEast) / fit.length;
  const double v = (pair.projectedNorth - fit.centreNorth) / fit.length;
  const double up = (pair.localHeight - pair.projectedHeight) - fit.targetHeight;
  switch (fit.model) {
    case FitModel::kSimilarity:
    case FitModel::kRigid: {  // the rigid fit does not use these
      const double east[6] = {1.0, 0.0, u, v, 0.0, 0.0};
      const double north[6] = {0.0, 1.0, v, -u, 0.0, 0.0};
      std::copy(east, east + 6, rows[0]);
      std::copy(north, north + 6, rows[1]);
      targets[0] = (pair.localEast - pair.projectedEast) - fit.targetEast;
      targets[1] = (pair.localNorth - pair.projectedNorth) - fit.targetNorth;
      return;
    }
    case FitModel::kInclinedPlane: {
      const double row[6] = {1.0, u, v, 0.0, 0.0, 0.0};
      std::copy(row, row + 6, rows[0]);
      break;
    }
    case FitModel::kHeightShift: {
      const double row[6] = {1.0, 0.0, 0.0, 0.0, 0.0, 0.0};
      std::copy(row, row + 6, rows[0]);
      break;
    }
    case FitModel::kQuadraticSurface: {
      const double row[6] = {1.0, v, u, v * v, u * u, v * u};
      std::copy(row, row + 6, rows[0]);
      break;
    }
  }
  targets[0] = up;
}

// Pair's rows restricted to the determined columns, scaled: x[r][k] for the
// k-th kept column.
struct KeptRows {
  int count = 0;  // rows
  double x[2][6];
  double y[2];
};

KeptRows RowsOf(const Fit& fit, const ControlPair& pair) {
  double rows[2][6];
  KeptRows kept;
  kept.count = RowsPerPair(fit.model);
  DesignRows(fit, pair, rows, kept.y);
  for (int r = 0; r < kept.count; ++r) {
    for (std::size_t k = 0; k < fit.kept.size(); ++k) {
      const int j = fit.kept[k];
      kept.x[r][k] = rows[r][j] * fit.columnScale[j];
    }
  }
  return kept;
}

double& R(Fit* fit, std::size_t i, std::size_t j) { return fit->factor[i * fit->kept.size() + j]; }
double R(const Fit& fit, std::size_t i, std::size_t j) {
  return fit.factor[i * fit.kept.size() + j];
}

// w = R^-T x (forward substitution), the row's coordinates in the fit's
// orthonormal basis; its squared length is the row's leverage.
void SolveTransposed(const Fit& fit, const double* x, double* w) {
  const std::size_t k = fit.kept.size();
  for (std::size_t j = 0; j < k; ++j) {
    double sum = x[j];
    for (std::size_t i = 0; i < j; ++i) sum -= R(fit, i, j) * w[i];
    w[j] = sum / R(fit, j, j);
  }
}

// The determined terms (scaled) b = R^-1 Q'y.
std::vector<double> Solution(const Fit& fit) {
  const std::size_t k = fit.kept.size();
  std::vector<double> b(k, 0.0);
  for (std::size_t jj = k; jj-- > 0;) {
    double sum = fit.projectedTarget[jj];
    for (std::size_t i = jj + 1; i < k; ++i) sum -= R(fit, jj, i) * b[i];
    b[jj] = sum / R(fit, jj, jj);
  }
  return b;
}

double Dot(const double* a, const double* b, std::size_t n) {
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

bool UsableProjectedPosition(const ControlPair& p) {
  return std::isfinite(p.projectedEast) && std::isfinite(p.projectedNorth);
}

// A residual from its component values; horizontal has east and north.
Residual MakeResidual(bool horizontal, double first, double second) {
  Residual r;
  r.available = true;
  if (horizontal) {
    r.east = first;
    r.north = second;
    r.size = std::hypot(first, second);
  } else {
    r.up = first;
    r.size = std::fabs(first);
  }
  return r;
}

// Householder QR of the fitted pairs' design matrix, column by column in
// the model's order, skipping a column that the columns before it determine
// (kDependentColumn); fills kept, factor and projectedTarget. The frame and
// the column scales must be set.
void Factorise(Fit* fit, const std::vector<ControlPair>& pairs) {
  const int p = FactsOf(fit->model).terms;
  const int perPair = RowsPerPair(fit->model);
  const Eigen::Index m = static_cast<Eigen::Index>(fit->count) * perPair;
  Eigen::MatrixXd a(m, p);
  Eigen::VectorXd y(m);
  Eigen::Index row = 0;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (!fit->inFit[i]) continue;
    double rows[2][6], targets[2];
    DesignRows(*fit, pairs[i], rows, targets);
    for (int r = 0; r < perPair; ++r, ++row) {
      for (int j = 0; j < p; ++j) a(row, j) = rows[r][j] * fit->columnScale[j];
      y(row) = targets[r];
    }
  }

  fit->kept.clear();
  std::vector<double> diagonal;
  Eigen::VectorXd workspace(p + 1);
  Eigen::Index k = 0;  // rows already triangulated
  for (int j = 0; j < p; ++j) {
    const double whole = a.col(j).norm();
    const double independent = a.col(j).tail(m - k).norm();
    if (!(whole > 0.0) || !(independent > kDependentColumn * whole)) continue;
    double tau = 0.0, beta = 0.0;
    a.col(j).tail(m - k).makeHouseholderInPlace(tau, beta);
    const auto essential = a.col(j).tail(m - k - 1);
    if (j + 1 < p) {
      a.bottomRightCorner(m - k, p - j - 1)
          .applyHouseholderOnTheLeft(essential, tau, workspace.data());
    }
    y.tail(m - k).applyHouseholderOnTheLeft(essential, tau, workspace.data());
    fit->kept.push_back(j);
    diagonal.push_back(beta);
    ++k;
  }

  const std::size_t kept = fit->kept.size();
  fit->factor.assign(kept * kept, 0.0);
  fit->projectedTarget.assign(kept, 0.0);
  for (std::size_t r = 0; r < kept; ++r) {
    R(fit, r, r) = diagonal[r];
    for (std::size_t c = r + 1; c < kept; ++c) {
      R(fit, r, c) = a(static_cast<Eigen::Index>(r), fit->kept[c]);
    }
    fit->projectedTarget[r] = y(static_cast<Eigen::Index>(r));
  }
}

// Takes row (x, y) out of the factor: R'R - x x' and Q'y without the row,
// by the rotations of the LINPACK Cholesky downdate. Returns false, leaving
// the factor unusable, when x is not inside the factor (leverage >= 1).
bool DowndateRow(Fit* fit, const double* x, double y) {
  const std::size_t k = fit->kept.size();
  double a[6], c[6], s[6];
  SolveTransposed(*fit, x, a);
  const double leverage = Dot(a, a, k);
  if (!(leverage < 1.0)) return false;
  double alpha = std::sqrt(1.0 - leverage);
  for (std::size_t i = k; i-- > 0;) {
    const double scale = alpha + std::fabs(a[i]);
    const double aa = alpha / scale, bb = a[i] / scale;
    const double norm = std::sqrt(aa * aa + bb * bb);
    c[i] = aa / norm;
    s[i] = bb / norm;
    alpha = scale * norm;
  }
  for (std::size_t j = 0; j < k; ++j) {
    double xx = 0.0;
    for (std::size_t i = j + 1; i-- > 0;) {
      const double t = c[i] * xx + s[i] * R(fit, i, j);
      R(fit, i, j) = c[i] * R(fit, i, j) - s[i] * xx;
      xx = t;
    }
  }
  double zeta = y;
  for (std::size_t i = 0; i < k; ++i) {
    fit->projectedTarget[i] = (fit->projectedTarget[i] - s[i] * zeta) / c[i];
    zeta = c[i] * zeta - s[i] * fit->projectedTarget[i];
  }
  return true;
}

// A pair's block of the hat matrix, H = W W' with W the rows' coordinates in
// the fit's orthonormal basis, and its largest eigenvalue.
struct HatBlock {
  double h[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
  double largest = 0.0;
};

HatBlock HatBlockOf(const Fit& fit, const KeptRows& rows) {
  HatBlock block;
  double w[2][6];
  for (int r = 0; r < rows.count; ++r) SolveTransposed(fit, rows.x[r], w[r]);
  const std::size_t k = fit.kept.size();
  if (rows.count == 1) {
    block.h[0][0] = Dot(w[0], w[0], k);
    block.largest = block.h[0][0];
    return block;
  }
  block.h[0][0] = Dot(w[0], w[0], k);
  block.h[0][1] = block.h[1][0] = Dot(w[0], w[1], k);
  block.h[1][1] = Dot(w[1], w[1], k);
  const double mean = (block.h[0][0] + block.h[1][1]) / 2;
  const double half = (block.h[0][0] - block.h[1][1]) / 2;
  block.largest = mean + std::hypot(half, block.h[0][1]);
  return block;
}

// The rows' residuals under the determined terms b.
void RowResiduals(const KeptRows& rows, const std::vector<double>& b, double* e) {
  for (int r = 0; r < rows.count; ++r) {
    e[r] = rows.y[r] - Dot(rows.x[r], b.data(), b.size());
  }
}

// The frame of a new fit over the pairs marked in fit->inFit, and the
// column scales.
void SetFrame(Fit* fit, const std::vector<ControlPair>& pairs) {
  const bool horizontal = IsHorizontalModel(fit->model);
  double sumE = 0.0, sumN = 0.0, sumTE = 0.0, sumTN = 0.0, sumTH = 0.0;
  std::size_t positions = 0;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (!fit->inFit[i]) continue;
    const ControlPair& p = pairs[i];
    if (UsableProjectedPosition(p)) {
      sumE += p.projectedEast;
      sumN += p.projectedNorth;
      ++positions;
    }
    if (horizontal) {
      sumTE += fit->model == FitModel::kRigid ? p.localEast : p.localEast - p.projectedEast;
      sumTN += fit->model == FitModel::kRigid ? p.localNorth : p.localNorth - p.projectedNorth;
    } else {
      sumTH += p.localHeight - p.projectedHeight;
    }
  }
  if (positions > 0) {
    fit->centreEast = sumE / static_cast<double>(positions);
    fit->centreNorth = sumN / static_cast<double>(positions);
  }
  if (fit->count > 0) {
    const double n = static_cast<double>(fit->count);
    fit->targetEast = sumTE / n;
    fit->targetNorth = sumTN / n;
    fit->targetHeight = sumTH / n;
  }
  // The length: the power of two nearest the RMS distance from the centre,
  // so that dividing by it is exact.
  double sumSquares = 0.0;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (!fit->inFit[i] || !UsableProjectedPosition(pairs[i])) continue;
    const double de = pairs[i].projectedEast - fit->centreEast;
    const double dn = pairs[i].projectedNorth - fit->centreNorth;
    sumSquares += de * de + dn * dn;
  }
  const double radius =
      positions > 0 ? std::sqrt(sumSquares / static_cast<double>(positions)) : 0.0;
  fit->length =
      radius > 0.0 && std::isfinite(radius) ? std::exp2(std::round(std::log2(radius))) : 1.0;

  if (fit->model == FitModel::kRigid) return;  // solved from sums
  const int p = FactsOf(fit->model).terms;
  std::vector<double> norms(p, 0.0);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (!fit->inFit[i]) continue;
    double rows[2][6], targets[2];
    DesignRows(*fit, pairs[i], rows, targets);
    for (int r = 0; r < RowsPerPair(fit->model); ++r) {
      for (int j = 0; j < p; ++j) norms[j] += rows[r][j] * rows[r][j];
    }
  }
  fit->columnScale.assign(p, 0.0);
  for (int j = 0; j < p; ++j) {
    if (norms[j] > 0.0) fit->columnScale[j] = 1.0 / std::sqrt(norms[j]);
  }
}

// The rigid fit. For a rotation t (clockwise positive, as the similarity's)
// the best shift carries the mean projected point onto the mean local one,
// and the sum of squares left is
//   S(t) = sum |q~|^2 + sum |p~|^2 - 2 (A cos t + B sin t)
// with p~, q~ the points taken from their means,
//   A = sum (p~E q~E + p~N q~N),  B = sum (p~N q~E - p~E q~N),
// since the turned point is (pE cos t + pN sin t, pN cos t - pE sin t). S is
// least exactly where (cos t, sin t) points along (A, B): t = atan2(B, A),
// the global least-squares optimum, unique unless A = B = 0 (one pair, or
// points on one spot), where every rotation fits equally and 0 is kept.
struct RigidSolution {
  bool determined = false;  // A, B not both zero: the rotation is fitted
  double rotation = 0.0;    // radians
  double meanP[2] = {0.0, 0.0};
  double meanQ[2] = {0.0, 0.0};
};

// The rigid fit's sums over some pairs.
struct RigidSums {
  double count = 0.0;
  double p[2] = {0.0, 0.0};
  double q[2] = {0.0, 0.0};
  double dot = 0.0;
  double cross = 0.0;
  double squares = 0.0;
};

RigidSums SumsOf(const Fit& fit) {
  RigidSums s;
  s.count = static_cast<double>(fit.count);
  for (int k = 0; k < 2; ++k) {
    s.p[k] = fit.sumP[k];
    s.q[k] = fit.sumQ[k];
  }
  s.dot = fit.sumDot;
  s.cross = fit.sumCross;
  s.squares = fit.sumSquares;
  return s;
}

RigidSolution SolveRigid(const RigidSums& sums) {
  RigidSolution s;
  const double n = sums.count;
  if (n < 1.0) return s;
  for (int k = 0; k < 2; ++k) {
    s.meanP[k] = sums.p[k] / n;
    s.meanQ[k] = sums.q[k] / n;
  }
  const double a = sums.dot - (sums.p[0] * sums.q[0] + sums.p[1] * sums.q[1]) / n;
  const double b = sums.cross - (sums.p[1] * sums.q[0] - sums.p[0] * sums.q[1]) / n;
  // Within the rounding of the sums, A and B are zero.
  const double noise = 64 * std::numeric_limits<double>::epsilon() *
                       (std::fabs(sums.dot) + std::fabs(sums.cross) +
                        (std::fabs(sums.p[0]) + std::fabs(sums.p[1])) *
                            (std::fabs(sums.q[0]) + std::fabs(sums.q[1])) / n);
  if (n >= 2.0 && std::hypot(a, b) > noise) {
    s.determined = true;
    s.rotation = std::atan2(b, a);
  }
  return s;
}

struct RigidTerms {
  double p[2], q[2];
};

RigidTerms RigidTermsOf(const Fit& fit, const ControlPair& pair) {
  return {{pair.projectedEast - fit.centreEast, pair.projectedNorth - fit.centreNorth},
          {pair.localEast - fit.targetEast, pair.localNorth - fit.targetNorth}};
}

// Adds (sign 1) or takes away (sign -1) one pair's terms.
void AddRigid(RigidSums* sums, const RigidTerms& t, double sign) {
  sums->count += sign;
  for (int k = 0; k < 2; ++k) {
    sums->p[k] += sign * t.p[k];
    sums->q[k] += sign * t.q[k];
  }
  sums->dot += sign * (t.p[0] * t.q[0] + t.p[1] * t.q[1]);
  sums->cross += sign * (t.p[1] * t.q[0] - t.p[0] * t.q[1]);
  sums->squares += sign * (t.p[0] * t.p[0] + t.p[1] * t.p[1]);
}

void StoreSums(const RigidSums& sums, Fit* fit) {
  for (int k = 0; k < 2; ++k) {
    fit->sumP[k] = sums.p[k];
    fit->sumQ[k] = sums.q[k];
  }
  fit->sumDot = sums.dot;
  fit->sumCross = sums.cross;
  fit->sumSquares = sums.squares;
}

Residual RigidResidual(const RigidSolution& s, const RigidTerms& t) {
  const double c = std::cos(s.rotation), sn = std::sin(s.rotation);
  const double de = t.p[0] - s.meanP[0], dn = t.p[1] - s.meanP[1];
  const double fe = s.meanQ[0] + (de * c + dn * sn);
  const double fn = s.meanQ[1] + (dn * c - de * sn);
  return MakeResidual(true, t.q[0] - fe, t.q[1] - fn);
}

// A new fit to the pairs marked in inFit (already restricted to usable
// pairs), with count set.
Fit NewFit(FitModel model, const std::vector<ControlPair>& pairs, std::vector<bool> inFit) {
  Fit fit;
  fit.model = model;
  fit.inFit = std::move(inFit);
  fit.count = static_cast<std::size_t>(std::count(fit.inFit.begin(), fit.inFit.end(), true));
  SetFrame(&fit, pairs);
  if (model == FitModel::kRigid) {
    RigidSums sums;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      if (fit.inFit[i]) AddRigid(&sums, RigidTermsOf(fit, pairs[i]), 1.0);
    }
    StoreSums(sums, &fit);
  } else {
    Factorise(&fit, pairs);
  }
  return fit;
}

// The same fit (same frame) without pair point, by a new factorisation.
Fit RefactoriseWithout(const Fit& fit, const std::vector<ControlPair>& pairs, std::size_t point) {
  Fit without = fit;
  without.inFit[point] = false;
  --without.count;
  Factorise(&without, pairs);
  return without;
}

// The residual of pair under the determined terms b of a linear fit.
Residual LinearResidual(const Fit& fit, const std::vector<double>& b, const ControlPair& pair) {
  const KeptRows rows = RowsOf(fit, pair);
  double e[2] = {0.0, 0.0};
  RowResiduals(rows, b, e);
  return MakeResidual(rows.count == 2, e[0], e[1]);
}

// A fitted pair's check residual (the fit holding at least two pairs), with
// the figures the bounded suspect search keeps of it: the size of its
// residual under the fit and the largest eigenvalue of its hat block.
struct InsideCheck {
  Residual check;
  double residualSize = 0.0;
  double leverage = 0.0;
};

InsideCheck CheckInside(const Fit& fit, const std::vector<double>& b,
                        const std::vector<ControlPair>& pairs, std::size_t i,
                        const KeptRows& rows) {
  InsideCheck c;
  const HatBlock block = HatBlockOf(fit, rows);
  c.leverage = block.largest;
  double e[2] = {0.0, 0.0};
  RowResiduals(rows, b, e);
  c.residualSize = std::sqrt(e[0] * e[0] + e[1] * e[1]);
  if (block.largest > kHighLeverage) {
    // The others barely determine this pair: fit them afresh.
    const Fit others = RefactoriseWithout(fit, pairs, i);
    c.check = LinearResidual(others, Solution(others), pairs[i]);
    return c;
  }
  if (rows.count == 1) {
    c.check = MakeResidual(false, e[0] / (1.0 - block.h[0][0]), 0.0);
    return c;
  }
  // (I - H)^-1 e for the 2 x 2 block.
  const double m00 = 1.0 - block.h[0][0], m11 = 1.0 - block.h[1][1];
  const double m01 = -block.h[0][1];
  const double det = m00 * m11 - m01 * m01;
  c.check = MakeResidual(true, (m11 * e[0] - m01 * e[1]) / det, (m00 * e[1] - m01 * e[0]) / det);
  return c;
}

InsideCheck CheckInside(const Fit& fit, const std::vector<double>& b,
                        const std::vector<ControlPair>& pairs, std::size_t i) {
  return CheckInside(fit, b, pairs, i, RowsOf(fit, pairs[i]));
}

// The Frobenius norm of a pair's scaled rows.
double RowsNorm(const KeptRows& rows, std::size_t k) {
  double sum = 0.0;
  for (int r = 0; r < rows.count; ++r) sum += Dot(rows.x[r], rows.x[r], k);
  return std::sqrt(sum);
}

// How much a removal can move the others' check residuals, for the bounded
// search: when the pair with rows z (hat block H = z A^-1 z') leaves a fit
// with normal matrix A, the inverse grows by V V' with V = A^-1 z' (I - H)^(-1/2)
// (the Sherman-Morrison-Woodbury identity), a positive semidefinite change
// whose size is at most |V|_F^2 = trace((I - H)^-1 z A^-2 z'). Gives that
// trace, or infinity where I - H is near singular.
double InverseGrowth(const Fit& fit, const KeptRows& z) {
  const std::size_t k = fit.kept.size();
  double w[2][6], u[2][6];
  for (int r = 0; r < z.count; ++r) {
    SolveTransposed(fit, z.x[r], w[r]);
    // u = R^-1 w: A^-1 z' column by column.
    for (std::size_t jj = k; jj-- > 0;) {
      double sum = w[r][jj];
      for (std::size_t i = jj + 1; i < k; ++i) sum -= R(fit, jj, i) * u[r][i];
      u[r][jj] = sum / R(fit, jj, jj);
    }
  }
  const double kInfinity = std::numeric_limits<double>::infinity();
  if (z.count == 1) {
    const double s = 1.0 - Dot(w[0], w[0], k);
    return s > 0.05 ? Dot(u[0], u[0], k) / s : kInfinity;
  }
  const double s00 = 1.0 - Dot(w[0], w[0], k), s11 = 1.0 - Dot(w[1], w[1], k);
  const double s01 = -Dot(w[0], w[1], k);
  const double det = s00 * s11 - s01 * s01;
  if (!(det > 0.05 * 0.05) || !(s00 > 0.05) || !(s11 > 0.05)) return kInfinity;
  const double m00 = Dot(u[0], u[0], k), m11 = Dot(u[1], u[1], k), m01 = Dot(u[0], u[1], k);
  // trace(S^-1 M) with S^-1 = [s11 -s01; -s01 s00] / det.
  return (s11 * m00 - 2.0 * s01 * m01 + s00 * m11) / det;
}

// The suspect search of a linear model (SearchSuspects), each round's worst
// pair found from bounds. A pair's check residual c = (I - H)^-1 e obeys
// |c| <= |e| / (1 - lmax(H)). When pairs leave the fit, a pair's residual e
// changes by its rows times the change of the solution b, and its hat
// block H grows by the positive semidefinite changes of the inverse above:
// since its check was last computed,
//   |e| <= |e_then| + |x| sum |db|,   lmax(H) <= lmax(H_then) + |x|^2 sum g,
// with |x| the norm of its rows and the sums over the removals since. Only a
// pair whose bound exceeds the tolerance can be the round's suspect, and
// only those pairs (the gross errors not yet found, at most a few others)
// have their check computed, exactly as CheckResiduals computes it; every
// other pair costs a few operations a round while its bound is near the
// tolerance, and none while the removals cannot have brought it there. The
// bounds are widened by a millionth, far beyond the rounding of the figures
// they are made of. The first round's checks and the last are all computed,
// as before. So the suspects, their rounds and every check residual are the
// very values of the search that computes every pair in every round.
SuspectSearch BoundedSearch(CheckFit* checkFit, Fit& fit, const std::vector<ControlPair>& pairs,
                            double tolerance, std::size_t minimumRefit, std::size_t maxSuspects) {
  const std::size_t n = pairs.size();
  SuspectSearch search;
  search.firstCheck.assign(n, Residual());
  search.finalCheck.assign(n, Residual());
  const double kWiden = 1.0 + 1e-6;
  const double kInfinity = std::numeric_limits<double>::infinity();

  // Per pair, at its last exact check: the residual's size, the leverage,
  // the rows' norm and its square, and the running sums then. A pair
  // outside the fit has a bound of minus infinity.
  std::vector<double> residualSize(n, -kInfinity), leverage(n, 0.0), rowsNorm(n, 0.0);
  std::vector<double> rowsSquared(n, 0.0), movedThen(n, 0.0), grownThen(n, 0.0);
  // Running sums over the removals: |db| and the inverse's growth.
  double moved = 0.0, grown = 0.0;
  // Per pair, how far the running sums may grow before its bound can reach
  // the tolerance: while moved <= quietMoved[i] and grown <= quietGrown[i]
  // its bound stays below the tolerance by half its margin at its last
  // check, so it can be no round's suspect (a round looks only for ratios
  // above 1): such a pair is quiet, and the rounds that bound pass it by.
  // The others are active, listed in actives in index order (as of the
  // round's start). A quiet pair wakes when a sum passes its limit, which
  // the heaps (smallest limit first) tell. A pair outside the fit is quiet
  // for good.
  std::vector<double> quietMoved(n, kInfinity), quietGrown(n, kInfinity);
  std::vector<char> active(n, 0);
  std::vector<std::size_t> actives, woken;
  using Limit = std::pair<double, std::size_t>;  // a sum's limit, the pair
  std::vector<Limit> wakeMoved, wakeGrown;
  const auto quieten = [&](std::size_t i) {
    active[i] = 1;
    // At the last check: top = |e| kWiden, room = 1 - lmax(H). Since then
    // the bound is under the tolerance while
    //   |x| dm kWiden + tolerance |x|^2 dg < margin = tolerance room - top
    // and room - |x|^2 dg > 0.05; a quarter of each for either sum.
    const double room = 1.0 - leverage[i];
    const double margin = tolerance * room - residualSize[i] * kWiden;
    if (!(room > 0.1) || !(margin > 1e-6 * tolerance * room)) return;
    const double byMoved = rowsNorm[i] > 0.0 ? margin / (4.0 * rowsNorm[i] * kWiden) : kInfinity;
    const double byGrown = rowsSquared[i] > 0.0
                               ? std::min(margin / (4.0 * tolerance * rowsSquared[i]),
                                          (room - 0.05) / (4.0 * rowsSquared[i]))
                               : kInfinity;
    const double untilMoved = movedThen[i] + byMoved, untilGrown = grownThen[i] + byGrown;
    // Where the sums are so large that a quarter of the margin would be lost
    // in their rounding, the pair stays active.
    const auto lost = [](double by, double until) {
      return !(std::isinf(by) || by > 1e-12 * until);
    };
    if (lost(byMoved, untilMoved) || lost(byGrown, untilGrown)) return;
    active[i] = 0;
    quietMoved[i] = untilMoved;
    quietGrown[i] = untilGrown;
    wakeMoved.emplace_back(untilMoved, i);
    std::push_heap(wakeMoved.begin(), wakeMoved.end(), std::greater<Limit>());
    wakeGrown.emplace_back(untilGrown, i);
    std::push_heap(wakeGrown.begin(), wakeGrown.end(), std::greater<Limit>());
  };
  // Wakes the quiet pairs whose limit in limits the sum has passed, into
  // woken. An entry whose pair has since had another limit is dropped.
  const auto wake = [&](std::vector<Limit>* heap, double sum, const std::vector<double>& limits) {
    while (!heap->empty() && heap->front().first < sum) {
      const Limit l = heap->front();
      std::pop_heap(heap->begin(), heap->end(), std::greater<Limit>());
      heap->pop_back();
      if (!active[l.second] && limits[l.second] == l.first) {
        active[l.second] = 1;
        woken.push_back(l.second);
      }
    }
  };
  const auto keep = [&](std::size_t i, const InsideCheck& c) {
    residualSize[i] = c.residualSize;
    leverage[i] = c.leverage;
    movedThen[i] = moved;
    grownThen[i] = grown;
  };
  const auto leave = [&](std::size_t i) {
    residualSize[i] = -kInfinity;
    leverage[i] = 0.0;
    rowsNorm[i] = 0.0;
    rowsSquared[i] = 0.0;
    quietMoved[i] = kInfinity;
    quietGrown[i] = kInfinity;
    active[i] = 0;
  };

  bool refresh = true;  // every pair's check computed this round
  bool ended = false;
  for (int round = 1; fit.count >= minimumRefit + 1; ++round) {
    const bool outsideChecked = fit.count >= std::max<std::size_t>(1, minimumRefit);
    const bool insideChecked = fit.count >= std::max<std::size_t>(2, minimumRefit + 1);
    const std::vector<double> b = Solution(fit);
    bool found = false;
    std::size_t worst = 0;
    double worstRatio = 1.0;
    Residual worstCheck;
    std::vector<Residual> checks;
    if (refresh || !insideChecked) {
      // Every pair's check, as CheckResiduals computes it, and the bounds'
      // figures of every fitted pair.
      checks.assign(n, Residual());
      wakeMoved.clear();
      wakeGrown.clear();
      std::fill(active.begin(), active.end(), 0);
      for (std::size_t i = 0; i < n; ++i) {
        if (!fit.inFit[i]) leave(i);
        if (!outsideChecked && !insideChecked) continue;
        if (!UsableFor(fit.model, pairs[i])) continue;
        if (!fit.inFit[i]) {
          if (outsideChecked) checks[i] = LinearResidual(fit, b, pairs[i]);
          continue;
        }
        if (!insideChecked) continue;
        const KeptRows rows = RowsOf(fit, pairs[i]);
        const InsideCheck c = CheckInside(fit, b, pairs, i, rows);
        checks[i] = c.check;
        keep(i, c);
        rowsNorm[i] = RowsNorm(rows, fit.kept.size());
        rowsSquared[i] = rowsNorm[i] * rowsNorm[i];
        quieten(i);
        const double ratio = c.check.size / tolerance;
        if (ratio > worstRatio) {
          worstRatio = ratio;
          worst = i;
          found = true;
        }
      }
      actives.clear();
      for (std::size_t i = 0; i < n; ++i) {
        if (active[i]) actives.push_back(i);
      }
      if (round == 1) search.firstCheck = checks;
      if (found) worstCheck = checks[worst];
      refresh = !insideChecked;
    } else {
      const auto check = [&](std::size_t i) {
        const InsideCheck c = CheckInside(fit, b, pairs, i);
        keep(i, c);
        quieten(i);
        const double ratio = c.check.size / tolerance;
        // The largest ratio above 1, the first pair on a tie.
        if (ratio > worstRatio || (found && ratio == worstRatio && i < worst)) {
          worstRatio = ratio;
          worst = i;
          found = true;
          worstCheck = c.check;
        }
      };
      // The pair of the largest bound first; then, in order, every pair
      // whose bound reaches the largest ratio so far: no other can be the
      // worst. bound = top / room (a pair outside the fit: minus infinity).
      const auto room = [&](std::size_t i) {
        return 1.0 - leverage[i] - rowsSquared[i] * (grown - grownThen[i]);
      };
      const auto top = [&](std::size_t i) {
        return (residualSize[i] + rowsNorm[i] * (moved - movedThen[i])) * kWiden;
      };
      // The active pairs of this round: those still active, and those the
      // removals since woke. A quiet pair's bound is below the tolerance: it
      // can neither be checked first nor reach the largest ratio, above 1.
      actives.erase(
          std::remove_if(actives.begin(), actives.end(), [&](std::size_t i) { return !active[i]; }),
          actives.end());
      woken.clear();
      wake(&wakeMoved, moved, quietMoved);
      wake(&wakeGrown, grown, quietGrown);
      if (!woken.empty()) {
        std::sort(woken.begin(), woken.end());
        const std::size_t before = actives.size();
        actives.insert(actives.end(), woken.begin(), woken.end());
        std::inplace_merge(actives.begin(), actives.begin() + static_cast<std::ptrdiff_t>(before),
                           actives.end());
      }
      std::size_t largest = n;
      double largestBound = -kInfinity;
      for (const std::size_t i : actives) {
        const double r = room(i);
        const double bound = r > 0.05 ? top(i) / r : kInfinity;
        if (bound > largestBound) {
          largest = i;
          largestBound = bound;
        }
      }
      if (largest < n && largestBound >= tolerance) check(largest);
      for (const std::size_t i : actives) {
        if (i == largest) continue;
        const double r = room(i);
        if (r > 0.05 && !(top(i) >= worstRatio * tolerance * r)) continue;
        if (fit.inFit[i]) check(i);
      }
    }
    if (!found) {
      search.finalCheck = checks.empty() ? CheckResiduals(*checkFit, pairs, minimumRefit) : checks;
      ended = true;
      break;
    }
    search.suspects.push_back(Suspect{worst, round, worstCheck});
    const std::vector<int> keptBefore = fit.kept;
    const double growth = InverseGrowth(fit, RowsOf(fit, pairs[worst]));
    LeaveOut(checkFit, pairs, worst);
    leave(worst);
    if (search.suspects.size() >= maxSuspects) {
      search.reachedSuspectLimit = true;
      search.finalCheck = CheckResiduals(*checkFit, pairs, minimumRefit);
      return search;
    }
    if (fit.kept != keptBefore || !std::isfinite(growth) || fit.count == 0) {
      refresh = true;  // a new frame of terms, or a removal too large to bound
      continue;
    }
    const std::vector<double> after = Solution(fit);
    double step = 0.0;
    for (std::size_t k = 0; k < after.size(); ++k) step += (after[k] - b[k]) * (after[k] - b[k]);
    moved += std::sqrt(step) * kWiden;
    grown += growth * kWiden;
  }

  search.ranOutOfPoints = !ended;
  if (!ended && fit.count >= minimumRefit && fit.count > 0) {
    // The pairs outside the fit (the suspects among them) against the fit to
    // every other pair.
    const std::vector<Residual> residuals = Residuals(*checkFit, pairs);
    for (std::size_t i = 0; i < n; ++i) {
      if (!fit.inFit[i]) search.finalCheck[i] = residuals[i];
    }
  }
  return search;
}

}  // namespace

CheckFit FitForChecks(FitModel model, const std::vector<ControlPair>& pairs,
                      const std::vector<bool>& use) {
  std::vector<bool> inFit(pairs.size(), false);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    inFit[i] = (use.empty() || (i < use.size() && use[i])) && UsableFor(model, pairs[i]);
  }
  CheckFit checkFit;
  checkFit.state_ = NewFit(model, pairs, std::move(inFit));
  return checkFit;
}

bool LeaveOut(CheckFit* checkFit, const std::vector<ControlPair>& pairs, std::size_t point) {
  Fit* fit = &checkFit->state_;
  if (point >= fit->inFit.size() || !fit->inFit[point]) return false;
  if (fit->model == FitModel::kRigid) {
    RigidSums sums = SumsOf(*fit);
    AddRigid(&sums, RigidTermsOf(*fit, pairs[point]), -1.0);
    StoreSums(sums, fit);
    fit->inFit[point] = false;
    --fit->count;
    return true;
  }
  const KeptRows rows = RowsOf(*fit, pairs[point]);
  if (HatBlockOf(*fit, rows).largest <= kHighLeverage) {
    Fit downdated = *fit;
    bool done = true;
    for (int r = 0; r < rows.count && done; ++r) {
      done = DowndateRow(&downdated, rows.x[r], rows.y[r]);
    }
    if (done) {
      downdated.inFit[point] = false;
      --downdated.count;
      *fit = std::move(downdated);
      return true;
    }
  }
  *fit = RefactoriseWithout(*fit, pairs, point);
  return true;
}

std::vector<Residual> Residuals(const CheckFit& checkFit, const std::vector<ControlPair>& pairs) {
  const Fit& fit = checkFit.state_;
  std::vector<Residual> residuals(pairs.size());
  if (fit.count == 0) return residuals;
  if (fit.model == FitModel::kRigid) {
    const RigidSolution s = SolveRigid(SumsOf(fit));
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      if (!UsableFor(fit.model, pairs[i])) continue;
      residuals[i] = RigidResidual(s, RigidTermsOf(fit, pairs[i]));
    }
    return residuals;
  }
  const std::vector<double> b = Solution(fit);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (UsableFor(fit.model, pairs[i])) {
      residuals[i] = LinearResidual(fit, b, pairs[i]);
    }
  }
  return residuals;
}

std::vector<Residual> CheckResiduals(const CheckFit& checkFit,
                                     const std::vector<ControlPair>& pairs,
                                     std::size_t minimumRefit) {
  const Fit& fit = checkFit.state_;
  std::vector<Residual> checks(pairs.size());
  // The fit a pair is checked against keeps count pairs for a pair outside
  // it, count - 1 for a pair inside.
  const bool outsideChecked = fit.count >= std::max<std::size_t>(1, minimumRefit);
  const bool insideChecked = fit.count >= std::max<std::size_t>(2, minimumRefit + 1);
  if (!outsideChecked && !insideChecked) return checks;

  if (fit.model == FitModel::kRigid) {
    const RigidSums sums = SumsOf(fit);
    const RigidSolution all = SolveRigid(sums);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      if (!UsableFor(fit.model, pairs[i])) continue;
      const RigidTerms t = RigidTermsOf(fit, pairs[i]);
      if (!fit.inFit[i]) {
        if (outsideChecked) checks[i] = RigidResidual(all, t);
        continue;
      }
      if (!insideChecked) continue;
      // The sums without the pair give the rigid fit to the others.
      RigidSums others = sums;
      AddRigid(&others, t, -1.0);
      checks[i] = RigidResidual(SolveRigid(others), t);
    }
    return checks;
  }

  const std::vector<double> b = Solution(fit);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (!UsableFor(fit.model, pairs[i])) continue;
    if (!fit.inFit[i]) {
      if (outsideChecked) checks[i] = LinearResidual(fit, b, pairs[i]);
      continue;
    }
    if (!insideChecked) continue;
    checks[i] = CheckInside(fit, b, pairs, i).check;
  }
  return checks;
}

FittedModel Parameters(const CheckFit& checkFit) {
  const Fit& fit = checkFit.state_;
  FittedModel model;
  model.count = fit.count;
  model.centreEast = fit.centreEast;
  model.centreNorth = fit.centreNorth;
  if (fit.model == FitModel::kRigid) {
    const RigidSolution s = SolveRigid(SumsOf(fit));
    // The projected centre's fitted position, from the residual of the local
    // centre paired with it.
    const ControlPair centre{fit.centreEast, fit.centreNorth, 0.0,
                             fit.targetEast, fit.targetNorth, 0.0};
    const Residual r = RigidResidual(s, RigidTermsOf(fit, centre));
    model.east = fit.targetEast - r.east;
    model.north = fit.targetNorth - r.north;
    model.rotation = s.rotation * kDegreesPerRadian;
    model.determined = s.determined;
    return model;
  }

  const int p = FactsOf(fit.model).terms;
  std::vector<double> terms(p, 0.0);  // unscaled, per frame unit
  const std::vector<double> b = fit.count > 0 ? Solution(fit) : std::vector<double>();
  for (std::size_t k = 0; k < fit.kept.size(); ++k) {
    terms[fit.kept[k]] = b[k] * fit.columnScale[fit.kept[k]];
  }
  model.determined = fit.count > 0 && static_cast<int>(fit.kept.size()) == p;
  const double l = fit.length;
  switch (fit.model) {
    case FitModel::kSimilarity: {
      const double a = 1.0 + terms[2] / l, bb = terms[3] / l;
      model.east = fit.centreEast + fit.targetEast + terms[0];
      model.north = fit.centreNorth + fit.targetNorth + terms[1];
      model.scale = std::hypot(a, bb);
      model.rotation = std::atan2(bb, a) * kDegreesPerRadian;
      break;
    }
    case FitModel::kInclinedPlane:
      model.terms = {fit.targetHeight + terms[0], terms[1] / l, terms[2] / l};
      break;
    case FitModel::kHeightShift:
      model.terms = {fit.targetHeight + terms[0]};
      break;
    case FitModel::kQuadraticSurface:
      model.terms = {terms[1] / l,       terms[2] / l,       terms[3] / (l * l),
                     terms[4] / (l * l), terms[5] / (l * l), fit.targetHeight + terms[0]};
      break;
    case FitModel::kRigid:
      break;
  }
  return model;
}

ModelParameters LeastSquaresFit(FitModel model, const std::vector<ControlPair>& pairs,
                                const std::vector<bool>& use, bool* determined) {
  return LeastSquaresParameters(FitForChecks(model, pairs, use), determined);
}

ModelParameters LeastSquaresParameters(const CheckFit& checkFit, bool* determined) {
  const FitModel model = checkFit.model();
  const FittedModel m = Parameters(checkFit);
  if (determined != nullptr) *determined = m.determined;
  const auto term = [&m](std::size_t k) { return k < m.terms.size() ? m.terms[k] : 0.0; };
  ModelParameters p;
  p.model = model;
  switch (model) {
    case FitModel::kSimilarity:
    case FitModel::kRigid:
      p.similarity.Startx = m.centreEast;
      p.similarity.Starty = m.centreNorth;
      p.similarity.Rotate = WrapDegrees(m.rotation);
      p.similarity.Offsetx = m.east - m.centreEast;
      p.similarity.Offsety = m.north - m.centreNorth;
      p.similarity.Scale = model == FitModel::kRigid ? 1.0 : m.scale;
      break;
    case FitModel::kInclinedPlane:
      // c0 + cE dE + cN dN, slopes in m per m.
      p.inclinedPlane = {m.centreEast, m.centreNorth, term(1) * 1e6, term(2) * 1e6, term(0)};
      break;
    case FitModel::kQuadraticSurface:
      // A, B, C, D, E, F about the centre, dX along the northing.
      p.quadraticSurface = {term(0), term(1), term(2),       term(3),
                            term(4), term(5), m.centreNorth, m.centreEast};
      break;
    case FitModel::kHeightShift:
      p.heightShift.shift = term(0);
      break;
  }
  return p;
}

TermCofactor Cofactor(const CheckFit& checkFit) {
  const Fit& fit = checkFit.state_;
  TermCofactor cofactor;
  const int p = FactsOf(fit.model).terms;
  if (fit.count == 0) return cofactor;
  if (fit.model == FitModel::kRigid) {
    const RigidSums sums = SumsOf(fit);
    const RigidSolution s = SolveRigid(sums);
    // The spread about the pairs' mean, sum |p - mean p|^2 (p is taken from
    // the centre, which is that mean to rounding).
    const double n = sums.count;
    const double spread = sums.squares - (sums.p[0] * sums.p[0] + sums.p[1] * sums.p[1]) / n;
    if (!s.determined || !(spread > 0.0) || !std::isfinite(spread)) return cofactor;
    cofactor.determined = true;
    cofactor.size = 3;
    cofactor.q.assign(9, 0.0);
    cofactor.q[0] = cofactor.q[4] = 1.0 / n;
    cofactor.q[8] = 1.0 / spread;
    return cofactor;
  }
  const std::size_t k = fit.kept.size();
  if (static_cast<int>(k) != p) return cofactor;
  // R^-1, upper triangular, column by column by back substitution.
  std::vector<double> inverse(k * k, 0.0);
  for (std::size_t c = 0; c < k; ++c) {
    for (std::size_t r = c + 1; r-- > 0;) {
      double sum = r == c ? 1.0 : 0.0;
      for (std::size_t j = r + 1; j <= c; ++j) sum -= R(fit, r, j) * inverse[j * k + c];
      inverse[r * k + c] = sum / R(fit, r, r);
    }
  }
  // The scaled frame's cofactor R^-1 R^-T.
  std::vector<double> scaled(k * k, 0.0);
  for (std::size_t a = 0; a < k; ++a) {
    for (std::size_t b = a; b < k; ++b) {
      double sum = 0.0;
      for (std::size_t j = std::max(a, b); j < k; ++j) {
        sum += inverse[a * k + j] * inverse[b * k + j];
      }
      scaled[a * k + b] = scaled[b * k + a] = sum;
    }
  }
  // Each term is a design column's coefficient times its column scale, over
  // the frame's length to the power of the column's degree; the surface's
  // terms are listed A to F, its columns 1, dX, dY, dX^2, dY^2, dX dY.
  const double l = fit.length;
  std::vector<int> column(p);
  std::vector<double> factor(p);
  for (int t = 0; t < p; ++t) {
    int j = t, degree = 0;
    switch (fit.model) {
      case FitModel::kSimilarity:
        degree = t >= 2 ? 1 : 0;
        break;
      case FitModel::kInclinedPlane:
        degree = t >= 1 ? 1 : 0;
        break;
      case FitModel::kQuadraticSurface:
        j = t == 5 ? 0 : t + 1;
        degree = j == 0 ? 0 : j <= 2 ? 1 : 2;
        break;
      case FitModel::kHeightShift:
      case FitModel::kRigid:
        break;
    }
    column[t] = j;
    factor[t] = fit.columnScale[j] / (degree == 0 ? 1.0 : degree == 1 ? l : l * l);
  }
  // The kept columns are every column, in order.
  cofactor.determined = true;
  cofactor.size = p;
  cofactor.q.assign(static_cast<std::size_t>(p) * p, 0.0);
  for (int a = 0; a < p; ++a) {
    for (int b = 0; b < p; ++b) {
      cofactor.q[static_cast<std::size_t>(a) * p + b] =
          factor[a] * factor[b] * scaled[static_cast<std::size_t>(column[a]) * k + column[b]];
    }
  }
  for (const double v : cofactor.q) {
    if (!std::isfinite(v)) {
      cofactor = TermCofactor();
      break;
    }
  }
  return cofactor;
}

SuspectSearch SearchSuspects(FitModel model, const std::vector<ControlPair>& pairs,
                             const std::vector<bool>& use, double tolerance,
                             std::size_t minimumRefit, std::size_t maxSuspects,
                             SuspectSearchMethod method) {
  return SearchSuspects(FitForChecks(model, pairs, use), pairs, tolerance, minimumRefit,
                        maxSuspects, method);
}

SuspectSearch SearchSuspects(CheckFit fit, const std::vector<ControlPair>& pairs, double tolerance,
                             std::size_t minimumRefit, std::size_t maxSuspects,
                             SuspectSearchMethod method) {
  const std::size_t n = pairs.size();
  if (fit.model() != FitModel::kRigid && method == SuspectSearchMethod::kBounded) {
    return BoundedSearch(&fit, fit.state_, pairs, tolerance, minimumRefit, maxSuspects);
  }
  SuspectSearch search;
  search.firstCheck.assign(n, Residual());
  search.finalCheck.assign(n, Residual());

  bool ended = false;  // a round found no suspect
  for (int round = 1; fit.count() >= minimumRefit + 1; ++round) {
    const std::vector<Residual> checks = CheckResiduals(fit, pairs, minimumRefit);
    if (round == 1) search.firstCheck = checks;

    // The worst fitted pair relative to the tolerance; a comparison with NaN
    // is false, so a non-finite residual is never picked.
    bool found = false;
    std::size_t worst = 0;
    double worstRatio = 1.0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!fit.InFit(i) || !checks[i].available) continue;
      const double ratio = checks[i].size / tolerance;
      if (ratio > worstRatio) {
        worstRatio = ratio;
        worst = i;
        found = true;
      }
    }
    if (!found) {
      search.finalCheck = checks;
      ended = true;
      break;
    }
    search.suspects.push_back(Suspect{worst, round, checks[worst]});
    LeaveOut(&fit, pairs, worst);
    if (search.suspects.size() >= maxSuspects) {
      search.reachedSuspectLimit = true;
      search.finalCheck = CheckResiduals(fit, pairs, minimumRefit);
      return search;
    }
  }

  search.ranOutOfPoints = !ended;
  if (!ended && fit.count() >= minimumRefit && fit.count() > 0) {
    // The pairs outside the fit (the suspects among them) against the fit to
    // every other pair.
    const std::vector<Residual> residuals = Residuals(fit, pairs);
    for (std::size_t i = 0; i < n; ++i) {
      if (!fit.InFit(i)) search.finalCheck[i] = residuals[i];
    }
  }
  return search;
}

}  // namespace quorvin
