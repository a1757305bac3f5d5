// The calibration report's numbers as text, and its plain-text summary for
// standard output: one "key: value" line per figure, so that a script can
// read it. Lengths are printed in metres, scale and slopes in ppm, the
// rotation in degrees, minutes and seconds.
#ifndef QUORVIN_REPORT_REPORTTEXT_H_
#define QUORVIN_REPORT_REPORTTEXT_H_

#include <string>
#include <vector>

#include "report/CalibrationReview.h"

namespace quorvin {

// value with the given decimals ("%.*f"), or "n/a" when it is not finite.
std::string Decimal(double value, int decimals);

// An angle in degrees as sign, degrees, minutes and seconds to 0.001",
// e.g. -0.0034 gives "-0°00'12.240\"" (UTF-8 degree sign); "n/a" when not
// finite.
std::string DegreesMinutesSeconds(double degrees);

// The horizontal fit's scale as parts per million: (Scale - 1) * 1e6.
double ScalePpm(double scale);

// The name a point is shown by: its geodetic name, and its local name after
// " / " when the two differ.
std::string PointLabel(const CalibrationReview& check, std::size_t point);

// The plain-text summary. Lines, in order (those of a fit that did not run
// are left out; names are JSON-quoted, so any byte in them stays readable):
//   points: N
//   horizontal fit: scale S ppm, rotation DMS
//   horizontal residuals: RMS R m, largest L m at "NAME"
//   horizontal checks: RMS R m, largest L m at "NAME", tolerance T m
//   height fit: inclined plane, slope east E ppm, slope north N ppm
//   height fit: quadratic surface, A a, B b, C c, D d, E e, F f, X0 x, Y0 y
//   height residuals: ... and height checks: ... as for horizontal
//   horizontal suspect: "NAME", check residual C m in round K   (per suspect)
//   suspects: none        (when no fit that ran has a suspect)
//   error: ...            (a fit to every point failed)
//   warning: ...          (what the points' geometry or the fit suggests)
//   not usable: "NAME" (horizontal|height|horizontal and height): ...
//                         (per point whose values are not finite)
//   note: ...             (why a fit or a check could not run)
//   report: PATH          (when reportPath is not empty)
std::string SummaryText(const CalibrationReview& check,
                        const std::string& reportPath);

// Why fits or checks did not run, one sentence per reason, for the summary's
// note lines and the report's notes.
std::vector<std::string> CheckNotes(const CalibrationReview& check);

// The failures of the fits to every point, one sentence each.
std::vector<std::string> FitFailures(const CalibrationReview& check);

// Whether a fit to every point failed (the report then ends with status 2).
bool AnyFitFailed(const CalibrationReview& check);

// Per point whose values are not finite in a component that ran: its label
// and the components ("horizontal", "height", "horizontal and height").
struct UnusablePoint {
  std::size_t point = 0;
  std::string components;
};
std::vector<UnusablePoint> UnusablePoints(const CalibrationReview& check);

}  // namespace quorvin

#endif  // QUORVIN_REPORT_REPORTTEXT_H_
