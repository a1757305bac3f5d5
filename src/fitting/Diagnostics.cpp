#include "fitting/Diagnostics.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace quorvin {

namespace {

// Positions closer than this in both coordinates count as one, m.
constexpr double kSamePosition = 0.001;
// Smaller over larger principal spread below which points lie on one line.
constexpr double kOneLineRatio = 0.01;
// Reciprocal condition of the surface's normal equations below which its six
// terms cannot be told apart.
constexpr double kConicConditioning = 1e-6;

struct Position {
  double east, north;
};

std::vector<Position> FinitePositions(const std::vector<ControlPoint>& points) {
  std::vector<Position> positions;
  positions.reserve(points.size());
  for (const ControlPoint& p : points) {
    if (std::isfinite(p.x) && std::isfinite(p.y)) positions.push_back({p.x, p.y});
  }
  return positions;
}

// Distinct positions: sorted by easting, a position counts once among those
// within kSamePosition of it in both coordinates.
std::size_t DistinctPositions(std::vector<Position> positions) {
  std::sort(positions.begin(), positions.end(),
            [](const Position& a, const Position& b) { return a.east < b.east; });
  std::vector<Position> distinct;
  std::size_t firstNear = 0;  // distinct positions before it lie too far west
  for (const Position& p : positions) {
    while (firstNear < distinct.size() && distinct[firstNear].east < p.east - kSamePosition) {
      ++firstNear;
    }
    bool seen = false;
    for (std::size_t k = firstNear; k < distinct.size() && !seen; ++k) {
      seen = std::fabs(distinct[k].north - p.north) <= kSamePosition &&
             std::fabs(distinct[k].east - p.east) <= kSamePosition;
    }
    if (!seen) distinct.push_back(p);
  }
  return distinct.size();
}

struct Spread {
  double meanEast = 0.0, meanNorth = 0.0;
  double larger = 0.0, smaller = 0.0;  // principal variances, m^2
};

Spread PrincipalSpread(const std::vector<Position>& positions) {
  Spread s;
  const double n = static_cast<double>(positions.size());
  for (const Position& p : positions) {
    s.meanEast += p.east / n;
    s.meanNorth += p.north / n;
  }
  double ee = 0.0, nn = 0.0, en = 0.0;
  for (const Position& p : positions) {
    const double de = p.east - s.meanEast, dn = p.north - s.meanNorth;
    ee += de * de / n;
    nn += dn * dn / n;
    en += de * dn / n;
  }
  const double half = 0.5 * (ee + nn);
  const double root = std::hypot(0.5 * (ee - nn), en);
  s.larger = half + root;
  s.smaller = std::max(0.0, half - root);
  return s;
}

// Reciprocal condition number of the normal equations of the six surface
// terms 1, v, u, v^2, u^2, u v, with u, v the position centred on the site
// and scaled by its RMS radius.
double SurfaceConditioning(const std::vector<Position>& positions, const Spread& spread) {
  const double radius = std::sqrt(spread.larger + spread.smaller);
  Eigen::Matrix<double, 6, 6> normal = Eigen::Matrix<double, 6, 6>::Zero();
  for (const Position& p : positions) {
    const double u = (p.east - spread.meanEast) / radius;
    const double v = (p.north - spread.meanNorth) / radius;
    Eigen::Matrix<double, 6, 1> row;
    row << 1.0, v, u, v * v, u * u, u * v;
    normal += row * row.transpose();
  }
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix<double, 6, 6>> eigen(normal,
                                                                         Eigen::EigenvaluesOnly);
  const auto& values = eigen.eigenvalues();  // ascending
  if (!(values(5) > 0.0)) return 0.0;
  return std::max(0.0, values(0)) / values(5);
}

bool Finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

// RMS residual length of the closed-form similarity X = a x + b y + c,
// Y = -b x + a y + d (clockwise rotation) from (x, y) onto (X, Y), with the
// local coordinates read as (first, second) or swapped.
double SimilarityRms(const std::vector<ControlPoint>& projected,
                     const std::vector<ControlPoint>& gauss, bool swapped) {
  const std::size_t n = projected.size();
  const auto local = [&](std::size_t i) {
    return swapped ? std::make_pair(gauss[i].y, gauss[i].x)
                   : std::make_pair(gauss[i].x, gauss[i].y);
  };
  // Centred on the first pair first, for precision, then on the means.
  double mx = 0, my = 0, mX = 0, mY = 0;
  for (std::size_t i = 0; i < n; ++i) {
    mx += (projected[i].x - projected[0].x) / n;
    my += (projected[i].y - projected[0].y) / n;
    mX += (local(i).first - local(0).first) / n;
    mY += (local(i).second - local(0).second) / n;
  }
  double sxx = 0, sa = 0, sb = 0;
  std::vector<std::array<double, 4>> centred(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = projected[i].x - projected[0].x - mx;
    const double y = projected[i].y - projected[0].y - my;
    const double X = local(i).first - local(0).first - mX;
    const double Y = local(i).second - local(0).second - mY;
    centred[i] = {x, y, X, Y};
    sxx += x * x + y * y;
    sa += x * X + y * Y;
    sb += y * X - x * Y;
  }
  const double a = sxx > 0 ? sa / sxx : 0.0;
  const double b = sxx > 0 ? sb / sxx : 0.0;
  double sum = 0;
  for (const auto& c : centred) {
    const double rX = c[2] - (a * c[0] + b * c[1]);
    const double rY = c[3] - (-b * c[0] + a * c[1]);
    sum += rX * rX + rY * rY;
  }
  return std::sqrt(sum / n);
}

}  // namespace

