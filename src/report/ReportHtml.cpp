/*
 * Turns a finished CalibrationResult into one HTML page, built as text fragments joined in reading
 * order. A Page value carries the result and the catalogue of the page's language through the
 * builders, which look up each phrase as a Message, fill its named arguments and return or append
 * HTML. Because phrases are HTML already, plain text such as point names, file paths and warnings
 * has to pass through HtmlText or AppendHtmlText exactly once on its way in. ReportPageSections
 * and the PointTable functions give parts of the page on their own; MakePage puts the same parts
 * together with the plan and the precision section. It writes into a PageText, made with a Put by
 * WriteReportHtml and without one by ReportHtml, so both produce the page through the same steps.
 */
#include "report/ReportHtml.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "fitting/Precision.h"
#include "report/PageText.h"
#include "report/ReportPlan.h"
#include "report/ReportText.h"
#include "results/ParameterText.h"
#include "text/Format.h"
#include "text/TextEncoding.h"
#include "text/Translate.h"

namespace quorvin {

namespace {

// Length in bytes of the UTF-8 character starting at text[i] when it is a
// well-formed (Utf8SequenceLength), printable one: no C0 or C1 control, no
// DEL, no non-character U+FFFE/U+FFFF; 0 otherwise.
std::size_t PrintableUtf8Length(const std::string& text, std::size_t i) {
  const std::size_t length = Utf8SequenceLength(text, i);
  if (length == 0) return 0;
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  // One byte is printable from 0x20 to 0x7e. Tab and line feed fall outside, so AppendHtmlText
  // shows them as \x09 and \x0A instead of letting the browser fold them into a space.
  if (length == 1) return lead >= 0x20 && lead < 0x7f ? 1 : 0;
  // The shift leaves the payload bits of the lead byte: 0x1f for two bytes, 0x0f for three, 0x07
  // for four. For C3 A9 the lead gives 3, and the loop makes (3 << 6) | 0x29 = 0xe9.
  std::uint32_t code = lead & (0x7fu >> length);
  for (std::size_t k = 1; k < length; ++k) {
    code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3fu);
  }
  // A well-formed sequence of two or more bytes encodes at least 0x80, so the first test catches
  // just the C1 controls, 0x80 to 0x9f: C2 85 gives 0x85 and is refused.
  if (code <= 0x9f || code == 0xfffe || code == 0xffff) return 0;
  return length;
}

// Writes four decimals and no unit, and converts nothing. It serves lengths in the local unit as
// well as metres on the projection's grid, so the caller has to supply the unit that fits:
// UnitSuffix for the former, the phrase itself for the latter.
std::string Metres(double value) { return Decimal(value, 4); }

// The local grid's unit, for the residuals and the figures made of them.
std::string Symbol(const CalibrationResult& check) {
  return LocalUnitSymbol(check.calibration.unit);
}
// Carries its own leading space, so it goes directly behind a number.
std::string UnitSuffix(const CalibrationResult& check) { return " " + Symbol(check); }

// What the page says, in its words. Formats are HTML as they stand (a
// translation keeps their markup and adds none); every argument that is not
// HTML (a point's name, a message of the calibration) is escaped where it is
// put in.
class Page {
 public:
  Page(const CalibrationResult& check, const Catalogue& words) : check(check), words(words) {}
  // The result is HTML and is not escaped, which is right for phrases of the page. A message that
  // holds plain text, such as a failure or a diagnosis, goes through Escaped before it becomes an
  // argument here.
  std::string operator()(const Message& m) const { return m.In(words); }
  // A message that is plain text, escaped.
  std::string Escaped(const Message& m) const { return HtmlText(m.In(words)); }

