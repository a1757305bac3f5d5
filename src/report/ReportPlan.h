// The plan of a calibration report: an inline SVG of the control points at
// their local grid positions (their projected ones when the lists do not
// pair), north up, with the horizontal residuals as exaggerated arrows, the
// height residuals as coloured circles (red: local above fitted, blue: below,
// full colour at the tolerance), suspects ringed, check points and points
// not used marked, a scale bar and the legends. Coordinates are metres, the
// drawing's pixels.
#ifndef QUORVIN_REPORT_REPORTPLAN_H_
#define QUORVIN_REPORT_REPORTPLAN_H_

#include <cstddef>
#include <string>

#include "calibration/Calibrate.h"

namespace quorvin {

// The plan as an SVG element with its legends and notes, HTML-escaped text
// throughout (for the report page).
std::string PlanSvg(const CalibrationResult& check);

// The map of the calibration's predicted precision (calibration/
// PointPrecision.h) over the site and beyond it, as HTML: an inline SVG of
// one square panel per component whose precision can be predicted (the
// horizontal one: the root mean square length of a carried point's
// horizontal error, sqrt(sigmaE^2 + sigmaN^2); the height one: sigmaH), local
// grid east to the right and north up, three times the control area's
// larger span across and centred on it, with contour lines at round levels
// (labelled, millimetres in a grid in metres, else the grid's unit), the
// tolerance's contour in red and the region beyond it shaded, the area the
// fitted control points enclose dashed and (up to kPlanDots points) the
// points themselves; then one line per component giving the predicted
// figure at the area's centre and at its farthest point and how far from
// the centre the figure first reaches the tolerance. Empty when no fit ran;
// a component whose precision cannot be predicted is said so instead of
// drawn. Each panel samples its figure on a grid of kMapNodes x kMapNodes
// points, whatever the number of control points.
std::string PrecisionMapHtml(const CalibrationResult& check);

constexpr int kMapNodes = 97;
constexpr std::size_t kPlanDots = 2000;

// The largest of 1, 2 and 5 times a power of ten that is not above value
// (value > 0); the plan's scale bar and exaggeration are such round numbers.
double RoundDownTo125(double value);

}  // namespace quorvin

#endif  // QUORVIN_REPORT_REPORTPLAN_H_
