// Leave-one-out checks of a site calibration: every control point's fitted
// residual, its check residual (its residual under a fit without it), the
// one-at-a-time search for suspect control points, and the statistics a
// surveyor judges a calibration by. Lengths are metres; a residual is always
// the local value minus the fitted value, as in the result document.
#ifndef QUORVIN_REPORT_CALIBRATIONREVIEW_H_
#define QUORVIN_REPORT_CALIBRATIONREVIEW_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "driver/RunDriver.h"
#include "fitting/Fits.h"
#include "fitting/LeaveOneOut.h"

namespace quorvin {

// The fewest points a refit must keep for a check residual to mean anything:
// a shift for the horizontal similarity (one point), a shift and two slopes
// for the inclined plane (three), the six coefficients of the quadratic
// surface (six). With fewer, the check is unavailable.
constexpr std::size_t kHorizontalCheckMinimum = 1;
constexpr std::size_t kPlaneCheckMinimum = 3;
constexpr std::size_t kSurfaceCheckMinimum = 6;

// The suspect search of a component stops after this many suspects: with so
// many points beyond the tolerance, the model or the tolerance does not suit
// the points, and each further round costs a pass over all of them.
constexpr std::size_t kMaxSuspects = 100;

// RMS and largest size of a set of residuals (only available, finite ones).
struct ResidualStatistics {
  std::size_t count = 0;
  double rms = 0.0;              // sqrt of the mean squared size
  double largest = 0.0;          // largest size
  std::size_t largestPoint = 0;  // its point; meaningful when count > 0
};

// The analysis of one component (horizontal or height) of a calibration.
struct ComponentReview {
  bool ran = false;        // the component's fit was selected and could run
  std::optional<std::string> failure;  // why the fit to every point failed
  std::vector<bool> usable;  // per point: its values are finite, so it is
                             // checked (points that are not are left out)
  double tolerance = 0.0;  // m, for a check residual's size
  std::size_t minimumPoints = 0;  // fewest points a check refit keeps
  bool ranOutOfPoints = false;    // the search ended with too few points left
                                  // for another check round
  bool reachedSuspectLimit = false;  // the search ended at kMaxSuspects
  std::vector<Residual> fitted;      // per point, fit to every point
  std::vector<Residual>
      firstCheck;  // per point, every other point in the refit
  std::vector<Residual> finalCheck;  // per point, the suspects left out too
  std::vector<Suspect> suspects;     // in the order found
  ResidualStatistics fittedStatistics;
  ResidualStatistics checkStatistics;  // of finalCheck
};

// Selection and tolerances of an analysis.
struct ReviewSettings {
  FitSelection fits;   // the fits the calibration's selectors ask for
  double htol = 0.02;  // m, tolerance of a horizontal check residual's length
  double vtol = 0.03;  // m, tolerance of a height check residual's magnitude
};

// What the report shows of a calibration.
struct CalibrationReview {
  ReviewSettings selected;  // the fits the flags selected, and the tolerances
  std::size_t pointCount = 0;  // pairs, when the lists pair; else lonlat points
  bool listsPair = false;      // both lists non-empty and equally long
  std::size_t gaussCount = 0;
  std::size_t lonlatCount = 0;
  std::vector<std::string> names;       // llaname per point
  std::vector<std::string> gaussNames;  // gaussname per point (when paired)
  std::vector<double> plotEast;   // where a point is drawn: the local grid
  std::vector<double> plotNorth;  // point when paired, else the projected one
  std::string ellipsoidparam;

  ComponentReview horizontal;
  SimilarityParameters similarity;  // the fit to every point, when it ran

  ComponentReview height;
  std::vector<std::string> warnings;  // about the fits' geometry and results
  InclinedPlaneParameters inclinedPlane;  // when the inclined plane ran
  QuadraticSurfaceParameters quadraticSurface;  // when the surface ran
};

// The fits a calibration's flags select, as the run driver reads them.
ReviewSettings SettingsFromFlags(const RunFlags& flags, double htol, double vtol);

// Fits the selected models to every pair of run (quietly: nothing is
// printed), then checks every point by leave-one-out and searches for
// suspects one at a time in each component:
//  1. each remaining point's check residual is its residual under the
//     least-squares fit of the same model to the other points, leaving out
//     the suspects found so far too;
//  2. the point whose check residual is largest relative to the tolerance is
//     a suspect if it exceeds the tolerance; it is left out from then on;
//  3. repeat until no check residual exceeds the tolerance, or the fits
//     would keep fewer points than the model needs, or kMaxSuspects have
//     been found (then every point's final check is against the fit without
//     them).
// The fitted residuals and parameters are the calibration's own fit's; the
// checks are computed in closed form from one factorisation per component
// (SearchSuspects of LeaveOneOut.h), at O(n) per point and round, so any
// number of points is checked. They are the residuals a refit by the solver
// gives, as far as the solver converges (see docs/report.md). finalCheck of
// a suspect is its residual under the fit to every point that is not a
// suspect. A point whose values are not finite is never fitted by the checks
// nor picked as a suspect. A component whose fit does not run stays empty
// (ran is false); the fits need the lists to pair.
CalibrationReview AnalyseCalibration(const PreparedRun& run,
                                  const ReviewSettings& settings);

// RMS and largest of the available, finite residuals in residuals.
ResidualStatistics Summarise(const std::vector<Residual>& residuals);

}  // namespace quorvin

#endif  // QUORVIN_REPORT_CALIBRATIONREVIEW_H_