  // References, not copies: the result and the catalogue must outlive the Page. The public
  // functions build one on the stack for the length of a call.
  const CalibrationResult& check;
  const Catalogue& words;
};

// Both arguments go in as HTML, so anything that is plain text must be escaped by the caller.
std::string Row(const std::string& label, const std::string& value) {
  return "<tr><th>" + label + "</th><td>" + value + "</td></tr>\n";
}

std::string StatisticsValue(const Page& page, const ResidualStatistics& s) {
  // With no residual behind the statistics there is no largest one and no point to name, so
  // largestPoint must not be looked up.
  if (s.count == 0) return page(Msg("none available"));
  const std::string unit = UnitSuffix(page.check);
  return page(Msg("RMS {rms}; largest {largest} at {name}")
                  .With("rms", Metres(s.rms) + unit)
                  .With("largest", Metres(s.largest) + unit)
                  .With("name", HtmlText(PointLabel(page.check, s.largestPoint))));
}

// Takes from c just the kind of model, which chooses the wording, and all figures from w. That
// lets RefitSection pass the calibration's component together with the refit's unit weight. For
// example, 10 coordinates less 4 terms read as 6 degrees of freedom.
std::string UnitWeightValue(const Page& page, const ComponentResult& c, const UnitWeight& w) {
  const bool horizontal = IsHorizontalModel(c.model);
  const Message dof =
      (horizontal ? MsgN("{n} degree of freedom ({coordinates} coordinates less {terms} terms)",
                         "{n} degrees of freedom ({coordinates} coordinates less {terms} terms)",
                         w.degreesOfFreedom)
                  : MsgN("{n} degree of freedom ({coordinates} heights less {terms} terms)",
                         "{n} degrees of freedom ({coordinates} heights less {terms} terms)",
                         w.degreesOfFreedom))
          .With("coordinates", std::to_string(w.coordinates))
          .With("terms", std::to_string(w.terms));
  // The standard error of unit weight divides by the degrees of freedom, so with none there is no
  // figure to give. A similarity through two points is such a case: 4 coordinates less 4 terms
  // leave 0. The counts are still written, to show the reason.
  if (w.degreesOfFreedom == 0) {
    return page(Msg("unavailable: {dof}, no redundancy").With("dof", dof));
  }
  return page((horizontal ? Msg("{s0} per coordinate; {dof}") : Msg("{s0}; {dof}"))
                  .With("s0", Metres(w.s0) + UnitSuffix(page.check))
                  .With("dof", dof));
}

// The rows of one component's fit and figures.
std::string ComponentRows(const Page& page, bool horizontal, const ComponentResult& c) {
  // The flag horizontal chooses the labels alone; the model of c chooses the rows of the fit.
  const CalibrationResult& check = page.check;
  const Message component = horizontal ? MsgC("page", "Horizontal") : MsgC("page", "Height");
  std::string html;
  // The parameters below come from check.horizontal and check.height, not from c. So c must be one
  // of these two components: with heightWithoutGeoid the rows of the fit would show the parameters
  // of the fit with the geoid beside the statistics of the one without it.
  switch (c.model) {
    case FitModel::kSimilarity:
    case FitModel::kRigid: {
      const SimilarityParameters& p = check.horizontal.parameters.similarity;
      // Both horizontal models keep their result in SimilarityParameters. The rigid one has its
      // scale held at 1, so it is described in words and not printed as a fitted figure.
      if (c.model == FitModel::kSimilarity) {
        html += Row(page(Msg("Horizontal fit")),
                    page(Msg("similarity: scale {ppm} ppm (Scale {scale}); rotation {rotation} "
                             "clockwise ({degrees}\xc2\xb0)")
                             .With("ppm", Decimal(ScalePpm(p.Scale), 3))
                             .With("scale", Decimal(p.Scale, 12))
                             .With("rotation", DegreesMinutesSeconds(p.Rotate))
                             .With("degrees", Decimal(p.Rotate, 9))));
      } else {
        html += Row(page(Msg("Horizontal fit")),
                    page(Msg("rigid: scale held at 1; rotation {rotation} clockwise "
                             "({degrees}\xc2\xb0)")
                             .With("rotation", DegreesMinutesSeconds(p.Rotate))
                             .With("degrees", Decimal(p.Rotate, 9))));
      }
      // Shared by both horizontal models. These lengths are in metres whatever the local unit is,
      // and the phrase says so, hence no UnitSuffix here, unlike the residual rows further down.
      html += Row(page(Msg("Horizontal centre and shift (projected grid)")),
                  page(Msg("centre E {centreE}, N {centreN} m on the projection's grid; shift E "
                           "{shiftE}, N {shiftN} m from it to the local grid, in metres")
                           .With("centreE", Metres(p.Startx))
                           .With("centreN", Metres(p.Starty))
                           .With("shiftE", Metres(p.Offsetx))
                           .With("shiftN", Metres(p.Offsety))));
      break;
    }
    case FitModel::kInclinedPlane: {
      const InclinedPlaneParameters& p = check.height.parameters.inclinedPlane;
      html += Row(page(Msg("Height fit")),
                  page(Msg("inclined plane: slope east {east} ppm, slope north {north} ppm")
                           .With("east", Decimal(p.ppmE, 3))
                           .With("north", Decimal(p.ppmN, 3))));
      // On an inclined plane the shift differs from place to place, so it is given together with
      // the position where it holds.
      html += Row(page(Msg("Height shift")),
                  page(Msg("{shift} m at E {east}, N {north} m on the projection's grid")
                           .With("shift", Metres(p.altbase))
                           .With("east", Metres(p.Startx))
                           .With("north", Metres(p.Starty))));
      break;
    }
    case FitModel::kQuadraticSurface: {
      const QuadraticSurfaceParameters& p = check.height.parameters.quadraticSurface;
      // The coefficients are written with nine significant digits instead of fixed decimals
      // because the terms per metre can be very small: 1.5e-7 would become 0.0000 with four
      // decimals. X0 is a northing and Y0 an easting, the reverse of the usual reading of x and y,
      // and the phrase names them accordingly.
      html += Row(page(Msg("Height fit")),
                  page(Msg("quadratic surface: A {a}, B {b}, C {c} 1/m, D {d} 1/m, E {e} 1/m, "
                           "F {f} m; origin northing X0 {x0}, easting Y0 {y0} m on the "
                           "projection's grid")
                           .With("a", PrintfText("%.9g", p.A))
                           .With("b", PrintfText("%.9g", p.B))
                           .With("c", PrintfText("%.9g", p.C))
                           .With("d", PrintfText("%.9g", p.D))
                           .With("e", PrintfText("%.9g", p.E))
                           .With("f", PrintfText("%.4f", p.F))
                           .With("x0", PrintfText("%.4f", p.X0))
                           .With("y0", PrintfText("%.4f", p.Y0))));
      break;
    }
    // The shift is one number for every point, so no position goes with it. The wording depends on
    // the geoid because that decides which heights the shift is added to.
    case FitModel::kHeightShift:
      html += Row(page(Msg("Height fit")),
                  page((check.design.geoid
                            ? Msg("height shift: {shift} m added to every height above the geoid")
                            : Msg("height shift: {shift} m added to every ellipsoidal height"))
                           .With("shift", Metres(check.height.parameters.heightShift.shift))));
      break;
  }
  // The number of fit points stands in the explanation of the RMS, so a reader sees how many
  // residuals it rests on. It is a Message of its own because its singular and plural differ.
  const Message points = MsgN("{n} fit point", "{n} fit points", c.fitPoints);
  html += Row(page(Msg("{component} residuals").With("component", component)),
              page((IsHorizontalModel(c.model)
                        ? Msg("{statistics} (RMS: the root mean square of the residual lengths "
                              "over the {points})")
                        : Msg("{statistics} (RMS: the root mean square of the residual "
                              "magnitudes over the {points})"))
                       .With("statistics", StatisticsValue(page, c.fittedStatistics))
                       .With("points", points)));
  html +=
      Row(page(Msg("{component} s0 (standard error of unit weight)").With("component", component)),
          UnitWeightValue(page, c, c.unitWeight));
  // PrecisionText returns plain text already in the page's language, so it is escaped here and not
  // looked up again.
  html += Row(
      page(Msg("{component} precision (\xcf\x83 of the parameters)").With("component", component)),
      HtmlText(PrecisionText(check, c, page.words)));
  // The tolerance stands in the same row as the check residuals because these are the figures it
  // is compared with, both in the local unit.
  html += Row(page(Msg("{component} check residuals, first round").With("component", component)),
              page(Msg("{statistics}; each fit point left out in turn, every other fit point "
                       "in; tolerance {tolerance}")
                       .With("statistics", StatisticsValue(page, c.firstCheckStatistics))
                       .With("tolerance", Metres(c.tolerance) + UnitSuffix(check))));
  // This second set of figures differs from the first round just by the suspects left out, so
  // without suspects the row is omitted.
  if (!c.suspects.empty()) {
    html += Row(
        page(Msg("{component} check residuals, suspects left out").With("component", component)),
        page(Msg("{statistics}; the fit points that are not suspects, each left out in "
                 "turn with the suspects")
                 .With("statistics", StatisticsValue(page, c.nonSuspectCheckStatistics))));
  }
  // Check points take no part in the fit, so their figures are kept apart from those of the fit
  // points and appear only when there are such points.
  if (c.checkPoints > 0) {
    html +=
        Row(page(Msg("{component} check points").With("component", component)),
            page(Msg("{statistics}; {points} against the fit, none of them in it")
                     .With("statistics", StatisticsValue(page, c.checkPointStatistics))
                     .With("points", MsgN("{n} check point", "{n} check points", c.checkPoints))));
  }
  return html;
}

std::string SummaryTable(const Page& page) {
  const CalibrationResult& check = page.check;
  std::string html = "<table class=\"summary\">\n";
  // The counts are parts of the total, not additions to it: "12; 2 check points; 1 not used" means
  // 12 points in all, not 15.
  std::size_t checks = 0, unused = 0;
  for (PointUse u : check.use) {
    if (u == PointUse::kCheck) ++checks;
    if (u == PointUse::kNone) ++unused;
  }
  std::string points = std::to_string(check.pointCount());
  if (checks > 0) {
    points +=
        page(Msg("; {points}").With("points", MsgN("{n} check point", "{n} check points", checks)));
  }
  if (unused > 0) {
    points += page(Msg("; {count} not used").With("count", std::to_string(unused)));
  }
  html += Row(page(Msg("Control points")), points);
  html += Row(page(Msg("Projection")),
              HtmlText(ProjectionText(check.calibration.projection, page.words)));
  // A component that did not run has no model or statistics to show, so its rows are left out
  // entirely.
  if (check.horizontal.ran) html += ComponentRows(page, true, check.horizontal);
  if (check.height.ran) html += ComponentRows(page, false, check.height);
  if (check.design.geoid) {
    const GeoidModel& g = *check.design.geoid;
    // The text of the range may be empty. The phrase without the trailing {undulations} clause is
    // then used, so that the sentence does not end in a dangling semicolon.
    const std::string range = UndulationRangeText(check, page.words);
    html += Row(
        page(Msg("Geoid")),
        page((range.empty() ? Msg("the undulation of <code>{grid}</code> ({path}, {bytes} bytes, "
                                  "SHA-256 <code>{sha256}</code>) is taken from every ellipsoidal "
                                  "height before the height fit")
                            : Msg("the undulation of <code>{grid}</code> ({path}, {bytes} bytes, "
                                  "SHA-256 <code>{sha256}</code>) is taken from every ellipsoidal "
                                  "height before the height fit; {undulations}")
                                  .With("undulations", HtmlText(range)))
                 .With("grid", HtmlText(g.grid))
                 .With("path", HtmlText(g.path))
                 .With("bytes", std::to_string(g.bytes))
                 .With("sha256", g.sha256)));
  }
  return html + "</table>\n";
}

// The height fit with the geoid and without it (the same model on the
// ellipsoidal heights), side by side.
std::string GeoidSection(const Page& page) {
  const CalibrationResult& check = page.check;
  const ComponentResult& with = check.height;
  const ComponentResult& without = check.heightWithoutGeoid;
  // The comparison needs both height fits. Without them the empty text makes the whole section,
  // heading included, disappear from the page.
  if (!check.design.geoid || !with.ran || !without.ran) return "";
  // The label is a phrase and is looked up here; the two values must be HTML already.
  const auto row = [&](const Message& label, const std::string& a, const std::string& b) {
    return "<tr><th>" + page(label) + "</th><td>" + a + "</td><td>" + b + "</td></tr>\n";
  };
  std::string html =
      "<h2>" + page(Msg("Geoid")) + "</h2>\n<p>" +
      page(Msg("The same height model fitted to the heights above the geoid (the calibration) "
               "and to the ellipsoidal heights as measured. The geoid helps where its check "
               "residuals are the smaller: the model then has less to bend to.")) +
      "</p>\n<table class=\"refit\">\n<tr><th></th><th>" + page(Msg("With the geoid")) +
      "</th><th>" + page(Msg("Without the geoid")) + "</th></tr>\n";
  html += row(Msg("Height fit"), HtmlText(ModelText(with.parameters, page.words)),
              HtmlText(ModelText(without.parameters, page.words)));
  html += row(Msg("Height residuals"), StatisticsValue(page, with.fittedStatistics),
              StatisticsValue(page, without.fittedStatistics));
  // Each column passes its own component, since the two fits keep separate unit weights, although
  // they use the same height model.
  html += row(Msg("Height s0"), UnitWeightValue(page, with, with.unitWeight),
              UnitWeightValue(page, without, without.unitWeight));
  html += row(Msg("Height check residuals, first round"),
              StatisticsValue(page, with.firstCheckStatistics),
              StatisticsValue(page, without.firstCheckStatistics));
  // The count of the fit with the geoid decides for both columns, so a row is written for both or
  // for neither.
  if (with.checkPoints > 0) {
    html += row(Msg("Height check points"), StatisticsValue(page, with.checkPointStatistics),
                StatisticsValue(page, without.checkPointStatistics));
  }
  return html + "</table>\n";
}

std::string GateSection(const Page& page) {
  const CalibrationResult& check = page.check;
  // Gates judge fits. When neither component ran there is nothing to judge, and the section is
  // dropped rather than shown with an empty table.
  if (!check.horizontal.ran && !check.height.ran) return "";
  std::string html = "<h2>" + page(Msg("Gates")) + "</h2>\n<p>" +
                     page(Msg("The calibration passes when no gate fails; a failed gate ends "
                              "the run with status 3.")) +
                     "</p>\n<table class=\"gates\">\n<tr><th>" + page(Msg("Gate")) + "</th><th>" +
                     page(Msg("Verdict")) + "</th><th>" + page(Msg("Figure")) + "</th></tr>\n";
  for (const Gate& gate : check.gates) {
    // The class is what kStyle colours by: pass green, fail red. A verdict that is neither of the
    // two gets the grey of "na", so it is not mistaken for a pass.
    const char* cls = gate.verdict == GateVerdict::kPass   ? "pass"
                      : gate.verdict == GateVerdict::kFail ? "fail"
                                                           : "na";
    // The verdict stands in its own cell.
    const std::string figure = HtmlText(GateFigure(check, gate, false, page.words));
    html += std::string("<tr class=\"") + cls + "\"><td>" + page(GateTitle(gate.kind)) +
            "</td><td class=\"" + cls + "\">" + page(GateVerdictWord(gate.verdict)) + "</td><td>" +
            figure + "</td></tr>\n";
  }
  return html + "</table>\n";
}

// The calibration beside its refit without the suspects, per component with
// suspects.
std::string RefitSection(const Page& page) {
  const CalibrationResult& check = page.check;
  std::string rows;
  // The members are references so that the component results are not copied. The order here is the
  // order of the rows: horizontal first.
  const struct {
    bool horizontal;
    const ComponentResult& c;
  } components[] = {{true, check.horizontal}, {false, check.height}};
  for (const auto& component : components) {
    const ComponentResult& c = component.c;
    // withoutSuspects is filled only when a refit was made, so it has to be tested before it is
    // read in the next line.
    if (!c.ran || !c.withoutSuspects) continue;
    const SuspectFreeRefit& r = *c.withoutSuspects;
    const Message l = component.horizontal ? MsgC("page", "Horizontal") : MsgC("page", "Height");
    const auto row = [](const std::string& label, const std::string& a, const std::string& b) {
      return "<tr><th>" + label + "</th><td>" + a + "</td><td>" + b + "</td></tr>\n";
    };
    const std::string fit = page(component.horizontal ? Msg("Horizontal fit") : Msg("Height fit"));
    // A failed refit has no parameters or statistics to compare. The calibration's model is set
    // beside the reason in a single row, and the remaining rows of this component are skipped.
    if (r.failure) {
      rows += row(fit, HtmlText(ModelText(c.parameters, page.words)),
                  page(Msg("failed: {failure}").With("failure", page.Escaped(*r.failure))));
      continue;
    }
    rows += row(fit, HtmlText(ModelText(c.parameters, page.words)),
                HtmlText(ModelText(r.parameters, page.words)));
    rows +=
        row(page(Msg("{component} residuals").With("component", l)),
            StatisticsValue(page, c.fittedStatistics), StatisticsValue(page, r.fittedStatistics));
    // c goes in for both columns because just its model is read, and the refit uses the same one;
    // the figures come from the two unit weights.
    rows += row(page(Msg("{component} s0").With("component", l)),
                UnitWeightValue(page, c, c.unitWeight), UnitWeightValue(page, c, r.unitWeight));
    // The move is the difference between the two fits, so the calibration's own column holds a
    // dash. With a count of 0 no point could be compared, and largestPoint must not be looked up.
    rows += row(page(Msg("{component} move of the fitted values").With("component", l)), "&#8212;",
                r.change.count == 0
                    ? page(Msg("none available"))
                    : page(Msg("largest {largest} at {name}; RMS {rms} over the control points")
                               .With("largest", Metres(r.change.largest) + UnitSuffix(check))
                               .With("name", HtmlText(PointLabel(check, r.change.largestPoint)))
                               .With("rms", Metres(r.change.rms) + UnitSuffix(check))));
  }
  // The rows are collected before the heading is written, so a calibration without any refit gets
  // no heading over an empty table.
  if (rows.empty()) return "";
  return "<h2>" + page(Msg("Refit without the suspects")) + "</h2>\n<p>" +
         page(Msg("What leaving the suspects out would change: the calibration as fitted (with "
                  "them) beside the same model fitted to the other fit points. The report "
                  "neither drops them nor saves the refit; mark a point <code>none</code> or "
                  "<code>check</code> with --use to leave it out.")) +
         "</p>\n<table class=\"refit\">\n<tr><th></th><th>" +
         page(Msg("The calibration (all fit points)")) + "</th><th>" +
         page(Msg("Suspects left out")) + "</th></tr>\n" + rows + "</table>\n";
}

std::string SuspectSection(const Page& page) {
  const CalibrationResult& check = page.check;
  std::string html = "<h2>" + page(Msg("Suspect control points")) + "</h2>\n";
  // Unlike the gates and the refit, this section is always written. A reader must be able to tell
  // "nothing was checked" from "checked, and no suspect found", which is the case below.
  if (!check.horizontal.ran && !check.height.ran) {
    return html + "<p>" + page(Msg("No fit ran, so no point was checked.")) + "</p>\n";
  }
  // Holds pointers into the calibration result, which stays in place while the page is built. The
  // component is kept with each suspect because the tolerance belongs to the component.
  struct Found {
    bool horizontal;
    const ComponentResult* check;
    const Suspect* suspect;
  };
  std::vector<Found> found;
  // Horizontal suspects come first, then those of height, each in the order of its own list. The
  // table is therefore not sorted by round, and a point suspect in both components has two rows.
  for (const Suspect& s : check.horizontal.suspects) {
    found.push_back({true, &check.horizontal, &s});
  }
  for (const Suspect& s : check.height.suspects) {
    found.push_back({false, &check.height, &s});
  }
  if (found.empty()) {
    return html + "<p class=\"good\">" +
           page(Msg("None: no check residual exceeds its tolerance.")) + "</p>\n";
  }
  const std::string unit = Symbol(check);
  html += "<p>" +
          page(Msg("Found one at a time: each is the point whose check residual was largest "
                   "against its tolerance, with the suspects found before it left out of the "
                   "refits.")) +
          "</p>\n<table>\n<tr><th>" + page(Msg("Round")) + "</th><th>" + page(Msg("Point")) +
          "</th><th>" + page(Msg("Component")) + "</th><th>" +
          page(Msg("Check residual when found ({unit})").With("unit", unit)) + "</th><th>" +
          page(Msg("Tolerance ({unit})").With("unit", unit)) + "</th></tr>\n";
  for (const Found& f : found) {
    // For a horizontal suspect the length of the residual is shown, for a height suspect the
    // signed height, so that the reader sees whether the point lies high or low. The component is
    // told by comparing addresses, which works because Found points at the members of check
    // themselves.
    const Residual& r = f.suspect->check;
    html += "<tr class=\"suspect\"><td>" + std::to_string(f.suspect->round) + "</td><td>" +
            HtmlText(PointLabel(check, f.suspect->point)) + "</td><td>" +
            page(ComponentWord(f.horizontal)) + "</td><td>" +
            Metres(f.check == &check.horizontal ? r.size : r.up) + "</td><td>" +
            Metres(f.check->tolerance) + "</td></tr>\n";
  }
  return html + "</table>\n";
}

Message UseWords(PointUse use) {
  // The words that could mean something else in another place carry a context for the translator
  // (MsgC); the others are clear by themselves.
  switch (use) {
    case PointUse::kBoth:
      return MsgC("page", "both");
    case PointUse::kHorizontal:
      return Msg("horizontal only");
    case PointUse::kHeight:
      return Msg("height only");
    case PointUse::kCheck:
      return MsgC("page", "check point");
    case PointUse::kNone:
      return Msg("not used");
  }
  // Reached only by a value outside the enumeration; the cell then stays empty.
  return Message();
}

// A residual in a table cell, showing its member shown (the size, or the
// signed height), marked when its size exceeds the tolerance.
void AppendResidualCell(const Page& page, const Residual& r, double tolerance,
                        double Residual::*shown, std::string* html) {
  // An unavailable residual has no figures worth reading, so the cell says so, and it is never
  // marked as over the tolerance.
  if (!r.available) {
    *html += "<td class=\"na\">" + page(MsgC("check", "unavailable")) + "</td>";
    return;
  }
  *html += r.size > tolerance ? "<td class=\"over\">" : "<td>";
  // The mark above depends on the size, not on the member shown. A height residual of -0.0312 with
  // size 0.0312 is therefore marked against a tolerance of 0.0200, though the signed value is
  // below it. A size equal to the tolerance is not marked.
  AppendDecimal(r.*shown, 4, html);
  *html += "</td>";
}

// The two check cells of point i in a component: all points in, suspects
// out; "not usable" for a point whose values are not finite, "not used" for
// a point the component neither fits nor checks.
void AppendCheckCells(const Page& page, const ComponentResult& c, std::size_t i,
                      double Residual::*shown, std::string* html) {
  // The test of the index lets the list be shorter than the points; a point without an entry
  // counts as usable. This test comes before that of the role, so a point that is both reads "not
  // usable". Either way two cells are written, which keeps the later columns under their heads.
  if (i < c.usable.size() && !c.usable[i]) {
    const std::string cell = "<td class=\"na\">" + page(Msg("not usable")) + "</td>";
    *html += cell + cell;
    return;
  }
  // As above, a point without an entry in the list of roles is not treated as unused.
  if (i < c.role.size() && c.role[i] == PointRole::kUnused) {
    const std::string cell = "<td class=\"na\">" + page(Msg("not used")) + "</td>";
    *html += cell + cell;
    return;
  }
  // Neither list is tested for length here: both need an entry for each point that gets this far,
  // with available set to false where no check could be made.
  AppendResidualCell(page, c.firstCheck[i], c.tolerance, shown, html);
  AppendResidualCell(page, c.finalCheck[i], c.tolerance, shown, html);
}

// Searches the list on each call, which suits a single row. AppendPointTable asks SuspectPoints
// once for all points instead.
bool IsSuspect(const ComponentResult& c, std::size_t point) {
  for (const Suspect& s : c.suspects) {
    if (s.point == point) return true;
  }
  return false;
}

// Appends the row of point i (from 0) of the point table, marked when the
// point is a suspect.
void AppendPointRow(const Page& page, std::size_t i, bool suspect, std::string* html) {
  // The cells must follow the same conditions in the same order as PointTableHead, or figures land
  // under the wrong heads. With both components and both geoid parts a row has 3 + 5 + 3 + 1 + 2 =
  // 14 cells.
  const CalibrationResult& check = page.check;
  const bool h = check.horizontal.ran;
  const bool v = check.height.ran;
  *html += suspect ? "<tr class=\"suspect\"><td>" : "<tr><td>";
  *html += std::to_string(i + 1);
  *html += "</td><td>";
  AppendHtmlText(PointLabel(check, i), html);
  *html += "</td><td>";
  *html += page(UseWords(i < check.use.size() ? check.use[i] : PointUse::kBoth));
  *html += "</td>";
  if (h) {
    const ComponentResult& c = check.horizontal;
    const Residual& r = c.fitted[i];
    *html += "<td>";
    // The east and north parts are never marked, since the tolerance applies to the length of the
    // horizontal residual, which has the next cell. A point with parts 0.0300 and 0.0400 is judged
    // by 0.0500.
    AppendDecimal(r.east, 4, html);
    *html += "</td><td>";
    AppendDecimal(r.north, 4, html);
    *html += "</td>";
    AppendResidualCell(page, r, c.tolerance, &Residual::size, html);
    AppendCheckCells(page, c, i, &Residual::size, html);
  }
  if (v) {
    const ComponentResult& c = check.height;
    AppendResidualCell(page, c.fitted[i], c.tolerance, &Residual::up, html);
    AppendCheckCells(page, c, i, &Residual::up, html);
  }
  if (check.design.geoid) {
    const double n = i < check.undulation.size() ? check.undulation[i] : 0.0;
    // The undulation can be non-finite for a point. The cell then reads n/a, so no "nan" gets into
    // the table.
    if (std::isfinite(n)) {
      *html += "<td>";
      AppendDecimal(n, 4, html);
      *html += "</td>";
    } else {
      *html += "<td class=\"na\">" + page(MsgC("undulation", "n/a")) + "</td>";
    }
  }
  // The fit without the geoid has one check column, that of the first round, so this part adds two
  // cells, matching the two heads in PointTableHead.
  if (check.design.geoid && check.heightWithoutGeoid.ran) {
    const ComponentResult& c = check.heightWithoutGeoid;
    AppendResidualCell(page, c.fitted[i], c.tolerance, &Residual::up, html);
    // Tested with the role in this fit, not in the one with the geoid, since the two fits keep
    // separate lists.
    if (i < c.role.size() && c.role[i] == PointRole::kUnused) {
      *html += "<td class=\"na\">" + page(Msg("not used")) + "</td>";
    } else {
      AppendResidualCell(page, c.firstCheck[i], c.tolerance, &Residual::up, html);
    }
  }
  *html += "</tr>\n";
}

}  // namespace

