#include "SyntheticSites.h"

#include <cmath>
#include <random>

#include <Eigen/Dense>

namespace quorvin {

namespace {

using MatrixL = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;
using VectorL = Eigen::Matrix<long double, Eigen::Dynamic, 1>;

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// b - A x for the minimum-norm least-squares x, via a complete orthogonal
// decomposition in long double.
VectorL LeastSquaresResiduals(const MatrixL& a, const VectorL& b) {
  Eigen::CompleteOrthogonalDecomposition<MatrixL> decomposition(a);
  decomposition.setThreshold(1e-14L);
  const VectorL x = decomposition.solve(b);
  return b - a * x;
}

// Centre and scale of the projected points, so that the design matrices hold
// numbers near 1 whatever the grid coordinates.
struct Normaliser {
  long double east = 0, north = 0, size = 1;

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
    if (extent > 0) size = extent;
  }
  long double E(const ControlPoint& p) const { return (p.x - east) / size; }
  long double N(const ControlPoint& p) const { return (p.y - north) / size; }
};

}  // namespace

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
    g.x =
        static_cast<double>(grid.originEast + grid.scale * (dx * c + dy * s)) +
        horizontalNoise(random);
    g.y =
        static_cast<double>(grid.originNorth + grid.scale * (dy * c - dx * s)) +
        horizontalNoise(random);
    // Local heights: a shift, a tilt of a few ppm, a gentle curvature (a few
    // millimetres over the site) and noise.
    const double ek = static_cast<double>(dx) / 1000.0;
    const double nk = static_cast<double>(dy) / 1000.0;
    g.z = p.z + 11.25 + 4.0e-6 * static_cast<double>(dx) -
          2.5e-6 * static_cast<double>(dy) + 0.0004 * ek * ek -
          0.0003 * ek * nk + heightNoise(random);
    g.name = "G" + std::to_string(i);
    site.projected.push_back(p);
    site.gauss.push_back(g);
  }
  return site;
}

std::vector<std::array<long double, 2>> SimilarityResiduals(const Site& site) {
  const std::size_t n = site.projected.size();
  const Normaliser norm(site.projected);
  long double gaussEast = 0, gaussNorth = 0;
  for (const ControlPoint& g : site.gauss) {
    gaussEast += g.x;
    gaussNorth += g.y;
  }
  gaussEast /= n;
  gaussNorth /= n;

  MatrixL a(2 * n, 4);
  VectorL b(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const long double x = norm.E(site.projected[i]),
                      y = norm.N(site.projected[i]);
    a.row(2 * i) << x, y, 1, 0;
    a.row(2 * i + 1) << y, -x, 0, 1;
    b(2 * i) = site.gauss[i].x - gaussEast;
    b(2 * i + 1) = site.gauss[i].y - gaussNorth;
  }
  const VectorL r = LeastSquaresResiduals(a, b);
  std::vector<std::array<long double, 2>> residuals(n);
  for (std::size_t i = 0; i < n; ++i) residuals[i] = {r(2 * i), r(2 * i + 1)};
  return residuals;
}

namespace {

// Residuals of gauss z - projected z against the columns that basis gives
// for each point.
template <typename Basis>
std::vector<long double> HeightResiduals(const Site& site, int columns,
                                         const Basis& basis) {
  const std::size_t n = site.projected.size();
  const Normaliser norm(site.projected);
  MatrixL a(n, columns);
  VectorL b(n);
  for (std::size_t i = 0; i < n; ++i) {
    basis(norm.E(site.projected[i]), norm.N(site.projected[i]), a.row(i));
    b(i) = static_cast<long double>(site.gauss[i].z) - site.projected[i].z;
  }
  const VectorL r = LeastSquaresResiduals(a, b);
  return std::vector<long double>(r.data(), r.data() + n);
}

}  // namespace

std::vector<long double> PlaneResiduals(const Site& site) {
  return HeightResiduals(
      site, 3, [](long double e, long double n, auto row) { row << 1, e, n; });
}

std::vector<long double> QuadraticResiduals(const Site& site) {
  return HeightResiduals(site, 6, [](long double e, long double n, auto row) {
    row << 1, n, e, n * n, e * e, n * e;
  });
}

}  // namespace quorvin
