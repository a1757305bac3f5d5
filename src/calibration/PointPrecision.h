// The predicted precision of the points a calibration carries: from the
// covariance of each component's fitted parameters (ComponentResult's
// precision, fitting/Precision.h) to the standard deviations of a carried
// point's easting, northing and height, in both directions. The projection
// is exact and the point carried is taken as given: what is predicted is the
// calibration's own contribution, how far its fitted models may be off at
// that place, which grows away from the control points (and fastest for a
// quadratic surface). It is what quorvin-apply --precision writes and what
// the report's precision map draws.
//
// Standard deviations are in the calibration's local unit, whatever the
// unit of the point carried (the models' metres are converted). A component
// that the calibration does not fit adds nothing: without a horizontal fit
// the local grid is the projection's, without a height fit heights pass
// through, and their standard deviations are 0.
#ifndef QUORVIN_CALIBRATION_POINTPRECISION_H_
#define QUORVIN_CALIBRATION_POINTPRECISION_H_

#include <string>

#include "calibration/Calibrate.h"
#include "fitting/Precision.h"
#include "text/Translate.h"

namespace quorvin {

// Standard deviations of a carried point, in the local unit: along the
// grid's easting and northing, and of the height; and the covariance of the
// easting and northing, in the unit squared.
struct PointSigma {
  double east = 0.0;
  double north = 0.0;
  double height = 0.0;
  double eastNorth = 0.0;

  // sqrt(east^2 + north^2): the root mean square length of the horizontal
  // error, which a horizontal check residual's length is compared with.
  double Horizontal() const;
};

// Why the points of result cannot be given a predicted precision, one
// sentence naming the component and the reason (no degrees of freedom, so
// no s0; points that do not determine the model; a failed fit); empty when
// every component that ran can give one. A message (Translate.h): English()
// where it is stored, Translated() where a person reads it.
Message PrecisionUnavailable(const CalibrationResult& result);

// The precision of a calibration prepared for many points. Immutable; its
// const methods may be called from many threads at once.
class PointPrecision {
 public:
  // The components of result that ran; PrecisionUnavailable(result) must be
  // empty, or the standard deviations of a component that cannot be
  // predicted are NaN.
  explicit PointPrecision(const CalibrationResult& result);

  // To the local grid: the standard deviations of the local point that a
  // geodetic point whose projected position is (E, N) (m) is carried to.
  PointSigma ToLocal(double projectedEast, double projectedNorth) const;

  // To geodetic: the standard deviations of where the geodetic point that a
  // local point is carried to lies, along the projection grid's easting and
  // northing (which the longitude and latitude follow exactly), and of its
  // ellipsoidal height; (E, N) is that point's projected position (m). The
  // horizontal fit is inverted there, so its uncertainty is turned back
  // and divided by the scale; the height model is taken at that uncertain
  // place, so its slope adds the horizontal part to the height's.
  PointSigma ToGeodetic(double projectedEast, double projectedNorth) const;

 private:
  bool hasHorizontal_ = false;
  bool hasHeight_ = false;
  PrecisionField horizontal_;
  PrecisionField height_;
  ModelParameters horizontalModel_;
  ModelParameters heightModel_;
  double cos_ = 1.0, sin_ = 0.0, scale_ = 1.0;  // the similarity's
  double unit_ = 1.0;                           // metres per local unit
};

}  // namespace quorvin

#endif  // QUORVIN_CALIBRATION_POINTPRECISION_H_
