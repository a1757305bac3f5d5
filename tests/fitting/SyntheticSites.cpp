/*
 * Builds synthetic sites of paired points from a grid and a seed, and computes the residuals of
 * several least-squares fits to such a site in long double. The similarity, plane and quadratic
 * fits are linear in their unknowns, so each fills a design matrix over normalised coordinates and
 * shares one solver; the rigid fit goes through an SVD and the shift through a plain mean. A mask
 * chooses the pairs that determine a fit, while residuals come back for every pair, so those of
 * left-out pairs are prediction errors.
 */
#include "SyntheticSites.h"

#include <Eigen/Dense>
#include <cmath>
#include <random>

namespace quorvin {

namespace {

using MatrixL = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;
using VectorL = Eigen::Matrix<long double, Eigen::Dynamic, 1>;

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// An empty mask means that every pair takes part; in a shorter, non-empty one the pairs past its
// end are left out.
bool Fitted(const std::vector<bool>& fit, std::size_t i) {
  return fit.empty() || (i < fit.size() && fit[i]);
}

// b - A x for the minimum-norm least-squares x of the rows that rowFitted
// marks, via a complete orthogonal decomposition in long double; every row's
// residual.
VectorL LeastSquaresResiduals(const MatrixL& a, const VectorL& b,
                              const std::vector<bool>& rowFitted) {
  std::vector<Eigen::Index> rows;
  for (Eigen::Index r = 0; r < a.rows(); ++r) {
    if (rowFitted[static_cast<std::size_t>(r)]) rows.push_back(r);
  }
  // Only the marked rows enter the solve, but the residuals below use the full matrix, so unmarked
  // rows are predicted without influencing x.
  MatrixL af(static_cast<Eigen::Index>(rows.size()), a.cols());
  VectorL bf(static_cast<Eigen::Index>(rows.size()));
  for (std::size_t k = 0; k < rows.size(); ++k) {
    af.row(static_cast<Eigen::Index>(k)) = a.row(rows[k]);
    bf(static_cast<Eigen::Index>(k)) = b(rows[k]);
  }
  Eigen::CompleteOrthogonalDecomposition<MatrixL> decomposition(af);
  decomposition.setThreshold(1e-14L);
  const VectorL x = decomposition.solve(bf);
  return b - a * x;
}

// Centre and scale of the projected points, so that the design matrices hold
// numbers near 1 whatever the grid coordinates.
struct Normaliser {
  long double east = 0, north = 0, size = 1;

