/*
 * Writes a calibration as the JSON that the page draws from. WorkbenchViewJson gathers the main
 * view: it takes texts and table parts from the report's functions, embeds the plan from PlanJson,
 * and gives way to RefusedViewJson when the result holds a refusal. FiguresJson is separate and
 * gives bare numbers in place of finished texts. Many of the arrays are parallel, by point in the
 * view and by mark in the plan, so an entry may be empty or null but must not be left out.
 */
#include "report/workbench/WorkbenchView.h"

#include <cmath>

#include "calibration/CalibrationFile.h"
#include "driver/CalibrationFlags.h"
#include "report/ReportHtml.h"
#include "report/ReportPlan.h"
#include "report/ReportRun.h"
#include "report/ReportText.h"
#include "report/workbench/JsonText.h"
#include "text/Format.h"

namespace quorvin {

namespace {

// A position px as the report's SVG writes it (one decimal).
void Px(double value, JsonText* json) { json->Raw(PrintfText("%.1f", value)); }

// One y serves both ends, as the legend's lines are horizontal.
void LegendLine(const char* key, const PlanLegendLine& line, JsonText* json) {
  json->Key(key);
  json->BeginObject();
  json->Key("x1");
  Px(line.x1, json);
  json->Key("x2");
  Px(line.x2, json);
  json->Key("y");
  Px(line.y, json);
  json->Key("text");
  json->String(line.text);
  json->EndObject();
}

// An unavailable residual becomes null and is not skipped, so each later entry keeps its index in
// the list.
void ResidualJson(const Residual& r, JsonText* json) {
  if (!r.available) {
    json->Null();
    return;
  }
  json->BeginObject();
  json->Key("east");
  json->Number(r.east);
  json->Key("north");
  json->Number(r.north);
  json->Key("up");
  json->Number(r.up);
  json->Key("size");
  json->Number(r.size);
  json->EndObject();
}

void Residuals(const char* key, const std::vector<Residual>& list, JsonText* json) {
  json->Key(key);
  json->BeginArray();
  for (const Residual& r : list) ResidualJson(r, json);
  json->EndArray();
}

// No member is left out when count is 0, so a reader has to look at count before making use of the
// others.
void Statistics(const char* key, const ResidualStatistics& s, JsonText* json) {
  json->Key(key);
  json->BeginObject();
  json->Key("count");
  json->Size(s.count);
  json->Key("rms");
  json->Number(s.rms);
  json->Key("largest");
  json->Number(s.largest);
  json->Key("largestPoint");
  json->Size(s.largestPoint);
  json->EndObject();
}

void ComponentFigures(const ComponentResult& c, JsonText* json) {
  json->BeginObject();
  json->Key("ran");
  json->Bool(c.ran);
  // A component that did not run gives {"ran": false} and nothing more, so a reader has to test
  // ran before reaching for the other members.
  if (c.ran) {
    json->Key("model");
    json->String(ModelText(c.parameters));
    Residuals("fitted", c.fitted, json);
    Residuals("firstCheck", c.firstCheck, json);
    Residuals("finalCheck", c.finalCheck, json);
    Statistics("fittedStatistics", c.fittedStatistics, json);
    Statistics("firstCheckStatistics", c.firstCheckStatistics, json);
    Statistics("checkPointStatistics", c.checkPointStatistics, json);
    json->Key("s0");
    json->Number(c.unitWeight.s0);
    json->Key("degreesOfFreedom");
    json->Size(c.unitWeight.degreesOfFreedom);
    json->Key("suspects");
    json->BeginArray();
    for (const Suspect& s : c.suspects) json->Size(s.point);
    json->EndArray();
  }
  json->EndObject();
}

}  // namespace

// An empty optional means that the result can be saved; otherwise it holds the reason, which the
// callers show to the user.
std::optional<std::string> WhyNotSavedText(const CalibrationResult& result) {
  return WhyNotSaved(result);
}

// Does not check whether the result may be saved: callers ask WhyNotSavedText first, as save and
// apply do.
std::string SavedCalibrationText(const CalibrationResult& result) {
  return CalibrationFileText(result, "quorvin-report", kVersion);
}

// Writes the marks column by column and not as one object each: entry i of every array from x to
// label belongs to d.marks[i]. The point array leads from a mark back to its point in the
// calibration, since a mark's place in the list need not be the point's index.
std::string PlanJson(const CalibrationResult& result) {
  const PlanDrawing d = PlanLayout(result);
  JsonText json;
  json.BeginObject();
  json.Key("width");
  json.Number(d.width);
  json.Key("height");
  json.Number(d.height);
  json.Key("pointCount");
  json.Size(d.pointCount);
  json.Key("drawable");
  json.Size(d.drawable);
  json.Key("exaggeration");
  json.Number(d.exaggeration);
  // Pairs each JSON key with a field of PlanMark, so that one loop writes all six position
  // columns.
  const struct {
    const char* key;
    double PlanMark::*member;
  } positions[] = {{"x", &PlanMark::x},       {"y", &PlanMark::y},       {"ax", &PlanMark::arrowX},
                   {"ay", &PlanMark::arrowY}, {"lx", &PlanMark::labelX}, {"ly", &PlanMark::labelY}};
  // The points' positions in tenths of a px (integers: quick to write and
  // to read, for plans of ten thousand points).
  for (const auto& p : positions) {
    json.Key(p.key);
    json.BeginArray();
    // llround goes to the nearest integer, halves away from zero: 12.34 px becomes 123, and the
    // reader divides by ten to get 12.3.
    for (const PlanMark& m : d.marks) json.Integer(std::llround(m.*p.member * 10));
    json.EndArray();
  }
  json.Key("point");
  json.BeginArray();
  for (const PlanMark& m : d.marks) json.Size(m.point);
  json.EndArray();
  json.Key("use");
  json.BeginArray();
  // These are the enumerators' own values, so reordering PointUse would change what the page is
  // told.
  for (const PlanMark& m : d.marks) json.Integer(static_cast<int>(m.use));
  json.EndArray();
  json.Key("flags");
  json.BeginArray();
  for (const PlanMark& m : d.marks) {
    // Five yes-or-no properties packed into one integer. A suspect mark with an arrow and a label
    // whose anchor is not at the end gives 1 + 4 + 8 = 13. The page has to test the same bits.
    json.Integer((m.suspect ? 1 : 0) | (m.heightCircle ? 2 : 0) | (m.arrow ? 4 : 0) |
                 (m.labelled ? 8 : 0) | (m.labelAnchorEnd ? 16 : 0));
  }
  json.EndArray();
  json.Key("fill");
  json.BeginArray();
  for (const PlanMark& m : d.marks) json.String(m.fill);
  json.EndArray();
  json.Key("label");
  json.BeginArray();
  // An unlabelled mark still writes an empty string, to keep the labels in step with the other
  // columns.
  for (const PlanMark& m : d.marks) json.String(m.labelled ? m.label : std::string());
  json.EndArray();
  LegendLine("scaleBar", d.scaleBar, &json);
  // The scale bar is always there, but the arrow, height and use legends are left out altogether
  // when the plan has none, so a reader has to test for their keys.
  if (d.hasArrowLegend) LegendLine("arrowLegend", d.arrowLegend, &json);
  if (d.hasHeightLegend) {
    json.Key("heightLegend");
    json.BeginObject();
    json.Key("circles");
    json.BeginArray();
    for (const PlanLegendCircle& c : d.heightCircles) {
      json.BeginObject();
      json.Key("x");
      Px(c.x, &json);
      json.Key("y");
      Px(c.y, &json);
      json.Key("fill");
      json.String(c.fill);
      json.Key("text");
      json.String(c.text);
      json.EndObject();
    }
    json.EndArray();
    json.Key("x");
    Px(d.heightCaption.x, &json);
    json.Key("y");
    Px(d.heightCaption.y, &json);
    json.Key("text");
    json.String(d.heightCaption.text);
    json.EndObject();
  }
  if (d.hasUseLegend) {
    json.Key("useLegend");
    json.BeginObject();
    json.Key("x");
    Px(d.useLegend.x, &json);
    json.Key("y");
    Px(d.useLegend.y, &json);
    json.Key("check");
    json.String(d.useLegend.text);
    json.Key("none");
    json.String(d.useLegendNone);
    json.EndObject();
  }
  json.Key("undrawnNote");
  json.String(d.undrawnNote);
  json.EndObject();
  return json.Take();
}

// The view for a design without a usable calibration: the reason, the command and the use choice,
// with no sections, table or plan. A reader tells the two views apart by refusal, which is a text
// here and null in the full view.
std::string RefusedViewJson(const WorkbenchDesign& design, const std::string& refusal) {
  JsonText json;
  json.BeginObject();
  json.Key("refusal");
  json.String(refusal);
  json.Key("command");
  json.String(WorkbenchCommandLine(design));
  json.Key("use");
  json.String(design.choices.use);
  json.EndObject();
  return json.Take();
}

std::string WorkbenchViewJson(const WorkbenchDesign& design, const CalibrationResult& result) {
  if (result.refusal) return RefusedViewJson(design, result.refusal->English());
  JsonText json;
  json.BeginObject();
  json.Key("refusal");
  json.Null();
  json.Key("summary");
  json.String(SummaryText(result, std::string()));
  const ReportSections sections = ReportPageSections(result);
  json.Key("sections");
  json.BeginObject();
  json.Key("warnings");
  json.String(sections.warnings);
  json.Key("notes");
  json.String(sections.notes);
  json.Key("summary");
  json.String(sections.summary);
  json.Key("gates");
  json.String(sections.gates);
  json.Key("suspects");
  json.String(sections.suspects);
  json.Key("refit");
  json.String(sections.refit);
  json.EndObject();
  json.Key("tableHead");
  json.String(PointTableHead(result));
  json.Key("pointCount");
  json.Size(result.pointCount());
  json.Key("labels");
  json.BeginArray();
  for (std::size_t i = 0; i < result.pointCount(); ++i) json.String(PointLabel(result, i));
  json.EndArray();
  json.Key("uses");
  json.BeginArray();
  for (std::size_t i = 0; i < result.pointCount(); ++i) {
    // A point past the end of result.use counts as kBoth, so uses has one entry for each point
    // even when that list is shorter or empty.
    json.String(PointUseName(i < result.use.size() ? result.use[i] : PointUse::kBoth));
  }
  json.EndArray();
  json.Key("suspects");
  json.BeginArray();
  // Horizontal suspects come first, then those in height, and a point suspected in both is listed
  // twice: 3 and 7 with 7 give 3, 7, 7.
  for (const ComponentResult* c : {&result.horizontal, &result.height}) {
    for (const Suspect& s : c->suspects) json.Size(s.point);
  }
  json.EndArray();
  json.Key("plan");
  json.Raw(PlanJson(result));
  json.Key("save");
  json.BeginObject();
  // Asked once for both members, so possible and why cannot disagree.
  const std::optional<std::string> why = WhyNotSavedText(result);
  json.Key("possible");
  json.Bool(!why);
  json.Key("why");
  json.String(why ? *why : std::string());
  json.EndObject();
  json.Key("use");
  json.String(design.choices.use);
  json.Key("command");
  json.String(WorkbenchCommandLine(design));
  json.EndObject();
  return json.Take();
}

// Looks at neither the refusal nor the session, so the caller has to make sure that the result is
// a finished calibration.
std::string FiguresJson(const CalibrationResult& result) {
  JsonText json;
  json.BeginObject();
  json.Key("pointCount");
  json.Size(result.pointCount());
  json.Key("horizontal");
  ComponentFigures(result.horizontal, &json);
  json.Key("height");
  ComponentFigures(result.height, &json);
  json.Key("gates");
  json.BeginArray();
  // The gates keep the result's order, and each is named by its key, so a comparison can match
  // them by name.
  for (const Gate& gate : result.gates) {
    json.BeginObject();
    json.Key("gate");
    json.String(GateKey(gate.kind));
    json.Key("verdict");
    json.String(GateVerdictName(gate.verdict));
    json.Key("value");
    json.Number(gate.value);
    json.Key("limit");
    json.Number(gate.limit);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return json.Take();
}

}  // namespace quorvin
