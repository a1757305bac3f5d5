// The one place where a site calibration is computed. A design (the
// projection, the geodetic and the local control points, how they pair, the
// use of each point, the horizontal and the height model, the tolerances and
// the gates) goes in; the calibration comes out with everything every
// program shows of it: for each fit its start, how the solver ended, its
// fitted values and every point's residual, the messages about the fit, and
// (when asked for) every point's check residual, the suspect control points,
// the statistics and the gates. Quorvin, quorvin-report and quorvin-apply
// all compute their calibration here, and each only formats what it returns.
//
// Lengths are metres, angles degrees, except where a design's local unit is
// a foot: its local points, tolerances, residuals and statistics are in that
// unit (the models' parameters stay in metres). A residual is the local value
// minus the fitted one, as in the result document. Points count from 0 here;
// messages count them from 1.
//
// With a geoid (Geoid.h), every point's undulation N is taken from its
// ellipsoidal height before the height fit, so that the height model fits
// only what the geoid leaves; the same model is fitted to the ellipsoidal
// heights too, so that the two can be compared. Undulations are in metres
// whatever the local unit.
#ifndef QUORVIN_CALIBRATION_CALIBRATE_H_
#define QUORVIN_CALIBRATION_CALIBRATE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "calibration/Calibration.h"
#include "calibration/ControlArea.h"
#include "fitting/Fits.h"
#include "fitting/LeaveOneOut.h"
#include "fitting/Models.h"
#include "fitting/Precision.h"
#include "geodesy/GridProjector.h"
#include "points/ControlPoints.h"
#include "text/Translate.h"

namespace quorvin {

// ------------------------------------------------------------------ design

enum class Pairing { kPosition, kName };

// How the fits are computed. A calibration is the least-squares fit of its
// models; Quorvin shows the solver's stages on the way there (its start, its
// report, its values), so its fits are solved, and polished to the optimum
// where the solver stops short (Fits.h). The rigid fit and the height shift
// are always fitted in closed form.
enum class FitMethod { kClosedForm, kSolver };

// One entry of a use list: a point, by name or by position, and its use.
struct UseEntry {
  std::string text;  // the entry as written, for messages
  std::string name;  // when not byPosition
  bool byPosition = false;
  std::size_t position = 0;  // from 1
  PointUse use = PointUse::kBoth;
};

// The fits a flag file's selectors ask for: planefitdefine "TGO" the
// similarity; altfitdefine "TGO" the inclined plane, "surface" the quadratic
// surface.
struct FitSelection {
  bool similarity = false;
  std::optional<FitModel> height;  // kInclinedPlane or kQuadraticSurface
};

// A component's model chosen over the selectors (--horizontal-model,
// --height-model).
struct ModelChoice {
  bool given = false;
  std::optional<FitModel> model;  // nothing: no fit
};

// The gates' default limits. A site grid on the projection it was made with
// differs from it in scale by a few ppm; beyond 100 ppm (10 cm per km) the
// projection height or central meridian does not suit the site, or a point
// is wrong. The geoid tilts a site's heights by a few tens of ppm at most
// in most terrain; a plane steeper than 100 ppm (10 cm per km) points to a
// wrong height or mixed height datums.
constexpr double kDefaultMaxScalePpm = 100.0;
constexpr double kDefaultMaxSlopePpm = 100.0;

// The limits of the gates besides the check tolerances.
struct GateLimits {
  double maxScalePpm = kDefaultMaxScalePpm;  // of |Scale - 1|
  double maxSlopePpm = kDefaultMaxSlopePpm;  // of the plane's steepest slope
};

// The suspect search of a component stops after this many suspects: with so
// many points beyond the tolerance, the model or the tolerance does not suit
// the points, and each further round costs a pass over all of them.
constexpr std::size_t kMaxSuspects = 100;

struct CalibrationDesign {
  projectinfo projection;
  // Names are UTF-8 (the readers mend them); entry i of each list is one
  // point of that list.
  std::vector<ControlPoint> geodetic;  // longitude, latitude (degrees), height (m)
  std::vector<ControlPoint> local;     // easting, northing, height (m)
  Pairing pairing = Pairing::kPosition;
  std::vector<UseEntry> use;  // the points not named are used in both fits
  FitSelection selected;      // the selectors
  ModelChoice horizontal;     // kSimilarity or kRigid, when given
  ModelChoice height;         // kInclinedPlane, kQuadraticSurface or kHeightShift
  // The unit of the local points, of the tolerances and of every residual
  // and statistic of the result: they are converted to metres to be fitted,
  // and back.
  LocalUnit unit = LocalUnit::kMetre;
  double htol = 0.02;  // tolerance of a horizontal check residual's length, in unit
  double vtol = 0.03;  // tolerance of a height check residual's magnitude, in unit
  GateLimits gates;
  FitMethod method = FitMethod::kClosedForm;
  // Whether to check the calibration: every point's check residual, the
  // suspect search, the refit without the suspects, the statistics and the
  // gates. Without it only the fits are computed (Quorvin's document needs
  // no more).
  bool review = true;
  // The geoid under the height fit, opened (its reader set); nothing: the
  // height model takes the ellipsoidal heights as they are. Quorvin never
  // has one.
  std::optional<GeoidModel> geoid;
};

// The model each component fits: the choice when given, else the selectors'.
std::optional<FitModel> HorizontalModel(const CalibrationDesign& design);
std::optional<FitModel> HeightModel(const CalibrationDesign& design);

// ----------------------------------------------------------------- results

// RMS and largest size of a set of residuals (only available, finite ones).
struct ResidualStatistics {
  std::size_t count = 0;
  double rms = 0.0;              // sqrt of the mean squared size
  double largest = 0.0;          // largest size
  std::size_t largestPoint = 0;  // its point; meaningful when count > 0
};

// RMS and largest of the available, finite residuals in residuals; only of
// those whose include entry is true when include is given.
ResidualStatistics Summarise(const std::vector<Residual>& residuals,
                             const std::vector<bool>& include = {});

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

// The component fitted again without its suspects, to show what leaving
// them out would change: the least-squares fit to the other usable fit
// points, in closed form.
struct SuspectFreeRefit {
  ModelParameters parameters;
  std::optional<Message> failure;
  std::vector<Residual> residuals;      // every point's, under the refit
  ResidualStatistics fittedStatistics;  // of the fit points not suspect
  UnitWeight unitWeight;
  // Of how far the fitted value moves at every control point (horizontal:
  // the length of the move, height: its magnitude), fit or not.
  ResidualStatistics change;
};

// One component (horizontal or height) of a calibration.
struct ComponentResult {
  bool ran = false;                        // the component's fit was chosen and could run: the
                                           // lists pair and at least one point is fitted
  FitModel model = FitModel::kSimilarity;  // when it ran
  std::vector<PointRole> role;             // per point
  std::size_t fitPoints = 0;               // points with role kFit
  std::size_t checkPoints = 0;             // points with role kCheck
  std::vector<bool> usable;                // per point: usable for the model (UsableFor)