std::string PointTableHead(const CalibrationResult& check, const Catalogue& words) {
  const Page page(check, words);
  const bool h = check.horizontal.ran;
  const bool v = check.height.ran;
  const std::string unit = Symbol(check);
  // Each head that goes through here names the local unit. The message is taken by value because
  // the unit is added to it before the lookup.
  const auto head = [&](Message m) { return "<th>" + page(m.With("unit", unit)) + "</th>"; };
  std::string html =
      "<tr><th>#</th><th>" + page(Msg("Point")) + "</th><th>" + page(Msg("Use")) + "</th>";
  // Any change to these heads needs the same change in AppendPointRow, which writes the cells
  // under the same tests.
  if (h) {
    html += head(Msg("&#916;E ({unit})")) + head(Msg("&#916;N ({unit})")) +
            head(Msg("Horizontal residual ({unit})")) + head(Msg("Check, all points ({unit})")) +
            head(Msg("Check, suspects out ({unit})"));
  }
  if (v) {
    html += head(Msg("&#916;H ({unit})")) + head(Msg("Check, all points ({unit})")) +
            head(Msg("Check, suspects out ({unit})"));
  }
  // Undulations are in metres even when the local grid uses another unit, so this head states its
  // unit itself and does not go through head.
  if (check.design.geoid) html += "<th>" + page(Msg("Undulation N (m)")) + "</th>";
  if (check.design.geoid && check.heightWithoutGeoid.ran) {
    html += head(Msg("&#916;H without the geoid ({unit})")) +
            head(Msg("Check without the geoid ({unit})"));
  }
  return html + "</tr>\n";
}

