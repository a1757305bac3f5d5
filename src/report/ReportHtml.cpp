#include "report/ReportHtml.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "text/Format.h"
#include "text/TextEncoding.h"
#include "report/PageText.h"
#include "report/ReportPlan.h"
#include "report/ReportText.h"
#include "fitting/Precision.h"
#include "results/ParameterText.h"

namespace quorvin {

namespace {

// Length in bytes of the UTF-8 character starting at text[i] when it is a
// well-formed (Utf8SequenceLength), printable one: no C0 or C1 control, no
// DEL, no non-character U+FFFE/U+FFFF; 0 otherwise.
std::size_t PrintableUtf8Length(const std::string& text, std::size_t i) {
  const std::size_t length = Utf8SequenceLength(text, i);
  if (length == 0) return 0;
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  if (length == 1) return lead >= 0x20 && lead < 0x7f ? 1 : 0;
  std::uint32_t code = lead & (0x7fu >> length);
  for (std::size_t k = 1; k < length; ++k) {
    code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3fu);
  }
  if (code <= 0x9f || code == 0xfffe || code == 0xffff) return 0;
  return length;
}

std::string Metres(double value) { return Decimal(value, 4); }

// The local grid's unit, for the residuals and the figures made of them.
std::string Symbol(const CalibrationResult& check) {
  return LocalUnitSymbol(check.calibration.unit);
}
std::string UnitSuffix(const CalibrationResult& check) { return " " + Symbol(check); }

std::string Row(const std::string& label, const std::string& value) {
  return "<tr><th>" + label + "</th><td>" + value + "</td></tr>\n";
}

std::string StatisticsValue(const CalibrationResult& check,
                            const ResidualStatistics& s) {
  if (s.count == 0) return "none available";
  const std::string unit = UnitSuffix(check);
  return "RMS " + Metres(s.rms) + unit + "; largest " + Metres(s.largest) + unit + " at " +
         HtmlText(PointLabel(check, s.largestPoint));
}

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string UnitWeightValue(const CalibrationResult& check, const ComponentResult& c,
                            const UnitWeight& w) {
  const bool horizontal = IsHorizontalModel(c.model);
  const std::string dof = std::to_string(w.degreesOfFreedom) +
                          (w.degreesOfFreedom == 1 ? " degree" : " degrees") +
                          " of freedom (" + std::to_string(w.coordinates) +
                          (horizontal ? " coordinates" : " heights") + " less " +
                          std::to_string(w.terms) + " terms)";
  if (w.degreesOfFreedom == 0) return "unavailable: " + dof + ", no redundancy";
  return Metres(w.s0) + UnitSuffix(check) + (horizontal ? " per coordinate" : "") + "; " + dof;
}

// The rows of one component's fit and figures.
std::string ComponentRows(const CalibrationResult& check, const char* label,
                          const ComponentResult& c) {
  const std::string l = label;
  std::string html;
  switch (c.model) {
    case FitModel::kSimilarity:
    case FitModel::kRigid: {
      const SimilarityParameters& p = check.horizontal.parameters.similarity;
      if (c.model == FitModel::kSimilarity) {
        html += Row("Horizontal fit",
                    "similarity: scale " + Decimal(ScalePpm(p.Scale), 3) + " ppm (Scale " +
                        Decimal(p.Scale, 12) + "); rotation " +
                        DegreesMinutesSeconds(p.Rotate) + " clockwise (" +
                        Decimal(p.Rotate, 9) + "\xc2\xb0)");
      } else {
        html += Row("Horizontal fit", "rigid: scale held at 1; rotation " +
                                          DegreesMinutesSeconds(p.Rotate) + " clockwise (" +
                                          Decimal(p.Rotate, 9) + "\xc2\xb0)");
      }
      html += Row("Horizontal centre and shift (projected grid)",
                  "centre E " + Metres(p.Startx) + ", N " + Metres(p.Starty) +
                      " m on the projection's grid; shift E " + Metres(p.Offsetx) + ", N " +
                      Metres(p.Offsety) + " m from it to the local grid, in metres");
      break;
    }
    case FitModel::kInclinedPlane: {
      const InclinedPlaneParameters& p = check.height.parameters.inclinedPlane;
      html += Row("Height fit", "inclined plane: slope east " +
                                    Decimal(p.ppmE, 3) + " ppm, slope north " +
                                    Decimal(p.ppmN, 3) + " ppm");
      html += Row("Height shift", Metres(p.altbase) + " m at E " +
                                      Metres(p.Startx) + ", N " + Metres(p.Starty) +
                                      " m on the projection's grid");
      break;
    }
    case FitModel::kQuadraticSurface: {
      const QuadraticSurfaceParameters& p = check.height.parameters.quadraticSurface;
      html += Row("Height fit",
                  PrintfText("quadratic surface: A %.9g, B %.9g, C %.9g "
                             "1/m, D %.9g 1/m, E %.9g 1/m, F %.4f m; origin "
                             "northing X0 %.4f, easting Y0 %.4f m on the projection's grid",
                             p.A, p.B, p.C, p.D, p.E, p.F, p.X0, p.Y0));
      break;
    }
    case FitModel::kHeightShift:
      html += Row("Height fit",
                  "height shift: " + Metres(check.height.parameters.heightShift.shift) +
                      " m added to every " +
                      (check.design.geoid ? "height above the geoid" : "ellipsoidal height"));
      break;
  }
  const std::string what = IsHorizontalModel(c.model) ? "lengths" : "magnitudes";
  std::string points = Count(c.fitPoints, "fit point", "fit points");
  html += Row(l + " residuals",
              StatisticsValue(check, c.fittedStatistics) + " (RMS: the root mean square of "
              "the residual " + what + " over the " + points + ")");
  html += Row(l + " s0 (standard error of unit weight)", UnitWeightValue(check, c, c.unitWeight));
  html += Row(l + " precision (\xcf\x83 of the parameters)", HtmlText(PrecisionText(check, c)));
  html += Row(l + " check residuals, first round",
              StatisticsValue(check, c.firstCheckStatistics) + "; each fit point left out "
              "in turn, every other fit point in; tolerance " + Metres(c.tolerance) +
                  UnitSuffix(check));
  if (!c.suspects.empty()) {
    html += Row(l + " check residuals, suspects left out",
                StatisticsValue(check, c.nonSuspectCheckStatistics) +
                    "; the fit points that are not suspects, each left out in turn "
                    "with the suspects");
  }
  if (c.checkPoints > 0) {
    html += Row(l + " check points",
                StatisticsValue(check, c.checkPointStatistics) + "; " +
                    Count(c.checkPoints, "check point", "check points") +
                    " against the fit, none of them in it");
  }
  return html;
}

std::string SummaryTable(const CalibrationResult& check) {
  std::string html = "<table class=\"summary\">\n";
  std::size_t checks = 0, unused = 0;
  for (PointUse u : check.use) {
    if (u == PointUse::kCheck) ++checks;
    if (u == PointUse::kNone) ++unused;
  }
  std::string points = std::to_string(check.pointCount());
  if (checks > 0) points += "; " + Count(checks, "check point", "check points");
  if (unused > 0) points += "; " + std::to_string(unused) + " not used";
  html += Row("Control points", points);
  html += Row("Projection", HtmlText(ProjectionText(check.calibration.projection)));
  if (check.horizontal.ran) html += ComponentRows(check, "Horizontal", check.horizontal);
  if (check.height.ran) html += ComponentRows(check, "Height", check.height);
  if (check.design.geoid) {
    const GeoidModel& g = *check.design.geoid;
    const std::string range = UndulationRangeText(check);
    html += Row("Geoid", "the undulation of <code>" + HtmlText(g.grid) + "</code> (" +
                             HtmlText(g.path) + ", " + std::to_string(g.bytes) +
                             " bytes, SHA-256 <code>" + g.sha256 +
                             "</code>) is taken from every ellipsoidal height before the "
                             "height fit" + (range.empty() ? "" : "; " + range));
  }
  return html + "</table>\n";
}

// The height fit with the geoid and without it (the same model on the
// ellipsoidal heights), side by side.
std::string GeoidSection(const CalibrationResult& check) {
  const ComponentResult& with = check.height;
  const ComponentResult& without = check.heightWithoutGeoid;
  if (!check.design.geoid || !with.ran || !without.ran) return "";
  const auto row = [](const std::string& label, const std::string& a, const std::string& b) {
    return "<tr><th>" + label + "</th><td>" + a + "</td><td>" + b + "</td></tr>\n";
  };
  std::string html =
      "<h2>Geoid</h2>\n<p>The same height model fitted to the heights above the geoid (the "
      "calibration) and to the ellipsoidal heights as measured. The geoid helps where its "
      "check residuals are the smaller: the model then has less to bend to.</p>\n"
      "<table class=\"refit\">\n<tr><th></th><th>With the geoid</th><th>Without the geoid"
      "</th></tr>\n";
  html += row("Height fit", HtmlText(ModelText(with.parameters)),
              HtmlText(ModelText(without.parameters)));
  html += row("Height residuals", StatisticsValue(check, with.fittedStatistics),
              StatisticsValue(check, without.fittedStatistics));
  html += row("Height s0", UnitWeightValue(check, with, with.unitWeight),
              UnitWeightValue(check, without, without.unitWeight));
  html += row("Height check residuals, first round",
              StatisticsValue(check, with.firstCheckStatistics),
              StatisticsValue(check, without.firstCheckStatistics));
  if (with.checkPoints > 0) {
    html += row("Height check points", StatisticsValue(check, with.checkPointStatistics),
                StatisticsValue(check, without.checkPointStatistics));
  }
  return html + "</table>\n";
}


std::string GateSection(const CalibrationResult& check) {
  if (!check.horizontal.ran && !check.height.ran) return "";
  std::string html =
      "<h2>Gates</h2>\n<p>The calibration passes when no gate fails; a failed gate "
      "ends the run with status 3.</p>\n<table class=\"gates\">\n<tr><th>Gate</th>"
      "<th>Verdict</th><th>Figure</th></tr>\n";
  for (const Gate& gate : check.gates) {
    const char* verdict = GateVerdictName(gate.verdict);
    const char* cls = gate.verdict == GateVerdict::kPass   ? "pass"
                      : gate.verdict == GateVerdict::kFail ? "fail"
                                                           : "na";
    // The verdict stands in its own cell.
    const std::string figure = HtmlText(GateFigure(check, gate, false));
    html += std::string("<tr class=\"") + cls + "\"><td>" + GateName(gate.kind) +
            "</td><td class=\"" + cls + "\">" + verdict + "</td><td>" + figure +
            "</td></tr>\n";
  }
  return html + "</table>\n";
}

// The calibration beside its refit without the suspects, per component with
// suspects.
std::string RefitSection(const CalibrationResult& check) {
  std::string rows;
  const struct {
    const char* label;
    const ComponentResult& c;
  } components[] = {{"Horizontal", check.horizontal}, {"Height", check.height}};
  for (const auto& component : components) {
    const ComponentResult& c = component.c;
    if (!c.ran || !c.withoutSuspects) continue;
    const SuspectFreeRefit& r = *c.withoutSuspects;
    const std::string l = component.label;
    const auto row = [](const std::string& label, const std::string& a, const std::string& b) {
      return "<tr><th>" + label + "</th><td>" + a + "</td><td>" + b + "</td></tr>\n";
    };
    if (r.failure) {
      rows += row(l + " fit", HtmlText(ModelText(c.parameters)),
                  "failed: " + HtmlText(*r.failure));
      continue;
    }
    rows += row(l + " fit", HtmlText(ModelText(c.parameters)), HtmlText(ModelText(r.parameters)));
    rows += row(l + " residuals", StatisticsValue(check, c.fittedStatistics),
                StatisticsValue(check, r.fittedStatistics));
    rows += row(l + " s0", UnitWeightValue(check, c, c.unitWeight), UnitWeightValue(check, c, r.unitWeight));
    rows += row(l + " move of the fitted values", "&#8212;",
                r.change.count == 0 ? std::string("none available")
                                    : "largest " + Metres(r.change.largest) + UnitSuffix(check) + " at " +
                                          HtmlText(PointLabel(check, r.change.largestPoint)) +
                                          "; RMS " + Metres(r.change.rms) +
                                          UnitSuffix(check) + " over the control points");
  }
  if (rows.empty()) return "";
  return "<h2>Refit without the suspects</h2>\n<p>What leaving the suspects out would "
         "change: the calibration as fitted (with them) beside the same model fitted to the "
         "other fit points. The report neither drops them nor saves the refit; mark a point "
         "<code>none</code> or <code>check</code> with --use to leave it out.</p>\n"
         "<table class=\"refit\">\n<tr><th></th><th>The calibration (all fit points)</th>"
         "<th>Suspects left out</th></tr>\n" +
         rows + "</table>\n";
}

std::string SuspectSection(const CalibrationResult& check) {
  std::string html = "<h2>Suspect control points</h2>\n";
  if (!check.horizontal.ran && !check.height.ran) {
    return html + "<p>No fit ran, so no point was checked.</p>\n";
  }
  struct Found {
    const char* component;
    const ComponentResult* check;
    const Suspect* suspect;
  };
  std::vector<Found> found;
  for (const Suspect& s : check.horizontal.suspects) {
    found.push_back({"horizontal", &check.horizontal, &s});
  }
  for (const Suspect& s : check.height.suspects) {
    found.push_back({"height", &check.height, &s});
  }
  if (found.empty()) {
    return html +
           "<p class=\"good\">None: no check residual exceeds its "
           "tolerance.</p>\n";
  }
  html +=
      "<p>Found one at a time: each is the point whose check residual was "
      "largest against its tolerance, with the suspects found before it left "
      "out of the refits.</p>\n<table>\n<tr><th>Round</th><th>Point</th>"
      "<th>Component</th><th>Check residual when found (" + Symbol(check) + ")</th>"
      "<th>Tolerance (" + Symbol(check) + ")</th></tr>\n";
  for (const Found& f : found) {
    const Residual& r = f.suspect->check;
    html += "<tr class=\"suspect\"><td>" + std::to_string(f.suspect->round) +
            "</td><td>" + HtmlText(PointLabel(check, f.suspect->point)) +
            "</td><td>" + f.component + "</td><td>" +
            Metres(f.check == &check.horizontal ? r.size : r.up) + "</td><td>" +
            Metres(f.check->tolerance) + "</td></tr>\n";
  }
  return html + "</table>\n";
}

const char* UseWords(PointUse use) {
  switch (use) {
    case PointUse::kBoth:
      return "both";
    case PointUse::kHorizontal:
      return "horizontal only";
    case PointUse::kHeight:
      return "height only";
    case PointUse::kCheck:
      return "check point";
    case PointUse::kNone:
      return "not used";
  }
  return "";
}

// A residual in a table cell, showing its member shown (the size, or the
// signed height), marked when its size exceeds the tolerance.
void AppendResidualCell(const Residual& r, double tolerance, double Residual::*shown,
                        std::string* html) {
  if (!r.available) {
    *html += "<td class=\"na\">unavailable</td>";
    return;
  }
  *html += r.size > tolerance ? "<td class=\"over\">" : "<td>";
  AppendDecimal(r.*shown, 4, html);
  *html += "</td>";
}

// The two check cells of point i in a component: all points in, suspects
// out; "not usable" for a point whose values are not finite, "not used" for
// a point the component neither fits nor checks.
void AppendCheckCells(const ComponentResult& c, std::size_t i, double Residual::*shown,
                      std::string* html) {
  if (i < c.usable.size() && !c.usable[i]) {
    *html += "<td class=\"na\">not usable</td><td class=\"na\">not usable</td>";
    return;
  }
  if (i < c.role.size() && c.role[i] == PointRole::kUnused) {
    *html += "<td class=\"na\">not used</td><td class=\"na\">not used</td>";
    return;
  }
  AppendResidualCell(c.firstCheck[i], c.tolerance, shown, html);
  AppendResidualCell(c.finalCheck[i], c.tolerance, shown, html);
}

// Whether each point is a suspect of a component that ran.
std::vector<bool> Suspects(const CalibrationResult& check) {
  std::vector<bool> suspect(check.pointCount(), false);
  for (const ComponentResult* c : {&check.horizontal, &check.height}) {
    if (!c->ran) continue;
    for (const Suspect& s : c->suspects) {
      if (s.point < suspect.size()) suspect[s.point] = true;
    }
  }
  return suspect;
}

bool IsSuspect(const ComponentResult& c, std::size_t point) {
  for (const Suspect& s : c.suspects) {
    if (s.point == point) return true;
  }
  return false;
}

// Appends the row of point i (from 0) of the point table, marked when the
// point is a suspect.
void AppendPointRow(const CalibrationResult& check, std::size_t i, bool suspect,
                    std::string* html) {
  const bool h = check.horizontal.ran;
  const bool v = check.height.ran;
  *html += suspect ? "<tr class=\"suspect\"><td>" : "<tr><td>";
  *html += std::to_string(i + 1);
  *html += "</td><td>";
  AppendHtmlText(PointLabel(check, i), html);
  *html += "</td><td>";
  *html += UseWords(i < check.use.size() ? check.use[i] : PointUse::kBoth);
  *html += "</td>";
  if (h) {
    const ComponentResult& c = check.horizontal;
    const Residual& r = c.fitted[i];
    *html += "<td>";
    AppendDecimal(r.east, 4, html);
    *html += "</td><td>";
    AppendDecimal(r.north, 4, html);
    *html += "</td>";
    AppendResidualCell(r, c.tolerance, &Residual::size, html);
    AppendCheckCells(c, i, &Residual::size, html);
  }
  if (v) {
    const ComponentResult& c = check.height;
    AppendResidualCell(c.fitted[i], c.tolerance, &Residual::up, html);
    AppendCheckCells(c, i, &Residual::up, html);
  }
  if (check.design.geoid) {
    const double n = i < check.undulation.size() ? check.undulation[i] : 0.0;
    if (std::isfinite(n)) {
      *html += "<td>";
      AppendDecimal(n, 4, html);
      *html += "</td>";
    } else {
      *html += "<td class=\"na\">n/a</td>";
    }
  }
  if (check.design.geoid && check.heightWithoutGeoid.ran) {
    const ComponentResult& c = check.heightWithoutGeoid;
    AppendResidualCell(c.fitted[i], c.tolerance, &Residual::up, html);
    if (i < c.role.size() && c.role[i] == PointRole::kUnused) {
      *html += "<td class=\"na\">not used</td>";
    } else {
      AppendResidualCell(c.firstCheck[i], c.tolerance, &Residual::up, html);
    }
  }
  *html += "</tr>\n";
}

}  // namespace

