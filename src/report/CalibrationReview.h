// Leave-one-out checks of a site calibration: every control point's fitted
// residual, its check residual (its residual under a fit without it), the
// one-at-a-time search for suspect control points, a refit without them, the
// statistics a surveyor judges a calibration by and the gates it must pass.
// Lengths are metres; a residual is always the local value minus the fitted
// value, as in the result document.
//
// Each point takes part in each component (horizontal, height) in one of
// three roles (PointRole): fitted, check point (kept out of the fit; its
// residual under the fit is its check) or unused (kept out; its residual is
// shown, nothing else). Every point gets its residual under the fit.
#ifndef QUORVIN_REPORT_CALIBRATIONREVIEW_H_
#define QUORVIN_REPORT_CALIBRATIONREVIEW_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "calibration/Calibration.h"
#include "calibration/CalibrationFile.h"
#include "driver/RunDriver.h"
#include "fitting/Fits.h"
#include "fitting/LeaveOneOut.h"
#include "geodesy/GridProjector.h"

namespace quorvin {

// The suspect search of a component stops after this many suspects: with so
// many points beyond the tolerance, the model or the tolerance does not suit
// the points, and each further round costs a pass over all of them.
constexpr std::size_t kMaxSuspects = 100;

// The gates' default limits. A site grid on the projection it was made with
// differs from it in scale by a few ppm; beyond 100 ppm (10 cm per km) the
// projection height or central meridian does not suit the site, or a point
// is wrong. The geoid tilts a site's heights by a few tens of ppm at most
// in most terrain; a plane steeper than 100 ppm (10 cm per km) points to a
// wrong height or mixed height datums.
constexpr double kDefaultMaxScalePpm = 100.0;
constexpr double kDefaultMaxSlopePpm = 100.0;

// RMS and largest size of a set of residuals (only available, finite ones).
struct ResidualStatistics {
  std::size_t count = 0;
  double rms = 0.0;              // sqrt of the mean squared size
  double largest = 0.0;          // largest size
  std::size_t largestPoint = 0;  // its point; meaningful when count > 0
};

// The standard error of unit weight of a fit: s0 = sqrt(sum v^2 / f) over
// the coordinates v of the fit points' residuals (east and north for a
// horizontal fit, up for a height fit), with f = coordinates - terms
// degrees of freedom. Unavailable (NaN) when f is 0.
struct UnitWeight {
  double s0 = 0.0;                   // m; NaN without redundancy
  std::size_t degreesOfFreedom = 0;  // f
  std::size_t coordinates = 0;       // finite residual coordinates fitted
  int terms = 0;                     // the model's terms
};

// A component's model fitted to some of the points.
struct ComponentFit {
  std::optional<std::string> failure;  // why the fit failed, if it did
  SimilarityParameters similarity;     // the horizontal models
  InclinedPlaneParameters inclinedPlane;
  QuadraticSurfaceParameters quadraticSurface;
  HeightShiftParameters heightShift;
  std::vector<Residual> residuals;  // every point's, under the fit
};

// The component fitted again without its suspects, to show what leaving
// them out would change: the exact least-squares fit to the other usable fit
// points, in closed form for every model (the calibration's solver would
// land within micrometres of it), so that a search with many suspects on a
// large site costs no further solve.
struct SuspectFreeRefit {
  ComponentFit fit;
  ResidualStatistics fittedStatistics;  // of the fit points not suspect
  UnitWeight unitWeight;
  // Of how far the fitted value moves at every control point (horizontal:
  // the length of the move, height: its magnitude), fit or not.
  ResidualStatistics change;
};

// The analysis of one component (horizontal or height) of a calibration.
struct ComponentReview {
  bool ran = false;  // the component's fit was chosen and could run
  FitModel model = FitModel::kSimilarity;  // when it ran
  std::optional<std::string> failure;  // why the fit to the fit points failed
  std::vector<PointRole> role;         // per point
  std::size_t fitPoints = 0;           // points with role kFit
  std::size_t checkPoints = 0;         // points with role kCheck
  std::vector<bool> usable;  // per point: its values are finite, so it is
                             // checked (points that are not are left out)
  double tolerance = 0.0;  // m, for a check residual's size
  std::size_t minimumPoints = 0;  // fewest points a check refit keeps
  bool ranOutOfPoints = false;    // the search ended with too few points left
                                  // for another check round
  bool reachedSuspectLimit = false;  // the search ended at kMaxSuspects
  std::vector<Residual> fitted;      // per point, under the fit to the fit points
  // Per point: a fit point's check with every other fit point in the refit;
  // a check point's residual under the fit; unavailable for an unused point.
  std::vector<Residual> firstCheck;
  std::vector<Residual> finalCheck;  // per point, the suspects left out too
  std::vector<Suspect> suspects;     // in the order found
  ResidualStatistics fittedStatistics;  // of the fit points' residuals
  UnitWeight unitWeight;
  ResidualStatistics firstCheckStatistics;  // of the fit points' first checks
  // Of the fit points that are not suspects, checked with the suspects left
  // out (meaningful when there are suspects).
  ResidualStatistics nonSuspectCheckStatistics;
  ResidualStatistics checkPointStatistics;  // of the check points' checks
  ResidualStatistics checkStatistics;       // of finalCheck, every point's
  std::optional<SuspectFreeRefit> withoutSuspects;  // when there are suspects
};

// A component's model as chosen for the report, over the flag file's
// selectors.
struct ModelChoice {
  bool given = false;
  std::optional<FitModel> model;  // nothing: no fit
};

// The limits of the gates besides the check tolerances.
struct GateLimits {
  double maxScalePpm = kDefaultMaxScalePpm;  // of |Scale - 1|
  double maxSlopePpm = kDefaultMaxSlopePpm;  // of the plane's steepest slope
};

// Selection, use of the points, tolerances and gates of an analysis.
struct ReviewSettings {
  FitSelection fits;       // the fits the calibration's selectors ask for
  ModelChoice horizontal;  // kSimilarity or kRigid, when given
  ModelChoice height;      // kInclinedPlane, kQuadraticSurface or kHeightShift
  std::vector<PointUse> use;  // per point; points beyond it are kBoth
  double htol = 0.02;  // m, tolerance of a horizontal check residual's length
  double vtol = 0.03;  // m, tolerance of a height check residual's magnitude
  GateLimits gates;
};

// The model each component fits: the choice when given, else the selectors'.
std::optional<FitModel> HorizontalModel(const ReviewSettings& settings);
std::optional<FitModel> HeightModel(const ReviewSettings& settings);

// The gates a calibration is judged by, in this order.
enum class GateKind { kHorizontalChecks, kHeightChecks, kScale, kSlope };

struct Gate {
  GateKind kind = GateKind::kHorizontalChecks;
  GateVerdict verdict = GateVerdict::kNotApplicable;
  // The largest check residual (m) of the fit points (first round) and the
  // check points; |Scale - 1| in ppm; the plane's steepest slope in ppm.
  double value = 0.0;
  double limit = 0.0;
  bool hasPoint = false;  // the check gates: the point of the largest
  std::size_t point = 0;
  std::size_t over = 0;  // the check gates: points beyond the tolerance
  std::string reason;    // why it does not apply, or why it failed without a figure
};

// What the report shows of a calibration.
struct CalibrationReview {
  ReviewSettings selected;  // the choices and the tolerances
  std::size_t pointCount = 0;  // pairs, when the lists pair; else lonlat points
  bool listsPair = false;      // both lists non-empty and equally long
  std::size_t gaussCount = 0;
  std::size_t lonlatCount = 0;
  std::vector<std::string> names;       // llaname per point
  std::vector<std::string> gaussNames;  // gaussname per point (when paired)
  std::vector<PointUse> use;            // per point
  std::vector<double> plotEast;   // where a point is drawn: the local grid
  std::vector<double> plotNorth;  // point when paired, else the projected one
  std::string ellipsoidparam;
  projectinfo projection;

