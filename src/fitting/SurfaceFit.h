// The quadratic-surface height fit: its cost functor, its eight parameters and
// the texts it writes (pre and after lines, the verticalparam text; the delta
// line is HeightDeltaLine of VerticalFit.h).
//
// The surface's X axis runs along the northing, its Y axis along the easting.
// Model, for a projected point (projx = easting, projy = northing, projz), m:
//   dX = projy - X0, dY = projx - Y0
//   z' = projz + C dX dX + D dY dY + A dX + B dY + E dX dY + F
// with every product formed left to right and the summands added left to right.
// X0 (a northing), Y0 (an easting) and F are metres; A, B are unitless; C, D,
// E are per metre.
#ifndef QUORVIN_FITTING_SURFACEFIT_H_
#define QUORVIN_FITTING_SURFACEFIT_H_

#include <string>
#include <vector>

#include <ceres/autodiff_cost_function.h>

#include "fitting/FitSettings.h"
#include "points/ControlPoints.h"

namespace quorvin {

// Residuals of one pair: both are the modelled height minus the gauss height.
// Parameters in the model's order: A, B, C, D, E, F, X0, Y0.
struct SurfaceVerticalError {
  SurfaceVerticalError(double projx_, double projy_, double projz_,
                       double gaussz_)
      : projx(projx_), projy(projy_), projz(projz_), gaussz(gaussz_) {}

  // The modelled local height of the projected point.
  template <typename T>
  T Fitted(const T* const A, const T* const B, const T* const C,
           const T* const D, const T* const E, const T* const F,
           const T* const X0, const T* const Y0) const {
    const T dX = projy - X0[0];
    const T dY = projx - Y0[0];
    return projz + C[0] * dX * dX + D[0] * dY * dY + A[0] * dX + B[0] * dY +
           E[0] * dX * dY + F[0];
  }

  template <typename T>
  bool operator()(const T* const A, const T* const B, const T* const C,
                  const T* const D, const T* const E, const T* const F,
                  const T* const X0, const T* const Y0, T* residuals) const {
    const T difference = Fitted(A, B, C, D, E, F, X0, Y0) - gaussz;
    residuals[0] = difference;
    residuals[1] = difference;
    return true;
  }

  // A new cost function that owns a new functor with these fields.
  static ceres::CostFunction* Create(double projx, double projy, double projz,
                                     double gaussz) {
    return new ceres::AutoDiffCostFunction<SurfaceVerticalError, 2, 1, 1, 1, 1,
                                           1, 1, 1, 1>(
        new SurfaceVerticalError(projx, projy, projz, gaussz),
        ceres::TAKE_OWNERSHIP);
  }

  double projx;   // projected easting, m
  double projy;   // projected northing, m
  double projz;   // geodetic height, m
  double gaussz;  // local height, m
};

// The eight parameters, in the model's order.
struct SurfaceParameters {
  double A = 0.0;   // per dX
  double B = 0.0;   // per dY
  double C = 0.0;   // per dX squared, 1/m
  double D = 0.0;   // per dY squared, 1/m
  double E = 0.0;   // per dX dY, 1/m
  double F = 0.0;   // constant, m
  double X0 = 0.0;  // origin northing, m
  double Y0 = 0.0;  // origin easting, m
};

// "pre:%.8f,...\n" with A, B, C, D, E, F, X0, Y0.
std::string SurfacePreLine(const SurfaceParameters& p);
// "after:%.8f,...\n" with the same eight values in the same order.
std::string SurfaceAfterLine(const SurfaceParameters& p);
// The verticalparam JSON object: every value with 6 decimals (so a tiny
// negative coefficient reads -0.000000), a non-finite value as null, and
// verticaltype = the selector text as a JSON string.
std::string SurfaceParamText(const SurfaceParameters& p,
                             const std::string& altfitdefine);

// The solver's iteration limit of FitSurfaceVertical.
constexpr int kSurfaceIterationLimit = 400;

// FitSurfaceVertical (Fits.h) with the iteration limit and the echo chosen by
// settings instead of kSurfaceIterationLimit and echo on. Returns the fitted
// parameters in the original grid coordinates, whatever the termination; a
// quiet fit still fills its parameter text and the records.
SurfaceParameters RunSurfaceVerticalFit(
    const std::vector<ControlPoint>& projected,
    const std::vector<ControlPoint>& gauss, std::vector<OutputRecord>& records,
    const std::string& altfitdefine, std::string* verticalparam,
    const FitSettings& settings);

}  // namespace quorvin

#endif  // QUORVIN_FITTING_SURFACEFIT_H_