std::string PointTableHead(const CalibrationResult& check) {
  const bool h = check.horizontal.ran;
  const bool v = check.height.ran;
  std::string html = "<tr><th>#</th><th>Point</th><th>Use</th>";
  if (h) {
    html +=
        "<th>&#916;E (" + Symbol(check) + ")</th><th>&#916;N (" + Symbol(check) +
        ")</th><th>Horizontal residual (" + Symbol(check) + ")</th><th>Check, all points (" +
        Symbol(check) + ")</th><th>Check, suspects out (" + Symbol(check) + ")</th>";
  }
  if (v) {
    html +=
        "<th>&#916;H (" + Symbol(check) + ")</th><th>Check, all points (" + Symbol(check) +
        ")</th><th>Check, suspects out (" + Symbol(check) + ")</th>";
  }
  if (check.design.geoid) html += "<th>Undulation N (m)</th>";
  if (check.design.geoid && check.heightWithoutGeoid.ran) {
    html += "<th>&#916;H without the geoid (" + Symbol(check) +
            ")</th><th>Check without the geoid (" + Symbol(check) + ")</th>";
  }
  return html + "</tr>\n";
}

std::string PointTableRow(const CalibrationResult& check, std::size_t i) {
  const bool suspect = (check.horizontal.ran && IsSuspect(check.horizontal, i)) ||
                       (check.height.ran && IsSuspect(check.height, i));
  std::string html;
  AppendPointRow(check, i, suspect, &html);
  return html;
}

