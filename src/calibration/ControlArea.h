// The area a calibration's control points cover, for telling how far a new
// point lies outside it: the convex hull of the control points' positions in
// a plane grid (metres), and its size.
#ifndef QUORVIN_CALIBRATION_CONTROLAREA_H_
#define QUORVIN_CALIBRATION_CONTROLAREA_H_

#include <cstddef>
#include <vector>

namespace quorvin {

struct PlanePoint {
  double east = 0.0;   // m
  double north = 0.0;  // m
};

// The convex hull of a set of points, counter-clockwise without repeated or
// collinear vertices: empty for no points, one vertex when all coincide, two
// when all lie on one line (the segment's ends).
class ControlArea {
 public:
  ControlArea() = default;
  // Non-finite points are left out.
  explicit ControlArea(const std::vector<PlanePoint>& points);

  bool empty() const { return hull_.empty(); }
  const std::vector<PlanePoint>& hull() const { return hull_; }

  // The largest distance between two of the points (m): 0 for one point.
  double size() const { return size_; }

  // Distance (m) from (east, north) to the hull: 0 inside or on it, the
  // distance to the nearest vertex or edge outside. Infinite for an empty
  // area; NaN for a non-finite point.
  double DistanceOutside(double east, double north) const;

 private:
  std::vector<PlanePoint> hull_;
  double size_ = 0.0;
};

}  // namespace quorvin

#endif  // QUORVIN_CALIBRATION_CONTROLAREA_H_