  // The fit to the fit points.
  ModelParameters start;  // where the solver started (solved fits)
  ModelParameters parameters;
  std::optional<SolverOutcome> solver;  // how the solver ended (solved fits)
  bool polished = false;                // the solver stopped short; the optimum was taken
  std::vector<Residual> fitted;         // per point, under the fit
  // Why the fit's points cannot determine it (before the fit), why it
  // failed, and what its result suggests (the similarity's scale, a swapped
  // axis order): sentences without a prefix, as messages (text/Translate.h).
  std::optional<Message> geometryWarning;
  std::optional<Message> failure;
  std::vector<Message> warnings;
  // The fit points determine every term of the model: their geometry can
  // carry it (no geometry warning) and the least-squares problem left no
  // term free.
  bool determined = true;
  // The precision of the fit's parameters (fitting/Precision.h): their
  // cofactor matrix from the least-squares fit to the fit points and the s0
  // of the fit's residuals, in metres whatever the local unit (as the
  // parameters); determined only when the fit did not fail and its points
  // determine every term. Computed whether or not the design is reviewed.
  ModelPrecision precision;

  // The checks, when the design asks for them.
  // Why the fit fails as a whole, and what would make it fit (Diagnosis.h);
  // a diagnosed component has no suspect search: its points are not to
  // blame.
  std::optional<Message> diagnosis;
  double tolerance = 0.0;            // m, for a check residual's size
  std::size_t minimumPoints = 0;     // fewest points a check refit keeps
  bool ranOutOfPoints = false;       // the search ended with too few points left
                                     // for another check round
  bool reachedSuspectLimit = false;  // the search ended at kMaxSuspects
  // Per point: a fit point's check with every other fit point in the refit;
  // a check point's residual under the fit; unavailable for an unused point.
  std::vector<Residual> firstCheck;
  std::vector<Residual> finalCheck;     // per point, the suspects left out too
  std::vector<Suspect> suspects;        // in the order found
  ResidualStatistics fittedStatistics;  // of the fit points' residuals
  UnitWeight unitWeight;
  ResidualStatistics firstCheckStatistics;  // of the fit points' first checks
  // Of the fit points that are not suspects, checked with the suspects left
  // out (meaningful when there are suspects).
  ResidualStatistics nonSuspectCheckStatistics;
  ResidualStatistics checkPointStatistics;          // of the check points' checks
  ResidualStatistics checkStatistics;               // of finalCheck, every point's
  std::optional<SuspectFreeRefit> withoutSuspects;  // when there are suspects
};

// The gates a calibration is judged by, in this order.
enum class GateKind { kHorizontalChecks, kHeightChecks, kScale, kSlope };

enum class GateVerdict { kPass, kFail, kNotApplicable };

// "pass", "fail", "not applicable"; and back.
const char* GateVerdictName(GateVerdict verdict);
bool ParseGateVerdictName(const std::string& text, GateVerdict* verdict);

// The calibration file's names of the gates: "horizontalChecks",
// "heightChecks", "scale", "slope"; and their units, "m" or "ppm".
const char* GateKey(GateKind kind);
const char* GateUnit(GateKind kind);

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
  // Why it does not apply, or why it failed without a figure: English, as
  // the calibration file keeps it, each text marked with N_ (translated where
  // it is shown).
  std::string reason;
};