namespace {

// The point table, its rows put in pieces as they are made.
void AppendPointTable(const CalibrationResult& check, PageText* page) {
  page->text() += "<h2>Control points</h2>\n<table class=\"points\">\n" + PointTableHead(check);
  const std::vector<bool> suspect = Suspects(check);
  for (std::size_t i = 0; i < check.pointCount(); ++i) {
    AppendPointRow(check, i, suspect[i], &page->text());
    page->Piece();
  }
  page->text() += "</table>\n";
}

// The parameters of one component with their standard deviations and
// correlations, and about which centre they are written.
std::string PrecisionTable(const CalibrationResult& check, const char* label,
                           const ComponentResult& c) {
  const ModelPrecision& p = c.precision;
  const std::vector<PrecisionParameter>& parameters = PrecisionParameters(c.model);
  std::string caption = std::string(label) + ", " + FactsOf(c.model).shownName;
  const ModelParameters& m = c.parameters;
  if (c.model == FitModel::kSimilarity || c.model == FitModel::kRigid) {
    caption += ": about E " + Metres(m.similarity.Startx) + ", N " + Metres(m.similarity.Starty) +
               " m on the projection's grid";
  } else if (c.model == FitModel::kInclinedPlane) {
    caption += ": about E " + Metres(m.inclinedPlane.Startx) + ", N " +
               Metres(m.inclinedPlane.Starty) + " m on the projection's grid";
  } else if (c.model == FitModel::kQuadraticSurface) {
    caption += ": about the origin northing X0 " + Metres(m.quadraticSurface.X0) +
               ", easting Y0 " + Metres(m.quadraticSurface.Y0) + " m on the projection's grid";
  }
  caption += "; " + HtmlText(PrecisionText(check, c));
  if (c.failure || !p.determined) return "<p>" + caption + ".</p>\n";
  std::string html = "<table class=\"precision\">\n<caption>" + caption +
                     "</caption>\n<tr><th>Parameter</th><th>Value</th><th>&#963;</th>";
  if (parameters.size() > 1) {
    html += "<th colspan=\"" + std::to_string(parameters.size() - 1) +
            "\">Correlation with</th>";
  }
  html += "</tr>\n";
  const std::vector<NamedValue> values = ParameterValues(m);
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    double value = 0.0;
    for (const NamedValue& v : values) {
      if (std::string(v.name) == parameters[i].name) value = v.value;
    }
    const std::string words = ParameterWords(c.model, i);
    html += std::string("<tr><th>") + parameters[i].name +
            (words == parameters[i].name ? std::string() : " (" + words + ")") + "</th><td>" + HtmlText(ParameterValueText(check, c.model, i, value)) + "</td><td>" +
            (p.Predicts() ? HtmlText(ParameterSigmaText(check, c.model, i, p.Sigma(i)))
                          : std::string("not determined")) +
            "</td>";
    for (std::size_t j = 0; j < parameters.size(); ++j) {
      if (j == i) continue;
      const double r = p.Correlation(i, j);
      html += std::string(std::fabs(r) >= kStrongCorrelation ? "<td class=\"strong\">" : "<td>") +
              parameters[j].name + " " + Decimal(r, 2) + "</td>";
    }
    html += "</tr>\n";
  }
  return html + "</table>\n";
}

