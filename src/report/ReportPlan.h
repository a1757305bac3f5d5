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
#include <vector>

#include "calibration/Calibrate.h"
#include "report/PageText.h"
#include "text/Translate.h"

namespace quorvin {

// One control point as the plan draws it, px from the drawing's top left.
struct PlanMark {
  std::size_t point = 0;  // from 0
  double x = 0, y = 0;    // the marker's centre
  // A height fit ran: a circle of radius 7 filled with fill (the height
  // residual's colour, "#rrggbb"); otherwise a dot of radius 3.5.
  bool heightCircle = false;
  std::string fill;
  bool suspect = false;            // ringed (radius 13)
  PointUse use = PointUse::kBoth;  // check: a square of side 20; none: a dashed ring
  bool arrow = false;              // the exaggerated horizontal residual, from the centre
  double arrowX = 0, arrowY = 0;   // to its tip
  bool labelled = false;
  std::string label;              // the point's name (PointLabel), a far point's distance after it
  double labelX = 0, labelY = 0;  // the label's baseline start, or end when labelAnchorEnd
  bool labelAnchorEnd = false;
};

// A legend's line (from x1 to x2 at height y) with its text below it.
struct PlanLegendLine {
  double x1 = 0, x2 = 0, y = 0;
  std::string text;
};

struct PlanLegendCircle {
  double x = 0, y = 0;
  std::string fill;
  std::string text;  // below the circle
};

struct PlanText {
  double x = 0, y = 0;
  std::string text;
};

// Everything the plan draws: the frame, every drawable point, the scale bar
// and the legends. Texts are plain (not escaped).
struct PlanDrawing {
  std::size_t pointCount = 0;
  std::size_t drawable = 0;  // points with finite coordinates; 0: no plan
  double width = 0, height = 0;
  double exaggeration = 1;  // of the residual arrows
  std::vector<PlanMark> marks;
  PlanLegendLine scaleBar;                      // a ground length, drawn 4 px thick
  bool hasArrowLegend = false;                  // the horizontal fit ran
  PlanLegendLine arrowLegend;                   // a residual arrow and its length
  bool hasHeightLegend = false;                 // the height fit ran
  std::vector<PlanLegendCircle> heightCircles;  // minus to plus the tolerance
  PlanText heightCaption;
  bool hasUseLegend = false;  // a point is a check point or not used
  PlanText useLegend;         // where that legend starts (x, y), the check point's text
  std::string useLegendNone;  // the text of the points not used
  // Below the plan, when some points cannot be drawn; empty otherwise.
  std::string undrawnNote;
};

// The plan of check, laid out (what PlanSvg draws), its texts in the
// catalogue's words.
PlanDrawing PlanLayout(const CalibrationResult& check, const Catalogue& words = Catalogue());

// The plan as an SVG element with its legends and notes, HTML-escaped text
// throughout (for the report page), in the catalogue's words.
std::string PlanSvg(const CalibrationResult& check, const Catalogue& words = Catalogue());
// The same, appended to the page as it is made.
void AppendPlanSvg(const CalibrationResult& check, PageText* page,
                   const Catalogue& words = Catalogue());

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
// points, whatever the number of control points. Its titles and notes in
// words' language.
std::string PrecisionMapHtml(const CalibrationResult& check, const Catalogue& words = Catalogue());

constexpr int kMapNodes = 97;
constexpr std::size_t kPlanDots = 2000;

// The largest of 1, 2 and 5 times a power of ten that is not above value
// (value > 0); the plan's scale bar and exaggeration are such round numbers.
double RoundDownTo125(double value);

}  // namespace quorvin

#endif  // QUORVIN_REPORT_REPORTPLAN_H_