// Gives one row by itself, the same text as in the full table. The index i counts from 0, though
// the row shows i + 1, and must be below pointCount(), because the residuals are read at i without
// a test.
std::string PointTableRow(const CalibrationResult& check, std::size_t i, const Catalogue& words) {
  const Page page(check, words);
  // A point that is a suspect in just one component still marks its whole row; a component that
  // did not run is not asked.
  const bool suspect = (check.horizontal.ran && IsSuspect(check.horizontal, i)) ||
                       (check.height.ran && IsSuspect(check.height, i));
  std::string html;
  AppendPointRow(page, i, suspect, &html);
  return html;
}

namespace {

// The point table, its rows put in pieces as they are made.
void AppendPointTable(const Page& page, PageText* text) {
  const CalibrationResult& check = page.check;
  text->text() += "<h2>" + page(Msg("Control points")) + "</h2>\n<table class=\"points\">\n" +
                  PointTableHead(check, page.words);
  const std::vector<bool> suspect = SuspectPoints(check);
  // Ending a piece after each row means a large table need not be gathered whole before it is
  // passed on. The text is fetched again from the PageText for each row rather than held across
  // the call of Piece.
  for (std::size_t i = 0; i < check.pointCount(); ++i) {
    AppendPointRow(page, i, suspect[i], &text->text());
    text->Piece();
  }
  text->text() += "</table>\n";
}

// The parameters of one component with their standard deviations and
// correlations, and about which centre they are written.
std::string PrecisionTable(const Page& page, const ComponentResult& c) {
  const CalibrationResult& check = page.check;
  const ModelPrecision& p = c.precision;
  const std::vector<PrecisionParameter>& parameters = PrecisionParameters(c.model);
  // The component is recognised by its address, so c must be check.horizontal or check.height
  // itself. A copy of the horizontal component would be captioned as height.
  const Message component =
      &c == &check.horizontal ? MsgC("page", "Horizontal") : MsgC("page", "Height");
  const Message model = MsgText(FactsOf(c.model).shownName);
  const std::string precision = HtmlText(PrecisionText(check, c, page.words));
  const ModelParameters& m = c.parameters;
  Message caption;
  // The standard deviations of the shifts and the correlations depend on the centre about which
  // the parameters are written, so the caption has to state it. The rigid model shares the
  // parameters of the similarity; the plane has its own centre.
  if (c.model == FitModel::kSimilarity || c.model == FitModel::kRigid ||
      c.model == FitModel::kInclinedPlane) {
    const bool plane = c.model == FitModel::kInclinedPlane;
    caption = Msg("{component}, {model}: about E {east}, N {north} m on the projection's grid; "
                  "{precision}")
                  .With("east", Metres(plane ? m.inclinedPlane.Startx : m.similarity.Startx))
                  .With("north", Metres(plane ? m.inclinedPlane.Starty : m.similarity.Starty));
  } else if (c.model == FitModel::kQuadraticSurface) {
    caption = Msg("{component}, {model}: about the origin northing X0 {x0}, easting Y0 {y0} m on "
                  "the projection's grid; {precision}")
                  .With("x0", Metres(m.quadraticSurface.X0))
                  .With("y0", Metres(m.quadraticSurface.Y0));
  } else {
    // What remains is the height shift, which is the same everywhere and so needs no centre.
    caption = Msg("{component}, {model}; {precision}");
  }
  // The arguments common to all captions are filled in here. The precision text was escaped above,
  // and the finished text is HTML that must not be escaped again.
  const std::string text =
      page(caption.With("component", component).With("model", model).With("precision", precision));
  // When the fit failed or its parameters are not determined there is nothing to tabulate. The
  // caption is then written as a sentence, because its precision text is all there is to say.
  if (c.failure || !p.determined)
    return "<p>" + page(Msg("{caption}.").With("caption", text)) + "</p>\n";
  std::string html = "<table class=\"precision\">\n<caption>" + text + "</caption>\n<tr><th>" +
                     page(MsgC("precision table", "Parameter")) + "</th><th>" +
                     page(MsgC("precision table", "Value")) + "</th><th>&#963;</th>";
  // The head spans one column for each other parameter: with four parameters it spans three. A
  // model with a single parameter has nothing to correlate with, and neither this head nor the
  // cells below appear.
  if (parameters.size() > 1) {
    html += "<th colspan=\"" + std::to_string(parameters.size() - 1) + "\">" +
            page(MsgC("precision table", "Correlation with")) + "</th>";
  }
  html += "</tr>\n";
  // Values are matched to parameters by name, so the two lists need not have the same order or
  // length. A parameter without a value of its name would show as 0, so the names in both lists
  // have to be kept alike.
  const std::vector<NamedValue> values = ParameterValues(m);
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    double value = 0.0;
    for (const NamedValue& v : values) {
      if (std::string(v.name) == parameters[i].name) value = v.value;
    }
    // Where the words for a parameter are just its name again, the name stands alone; otherwise a
    // row would begin with something like "A (A)". Standard deviations need s0, so without it the
    // cell says "not determined" while the correlations are still given.
    const std::string words = ParameterWords(c.model, i);
    html += std::string("<tr><th>") +
            (words == parameters[i].name ? std::string(parameters[i].name)
                                         : page(Msg("{parameter} ({words})")
                                                    .With("parameter", parameters[i].name)
                                                    .With("words", ParameterWord(c.model, i)))) +
            "</th><td>" + HtmlText(ParameterValueText(check, c.model, i, value)) + "</td><td>" +
            (p.Predicts() ? HtmlText(ParameterSigmaText(check, c.model, i, p.Sigma(i)))
                          : page(MsgC("precision table", "not determined"))) +
            "</td>";
    // Skipping the parameter itself means the columns do not line up from row to row: with
    // parameters A, B and C the first row holds B and C, the second A and C. That is why each cell
    // repeats the name of the other parameter before the figure.
    for (std::size_t j = 0; j < parameters.size(); ++j) {
      if (j == i) continue;
      const double r = p.Correlation(i, j);
      // Judged by magnitude, because a strong negative correlation ties two parameters together as
      // much as a positive one.
      html += std::string(std::fabs(r) >= kStrongCorrelation ? "<td class=\"strong\">" : "<td>") +
              parameters[j].name + " " + Decimal(r, 2) + "</td>";
    }
    html += "</tr>\n";
  }
  return html + "</table>\n";
}