// The precision of the parameters, and the map of what they predict.
std::string PrecisionSection(const CalibrationResult& check) {
  if (!check.horizontal.ran && !check.height.ran) return "";
  std::string html =
      "<h2>Precision</h2>\n<p>The standard deviation &#963; of each fitted parameter is s0 "
      "times the root of its entry of the inverse normal matrix of the fit, with the same "
      "degrees of freedom; the correlations are those of that matrix (they need no s0). "
      "Lengths are in the local grid's unit, the scale and the slopes in ppm, the rotation in "
      "arc seconds.</p>\n";
  if (check.horizontal.ran) html += PrecisionTable(check, "Horizontal", check.horizontal);
  if (check.height.ran) html += PrecisionTable(check, "Height", check.height);
  html +=
      "<p>The map shows what the parameters' covariance predicts for a point the calibration "
      "carries, wherever it lies: the standard deviation of its horizontal position (the root "
      "of &#963;E&#178; + &#963;N&#178;) and of its height, as quorvin-apply --precision "
      "gives them. It is the calibration's own part, smallest among the control points and "
      "growing beyond them, fastest for a quadratic surface; a point measured there adds its "
      "own measurement error. Blue lines are contours at round values, the red line is the "
      "check tolerance, and the shaded region is where the calibration alone is expected to "
      "be off by more than it: carry the calibration there only with more control points. "
      "The dashed line encloses the fitted control points; north is up.</p>\n";
  html += PrecisionMapHtml(check);
  return html;
}

