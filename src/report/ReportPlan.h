// The plan of a calibration report: an inline SVG of the control points at
// their local grid positions (their projected ones when the lists do not
// pair), north up, with the horizontal residuals as exaggerated arrows, the
// height residuals as coloured circles (red: local above fitted, blue: below,
// full colour at the tolerance), suspects ringed, check points and points
// not used marked, a scale bar and the legends. Coordinates are metres, the
// drawing's pixels.
#ifndef QUORVIN_REPORT_REPORTPLAN_H_
#define QUORVIN_REPORT_REPORTPLAN_H_

#include <string>

#include "calibration/Calibrate.h"
#include "report/PageText.h"

namespace quorvin {

// The plan as an SVG element with its legends and notes, HTML-escaped text
// throughout (for the report page).
std::string PlanSvg(const CalibrationResult& check);
// The same, appended to the page as it is made.
void AppendPlanSvg(const CalibrationResult& check, PageText* page);

// The largest of 1, 2 and 5 times a power of ten that is not above value
// (value > 0); the plan's scale bar and exaggeration are such round numbers.
double RoundDownTo125(double value);

}  // namespace quorvin

#endif  // QUORVIN_REPORT_REPORTPLAN_H_
