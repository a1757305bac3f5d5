// Synthetic control points for the fit tests, and the closed-form linear
// least-squares solutions that the fits are checked against.
//
// A site is a set of projected points (eastings near 5e5 m, northings near
// 4.3e6 m) and the matching gauss points of a local grid made from them by a
// known similarity plus noise, with heights related by a tilted plane, a
// gentle curvature and noise. All lengths are metres.
#ifndef QUORVIN_TESTS_FITTING_SYNTHETICSITES_H_
#define QUORVIN_TESTS_FITTING_SYNTHETICSITES_H_

#include <array>
#include <string>
#include <vector>

#include "points/ControlPoints.h"

namespace quorvin {

// How the local grid is made from the projected one:
//   gauss = origin + scale * R(rotate) * (projected - site centre) + noise,
// R turning clockwise by rotateDegrees.
struct SiteGrid {
  std::string name;
  double rotateDegrees = 0.0;
  double scale = 1.0;
  double originEast = 0.0;   // local easting of the site centre, m
  double originNorth = 0.0;  // local northing of the site centre, m
  double spread = 1000.0;    // side of the square holding the points, m
};

struct Site {
  std::vector<ControlPoint> projected;
  std::vector<ControlPoint> gauss;
};

// n points uniformly in the site's square, fixed seed for repeatable data.
// Horizontal noise 15 mm and height noise 10 mm (standard deviations).
Site MakeSite(const SiteGrid& grid, int n, unsigned seed);

// Each oracle below fits its model by least squares to the points whose
// entry of fit is true (every point when fit is empty) and gives every
// point's residual under that fit, fitted or not: gauss minus fitted, m.

// The 2D similarity X = a x + b y + c, Y = -b x + a y + d carrying projected
// onto gauss points. Where the points do not determine the fit (one point)
// the minimum-norm solution is taken, which fits exactly.
std::vector<std::array<long double, 2>> SimilarityResiduals(const Site& site,
                                                            const std::vector<bool>& fit = {});

// The rigid motion: a rotation and a shift, no scale. Solved as the
// orthogonal Procrustes problem, by the singular value decomposition of the
// centred points' cross-covariance (a rotation, never a reflection).
std::vector<std::array<long double, 2>> RigidResiduals(const Site& site,
                                                       const std::vector<bool>& fit = {});

// gauss z = projected z + c0 + c1 E + c2 N (least squares, minimum norm).
std::vector<long double> PlaneResiduals(const Site& site, const std::vector<bool>& fit = {});

// The same for a full quadratic in (N, E):
// gauss z = projected z + c0 + c1 N + c2 E + c3 N^2 + c4 E^2 + c5 N E.
std::vector<long double> QuadraticResiduals(const Site& site, const std::vector<bool>& fit = {});

// gauss z = projected z + c0: c0 the mean height difference of the points.
std::vector<long double> ShiftResiduals(const Site& site, const std::vector<bool>& fit = {});

}  // namespace quorvin

#endif  // QUORVIN_TESTS_FITTING_SYNTHETICSITES_H_
