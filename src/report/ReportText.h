// The calibration report's numbers as text, and its plain-text summary for
// standard output: one "key: value" line per figure, so that a script can
// read it. Lengths are printed in metres, scale and slopes in ppm, the
// rotation in degrees, minutes and seconds. Texts are in the words of a
// catalogue (text/Translate.h): English by default, the terminal's for the
// summary, the page's for the page; numbers and names are the same in every
// language.
#ifndef QUORVIN_REPORT_REPORTTEXT_H_
#define QUORVIN_REPORT_REPORTTEXT_H_

#include <string>
#include <vector>

#include "calibration/Calibrate.h"
#include "text/Translate.h"

namespace quorvin {

// value with the given decimals ("%.*f"), or "n/a" when it is not finite; a
// value that rounds to zero without a minus sign.
std::string Decimal(double value, int decimals);
// The same text, appended to *out.
void AppendDecimal(double value, int decimals, std::string* out);

// An angle in degrees as sign, degrees, minutes and seconds to 0.001",
// e.g. -0.0034 gives "-0°00'12.240\"" (UTF-8 degree sign); "n/a" when not
// finite.
std::string DegreesMinutesSeconds(double degrees);

// The horizontal fit's scale as parts per million: (Scale - 1) * 1e6.
double ScalePpm(double scale);

// The name a point is shown by: its geodetic name, and its local name after
// " / " when the two differ.
std::string PointLabel(const CalibrationResult& check, std::size_t point);

// The plain-text summary. Lines, in order (those of a fit that did not run
// are left out; names are JSON-quoted, so any byte in them stays readable):
//   points: N
//   use: "NAME" USE, ...  (the points whose use is not both)
//   horizontal fit: scale S ppm, rotation DMS
//   horizontal fit: rigid, rotation DMS (scale held at 1)
//   horizontal residuals: RMS R m, largest L m at "NAME"   (the fit points)
//   horizontal s0: S m, F degrees of freedom
//   horizontal precision: σ shift east S m, ... (PrecisionText)
//   horizontal checks: RMS R m, largest L m at "NAME", tolerance T m
//                         (the fit points' checks, first round)
//   horizontal checks without suspects: ... as above (when there are
//                         suspects: the other fit points, suspects left out)
//   horizontal check points: ... as above (when there are check points)
//   height fit: inclined plane, slope east E ppm, slope north N ppm
//   height fit: quadratic surface, A a, B b, C c, D d, E e, F f, X0 x, Y0 y
//   height fit: height shift S m
//   height residuals, s0, checks, ... as for horizontal
//   geoid: "GRID" (SHA-256 HHHHHHHHHHHH...), undulation U m to V m
//                         (with a geoid; GeoidText)
//   height residuals without geoid: ..., height s0 without geoid: ...,
//   height checks without geoid: ..., height check points without geoid: ...
//                         (with a geoid and a height fit: the same model
//                         fitted to the ellipsoidal heights, as above)
//   horizontal suspect: "NAME", check residual C m in round K   (per suspect)
//   suspects: none        (when no fit that ran has a suspect)
//   horizontal refit without suspects: MODEL, residuals RMS R m, s0 S m,
//                         largest change C m at "NAME"   (with suspects)
//   error: ...            (a fit to the fit points failed)
//   warning: ...          (what the points' geometry or the fit suggests)
//   not usable: "NAME" (horizontal|height|horizontal and height): ...
//                         (per point whose values are not finite)
//   note: ...             (the models chosen, why a fit or a check could
//                         not run)
//   gate horizontal checks: pass|fail, ...   (one line per gate, when a
//   gate height checks: ...                   fit ran)
//   gate scale: ...
//   gate slope: ...
//   report: PATH          (when reportPath is not empty)
std::string SummaryText(const CalibrationResult& check, const std::string& reportPath,
                        const Catalogue& words = Catalogue());

// A component's fitted model as the summary's "fit:" line words it (the
// text after "horizontal fit: " or "height fit: ").
std::string ModelText(const ModelParameters& fit, const Catalogue& words = Catalogue());

// The precision of a component's parameters as the summary's "precision:"
// line words it (after "horizontal precision: "): the standard deviation
// of each parameter ("σ shift east 0.0009 m, σ shift north 0.0009 m,
// σ scale 0.195 ppm, σ rotation 0.040\""), shifts in the local unit,
// scale and slopes in ppm, the rotation in arc seconds, the surface's
// coefficients to two digits; then the strongest correlation when it is at
// least kStrongCorrelation in magnitude (", correlation of slope east and
// slope north -0.93"). "not determined (...)" with the reason when the fit
// failed, its points do not determine it, or it has no degrees of freedom
// (the correlation still follows: it needs no s0). In words' language.
std::string PrecisionText(const CalibrationResult& check, const ComponentResult& c,
                          const Catalogue& words = Catalogue());

// A parameter's standard deviation as PrecisionText gives it ("0.0009 m",
// "0.195 ppm", "0.040\"", "3.4e-10 1/m"), and its name in words ("shift
// east", "scale", "slope north", or the surface's letter).
std::string ParameterSigmaText(const CalibrationResult& check, FitModel model,
                               std::size_t parameter, double sigma);
// The parameter's value in the same units (the scale as ppm from 1), the
// surface's coefficients to six digits.
std::string ParameterValueText(const CalibrationResult& check, FitModel model,
                               std::size_t parameter, double value);
const char* ParameterWords(FitModel model, std::size_t parameter);
// ParameterWords as a message: the words translated, a parameter's own
// name (A, B, ...) shown as it stands.
Message ParameterWord(FitModel model, std::size_t parameter);

// Two parameters whose correlation is this strong are hard to tell apart
// from the control points' layout (a long, narrow site: its slopes across).
constexpr double kStrongCorrelation = 0.9;

// The pair of parameters whose correlation is largest in magnitude, when it
// is at least kStrongCorrelation (found), the first on a tie.
struct StrongCorrelation {
  bool found = false;
  std::size_t first = 0, second = 0;
  double value = 0.0;
};
StrongCorrelation StrongestCorrelation(const ModelPrecision& precision);

// What the points' geometry, the fits' results and the pairing suggest, in
// the order the report shows them: the points left out by pairing by name,
// then per component (horizontal, height) the warning about its geometry
// and those about its result.
std::vector<std::string> ReportWarnings(const CalibrationResult& check,
                                        const Catalogue& words = Catalogue());

// The projection in words: the ellipsoid with its constants, the central
// meridian, origin latitude, false easting and northing, the projection
// height, and the EPSG codes it matches (EpsgCodes.h) or that it matches
// none.
std::string ProjectionText(const projectinfo& projection, const Catalogue& words = Catalogue());

// "horizontal checks", "height checks", "scale", "slope"; and the same as
// words to translate (in the context "gate").
const char* GateName(GateKind kind);
Message GateTitle(GateKind kind);

// "pass", "fail", "not applicable" as words to translate (GateVerdictName
// gives the calibration file's names).
Message GateVerdictWord(GateVerdict verdict);

// "horizontal" or "height": a component, as the summary's keys begin.
Message ComponentWord(bool horizontal);

// A point's use as words: "both", "horizontal", "height", "check", "none"
// (PointUseName gives the calibration file's names).
Message PointUseWord(PointUse use);

// A gate's verdict and figures, as the summary's "gate" line words them
// after "gate NAME: ", e.g.
//   pass, largest 0.0060 m at "GP07", tolerance 0.0200 m
//   fail, 2 points over the tolerance, largest 0.0512 m at "BM1", tolerance 0.0300 m
//   pass, 0.085 ppm from 1, limit 100 ppm
//   not applicable: the rigid fit holds the scale at 1
//   fail: the fit failed
// Names are JSON-quoted unless quoteNames is false (the page escapes them).
std::string GateText(const CalibrationResult& check, const Gate& gate, bool quoteNames = true,
                     const Catalogue& words = Catalogue());

// The gate's figure without its verdict: the text after "pass, " or
// "fail, " above, or why the gate does not apply or failed without one.
std::string GateFigure(const CalibrationResult& check, const Gate& gate, bool quoteNames = true,
                       const Catalogue& words = Catalogue());

// The models chosen for the report over the flag file's selectors, and why
// fits or checks did not run, one sentence each, for the summary's note
// lines and the report's notes.
std::vector<std::string> CheckNotes(const CalibrationResult& check,
                                    const Catalogue& words = Catalogue());

// The geoid as the summary's "geoid:" line words it after "geoid: ": the
// grid, its checksum shortened, and the range of the points' undulations
// (m, whatever the local unit); empty without a geoid.
std::string GeoidText(const CalibrationResult& check, const Catalogue& words = Catalogue());
// "undulation U m to V m" over the points whose undulation is known; empty
// when none is.
std::string UndulationRangeText(const CalibrationResult& check,
                                const Catalogue& words = Catalogue());

// The failures of the fits to every point, one sentence each.
std::vector<std::string> FitFailures(const CalibrationResult& check,
                                     const Catalogue& words = Catalogue());

// Per point whose values are not finite in a component that ran: its label
// and the components ("horizontal", "height", "horizontal and height").
struct UnusablePoint {
  std::size_t point = 0;
  Message components;
};
std::vector<UnusablePoint> UnusablePoints(const CalibrationResult& check);

}  // namespace quorvin

#endif  // QUORVIN_REPORT_REPORTTEXT_H_
