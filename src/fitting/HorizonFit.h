// The horizontal similarity fit: its cost functor, its six parameters and the
// texts it writes (pre, after and delta lines, the planeparam text).
//
// Model, for a projected point (projx, projy) in metres:
//   theta = Rotate * pi / 180 (Rotate in degrees, clockwise positive)
//   X' = (Offsetx + Startx) + Scale * (dx cos theta + dy sin theta)
//   Y' = (Offsety + Starty) + Scale * (dy cos theta - dx sin theta)
// with dx = projx - Startx, dy = projy - Starty; (Startx, Starty) is the centre
// of rotation and scaling, (Offsetx, Offsety) the shift after it, metres.
#ifndef QUORVIN_FITTING_HORIZONFIT_H_
#define QUORVIN_FITTING_HORIZONFIT_H_

#include <cmath>
#include <string>
#include <vector>

#include <ceres/autodiff_cost_function.h>

#include "fitting/FitSettings.h"
#include "points/ControlPoints.h"

namespace quorvin {

// Residuals of one pair: the modelled local easting and northing minus the
// gauss point's. Parameters in the model's order: Startx, Starty, Rotate,
// Offsetx, Offsety, Scale.
struct TGOHorizonError {
  TGOHorizonError(double projx_, double projy_, double gaussx_, double gaussy_)
      : projx(projx_), projy(projy_), gaussx(gaussx_), gaussy(gaussy_) {}

  // The modelled local easting fitted[0] and northing fitted[1] of projx,
  // projy.
  template <typename T>
  void Fitted(const T* const Startx, const T* const Starty,
              const T* const Rotate, const T* const Offsetx,
              const T* const Offsety, const T* const Scale, T* fitted) const {
    using std::cos;
    using std::sin;
    const T theta = Rotate[0] * 3.141592653589793 / 180.0;
    const T c = cos(theta);
    const T s = sin(theta);
    const T dx = projx - Startx[0];
    const T dy = projy - Starty[0];
    fitted[0] = (Offsetx[0] + Startx[0]) + Scale[0] * (dx * c + dy * s);
    fitted[1] = (Offsety[0] + Starty[0]) + Scale[0] * (dy * c - dx * s);
  }

  template <typename T>
  bool operator()(const T* const Startx, const T* const Starty,
                  const T* const Rotate, const T* const Offsetx,
                  const T* const Offsety, const T* const Scale,
                  T* residuals) const {
    T fitted[2];
    Fitted(Startx, Starty, Rotate, Offsetx, Offsety, Scale, fitted);
    residuals[0] = fitted[0] - gaussx;
    residuals[1] = fitted[1] - gaussy;
    return true;
  }

  // A new cost function that owns a new functor with these fields.
  static ceres::CostFunction* Create(double projx, double projy, double gaussx,
                                     double gaussy) {
    return new ceres::AutoDiffCostFunction<TGOHorizonError, 2, 1, 1, 1, 1, 1,
                                           1>(
        new TGOHorizonError(projx, projy, gaussx, gaussy),
        ceres::TAKE_OWNERSHIP);
  }

  double projx;   // projected easting, m
  double projy;   // projected northing, m
  double gaussx;  // local easting, m
  double gaussy;  // local northing, m
};

// The six parameters, in the model's order.
struct HorizonParameters {
  double Startx = 0.0;   // centre easting, m
  double Starty = 0.0;   // centre northing, m
  double Rotate = 0.0;   // degrees, clockwise positive
  double Offsetx = 0.0;  // m
  double Offsety = 0.0;  // m
  double Scale = 1.0;    // unitless
};

// " pre:%.8f,...\n" (note the leading space) with Offsetx, Offsety, Startx,
// Starty, Scale, Rotate.
std::string HorizonPreLine(const HorizonParameters& p);
// "after:%.8f,...\n" with the same six values in the same order.
std::string HorizonAfterLine(const HorizonParameters& p);
// "deltax:%f,deltay:%f\n".
std::string HorizonDeltaLine(double deltaX, double deltaY);
// The planeparam JSON object: the four lengths with 10 decimals, Scale and
// Rotate with 18, a non-finite value as null, and planetype = the selector
// text as a JSON string.
std::string PlaneParamText(const HorizonParameters& p,
                           const std::string& planefitdefine);

// The solver's iteration limit of FitTGOHorizon.
constexpr int kHorizonIterationLimit = 300;

// FitTGOHorizon (Fits.h) with the iteration limit and the echo chosen by
// settings instead of kHorizonIterationLimit and echo on. Returns the fitted
// parameters in the original grid coordinates, whatever the termination; a
// quiet fit still fills its parameter text and the records.
HorizonParameters RunTGOHorizonFit(const std::vector<ControlPoint>& projected,
                                   const std::vector<ControlPoint>& gauss,
                                   std::vector<OutputRecord>& records,
                                   const std::string& planefitdefine,
                                   std::string* planeparam,
                                   const FitSettings& settings);

}  // namespace quorvin

#endif  // QUORVIN_FITTING_HORIZONFIT_H_