// The fits' failures, the warnings about them and the points left out.
std::string WarningList(const CalibrationResult& check) {
  std::string items;
  // What fails as a whole comes first: its points are not to blame.
  for (const ComponentResult* c : {&check.horizontal, &check.height}) {
    if (c->ran && c->diagnosis) {
      items += "<li class=\"error\">Diagnosis: " + HtmlText(*c->diagnosis) + "</li>\n";
    }
  }
  for (const std::string& failure : FitFailures(check)) {
    items += "<li class=\"error\">Error: " + HtmlText(failure) + "</li>\n";
  }
  for (const std::string& warning : ReportWarnings(check)) {
    items += "<li>Warning: " + HtmlText(warning) + "</li>\n";
  }
  for (const UnusablePoint& u : UnusablePoints(check)) {
    items += "<li>Not usable: " + HtmlText(PointLabel(check, u.point)) + " (" +
             u.components +
             "): its values are not finite, so it is left out of the "
             "checks.</li>\n";
  }
  if (items.empty()) return "";
  return "<ul class=\"warnings\">\n" + items + "</ul>\n";
}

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

}  // namespace

void AppendHtmlText(const std::string& bytes, std::string* html) {
  for (std::size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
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
    if (length == 0) {
      static const char kHex[] = "0123456789ABCDEF";
      const unsigned char u = static_cast<unsigned char>(c);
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
  html.reserve(bytes.size());
  AppendHtmlText(bytes, &html);
  return html;
}

ReportSections ReportPageSections(const CalibrationResult& check) {
  ReportSections sections;
  sections.warnings = WarningList(check);
  const std::vector<std::string> notes = CheckNotes(check);
  if (!notes.empty()) {
    sections.notes = "<ul class=\"notes\">\n";
    for (const std::string& note : notes)
      sections.notes += "<li>" + HtmlText(note) + "</li>\n";
    sections.notes += "</ul>\n";
  }
  sections.summary = SummaryTable(check);
  sections.gates = GateSection(check);
  sections.suspects = SuspectSection(check);
  sections.refit = RefitSection(check);
  sections.geoid = GeoidSection(check);
  return sections;
}

namespace {

bool MakePage(const CalibrationResult& check, PageText* page) {
  std::string& html = page->text();
  html +=
      "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
      "lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>Site "
      "calibration report</title>\n<style>";
  html += kStyle;
  html += "</style>\n</head>\n<body>\n<h1>Site calibration report</h1>\n";
  html +=
      "<p>A residual is the local value minus the fitted value. A check "
      "residual is the point's residual under a refit without it (and "
      "without the suspects): a control point the fit bends towards has a "
      "small residual but a large check residual.</p>\n";
  const ReportSections sections = ReportPageSections(check);
  html += sections.warnings;
  html += sections.notes;
  html += "<h2>Summary</h2>\n" + sections.summary;
  html += sections.gates;
  html += sections.suspects;
  html += sections.refit;
  html += sections.geoid;
  page->Piece();
  AppendPointTable(check, page);
  page->text() += "<h2>Plan</h2>\n";
  AppendPlanSvg(check, page);
  page->Piece();
  page->text() += PrecisionSection(check);
  page->text() += "</body>\n</html>\n";
  return page->Finish();
}

}  // namespace

std::string ReportHtml(const CalibrationResult& check) {
  PageText page;
  MakePage(check, &page);
  return std::move(page.text());
}

bool WriteReportHtml(const CalibrationResult& check, const PageText::Put& put) {
  PageText page(&put);
  return MakePage(check, &page);
}

}  // namespace quorvin
