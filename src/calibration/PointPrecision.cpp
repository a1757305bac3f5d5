#include "calibration/PointPrecision.h"

#include <cmath>

namespace quorvin {

namespace {

// The height model's rise above the geodetic height, differentiated along
// the easting and the northing at (E, N).
void RiseGradient(const ModelParameters& p, double E, double N, double* dE, double* dN) {
  *dE = *dN = 0.0;
  switch (p.model) {
    case FitModel::kInclinedPlane:
      *dE = p.inclinedPlane.ppmE / 1e6;
      *dN = p.inclinedPlane.ppmN / 1e6;
      break;
    case FitModel::kQuadraticSurface: {
      // C dX^2 + D dY^2 + A dX + B dY + E dX dY + F, dX along the northing.
      const QuadraticSurfaceParameters& q = p.quadraticSurface;
      const double dX = N - q.X0, dY = E - q.Y0;
      *dE = q.B + 2.0 * q.D * dY + q.E * dX;
      *dN = q.A + 2.0 * q.C * dX + q.E * dY;
      break;
    }
    case FitModel::kHeightShift:
    case FitModel::kSimilarity:
    case FitModel::kRigid:
      break;
  }
}

// Why component c (the horizontal fit, else the height fit) cannot predict
// a point's precision; no message when it can.
Message Unavailable(bool horizontal, const ComponentResult& c) {
  const Message fit = horizontal ? Msg("the horizontal fit") : Msg("the height fit");
  const Message model = MsgText(FactsOf(c.model).shownName);
  if (c.failure) {
    return Msg("{fit} ({model}) failed, so it has no precision")
        .With("fit", fit)
        .With("model", model);
  }
  if (!c.precision.determined) {
    return Msg("{fit} ({model}) is not determined by its control points, so the precision of its "
               "parameters is not either")
        .With("fit", fit)
        .With("model", model);
  }
  if (!c.precision.Predicts()) {
    return MsgN(
               "{fit} ({model}) has no degrees of freedom (its {n} point fixes its {terms} terms "
               "exactly), so its s0 and the precision of a point are not determined",
               "{fit} ({model}) has no degrees of freedom (its {n} points fix its {terms} terms "
               "exactly), so its s0 and the precision of a point are not determined",
               static_cast<unsigned long>(c.fitPoints))
        .With("fit", fit)
        .With("model", model)
        .With("terms", std::to_string(FactsOf(c.model).terms));
  }
  return Message();
}

}  // namespace

double PointSigma::Horizontal() const { return std::hypot(east, north); }

Message PrecisionUnavailable(const CalibrationResult& result) {
  if (result.horizontal.ran) {
    const Message why = Unavailable(true, result.horizontal);
    if (!why.empty()) return why;
  }
  if (result.height.ran) return Unavailable(false, result.height);
  return Message();
}

PointPrecision::PointPrecision(const CalibrationResult& result)
    : unit_(MetresPer(result.calibration.unit)) {
  if (result.horizontal.ran) {
    hasHorizontal_ = true;
    horizontal_ = PrecisionField(result.horizontal.precision);
    horizontalModel_ = result.horizontal.parameters;
    const SimilarityParameters& s = horizontalModel_.similarity;
    const double t = SimilarityRadians(s.Rotate);
    cos_ = std::cos(t);
    sin_ = std::sin(t);
    scale_ = s.Scale;
  }
  if (result.height.ran) {
    hasHeight_ = true;
    height_ = PrecisionField(result.height.precision);
    heightModel_ = result.height.parameters;
  }
}

PointSigma PointPrecision::ToLocal(double E, double N) const {
  PointSigma sigma;
  if (hasHorizontal_) {
    double ee, en, nn;
    horizontal_.HorizontalCovariance(E, N, &ee, &en, &nn);
    sigma.east = std::sqrt(ee) / unit_;
    sigma.north = std::sqrt(nn) / unit_;
    sigma.eastNorth = en / (unit_ * unit_);
  }
  if (hasHeight_) sigma.height = std::sqrt(height_.HeightVariance(E, N)) / unit_;
  return sigma;
}

PointSigma PointPrecision::ToGeodetic(double E, double N) const {
  // The projected position E = S + R' (X - O) / k of a local point X: an
  // error dX of the fitted model at E moves it by -R' dX / k, so its
  // covariance is R' C R / k^2 with R = [[c, s], [-s, c]].
  double ee = 0.0, en = 0.0, nn = 0.0;
  if (hasHorizontal_) {
    double xx, xy, yy;
    horizontal_.HorizontalCovariance(E, N, &xx, &xy, &yy);
    const double c = cos_, s = sin_, k2 = scale_ * scale_;
    // R' C R, R' = [[c, -s], [s, c]].
    ee = (c * c * xx - 2.0 * c * s * xy + s * s * yy) / k2;
    en = (c * s * xx + (c * c - s * s) * xy - c * s * yy) / k2;
    nn = (s * s * xx + 2.0 * c * s * xy + c * c * yy) / k2;
  }
  PointSigma sigma;
  sigma.east = std::sqrt(ee) / unit_;
  sigma.north = std::sqrt(nn) / unit_;
  sigma.eastNorth = en / (unit_ * unit_);
  if (hasHeight_) {
    // h = H - rise(E, N): the rise's own error, and its slope times the
    // error of the place it is taken at (the components are fitted apart,
    // so the two are independent).
    double gE, gN;
    RiseGradient(heightModel_, E, N, &gE, &gN);
    const double variance =
        height_.HeightVariance(E, N) + gE * gE * ee + 2.0 * gE * gN * en + gN * gN * nn;
    sigma.height = std::sqrt(variance) / unit_;
  }
  return sigma;
}

}  // namespace quorvin