struct CalibrationResult {
  // A design that cannot be computed (a use entry naming no point, lists
  // that cannot pair by name): one line naming the flag and saying what is
  // wrong; nothing else is set.
  std::optional<Message> refusal;

  CalibrationDesign design;       // as given, without its points
  std::size_t geodeticCount = 0;  // points of each list as given
  std::size_t localCount = 0;
  bool listsPair = false;  // both lists (as paired) non-empty and equally long
  // The points as paired: entry i of geodetic, local and projected is one
  // control point (without pairs, geodetic and projected hold every
  // geodetic point, local every local one).
  std::vector<ControlPoint> geodetic;
  std::vector<ControlPoint> local;
  // On the projection's grid, with the height the height model takes: the
  // geodetic (ellipsoidal) height, less the undulation with a geoid.
  std::vector<ControlPoint> projected;
  std::vector<PointUse> use;  // per point
  // The points left out by pairing by name, one sentence per list.
  std::vector<Message> pairingWarnings;

  ComponentResult horizontal;
  ComponentResult height;
  // The calibration itself: the projection and the models that ran.
  Calibration calibration;
  std::vector<Gate> gates;  // every GateKind, in order, when reviewed

  // With a geoid: every point's undulation (m; NaN where the point's
  // longitude or latitude is not finite), and the height component fitted
  // and reviewed as height is, but to the ellipsoidal heights (ran when
  // height ran): the height residuals without the geoid, beside height's
  // with it. Empty and not run without a geoid.
  std::vector<double> undulation;
  ComponentResult heightWithoutGeoid;

  std::size_t pointCount() const { return projected.size(); }
};

// Computes the calibration of design:
//  1. pairs the lists (by position, or by name: each geodetic point with the
//     local point of the same name, in the geodetic list's order; points
//     without a partner are left out with a warning); projects every
//     geodetic point; with a geoid, takes each point's undulation from its
//     height (a grid that does not cover a point refuses the design, naming
//     the point);
//  2. resolves the use of every point (names compared with the points'
//     geodetic and local names, exactly);
//  3. fits each component's model to its fit points (the lists must pair):
//     by the solver or in closed form (design.method); a fit fails when a
//     fit point's values are not finite or, solved, when the solver fails;
//     every point gets its residual under the fit;
//  4. when design.review: diagnoses a component that does not fit as a
//     whole (Diagnosis.h); otherwise checks every point by leave-one-out and
//     searches for suspects one at a time in each component
//     (SearchSuspects), refits without the suspects; summarises, and judges
//     the gates.
// With a geoid, the height model is fitted and reviewed once more without it
// (heightWithoutGeoid); the gates judge the fit with the geoid.
// A check point is never fitted and never a suspect; its first check is its
// residual under the fit, its final check its residual under the fit
// without the suspects. A point whose values are not finite is never checked
// nor picked as a suspect.
CalibrationResult Calibrate(CalibrationDesign design);

// The refusal of a design fitted by the solver in a build made without it
// (QUORVIN_WITHOUT_SOLVER defined, as the workbench's WebAssembly is, which
// has no Ceres): such a build computes in closed form only.
constexpr const char kNoSolverRefusal[] =
    N_("this build fits in closed form only: the solver (Ceres) is not part of it");

// The gates of a reviewed calibration:
//  - the check gates: every check residual (fit points, first round, and
//    check points) within its tolerance; not applicable without the
//    component or without any check residual;
//  - the scale: |Scale - 1| * 1e6 at most limits.maxScalePpm, for the
//    similarity (the rigid fit holds it at 1: not applicable);
//  - the slope: the inclined plane's steepest slope, hypot(ppmE, ppmN), at
//    most limits.maxSlopePpm (not applicable to the other height models).
// A figure that is not finite fails its gate, and so does every gate of a
// component whose fit failed (reason "the fit failed"); a diagnosed
// component fails its check gate (reason "the fit does not fit as a whole:
// see the diagnosis"); the scale and the
// slope fail when their fit's points do not determine them (reason "not
// determined by the control points").
std::vector<Gate> JudgeGates(const CalibrationResult& result, const GateLimits& limits);

// The projected positions of the points fitted in either component that
// ran: the control area new points are measured against.
std::vector<PlanePoint> FittedPositions(const CalibrationResult& result);

// Whether each point is a suspect of a component that ran.
std::vector<bool> SuspectPoints(const CalibrationResult& result);

// Whether any gate failed; whether a fit that ran failed.
bool AnyGateFailed(const CalibrationResult& result);
bool AnyFitFailed(const CalibrationResult& result);

}  // namespace quorvin

#endif  // QUORVIN_CALIBRATION_CALIBRATE_H_