// The precision of the parameters, and the map of what they predict.
std::string PrecisionSection(const Page& page) {
  const CalibrationResult& check = page.check;
  // Neither the tables nor the map have anything to show without a fit, so the whole section is
  // left out.
  if (!check.horizontal.ran && !check.height.ran) return "";
  std::string html =
      "<h2>" + page(MsgC("page", "Precision")) + "</h2>\n<p>" +
      page(Msg("The standard deviation &#963; of each fitted parameter is s0 times the root of "
               "its entry of the inverse normal matrix of the fit, with the same degrees of "
               "freedom; the correlations are those of that matrix (they need no s0). Lengths "
               "are in the local grid's unit, the scale and the slopes in ppm, the rotation in "
               "arc seconds.")) +
      "</p>\n";
  if (check.horizontal.ran) html += PrecisionTable(page, check.horizontal);
  if (check.height.ran) html += PrecisionTable(page, check.height);
  html += "<p>" +
          page(Msg("The map shows what the parameters' covariance predicts for a point the "
                   "calibration carries, wherever it lies: the standard deviation of its "
                   "horizontal position (the root of &#963;E&#178; + &#963;N&#178;) and of its "
                   "height, as quorvin-apply --precision gives them. It is the calibration's own "
                   "part, smallest among the control points and growing beyond them, fastest "
                   "for a quadratic surface; a point measured there adds its own measurement "
                   "error. Blue lines are contours at round values, the red line is the check "
                   "tolerance, and the shaded region is where the calibration alone is expected "
                   "to be off by more than it: carry the calibration there only with more "
                   "control points. The dashed line encloses the fitted control points; north is "
                   "up.")) +
          "</p>\n";
  // The map arrives as finished HTML and goes in as it is; escaping it would show its markup as
  // text.
  html += PrecisionMapHtml(check, page.words);
  return html;
}

