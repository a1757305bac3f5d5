#include "report/ReportText.h"

#include <cmath>

#include "calibration/FitMessages.h"
#include "geodesy/Ellipsoid.h"
#include "geodesy/EpsgCodes.h"
#include "text/Format.h"
#include "text/NumberText.h"
#include "driver/DesignFlags.h"
#include "results/ParameterText.h"
#include "text/Quoting.h"

namespace quorvin {

namespace {

// " m", " ft" or " US ft": the local grid's unit, after a residual.
std::string UnitSuffix(const CalibrationResult& check) {
  return std::string(" ") + LocalUnitSymbol(check.calibration.unit);
}

// "RMS R m, largest L m at "NAME"", or "none available".
std::string StatisticsText(const CalibrationResult& check,
                           const ResidualStatistics& s) {
  if (s.count == 0) return "none available";
  return "RMS " + Decimal(s.rms, 4) + UnitSuffix(check) + ", largest " + Decimal(s.largest, 4) +
         UnitSuffix(check) + " at " + JsonQuoted(PointLabel(check, s.largestPoint));
}

void AppendStatistics(const CalibrationResult& check, const std::string& key,
                      const ResidualStatistics& s, double tolerance, std::string* text) {
  *text += key + ": " + StatisticsText(check, s) + ", tolerance " + Decimal(tolerance, 4) +
           UnitSuffix(check) + "\n";
}

std::string UnitWeightText(const CalibrationResult& check, const UnitWeight& w) {
  return (w.degreesOfFreedom > 0 ? Decimal(w.s0, 4) + UnitSuffix(check) : std::string("n/a")) +
         ", " +
         std::to_string(w.degreesOfFreedom) +
         (w.degreesOfFreedom == 1 ? " degree of freedom" : " degrees of freedom");
}

void AppendComponent(const CalibrationResult& check, const char* label,
                     const ComponentResult& c, std::string* text) {
  const std::string l = label;
  *text += l + " residuals: " + StatisticsText(check, c.fittedStatistics) + "\n";
  *text += l + " s0: " + UnitWeightText(check, c.unitWeight) + "\n";
  *text += l + " precision: " + PrecisionText(check, c) + "\n";
  AppendStatistics(check, l + " checks", c.firstCheckStatistics, c.tolerance, text);
  if (!c.suspects.empty()) {
    AppendStatistics(check, l + " checks without suspects", c.nonSuspectCheckStatistics,
                     c.tolerance, text);
  }
  if (c.checkPoints > 0) {
    AppendStatistics(check, l + " check points", c.checkPointStatistics, c.tolerance, text);
  }
}

void AppendRefit(const CalibrationResult& check, const char* label, const ComponentResult& c,
                 std::string* text) {
  if (!c.ran || !c.withoutSuspects) return;
  const SuspectFreeRefit& r = *c.withoutSuspects;
  *text += std::string(label) + " refit without suspects: ";
  if (r.failure) {
    *text += "failed: " + *r.failure + "\n";
    return;
  }
  *text += ModelText(r.parameters) + ", residuals " + StatisticsText(check, r.fittedStatistics) +
           ", s0 " + UnitWeightText(check, r.unitWeight) + ", largest change " +
           (r.change.count == 0 ? std::string("n/a")
                                : Decimal(r.change.largest, 4) + UnitSuffix(check) + " at " +
                                      JsonQuoted(PointLabel(check, r.change.largestPoint))) +
           "\n";
}

// The fewest digits that read back as value, without an exponent for
// magnitudes from 1e-4 to 1e15.
std::string Shortest(double value) {
  return std::isfinite(value) ? ShortestDecimal(value) : "n/a";
}

const char* EllipsoidWords(const std::string& name) {
  if (name == "CGCS2000" || name == "cgcs2000") return "CGCS2000";
  if (name == "XIAN80") return "IAG 1975 (Xian 1980)";
  if (name == "BJ54") return "Krassovsky 1940 (Beijing 1954)";
  if (name == "WGS84" || name == "wgs84") return "WGS 84";
  return nullptr;
}

const char* ModelChoiceFlag(bool horizontal) {
  return horizontal ? "--horizontal-model" : "--height-model";
}

std::string FitOrNone(std::optional<FitModel> model, const char* none) {
  return model ? "the " + FitName(*model) : std::string(none);
}

void AppendSuspects(const CalibrationResult& check, const char* label,
                    const ComponentResult& c, std::string* text) {
  for (const Suspect& s : c.suspects) {
    *text += std::string(label) +
             " suspect: " + JsonQuoted(PointLabel(check, s.point)) +
             ", check residual " + Decimal(s.check.size, 4) + UnitSuffix(check) + " in round " +
             std::to_string(s.round) + "\n";
  }
}

std::string ModelNeeds(std::size_t minimum) {
  return std::to_string(minimum) + (minimum == 1 ? " point" : " points");
}

}  // namespace

std::string Decimal(double value, int decimals) {
  std::string text;
  AppendDecimal(value, decimals, &text);
  return text;
}

void AppendDecimal(double value, int decimals, std::string* out) {
  if (!std::isfinite(value)) {
    *out += "n/a";
    return;
  }
  const std::size_t start = out->size();
  AppendPrintfFixed(value, decimals, out);
  // A value that rounds to zero prints without a sign.
  if ((*out)[start] == '-' &&
      out->find_first_not_of("0.", start + 1) == std::string::npos) {
    out->erase(start, 1);
  }
}

std::string DegreesMinutesSeconds(double degrees) {
  if (!std::isfinite(degrees)) return "n/a";
  // Whole thousandths of an arc second, so that rounding carries into the
  // minutes and degrees (59.9996" becomes 1'00.000").
  const double thousandths = std::round(std::fabs(degrees) * 3600.0 * 1000.0);
  if (thousandths > 9e15) return Decimal(degrees, 6) + "\xc2\xb0";
  const long long t = static_cast<long long>(thousandths);
  const long long d = t / 3600000;
  const long long m = (t / 60000) % 60;
  const long long s = (t / 1000) % 60;
  const long long f = t % 1000;
  return PrintfText("%s%lld\xc2\xb0%02lld'%02lld.%03lld\"",
                    (degrees < 0 && t != 0) ? "-" : "", d, m, s, f);
}

double ScalePpm(double scale) { return (scale - 1.0) * 1e6; }

std::string PointLabel(const CalibrationResult& check, std::size_t point) {
  const std::string& name = check.geodetic[point].name;
  const std::string local = check.listsPair ? check.local[point].name : std::string();
  if (!check.listsPair || local == name) return name;
  return name + " / " + local;
}

namespace {

// A parameter's value or standard deviation in the units the report shows
// it in: lengths in the local unit, the scale in ppm (a value from 1), the
// rotation in arc seconds, slopes in ppm, the surface's coefficients in
// significant digits (two for a standard deviation).
std::string ParameterFigure(const CalibrationResult& check, FitModel model,
                            std::size_t parameter, double value, bool sigma) {
  const std::string name = PrecisionParameters(model)[parameter].name;
  const double unit = MetresPer(check.calibration.unit);
  if (name == "Offsetx" || name == "Offsety" || name == "altbase" || name == "shift" ||
      name == "F") {
    return Decimal(value / unit, 4) + UnitSuffix(check);
  }
  if (name == "Scale") return Decimal(sigma ? value * 1e6 : ScalePpm(value), 3) + " ppm";
  if (name == "Rotate") return Decimal(value * 3600.0, 3) + "\"";
  if (name == "ppmE" || name == "ppmN") return Decimal(value, 3) + " ppm";
  const std::string text = std::isfinite(value) ? PrintfText(sigma ? "%.2g" : "%.6g", value)
                                                : std::string("n/a");
  return name == "A" || name == "B" ? text : text + " 1/m";
}

}  // namespace

std::string ParameterSigmaText(const CalibrationResult& check, FitModel model,
                               std::size_t parameter, double sigma) {
  return ParameterFigure(check, model, parameter, sigma, true);
}

std::string ParameterValueText(const CalibrationResult& check, FitModel model,
                               std::size_t parameter, double value) {
  return ParameterFigure(check, model, parameter, value, false);
}

const char* ParameterWords(FitModel model, std::size_t parameter) {
  const std::string name = PrecisionParameters(model)[parameter].name;
  if (name == "Offsetx") return "shift east";
  if (name == "Offsety") return "shift north";
  if (name == "Scale") return "scale";
  if (name == "Rotate") return "rotation";
  if (name == "altbase" || name == "shift") return "shift";
  if (name == "ppmE") return "slope east";
  if (name == "ppmN") return "slope north";
  return PrecisionParameters(model)[parameter].name;
}

StrongCorrelation StrongestCorrelation(const ModelPrecision& precision) {
  StrongCorrelation strongest;
  if (!precision.determined) return strongest;
  for (std::size_t i = 0; i < precision.size(); ++i) {
    for (std::size_t j = i + 1; j < precision.size(); ++j) {
      const double r = precision.Correlation(i, j);
      if (std::fabs(r) >= kStrongCorrelation &&
          (!strongest.found || std::fabs(r) > std::fabs(strongest.value))) {
        strongest = {true, i, j, r};
      }
    }
  }
  return strongest;
}

std::string PrecisionText(const CalibrationResult& check, const ComponentResult& c) {
  const ModelPrecision& p = c.precision;
  if (c.failure) return "not determined (the fit failed)";
  if (!p.determined) return "not determined (the control points do not determine every term)";
  std::string text;
  if (!p.Predicts()) {
    text = "not determined (" + std::to_string(p.degreesOfFreedom) +
           " degrees of freedom, so no s0)";
  } else {
    for (std::size_t k = 0; k < p.size(); ++k) {
      text += (k ? ", " : "") + std::string("\xcf\x83 ") + ParameterWords(c.model, k) + " " +
              ParameterSigmaText(check, c.model, k, p.Sigma(k));
    }
  }
  const StrongCorrelation strong = StrongestCorrelation(p);
  if (strong.found) {
    text += std::string(", correlation of ") + ParameterWords(c.model, strong.first) + " and " +
            ParameterWords(c.model, strong.second) + " " + Decimal(strong.value, 2);
  }
  return text;
}

std::string ModelText(const ModelParameters& fit) {
  switch (fit.model) {
    case FitModel::kSimilarity:
      return "scale " + Decimal(ScalePpm(fit.similarity.Scale), 3) + " ppm, rotation " +
             DegreesMinutesSeconds(fit.similarity.Rotate);
    case FitModel::kRigid:
      return "rigid, rotation " + DegreesMinutesSeconds(fit.similarity.Rotate) +
             " (scale held at 1)";
    case FitModel::kInclinedPlane:
      return "inclined plane, slope east " + Decimal(fit.inclinedPlane.ppmE, 3) +
             " ppm, slope north " + Decimal(fit.inclinedPlane.ppmN, 3) + " ppm";
    case FitModel::kQuadraticSurface: {
      const QuadraticSurfaceParameters& p = fit.quadraticSurface;
      return PrintfText(
          "quadratic surface, A %.9g, B %.9g, C %.9g, D %.9g, E %.9g, F %.9g, X0 %.4f, "
          "Y0 %.4f",
          p.A, p.B, p.C, p.D, p.E, p.F, p.X0, p.Y0);
    }
    case FitModel::kHeightShift:
      return "height shift " + Decimal(fit.heightShift.shift, 4) + " m";
  }
  return "";
}

std::string ProjectionText(const projectinfo& projection) {
  const EllipsoidConstants e = SelectEllipsoid(projection.ellipsoidName);
  const char* words = EllipsoidWords(projection.ellipsoidName);
  std::string text =
      words != nullptr
          ? std::string(words)
          : "unrecognised ellipsoid " + JsonQuoted(projection.ellipsoidName) + ", so WGS 84";
  text += " (a = " + Shortest(e.a) + " m, 1/f = " + PrintfText("%.12g", 1.0 / e.f) + ")";
  const double meridian = projection.centralMeridian;
  text += "; Gauss\xe2\x80\x93Kr\xc3\xbcger, central meridian " +
          (meridian < 0 ? Shortest(-meridian) + "\xc2\xb0 W" : Shortest(meridian) + "\xc2\xb0 E") +
          ", origin latitude " + Shortest(projection.originLatitude) +
          "\xc2\xb0, false easting " + Shortest(projection.falseEasting) +
          " m, false northing " + Shortest(projection.falseNorthing) +
          " m, projection height " + Shortest(projection.projectionHeight) + " m; ";
  const std::vector<EpsgMatch> matches = MatchEpsgCodes(projection);
  if (matches.empty()) {
    return text + "no EPSG code: not one of the standard 3- or 6-degree Gauss\xe2\x80\x93"
                  "Kr\xc3\xbcger grids of CGCS2000, Xian 1980 or Beijing 1954";
  }
  for (std::size_t k = 0; k < matches.size(); ++k) {
    const EpsgMatch& m = matches[k];
    if (k > 0) text += ", the same projection as ";
    text += "EPSG:" + std::to_string(m.code) + " (" + m.datum + ", " +
            std::to_string(m.zoneWidth) + "-degree zone " + std::to_string(m.zone) +
            (m.zoneInFalseEasting ? ", the zone number in the false easting)"
                                  : ", without the zone number)");
  }
  return text;
}

const char* GateName(GateKind kind) {
  switch (kind) {
    case GateKind::kHorizontalChecks:
      return "horizontal checks";
    case GateKind::kHeightChecks:
      return "height checks";
    case GateKind::kScale:
      return "scale";
    case GateKind::kSlope:
      return "slope";
  }
  return "";
}

std::string GateFigure(const CalibrationResult& check, const Gate& gate, bool quoteNames) {
  if (gate.verdict == GateVerdict::kNotApplicable || !gate.reason.empty()) return gate.reason;
  std::string text;
  switch (gate.kind) {
    case GateKind::kHorizontalChecks:
    case GateKind::kHeightChecks:
      if (gate.over > 0) {
        text += std::to_string(gate.over) + (gate.over == 1 ? " point" : " points") +
                " over the tolerance, ";
      }
      text += "largest " + Decimal(gate.value, 4) + UnitSuffix(check) + " at " +
              (quoteNames ? JsonQuoted(PointLabel(check, gate.point))
                          : PointLabel(check, gate.point)) +
              ", tolerance " + Decimal(gate.limit, 4) + UnitSuffix(check);
      break;
    case GateKind::kScale:
      text += Decimal(gate.value, 3) + " ppm from 1, limit " + Shortest(gate.limit) + " ppm";
      break;
    case GateKind::kSlope:
      text += Decimal(gate.value, 3) + " ppm, limit " + Shortest(gate.limit) + " ppm";
      break;
  }
  return text;
}

std::string GateText(const CalibrationResult& check, const Gate& gate, bool quoteNames) {
  const std::string figure = GateFigure(check, gate, quoteNames);
  if (gate.verdict == GateVerdict::kNotApplicable) return "not applicable: " + figure;
  return std::string(GateVerdictName(gate.verdict)) + (gate.reason.empty() ? ", " : ": ") + figure;
}

std::vector<std::string> CheckNotes(const CalibrationResult& check) {
  std::vector<std::string> notes;
  const CalibrationDesign& selected = check.design;
  const std::optional<FitModel> horizontal = HorizontalModel(selected);
  const std::optional<FitModel> height = HeightModel(selected);
  const std::optional<FitModel> selectedHeight = selected.selected.height;
  const std::optional<FitModel> selectedHorizontal =
      selected.selected.similarity ? std::optional<FitModel>(FitModel::kSimilarity) : std::nullopt;
  const struct {
    bool horizontal;
    const ModelChoice& choice;
    std::optional<FitModel> selectedModel;
    const char* selector;
  } choices[] = {{true, selected.horizontal, selectedHorizontal, "planefitdefine"},
                 {false, selected.height, selectedHeight, "altfitdefine"}};
  for (const auto& c : choices) {
    if (!c.choice.given) continue;
    const char* none = c.horizontal ? "no horizontal fit" : "no height fit";
    std::string note = std::string(ModelChoiceFlag(c.horizontal)) + "=" +
                       ModelChoiceText(c.choice.model) + ": this report fits " +
                       FitOrNone(c.choice.model, none) + "; the flag file's " + c.selector +
                       " selects " + FitOrNone(c.selectedModel, none);
    note += c.choice.model == c.selectedModel ? ", the same" : ", which Quorvin fits";
    notes.push_back(note);
  }
  const bool anySelected = horizontal.has_value() || height.has_value();
  if (!anySelected) {
    if (selected.horizontal.given || selected.height.given) {
      notes.push_back("no fit chosen: --horizontal-model and --height-model choose none, or "
                      "the flag file's selectors choose none");
    } else {
      notes.push_back(
          "no fit selected: planefitdefine=TGO selects the horizontal fit, "
          "altfitdefine=TGO or surface a height fit");
    }
  } else if (!check.listsPair) {
    notes.push_back("no fit ran: the lists hold " +
                    std::to_string(check.geodeticCount) + " geodetic and " +
                    std::to_string(check.localCount) +
                    " local points; the fits pair them by position and need "
                    "the same number, at least one");
  } else {
    const struct {
      const char* label;
      const std::optional<FitModel>& model;
      const ComponentResult& component;
    } chosen[] = {{"horizontal", horizontal, check.horizontal},
                  {"height", height, check.height}};
    for (const auto& c : chosen) {
      if (c.model && !c.component.ran) {
        notes.push_back("no " + std::string(c.label) + " fit ran: no point is used for it "
                        "(every point is a check point or not used in the " + c.label +
                        " fit)");
      }
    }
  }
  const struct {
    const char* label;
    const ComponentResult& component;
  } components[] = {{"horizontal", check.horizontal}, {"height", check.height}};
  for (const auto& c : components) {
    if (!c.component.ran) continue;
    if (c.component.reachedSuspectLimit) {
      notes.push_back(std::string(c.label) + " suspect search stopped after " +
                      std::to_string(kMaxSuspects) +
                      " suspects: so many points exceed the tolerance that "
                      "the model or the tolerance does not suit them");
    } else if (c.component.ranOutOfPoints && c.component.suspects.empty()) {
      notes.push_back(std::string(c.label) +
                      " checks unavailable: a check refit needs " +
                      ModelNeeds(c.component.minimumPoints) +
                      " besides the point left out");
    } else if (c.component.ranOutOfPoints) {
      notes.push_back(std::string(c.label) +
                      " suspect search stopped: a further check refit would "
                      "keep fewer than " +
                      ModelNeeds(c.component.minimumPoints));
    }
  }
  return notes;
}

std::vector<std::string> FitFailures(const CalibrationResult& check) {
  std::vector<std::string> failures;
  for (const ComponentResult* c : {&check.horizontal, &check.height}) {
    if (c->ran && c->failure) failures.push_back(*c->failure);
  }
  return failures;
}

std::vector<std::string> ReportWarnings(const CalibrationResult& check) {
  std::vector<std::string> warnings = check.pairingWarnings;
  for (const ComponentResult* c : {&check.horizontal, &check.height}) {
    if (!c->ran) continue;
    if (c->geometryWarning) warnings.push_back(*c->geometryWarning);
    warnings.insert(warnings.end(), c->warnings.begin(), c->warnings.end());
  }
  return warnings;
}

std::vector<UnusablePoint> UnusablePoints(const CalibrationResult& check) {
  std::vector<UnusablePoint> points;
  const auto unusable = [&](const ComponentResult& c, std::size_t i) {
    return c.ran && i < c.usable.size() && !c.usable[i];
  };
  for (std::size_t i = 0; i < check.pointCount(); ++i) {
    const bool h = unusable(check.horizontal, i);
    const bool v = unusable(check.height, i);
    if (!h && !v) continue;
    points.push_back({i, h && v ? "horizontal and height"
                         : h    ? "horizontal"
                                : "height"});
  }
  return points;
}

std::string GeoidText(const CalibrationResult& check) {
  if (!check.design.geoid) return "";
  const std::string range = UndulationRangeText(check);
  return GeoidTitle(*check.design.geoid) + (range.empty() ? "" : ", " + range);
}

std::string UndulationRangeText(const CalibrationResult& check) {
  double low = 0.0, high = 0.0;
  std::size_t count = 0;
  for (const double n : check.undulation) {
    if (!std::isfinite(n)) continue;
    if (count == 0 || n < low) low = n;
    if (count == 0 || n > high) high = n;
    ++count;
  }
  if (count == 0) return "";
  return "undulation " + Decimal(low, 4) + " m to " + Decimal(high, 4) + " m";
}

std::string SummaryText(const CalibrationResult& check,
                        const std::string& reportPath) {
  std::string text = "points: " + std::to_string(check.pointCount()) + "\n";
  std::string uses;
  for (std::size_t i = 0; i < check.use.size(); ++i) {
    if (check.use[i] == PointUse::kBoth) continue;
    uses += (uses.empty() ? "" : ", ") + JsonQuoted(PointLabel(check, i)) + " " +
            PointUseName(check.use[i]);
  }
  if (!uses.empty()) text += "use: " + uses + "\n";
  // What fails as a whole, first: its points are not to blame.
  for (const ComponentResult* c : {&check.horizontal, &check.height}) {
    if (c->ran && c->diagnosis) text += "diagnosis: " + *c->diagnosis + "\n";
  }
  if (check.horizontal.ran) {
    text += "horizontal fit: " + ModelText(check.horizontal.parameters) + "\n";
    AppendComponent(check, "horizontal", check.horizontal, &text);
  }
  if (check.height.ran) {
    text += "height fit: " + ModelText(check.height.parameters) + "\n";
    AppendComponent(check, "height", check.height, &text);
  }
  if (check.design.geoid) {
    text += "geoid: " + GeoidText(check) + "\n";
    const ComponentResult& plain = check.heightWithoutGeoid;
    if (plain.ran) {
      text += "height residuals without geoid: " + StatisticsText(check, plain.fittedStatistics) +
              "\n";
      text += "height s0 without geoid: " + UnitWeightText(check, plain.unitWeight) + "\n";
      AppendStatistics(check, "height checks without geoid", plain.firstCheckStatistics,
                       plain.tolerance, &text);
      if (plain.checkPoints > 0) {
        AppendStatistics(check, "height check points without geoid", plain.checkPointStatistics,
                         plain.tolerance, &text);
      }
    }
  }
  AppendSuspects(check, "horizontal", check.horizontal, &text);
  AppendSuspects(check, "height", check.height, &text);
  if ((check.horizontal.ran || check.height.ran) &&
      check.horizontal.suspects.empty() && check.height.suspects.empty()) {
    text += "suspects: none\n";
  }
  AppendRefit(check, "horizontal", check.horizontal, &text);
  AppendRefit(check, "height", check.height, &text);
  for (const std::string& failure : FitFailures(check))
    text += "error: " + failure + "\n";
  for (const std::string& warning : ReportWarnings(check))
    text += "warning: " + warning + "\n";
  for (const UnusablePoint& u : UnusablePoints(check)) {
    text += "not usable: " + JsonQuoted(PointLabel(check, u.point)) + " (" +
            u.components +
            "): its values are not finite; left out of the checks\n";
  }
  for (const std::string& note : CheckNotes(check))
    text += "note: " + note + "\n";
  if (check.horizontal.ran || check.height.ran) {
    for (const Gate& gate : check.gates) {
      text += std::string("gate ") + GateName(gate.kind) + ": " + GateText(check, gate) + "\n";
    }
  }
  if (!reportPath.empty()) text += "report: " + reportPath + "\n";
  return text;
}

}  // namespace quorvin
