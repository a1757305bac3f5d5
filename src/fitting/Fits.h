// The solved fits of a site calibration, as pure functions: the horizontal
// similarity, the inclined-plane height model and the quadratic-surface
// height model, fitted by the solver from a start of their own (the stages
// that Quorvin shows). Each takes the paired points and gives a value: its
// start and fitted parameters, how the solver ended, and every pair's
// residual. Nothing is printed and nothing is formatted here.
//
// The solver stops on its own tests, which can leave it short of the least-
// squares optimum by more than a surveyor accepts (micrometres on a clean
// site, millimetres with a gross error among the points). Every fit is
// therefore held against the optimum in closed form (LeaveOneOut.h): where
// the fitted values at the pairs differ from it by more than
// kOptimumTolerance, the fit is polished, that is, the optimum is taken,
// written about the solver's own centre or origin.
//
// Pairs are by position: pair i is projected[i] (projected easting and
// northing with the false offsets, and the geodetic height) and gauss[i]
// (local easting, northing, height). Lengths are metres, angles degrees.
// A residual is the local value minus the fitted one, as in the result
// document. The models' equations are in Models.h.
#ifndef QUORVIN_FITTING_FITS_H_
#define QUORVIN_FITTING_FITS_H_

#include <string>
#include <vector>

#include "fitting/Models.h"
#include "points/ControlPoints.h"

namespace quorvin {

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
  int rejectedSteps = 0;        // of those, steps tried and turned down
  double initialCost = 0.0;     // 1/2 the sum of squared residuals, m^2
  double finalCost = 0.0;
  std::string briefReport;  // the solver's one-line report, no line end
  bool replayed = false;    // SolverEngine::kReplay took every step
};

// Who takes the solver's steps. kReplay (the default) replays the solver's
// iterations with its own arithmetic, several times faster on large sites,
// and hands a solve that leaves the replayed paths (values that are not
// finite, a step the linear model finds no better) to the solver library;
// kLibrary is the solver library itself. Both give the same fitted values,
// costs, iteration counts and terminations to the bit.
enum class SolverEngine { kReplay, kLibrary };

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
  bool finite = true;               // every fitted value and residual is finite
  // The solver had stopped more than kOptimumTolerance short of the least-
  // squares optimum, and fitted is the optimum instead of its values.
  bool polished = false;
  bool ok() const { return solver.termination == Termination::kConvergence && finite; }
};

using SimilarityFit = ModelFit<SimilarityParameters, PlanarResidual>;
using InclinedPlaneFit = ModelFit<InclinedPlaneParameters, double>;
using QuadraticSurfaceFit = ModelFit<QuadraticSurfaceParameters, double>;

// How far (m) the solver's fitted values at the pairs may lie from those of
// the least-squares optimum before the fit is polished. The solver's own
// tests leave it a few micrometres short on clean sites.
constexpr double kOptimumTolerance = 5e-6;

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

// Fits the similarity to the pairs (projected, gauss: the same, non-zero
// length), starting from SimilarityStart. The fitted values are reported with
// a positive scale (a negative one becomes its absolute value, the rotation
// turned by 180 degrees) and the rotation wrapped into (-180, 180]; the
// residuals are those of the reported values. Polished as the header says.
SimilarityFit FitSimilarity(const std::vector<ControlPoint>& projected,
                            const std::vector<ControlPoint>& gauss,
                            int maxIterations = kSimilarityIterationLimit,
                            SolverEngine engine = SolverEngine::kReplay);

// The residuals (local minus fitted, m) of the pairs under the similarity p:
// those FitSimilarity gives for its fitted values.
std::vector<PlanarResidual> SimilarityResiduals(const SimilarityParameters& p,
                                                const std::vector<ControlPoint>& projected,
                                                const std::vector<ControlPoint>& gauss);

// Fits the inclined plane to the heights of the pairs, starting with the tilt
// point at projected point 0, no tilt, and the height shift of pair 0;
// polished as the header says.
InclinedPlaneFit FitInclinedPlane(const std::vector<ControlPoint>& projected,
                                  const std::vector<ControlPoint>& gauss,
                                  int maxIterations = kInclinedPlaneIterationLimit,
                                  SolverEngine engine = SolverEngine::kReplay);

// Fits the quadratic surface to the heights of the pairs, starting flat (all
// six coefficients 0) with its origin at projected point 0; polished as the
// header says.
QuadraticSurfaceFit FitQuadraticSurface(const std::vector<ControlPoint>& projected,
                                        const std::vector<ControlPoint>& gauss,
                                        int maxIterations = kQuadraticSurfaceIterationLimit,
                                        SolverEngine engine = SolverEngine::kReplay);

}  // namespace quorvin

#endif  // QUORVIN_FITTING_FITS_H_
