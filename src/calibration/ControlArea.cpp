#include "calibration/ControlArea.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvin {

namespace {

// Twice the signed area of the triangle o, a, b: positive when a to b turns
// counter-clockwise about o.
double Cross(const PlanePoint& o, const PlanePoint& a, const PlanePoint& b) {
  return (a.east - o.east) * (b.north - o.north) - (a.north - o.north) * (b.east - o.east);
}

// The square of the distance from (east, north) to the segment a b.
double SquaredDistanceToSegment(const PlanePoint& a, const PlanePoint& b, double east,
                                double north) {
  const double dx = b.east - a.east;
  const double dy = b.north - a.north;
  const double length2 = dx * dx + dy * dy;
  double t = 0.0;
  if (length2 > 0) {
    t = ((east - a.east) * dx + (north - a.north) * dy) / length2;
    t = std::clamp(t, 0.0, 1.0);
  }
  const double ex = east - (a.east + t * dx);
  const double ey = north - (a.north + t * dy);
  return ex * ex + ey * ey;
}

// The distance itself: the square root of the square, as the distance was
// always taken.
double DistanceToSegment(const PlanePoint& a, const PlanePoint& b, double east, double north) {
  return std::sqrt(SquaredDistanceToSegment(a, b, east, north));
}

}  // namespace

ControlArea::ControlArea(const std::vector<PlanePoint>& points) {
  std::vector<PlanePoint> sorted;
  sorted.reserve(points.size());
  for (const PlanePoint& p : points) {
    if (std::isfinite(p.east) && std::isfinite(p.north)) sorted.push_back(p);
  }
  std::sort(sorted.begin(), sorted.end(), [](const PlanePoint& a, const PlanePoint& b) {
    return a.east < b.east || (a.east == b.east && a.north < b.north);
  });
  sorted.erase(std::unique(sorted.begin(), sorted.end(),
                           [](const PlanePoint& a, const PlanePoint& b) {
                             return a.east == b.east && a.north == b.north;
                           }),
               sorted.end());
  if (sorted.size() <= 2) {
    hull_ = sorted;
  } else {
    // Andrew's monotone chain: lower hull left to right, upper hull back.
    std::vector<PlanePoint> hull(2 * sorted.size());
    std::size_t k = 0;
    for (const PlanePoint& p : sorted) {
      while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
      hull[k++] = p;
    }
    for (std::size_t i = sorted.size() - 1, lower = k + 1; i-- > 0;) {
      while (k >= lower && Cross(hull[k - 2], hull[k - 1], sorted[i]) <= 0) --k;
      hull[k++] = sorted[i];
    }
    hull.resize(k - 1);  // the last vertex repeats the first
    hull_ = hull;
  }
  for (std::size_t i = 0; i < hull_.size(); ++i) {
    for (std::size_t j = i + 1; j < hull_.size(); ++j) {
      size_ = std::fmax(size_,
                        std::hypot(hull_[i].east - hull_[j].east, hull_[i].north - hull_[j].north));
    }
  }
}

double ControlArea::DistanceOutside(double east, double north) const {
  if (!std::isfinite(east) || !std::isfinite(north)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const std::size_t n = hull_.size();
  if (n == 0) return std::numeric_limits<double>::infinity();
  if (n == 1) return std::hypot(east - hull_[0].east, north - hull_[0].north);
  if (n == 2) return DistanceToSegment(hull_[0], hull_[1], east, north);
  const PlanePoint p{east, north};
  bool inside = true;
  for (std::size_t i = 0; i < n && inside; ++i) {
    if (Cross(hull_[i], hull_[i + 1 == n ? 0 : i + 1], p) < 0) inside = false;
  }
  if (inside) return 0.0;
  // The nearest edge by the squares of the distances, and one square root:
  // the root rounds correctly and never decreases, so the root of the least
  // square is the least of the roots, to the bit.
  double nearest = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < n; ++i) {
    nearest = std::fmin(
        nearest, SquaredDistanceToSegment(hull_[i], hull_[i + 1 == n ? 0 : i + 1], east, north));
  }
  return std::sqrt(nearest);
}

}  // namespace quorvin