Geometry JudgeGeometry(FitModel model, const std::vector<ControlPoint>& projected) {
  Geometry g;
  g.needed = FactsOf(model).positionsNeeded;
  const std::vector<Position> positions = FinitePositions(projected);
  g.points = positions.size();
  g.positions = DistinctPositions(positions);
  if (g.positions < g.needed) {
    g.verdict = Geometry::Verdict::kTooFewPositions;
    return g;
  }
  if (model != FitModel::kInclinedPlane && model != FitModel::kQuadraticSurface) {
    return g;  // two positions carry a scale and a rotation, one a shift
  }

  const Spread spread = PrincipalSpread(positions);
  g.widthRatio = std::sqrt(spread.smaller / spread.larger);
  if (!(g.widthRatio >= kOneLineRatio)) {
    g.verdict = Geometry::Verdict::kOnOneLine;
    return g;
  }
  if (model == FitModel::kQuadraticSurface &&
      !(SurfaceConditioning(positions, spread) >= kConicConditioning)) {
    g.verdict = Geometry::Verdict::kOnConic;
  }
  return g;
}

std::size_t FirstNonFinitePair(FitModel model, const std::vector<ControlPoint>& projected,
                               const std::vector<ControlPoint>& gauss) {
  const std::size_t n = std::min(projected.size(), gauss.size());
  for (std::size_t i = 0; i < n; ++i) {
    const ControlPair pair{projected[i].x, projected[i].y, projected[i].z,
                           gauss[i].x,     gauss[i].y,     gauss[i].z};
    if (!UsableFor(model, pair)) return i;
  }
  return n;
}

AxisOrder CompareLocalAxisOrder(const std::vector<ControlPoint>& projected,
                                const std::vector<ControlPoint>& gauss) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  AxisOrder order{nan, nan};
  if (projected.size() < 3 || projected.size() != gauss.size()) return order;
  for (std::size_t i = 0; i < projected.size(); ++i) {
    if (!Finite(projected[i].x, projected[i].y) || !Finite(gauss[i].x, gauss[i].y)) {
      return order;
    }
  }
  order.rms = SimilarityRms(projected, gauss, false);
  order.swappedRms = SimilarityRms(projected, gauss, true);
  return order;
}

}  // namespace quorvin
