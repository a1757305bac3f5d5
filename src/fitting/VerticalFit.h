// The inclined-plane height fit: its cost functor, its five parameters and the
// texts it writes (pre, after and delta lines, the verticalparam text).
//
// Model, for a projected point (projx, projy, projz) in metres:
//   z' = (projz + altbase) + (ppmE (projx - Startx) / 1e6
//                             + ppmN (projy - Starty) / 1e6)
// (Startx, Starty) is the point about which the plane tilts, altbase the height
// shift there (m); ppmE and ppmN are metres of height per 1e6 m of easting and
// northing.
#ifndef QUORVIN_FITTING_VERTICALFIT_H_
#define QUORVIN_FITTING_VERTICALFIT_H_

#include <string>
#include <vector>

#include <ceres/autodiff_cost_function.h>

#include "fitting/FitSettings.h"
#include "points/ControlPoints.h"

namespace quorvin {

// Residuals of one pair: both are the modelled height minus the gauss height.
// Parameters in the model's order: Startx, Starty, ppmE, ppmN, altbase.
struct TGOVerticalError {
  TGOVerticalError(double projx_, double projy_, double projz_, double gaussz_)
      : projx(projx_), projy(projy_), projz(projz_), gaussz(gaussz_) {}

  // The modelled local height of the projected point.
  template <typename T>
  T Fitted(const T* const Startx, const T* const Starty, const T* const ppmE,
           const T* const ppmN, const T* const altbase) const {
    const T e = ppmE[0] * (projx - Startx[0]) / 1000000.0;
    const T n = ppmN[0] * (projy - Starty[0]) / 1000000.0;
    return (projz + altbase[0]) + (e + n);
  }

  template <typename T>
  bool operator()(const T* const Startx, const T* const Starty,
                  const T* const ppmE, const T* const ppmN,
                  const T* const altbase, T* residuals) const {
    const T difference = Fitted(Startx, Starty, ppmE, ppmN, altbase) - gaussz;
    residuals[0] = difference;
    residuals[1] = difference;
    return true;
  }

  // A new cost function that owns a new functor with these fields.
  static ceres::CostFunction* Create(double projx, double projy, double projz,
                                     double gaussz) {
    return new ceres::AutoDiffCostFunction<TGOVerticalError, 2, 1, 1, 1, 1, 1>(
        new TGOVerticalError(projx, projy, projz, gaussz),
        ceres::TAKE_OWNERSHIP);
  }

  double projx;   // projected easting, m
  double projy;   // projected northing, m
  double projz;   // geodetic height, m
  double gaussz;  // local height, m
};

// The five parameters, in the model's order.
struct VerticalParameters {
  double Startx = 0.0;   // tilt centre easting, m
  double Starty = 0.0;   // tilt centre northing, m
  double ppmE = 0.0;     // ppm of easting
  double ppmN = 0.0;     // ppm of northing
  double altbase = 0.0;  // m
};

// "pre:%.8f,...\n" with Startx, Starty, ppmE, ppmN, altbase.
std::string VerticalPreLine(const VerticalParameters& p);
// "after:%.8f,...\n" with the same five values in the same order.
std::string VerticalAfterLine(const VerticalParameters& p);
// "deltaz:%f\n"; also the surface fit's delta line.
std::string HeightDeltaLine(double deltaZ);
// Prints the height residual's line (if the fit echoes), stores it as the
// record's deltaZ and pairs the record with its gauss point; shared by both
// vertical fits.
void ReportHeightResidual(double deltaZ, const ControlPoint& gauss,
                          OutputRecord* record, const FitSettings& settings);
// The verticalparam JSON object: Startx, Starty, altbase with 10 decimals,
// ppmE, ppmN with 18, a non-finite value as null, and verticaltype = the
// selector text as a JSON string.
std::string InclinedPlaneParamText(const VerticalParameters& p,
                                   const std::string& altfitdefine);

// The solver's iteration limit of FitTGOVertical.
constexpr int kInclinedPlaneIterationLimit = 300;

// FitTGOVertical (Fits.h) with the iteration limit and the echo chosen by
// settings instead of kInclinedPlaneIterationLimit and echo on. Returns the
// fitted parameters in the original grid coordinates, whatever the termination;
// a quiet fit still fills its parameter text and the records.
VerticalParameters RunTGOVerticalFit(const std::vector<ControlPoint>& projected,
                                     const std::vector<ControlPoint>& gauss,
                                     std::vector<OutputRecord>& records,
                                     const std::string& altfitdefine,
                                     std::string* verticalparam,
                                     const FitSettings& settings);

}  // namespace quorvin

#endif  // QUORVIN_FITTING_VERTICALFIT_H_