  // The list must not be empty, as the means divide by its size. With eastings 100 and 300 and
  // equal northings the centre is 200 and size 100, giving E of -1 and 1.
  explicit Normaliser(const std::vector<ControlPoint>& points) {
    for (const ControlPoint& p : points) {
      east += p.x;
      north += p.y;
    }
    east /= points.size();
    north /= points.size();
    long double extent = 0;
    for (const ControlPoint& p : points) {
      extent = std::max(extent, std::fabs(p.x - east));
      extent = std::max(extent, std::fabs(p.y - north));
    }
    // Points that all coincide have no extent; size then stays 1 and E and N are 0 instead of 0/0.
    if (extent > 0) size = extent;
  }
  long double E(const ControlPoint& p) const { return (p.x - east) / size; }
  long double N(const ControlPoint& p) const { return (p.y - north) / size; }
};

}  // namespace

// The same seed repeats a site only while the order of the draws stands: each statement draws at
// most once, position and height before the noise. Adding or moving a draw changes every value
// after it.
Site MakeSite(const SiteGrid& grid, int n, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> across(-0.5, 0.5);
  std::uniform_real_distribution<double> terrain(0.0, 60.0);
  std::normal_distribution<double> horizontalNoise(0.0, 0.015);
  std::normal_distribution<double> heightNoise(0.0, 0.010);

  const double centreEast = 512345.678;
  const double centreNorth = 4312345.678;
  const long double theta = grid.rotateDegrees * kPi / 180;
  const long double c = std::cos(theta), s = std::sin(theta);

  Site site;
  for (int i = 0; i < n; ++i) {
    ControlPoint p;
    p.x = centreEast + grid.spread * across(random);
    p.y = centreNorth + grid.spread * across(random);
    p.z = -8.0 + terrain(random);
    p.name = "P" + std::to_string(i);

    const long double dx = p.x - centreEast, dy = p.y - centreNorth;
    ControlPoint g;
    // A positive angle turns the offsets clockwise: at 90 degrees and scale 1, a point 100 m east
    // of the centre lands 100 m south of the origin.
    g.x = static_cast<double>(grid.originEast + grid.scale * (dx * c + dy * s)) +
          horizontalNoise(random);
    g.y = static_cast<double>(grid.originNorth + grid.scale * (dy * c - dx * s)) +
          horizontalNoise(random);
    // Local heights: a shift, a tilt of a few ppm, a gentle curvature (a few
    // millimetres over the site) and noise.
    const double ek = static_cast<double>(dx) / 1000.0;
    const double nk = static_cast<double>(dy) / 1000.0;
    // The curvature terms take kilometres, the tilt metres. At dx = dy = 1000 the shift is 11.25 +
    // 0.004 - 0.0025 + 0.0004 - 0.0003 = 11.2516 before noise.
    g.z = p.z + 11.25 + 4.0e-6 * static_cast<double>(dx) - 2.5e-6 * static_cast<double>(dy) +
          0.0004 * ek * ek - 0.0003 * ek * nk + heightNoise(random);
    g.name = "G" + std::to_string(i);
    site.projected.push_back(p);
    site.gauss.push_back(g);
  }
  return site;
}

std::vector<std::array<long double, 2>> SimilarityResiduals(const Site& site,
                                                            const std::vector<bool>& fit) {
  const std::size_t n = site.projected.size();
  const Normaliser norm(site.projected);
  long double gaussEast = 0, gaussNorth = 0;
  for (const ControlPoint& g : site.gauss) {
    gaussEast += g.x;
    gaussNorth += g.y;
  }
  // Taking the mean off only keeps the numbers small; the two shift columns absorb any constant,
  // so the mean may include left-out pairs.
  gaussEast /= n;
  gaussNorth /= n;

  MatrixL a(2 * n, 4);
  VectorL b(2 * n);
  std::vector<bool> rows(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const long double x = norm.E(site.projected[i]), y = norm.N(site.projected[i]);
    // With scale times cosine and scale times sine as the unknowns, the similarity is linear and
    // needs no starting values or iterations. Both rows share these two unknowns, and each has its
    // own shift.
    a.row(2 * i) << x, y, 1, 0;
    a.row(2 * i + 1) << y, -x, 0, 1;
    b(2 * i) = site.gauss[i].x - gaussEast;
    b(2 * i + 1) = site.gauss[i].y - gaussNorth;
    rows[2 * i] = rows[2 * i + 1] = Fitted(fit, i);
  }
  const VectorL r = LeastSquaresResiduals(a, b, rows);
  std::vector<std::array<long double, 2>> residuals(n);
  for (std::size_t i = 0; i < n; ++i) residuals[i] = {r(2 * i), r(2 * i + 1)};
  return residuals;
}

std::vector<std::array<long double, 2>> RigidResiduals(const Site& site,
                                                       const std::vector<bool>& fit) {
  using Matrix2L = Eigen::Matrix<long double, 2, 2>;
  using Vector2L = Eigen::Matrix<long double, 2, 1>;
  const std::size_t n = site.projected.size();
  const auto p = [&](std::size_t i) { return Vector2L(site.projected[i].x, site.projected[i].y); };
  const auto q = [&](std::size_t i) { return Vector2L(site.gauss[i].x, site.gauss[i].y); };
  Vector2L meanP = Vector2L::Zero(), meanQ = Vector2L::Zero();
  long double count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!Fitted(fit, i)) continue;
    meanP += p(i);
    meanQ += q(i);
    ++count;
  }
  // Unlike the normalising centre, these means are part of the solution, so they cover fitted
  // pairs only, and at least one is needed.
  meanP /= count;
  meanQ /= count;
  // The rotation R minimising sum |q~ - R p~|^2 is V diag(1, det) U' for the
  // SVD U S V' of sum p~ q~'.
  Matrix2L h = Matrix2L::Zero();
  for (std::size_t i = 0; i < n; ++i) {
    if (Fitted(fit, i)) h += (p(i) - meanP) * (q(i) - meanQ).transpose();
  }
  Matrix2L rotation = Matrix2L::Identity();
  // A single fitted pair leaves h zero and says nothing about the turn, so the identity stays.
  if (count > 1) {
    Eigen::JacobiSVD<Matrix2L> svd(h, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Matrix2L d = Matrix2L::Identity();
    // Without the sign, mirrored data such as swapped axes would give a reflection. Singular
    // values come in decreasing order, so the flip falls on the smaller one, where it costs least.
    d(1, 1) = (svd.matrixV() * svd.matrixU().transpose()).determinant() < 0 ? -1 : 1;
    rotation = svd.matrixV() * d * svd.matrixU().transpose();
  }
  std::vector<std::array<long double, 2>> residuals(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vector2L r = q(i) - (meanQ + rotation * (p(i) - meanP));
    residuals[i] = {r(0), r(1)};
  }
  return residuals;
}

namespace {

// Residuals of gauss z - projected z against the columns that basis gives
// for each point.
template <typename Basis>
std::vector<long double> HeightResiduals(const Site& site, const std::vector<bool>& fit,
                                         int columns, const Basis& basis) {
  const std::size_t n = site.projected.size();
  const Normaliser norm(site.projected);
  MatrixL a(n, columns);
  VectorL b(n);
  std::vector<bool> rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The row is an expression that refers to the matrix, so the basis writes into it even though
    // it receives the row by value.
    basis(norm.E(site.projected[i]), norm.N(site.projected[i]), a.row(i));
    // Widening before the subtraction keeps the difference from being rounded to double.
    b(i) = static_cast<long double>(site.gauss[i].z) - site.projected[i].z;
    rows[i] = Fitted(fit, i);
  }
  const VectorL r = LeastSquaresResiduals(a, b, rows);
  return std::vector<long double>(r.data(), r.data() + n);
}

}  // namespace

std::vector<long double> PlaneResiduals(const Site& site, const std::vector<bool>& fit) {
  return HeightResiduals(site, fit, 3,
                         [](long double e, long double n, auto row) { row << 1, e, n; });
}

std::vector<long double> QuadraticResiduals(const Site& site, const std::vector<bool>& fit) {
  return HeightResiduals(site, fit, 6, [](long double e, long double n, auto row) {
    row << 1, n, e, n * n, e * e, n * e;
  });
}

std::vector<long double> ShiftResiduals(const Site& site, const std::vector<bool>& fit) {
  const std::size_t n = site.projected.size();
  long double sum = 0, count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!Fitted(fit, i)) continue;
    sum += static_cast<long double>(site.gauss[i].z) - site.projected[i].z;
    ++count;
  }
  const long double shift = sum / count;
  std::vector<long double> residuals(n);
  for (std::size_t i = 0; i < n; ++i) {
    residuals[i] = static_cast<long double>(site.gauss[i].z) - site.projected[i].z - shift;
  }
  return residuals;
}

}  // namespace quorvin