// The fits' failures, the warnings about them and the points left out.
std::string WarningList(const Page& page) {
  const CalibrationResult& check = page.check;
  std::string items;
  // What fails as a whole comes first: its points are not to blame.
  for (const ComponentResult* c : {&check.horizontal, &check.height}) {
    // A component that did not run is passed over, and its diagnosis is read only when there is
    // one. The diagnosis is a plain-text Message, so Escaped both translates and escapes it.
    if (c->ran && c->diagnosis) {
      items += "<li class=\"error\">" +
               page(Msg("Diagnosis: {message}").With("message", page.Escaped(*c->diagnosis))) +
               "</li>\n";
    }
  }
  // FitFailures, like ReportWarnings below, returns strings already in the page's language, so
  // they are only escaped. Failures come before warnings and carry the error class, which kStyle
  // sets in bold red.
  for (const std::string& failure : FitFailures(check, page.words)) {
    items += "<li class=\"error\">" +
             page(Msg("Error: {message}").With("message", HtmlText(failure))) + "</li>\n";
  }
  for (const std::string& warning : ReportWarnings(check, page.words)) {
    items +=
        "<li>" + page(Msg("Warning: {message}").With("message", HtmlText(warning))) + "</li>\n";
  }
  // These points are listed here because their cells in the point table say just "not usable",
  // without the reason.
  for (const UnusablePoint& u : UnusablePoints(check)) {
    items += "<li>" +
             page(Msg("Not usable: {name} ({components}): its values are not finite, so it is "
                      "left out of the checks.")
                      .With("name", HtmlText(PointLabel(check, u.point)))
                      .With("components", u.components)) +
             "</li>\n";
  }
  // An empty text keeps an empty list, with its margins, off the page.
  if (items.empty()) return "";
  return "<ul class=\"warnings\">\n" + items + "</ul>\n";
}

