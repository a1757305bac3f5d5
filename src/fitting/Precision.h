// The precision of a fitted model: the covariance of its parameters from the
// least-squares fit (s0^2 times the inverse normal matrix, with the degrees
// of freedom of s0), and from it the predicted covariance of the value the
// model gives at any point, by propagation through the model's equation
// (Models.h). The projection is exact; only the fitted parameters are
// uncertain. Control points are taken as of equal weight, their errors in
// the local coordinates, independent, of one standard deviation per
// coordinate that s0 estimates.
//
// The parameters are those of the calibration file, each in its own unit,
// with the centre of the model held where the parameters put it:
//   similarity         Offsetx, Offsety (m), Scale (unitless), Rotate
//                      (degrees), about (Startx, Starty)
//   rigid              Offsetx, Offsety (m), Rotate (degrees), about
//                      (Startx, Starty); Scale is held at 1
//   inclined plane     altbase (m), ppmE, ppmN (ppm), about (Startx, Starty)
//   height shift       shift (m)
//   quadratic surface  A, B (unitless), C, D, E (per m), F (m), about the
//                      origin (X0 a northing, Y0 an easting)
// The calibration's fits put the centre at the mean projected position of
// their fit points, where the shifts do not couple with the other terms.
// The similarity's scale and rotation, and the rigid fit's rotation, enter
// their equations non-linearly: their covariance is the linearisation at the
// fitted values (the similarity itself is linear in Scale cos, Scale sin of
// its angle, so a point's predicted covariance is exact to first order in
// the noise either way).
//
// Lengths are metres, variances square metres.
#ifndef QUORVIN_FITTING_PRECISION_H_
#define QUORVIN_FITTING_PRECISION_H_

#include <cstddef>
#include <vector>

#include "fitting/LeaveOneOut.h"
#include "fitting/Models.h"

namespace quorvin {

// A parameter whose precision is given: its name in the calibration file and
// its unit ("m", "1" for a unitless number, "degree", "ppm", "1/m").
struct PrecisionParameter {
  const char* name;
  const char* unit;
};

// The parameters of model whose covariance ModelPrecision holds, in order.
const std::vector<PrecisionParameter>& PrecisionParameters(FitModel model);

// The most parameters a model has.
constexpr int kMaxPrecisionParameters = 6;

struct ModelPrecision {
  FitModel model = FitModel::kSimilarity;
  // The fit points determine every term, so the normal matrix is regular and
  // its inverse, the cofactor matrix, exists.
  bool determined = false;
  ModelParameters parameters;    // where the derivatives are taken: the fit's
  std::vector<double> cofactor;  // Q, size() x size(), row-major
  double s0 = 0.0;               // m; NaN without degrees of freedom
  std::size_t degreesOfFreedom = 0;

  std::size_t size() const { return PrecisionParameters(model).size(); }
  // Whether s0 is known: degrees of freedom and a finite s0, besides a
  // determined cofactor; only then are the covariances below numbers.
  bool Predicts() const;
  // s0^2 Q_ij, in the parameters' units; NaN unless Predicts().
  double Covariance(std::size_t i, std::size_t j) const;
  // The standard deviation of parameter i: sqrt(Covariance(i, i)).
  double Sigma(std::size_t i) const;
  // Q_ij / sqrt(Q_ii Q_jj): independent of s0, so known whenever the
  // cofactor is; NaN when it is not determined.
  double Correlation(std::size_t i, std::size_t j) const;
};

// The precision of the fitted parameters (as the calibration gives them,
// about their own centre) from the cofactor of the least-squares terms of
// the same fit (TermCofactor, about fitted's centre) and its s0 (m) with its
// degrees of freedom: Q = J Q_terms J' with J the derivatives of the
// parameters with respect to the terms. Not determined when the cofactor is
// not, or parameters are not finite.
ModelPrecision PrecisionOf(const ModelParameters& parameters, const FittedModel& fitted,
                           const TermCofactor& terms, double s0, std::size_t degreesOfFreedom);

// The derivatives of the model's value at the projected point (E, N) with
// respect to its parameters (PrecisionParameters' order), from the
// equations of Models.h: rows[0] of the local easting and rows[1] of the
// northing for a horizontal model, rows[0] of the local height for a height
// model (the geodetic height held).
void ParameterGradient(const ModelParameters& p, double E, double N,
                       double rows[2][kMaxPrecisionParameters]);

// A model's predicted precision prepared for many points. The gradient is
// linear in the monomials of the point's offset (dE, dN) from the model's
// centre, 1, dE, dN (and dE^2, dN^2, dE dN for the quadratic surface), so
// each variance is a quadratic form in them, formed once.
class PrecisionField {
 public:
  PrecisionField() = default;
  // precision must be determined; without Predicts() every variance is NaN.
  explicit PrecisionField(const ModelPrecision& precision);

  bool horizontal() const { return horizontal_; }
  // A horizontal model: the covariance of the local easting and northing it
  // gives at the projected point (E, N), m^2.
  void HorizontalCovariance(double E, double N, double* ee, double* en, double* nn) const;
  // A height model: the variance of the local height it gives there, m^2.
  double HeightVariance(double E, double N) const;

 private:
  int Monomials(double E, double N, double* m) const;

  bool horizontal_ = false;
  int count_ = 0;  // monomials
  double centreEast_ = 0.0, centreNorth_ = 0.0;
  // Symmetric forms over the monomials, count_ x count_, row-major: of the
  // easting's variance, the covariance, the northing's (horizontal), or of
  // the height's variance (first only).
  double forms_[3][36] = {};
};

}  // namespace quorvin

#endif  // QUORVIN_FITTING_PRECISION_H_
