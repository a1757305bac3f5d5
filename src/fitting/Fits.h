// The least-squares fits of a site calibration, as pure functions: the
// horizontal similarity, the inclined-plane height model and the quadratic-
// surface height model. Each takes the paired points and gives a value: its
// start and fitted parameters, how the solver ended, and every pair's
// residual. Nothing is printed and nothing is formatted here.
//
// Pairs are by position: pair i is projected[i] (projected easting and
// northing with the false offsets, and the geodetic height) and gauss[i]
// (local easting, northing, height). Lengths are metres, angles degrees.
// A residual is the local value minus the fitted one, as in the result
// document.
//
// Each model's equation is written once, below, as a template over the number
// type: the solver differentiates it, and every residual, refit check or
// application of a calibration evaluates the same expression in the same order
// of operations, so that their values agree to the last bit.
#ifndef QUORVIN_FITTING_FITS_H_
#define QUORVIN_FITTING_FITS_H_

#include <cmath>
#include <string>
#include <vector>

#include "points/ControlPoints.h"

namespace quorvin {

// The models of a calibration, by the one name each goes by. A calibration
// run fits the similarity, the inclined plane or the quadratic surface with
// the solver (below); the rigid fit and the height shift are choices of the
// report, fitted in closed form (LeaveOneOut.h), as are every model's checks.
enum class FitModel {
  kSimilarity,        // horizontal: shift, scale and rotation
  kRigid,             // horizontal: shift and rotation, scale 1
  kInclinedPlane,     // height: shift and two slopes
  kHeightShift,       // height: a constant shift
  kQuadraticSurface,  // height: the six terms of a quadratic
};

// Whether model fits the horizontal position (else the height).
inline bool IsHorizontalModel(FitModel model) {
  return model == FitModel::kSimilarity || model == FitModel::kRigid;
}

// ---------------------------------------------------------------------------
// Horizontal similarity: shift, scale and rotation about a movable centre.
//   theta = Rotate * pi / 180   (degrees; positive turns clockwise, since x
//                                points east and y north)
//   X' = (Offsetx + Startx) + Scale * (dx cos theta + dy sin theta)
//   Y' = (Offsety + Starty) + Scale * (dy cos theta - dx sin theta)
// with dx = E - Startx, dy = N - Starty for a projected point (E, N).
struct SimilarityParameters {
  double Startx = 0.0;   // centre easting, m
  double Starty = 0.0;   // centre northing, m
  double Rotate = 0.0;   // degrees, clockwise positive, in (-180, 180]
  double Offsetx = 0.0;  // shift east, m
  double Offsety = 0.0;  // shift north, m
  double Scale = 1.0;    // unitless, positive
};

// The similarity's image of a projected point (E, N), in the order of
// operations above. T is double, or the solver's automatic-differentiation
// number.
template <typename T>
void ApplySimilarity(const T& Startx, const T& Starty, const T& Rotate,
                     const T& Offsetx, const T& Offsety, const T& Scale,
                     double E, double N, T* X, T* Y) {
  using std::cos;
  using std::sin;
  const T theta = Rotate * 3.141592653589793 / 180.0;
  const T c = cos(theta);
  const T s = sin(theta);
  const T dx = E - Startx;
  const T dy = N - Starty;
  *X = (Offsetx + Startx) + Scale * (dx * c + dy * s);
  *Y = (Offsety + Starty) + Scale * (dy * c - dx * s);
}

inline void ApplySimilarity(const SimilarityParameters& p, double E, double N,
                            double* X, double* Y) {
  ApplySimilarity(p.Startx, p.Starty, p.Rotate, p.Offsetx, p.Offsety, p.Scale,
                  E, N, X, Y);
}

// ---------------------------------------------------------------------------
// Inclined plane: a height shift plus a tilt along the easting and the
// northing about a movable point.
//   z' = (h + altbase) + (ppmE (E - Startx) / 1e6 + ppmN (N - Starty) / 1e6)
// for a projected point (E, N) with geodetic height h.
struct InclinedPlaneParameters {
  double Startx = 0.0;   // tilt point easting, m
  double Starty = 0.0;   // tilt point northing, m
  double ppmE = 0.0;     // m of height per 1e6 m of easting
  double ppmN = 0.0;     // m of height per 1e6 m of northing
  double altbase = 0.0;  // height shift at the tilt point, m
};

template <typename T>
T ApplyInclinedPlane(const T& Startx, const T& Starty, const T& ppmE,
                     const T& ppmN, const T& altbase, double E, double N,
                     double h) {
  const T e = ppmE * (E - Startx) / 1000000.0;
  const T n = ppmN * (N - Starty) / 1000000.0;
  return (h + altbase) + (e + n);
}

inline double ApplyInclinedPlane(const InclinedPlaneParameters& p, double E,
                                 double N, double h) {
  return ApplyInclinedPlane(p.Startx, p.Starty, p.ppmE, p.ppmN, p.altbase, E,
                            N, h);
}

// ---------------------------------------------------------------------------
// Height shift: one constant added to every geodetic height.
//   z' = h + shift
// The report fits it in closed form (LeaveOneOut.h); a calibration carries it
// like the other height models.
struct HeightShiftParameters {
  double shift = 0.0;  // m
};

template <typename T>
T ApplyHeightShift(const T& shift, double h) {
  return h + shift;
}

inline double ApplyHeightShift(const HeightShiftParameters& p, double h) {
  return ApplyHeightShift(p.shift, h);
}

// ---------------------------------------------------------------------------
// Quadratic surface: a full second-degree surface about a movable origin.
// Compatibility: its X axis runs along the northing, its Y axis the easting:
//   dX = N - X0, dY = E - Y0
//   z' = h + C dX dX + D dY dY + A dX + B dY + E dX dY + F
// every product formed left to right, the summands added left to right.
struct QuadraticSurfaceParameters {
  double A = 0.0;   // per m of dX (unitless)
  double B = 0.0;   // per m of dY (unitless)
  double C = 0.0;   // per m^2 of dX, 1/m
  double D = 0.0;   // per m^2 of dY, 1/m
  double E = 0.0;   // per m^2 of dX dY, 1/m
  double F = 0.0;   // constant, m
  double X0 = 0.0;  // origin northing, m
  double Y0 = 0.0;  // origin easting, m
};

template <typename T>
T ApplyQuadraticSurface(const T& A, const T& B, const T& C, const T& D,
                        const T& E, const T& F, const T& X0, const T& Y0,
                        double easting, double northing, double h) {
  const T dX = northing - X0;
  const T dY = easting - Y0;
  return h + C * dX * dX + D * dY * dY + A * dX + B * dY + E * dX * dY + F;
}

inline double ApplyQuadraticSurface(const QuadraticSurfaceParameters& p,
                                    double easting, double northing, double h) {
  return ApplyQuadraticSurface(p.A, p.B, p.C, p.D, p.E, p.F, p.X0, p.Y0,
                               easting, northing, h);
}

// ---------------------------------------------------------------------------
// How a solve ended.
enum class Termination {
  kConvergence,    // a convergence test of the solver was met
  kNoConvergence,  // the iteration limit (or time limit) was reached first
  kFailure,        // the solver could not go on (e.g. non-finite values)
};

struct SolverOutcome {
  Termination termination = Termination::kFailure;
  std::string terminationName;  // the solver's own word: "CONVERGENCE", ...
  int iterations = 0;           // as the solver counts them
  double initialCost = 0.0;     // 1/2 the sum of squared residuals, m^2
  double finalCost = 0.0;
  std::string briefReport;  // the solver's one-line report, no line end
};

// East and north residual of one pair, m.
struct PlanarResidual {
  double east = 0.0;
  double north = 0.0;
};

// What a fit gives. ok() is the calibration's test of a fit: the solve
// converged and every fitted value and residual is finite.
template <typename Parameters, typename Residual>
struct ModelFit {
  Parameters start;   // where the solve started
  Parameters fitted;  // the reported fitted values
  SolverOutcome solver;
  std::vector<Residual> residuals;  // one per pair, local minus fitted
  bool finite = true;  // every fitted value and residual is finite
  bool ok() const {
    return solver.termination == Termination::kConvergence && finite;
  }
};

using SimilarityFit = ModelFit<SimilarityParameters, PlanarResidual>;
using InclinedPlaneFit = ModelFit<InclinedPlaneParameters, double>;
using QuadraticSurfaceFit = ModelFit<QuadraticSurfaceParameters, double>;

// The solver's iteration limit of each fit in a calibration run.
// Compatibility: these limits decide where a hard solve stops.
constexpr int kSimilarityIterationLimit = 300;
constexpr int kInclinedPlaneIterationLimit = 300;
constexpr int kQuadraticSurfaceIterationLimit = 400;

// The similarity fit's start: centre at projected point 0 and the shift that
// carries it onto local point 0; scale and rotation from pair 0 and the pair
// whose projected point lies farthest from projected point 0 (the first on
// ties): scale = local distance / projected distance, rotation = local bearing
// - projected bearing (bearings clockwise from north), wrapped into
// (-180, 180]. With one pair, or a zero distance in either grid, scale 1 and
// rotation 0. Needs at least one pair.
SimilarityParameters SimilarityStart(const std::vector<ControlPoint>& projected,
                                     const std::vector<ControlPoint>& gauss);

// angle (degrees) wrapped into (-180, 180]; a non-finite angle is returned
// as it is.
double WrapDegrees(double angle);

// Fits the similarity to the pairs (projected, gauss: the same, non-zero
// length), starting from SimilarityStart. The fitted values are reported with
// a positive scale (a negative one becomes its absolute value, the rotation
// turned by 180 degrees) and the rotation wrapped into (-180, 180]; the
// residuals are those of the reported values.
SimilarityFit FitSimilarity(const std::vector<ControlPoint>& projected,
                            const std::vector<ControlPoint>& gauss,
                            int maxIterations = kSimilarityIterationLimit);

// The residuals (local minus fitted, m) of the pairs under the similarity p:
// those FitSimilarity gives for its fitted values.
std::vector<PlanarResidual> SimilarityResiduals(
    const SimilarityParameters& p, const std::vector<ControlPoint>& projected,
    const std::vector<ControlPoint>& gauss);

// Fits the inclined plane to the heights of the pairs, starting with the tilt
// point at projected point 0, no tilt, and the height shift of pair 0.
InclinedPlaneFit FitInclinedPlane(
    const std::vector<ControlPoint>& projected,
    const std::vector<ControlPoint>& gauss,
    int maxIterations = kInclinedPlaneIterationLimit);

// Fits the quadratic surface to the heights of the pairs, starting flat (all
// six coefficients 0) with its origin at projected point 0.
QuadraticSurfaceFit FitQuadraticSurface(
    const std::vector<ControlPoint>& projected,
    const std::vector<ControlPoint>& gauss,
    int maxIterations = kQuadraticSurfaceIterationLimit);

}  // namespace quorvin

#endif  // QUORVIN_FITTING_FITS_H_