// The classes here are the ones the builders write into their cells and rows, such as over, na,
// suspect, pass, fail and strong, so renaming one means changing both places. The rule for the
// second cell of a row left-aligns the point names of the point table, where the figures are
// right-aligned.
const char kStyle[] =
    "body{font-family:sans-serif;margin:24px;color:#222222;max-width:1100px}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.6em}"
    "table{border-collapse:collapse;margin:0.5em 0}"
    "th,td{border:1px solid #bbbbbb;padding:3px 8px;text-align:right}"
    "th{background:#eeeeee}table.summary th{text-align:left}"
    "table.summary td{text-align:left;overflow-wrap:anywhere}"
    "td:nth-child(2){text-align:left}code{word-break:break-all}"
    "td.over{color:#b00000;font-weight:bold}td.na{color:#888888}"
    "tr.suspect td{background:#ffe0e0}p.good{color:#006000}"
    "svg text{font-size:12px;font-family:sans-serif}"
    "svg text.suspect{fill:#d00000;font-weight:bold}"
    "ul.notes li{color:#805000}ul.warnings li{color:#805000}"
    "ul.warnings li.error{color:#b00000;font-weight:bold}"
    "td.pass{color:#006000;font-weight:bold}td.fail{color:#b00000;font-weight:bold}"
    "table.gates td,table.refit td,table.gates th,table.refit th{text-align:left}"
    "table.precision caption{text-align:left;padding:4px 0}table.precision th{text-align:left}"
    "td.strong{color:#805000;font-weight:bold}"
    "svg.precision text.title{font-weight:bold}"
    "svg.precision text.level{font-size:11px;fill:#2f5f9f;paint-order:stroke;"
    "stroke:#ffffff;stroke-width:3px}"
    "svg.precision text.level.tolerance{fill:#c00000}";

