// What the workbench page shows of a calibration, as one JSON document made
// from the report's own parts, so that the page and quorvin-report show the
// same figures in the same words:
//   {"refusal": null or the line quorvin-report would refuse the design with,
//    "summary": the summary quorvin-report prints (SummaryText),
//    "sections": {"warnings", "notes", "summary", "gates", "suspects",
//                 "refit"}: the report page's parts (ReportPageSections),
//    "tableHead": the point table's header row, "pointCount": N,
//    "labels": [every point's name], "uses": ["both", ...],
//    "suspects": [point numbers from 0], "plan": the plan (PlanLayout),
//    "save": {"possible", "why"}, "use": the --use text of the design,
//    "command": the command line that reproduces the design}
// The plan: {"width", "height", "drawable", "exaggeration", "x", "y",
// "point", "use" (0 both .. 4 none), "flags" (1 suspect, 2 height circle,
// 4 arrow, 8 labelled, 16 label anchored at its end), "fill", "ax", "ay",
// "label", "lx", "ly" per drawn point, "scaleBar", "arrowLegend",
// "heightLegend", "useLegend", "undrawnNote"}; the points' positions in
// tenths of a px (integers), the legends' px as the report's SVG writes them.
#ifndef QUORVIN_REPORT_WORKBENCH_WORKBENCHVIEW_H_
#define QUORVIN_REPORT_WORKBENCH_WORKBENCHVIEW_H_

#include <optional>
#include <string>

#include "calibration/Calibrate.h"
#include "report/workbench/WorkbenchDesign.h"

namespace quorvin {

// The view of result, the calibration of design.
std::string WorkbenchViewJson(const WorkbenchDesign& design, const CalibrationResult& result);

// The view of a design that was refused (a choice, a use entry, the
// pairing): the refusal and the command line, nothing else.
std::string RefusedViewJson(const WorkbenchDesign& design, const std::string& refusal);

// The plan of result (PlanLayout) as the view's "plan" member.
std::string PlanJson(const CalibrationResult& result);

// Every figure of result as numbers: per component whether it ran, its
// model, per point its fitted, first and final check residuals (east,
// north, up, size; null where unavailable), its fit statistics, s0 and
// degrees of freedom, its suspects; and the gates' verdicts and values.
std::string FiguresJson(const CalibrationResult& result);

// Why result cannot be saved as a calibration file (quorvin-report's
// WhyNotSaved), or nothing; and the file quorvin-report --save writes.
std::optional<std::string> WhyNotSavedText(const CalibrationResult& result);
std::string SavedCalibrationText(const CalibrationResult& result);

}  // namespace quorvin

#endif  // QUORVIN_REPORT_WORKBENCH_WORKBENCHVIEW_H_