  ComponentReview horizontal;
  SimilarityParameters similarity;  // the fit, when it ran (rigid: Scale 1)

  ComponentReview height;
  std::vector<std::string> warnings;  // about the fits' geometry and results
  InclinedPlaneParameters inclinedPlane;  // when the inclined plane ran
  QuadraticSurfaceParameters quadraticSurface;  // when the surface ran
  HeightShiftParameters heightShift;            // when the height shift ran

  std::vector<Gate> gates;  // every GateKind, in order
};

// The fits a calibration's flags select, as the run driver reads them.
ReviewSettings SettingsFromFlags(const RunFlags& flags, double htol, double vtol);

// Fits the chosen models to the fit points of run (quietly: nothing is
// printed), then checks every point by leave-one-out and searches for
// suspects one at a time in each component:
//  1. each remaining fit point's check residual is its residual under the
//     least-squares fit of the same model to the other fit points, leaving
//     out the suspects found so far too;
//  2. the fit point whose check residual is largest relative to the
//     tolerance is a suspect if it exceeds the tolerance; it is left out from
//     then on;
//  3. repeat until no check residual exceeds the tolerance, or the fits
//     would keep fewer points than the model needs, or kMaxSuspects have
//     been found (then every point's final check is against the fit without
//     them).
// The similarity, the plane and the surface are fitted by the calibration's
// own solver (its start rule and iteration limit); the rigid fit and the
// height shift in closed form (LeaveOneOut.h). The fit fails, as in Quorvin,
// when a fit point's values are not finite. The checks are computed in closed
// form from one factorisation per component (SearchSuspects), at O(n) per
// point and round, so any number of points is checked. They are the
// residuals a refit by the solver gives, as far as the solver converges (see
// docs/report.md). A check point is never fitted and never a suspect; its
// first check is its residual under the fit, its final check its residual
// under the fit without the suspects. With suspects, the component is fitted
// again without them (withoutSuspects, in closed form). A point whose values are not finite
// is never fitted by the checks nor picked as a suspect. A component whose
// fit does not run stays empty (ran is false); the fits need the lists to
// pair and at least one fit point. Finally the gates are judged (JudgeGates).
CalibrationReview AnalyseCalibration(const PreparedRun& run,
                                     const ReviewSettings& settings);

// The gates of an analysed calibration:
//  - the check gates: every check residual (fit points, first round, and
//    check points) within its tolerance; not applicable without the
//    component or without any check residual;
//  - the scale: |Scale - 1| * 1e6 at most limits.maxScalePpm, for the
//    similarity (the rigid fit holds it at 1: not applicable);
//  - the slope: the inclined plane's steepest slope, hypot(ppmE, ppmN), at
//    most limits.maxSlopePpm (not applicable to the other height models).
// A figure that is not finite fails its gate, and so does every gate of a
// component whose fit failed (reason "the fit failed").
std::vector<Gate> JudgeGates(const CalibrationReview& review,
                             const GateLimits& limits);

// Whether any gate failed.
bool AnyGateFailed(const CalibrationReview& review);

// RMS and largest of the available, finite residuals in residuals; only of
// those whose include entry is true when include is given.
ResidualStatistics Summarise(const std::vector<Residual>& residuals,
                             const std::vector<bool>& include = {});

}  // namespace quorvin

#endif  // QUORVIN_REPORT_CALIBRATIONREVIEW_H_