// A Chinese page's fonts: the CJK faces of Linux (Noto, Source Han,
// WenQuanYi), Windows (Microsoft YaHei, SimSun) and Apple (PingFang), before
// the generic family, for the text and the plan.
const char kChineseFonts[] =
    "body,svg text{font-family:\"Noto Sans CJK SC\",\"Source Han Sans SC\","
    "\"WenQuanYi Micro Hei\",\"Microsoft YaHei\",\"PingFang SC\",\"SimSun\",sans-serif}";

}  // namespace

void AppendHtmlText(const std::string& bytes, std::string* html) {
  // The header has no increment because each path advances i by itself: one byte for an escaped
  // character, the whole sequence for a printable one. In the switch, continue goes on with this
  // loop, while break falls through to the test for printable text.
  for (std::size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    // Both kinds of quote are replaced as well as the characters of markup, so the result can
    // stand inside an attribute value and not just between tags.
    switch (c) {
      case '&':
        *html += "&amp;";
        ++i;
        continue;
      case '<':
        *html += "&lt;";
        ++i;
        continue;
      case '>':
        *html += "&gt;";
        ++i;
        continue;
      case '"':
        *html += "&quot;";
        ++i;
        continue;
      case '\'':
        *html += "&#39;";
        ++i;
        continue;
      default:
        break;
    }
    const std::size_t length = PrintableUtf8Length(bytes, i);
    // A byte that cannot be shown is spelled out so that it stays visible in a name. Only this one
    // byte is consumed and the next is examined afresh, so good text after a broken byte is kept.
    // The control C2 85, for example, comes out as \xC2\x85, one byte in each turn of the loop.
    if (length == 0) {
      static const char kHex[] = "0123456789ABCDEF";
      const unsigned char u = static_cast<unsigned char>(c);
      // The high and low halves of the byte pick the two digits: 0x0A gives 0 and A. The array has
      // no terminating zero, hence the explicit length in the append.
      const char escape[4] = {'\\', 'x', kHex[u >> 4], kHex[u & 15]};
      html->append(escape, 4);
      ++i;
    } else {
      html->append(bytes, i, length);
      i += length;
    }
  }
}

std::string HtmlText(const std::string& bytes) {
  std::string html;
  // Escaping never shortens the text, so this is the least it will need; text without special
  // characters fits without growing again.
  html.reserve(bytes.size());
  AppendHtmlText(bytes, &html);
  return html;
}

ReportSections ReportPageSections(const CalibrationResult& check, const Catalogue& words) {
  const Page page(check, words);
  ReportSections sections;
  // Warnings, notes, gates, refit and geoid may be empty texts, while summary and suspects always
  // hold something. Gates, suspects, refit and geoid bring their own headings when they are not
  // empty; the summary is the bare table, and its heading is the caller's to add, as MakePage
  // does.
  sections.warnings = WarningList(page);
  // Notes are plain text in the page's language and are escaped one by one below.
  const std::vector<std::string> notes = CheckNotes(check, words);
  if (!notes.empty()) {
    sections.notes = "<ul class=\"notes\">\n";
    for (const std::string& note : notes) sections.notes += "<li>" + HtmlText(note) + "</li>\n";
    sections.notes += "</ul>\n";
  }
  sections.summary = SummaryTable(page);
  sections.gates = GateSection(page);
  sections.suspects = SuspectSection(page);
  sections.refit = RefitSection(page);
  sections.geoid = GeoidSection(page);
  return sections;
}

namespace {

bool MakePage(const CalibrationResult& check, const PageLanguage& language, PageText* text) {
  const Page page(check, language.words);
  // Refers to the buffer inside text and is used only up to the first call of Piece; after that
  // the code asks text for its buffer again.
  std::string& html = text->text();
  // The namespace and the closed meta element keep the page well-formed as XML too, so additions
  // should close each element.
  html += "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"" + language.tag +
          "\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>" + page(Msg("Site calibration report")) +
          "</title>\n<style>";
  html += kStyle;
  // These rules have to follow kStyle: both set the font for body and svg text with equal weight,
  // and in CSS the later one wins. Every tag other than "en" gets them.
  if (language.tag != "en") html += kChineseFonts;
  html += "</style>\n</head>\n<body>\n<h1>" + page(Msg("Site calibration report")) + "</h1>\n";
  html += "<p>" +
          page(Msg("A residual is the local value minus the fitted value. A check residual is "
                   "the point's residual under a refit without it (and without the suspects): "
                   "a control point the fit bends towards has a small residual but a large "
                   "check residual.")) +
          "</p>\n";
  // The order of the appends below is the reading order: what went wrong first, then the figures,
  // then what they suggest changing.
  const ReportSections sections = ReportPageSections(check, language.words);
  html += sections.warnings;
  html += sections.notes;
  html += "<h2>" + page(Msg("Summary")) + "</h2>\n" + sections.summary;
  html += sections.gates;
  html += sections.suspects;
  html += sections.refit;
  html += sections.geoid;
  // Ends the part made of sections before the point table starts ending a piece at each row.
  text->Piece();
  AppendPointTable(page, text);
  text->text() += "<h2>" + page(Msg("Plan")) + "</h2>\n";
  // Writes straight into the PageText instead of returning a string, so the drawing too can be
  // given out in pieces.
  AppendPlanSvg(check, text, language.words);
  text->Piece();
  text->text() += PrecisionSection(page);
  text->text() += "</body>\n</html>\n";
  // Finish comes last, after the closing tags. Its result is the only one this function reports;
  // nothing above stops the page early.
  return text->Finish();
}

}  // namespace

// Without a Put there is no receiver whose refusal would need reporting, so the result of MakePage
// is not used. The finished text is moved out of the local PageText, which spares a copy of the
// whole page.
std::string ReportHtml(const CalibrationResult& check, const PageLanguage& language) {
  PageText text;
  MakePage(check, language, &text);
  return std::move(text.text());
}

// The PageText keeps the address of put, not a copy, which is enough because it does not outlive
// this call. The returned value is that of Finish, so a caller has to test it before relying on
// the page being complete.
bool WriteReportHtml(const CalibrationResult& check, const PageText::Put& put,
                     const PageLanguage& language) {
  PageText text(&put);
  return MakePage(check, language, &text);
}

}  // namespace quorvin
