/*
 * Words a finished calibration result as text: the line-by-line summary, and the phrases for
 * parameters, precision, gates, projection, notes and warnings that go into it. The figures are
 * mostly read from the CalibrationResult and only formatted here, with fixed-decimal numbers
 * passing through AppendDecimal. Sentences are built as Message objects and turned into strings by
 * the Catalogue the caller passes, so one result can be worded in more than one language.
 * SummaryText drives the rest: it appends to one string in a fixed order, and the helpers it calls
 * add whole lines or nothing.
 */
#include "report/ReportText.h"

#include <cmath>

#include "calibration/FitMessages.h"
#include "driver/DesignFlags.h"
#include "geodesy/Ellipsoid.h"
#include "geodesy/EpsgCodes.h"
#include "results/ParameterText.h"
#include "text/Format.h"
#include "text/NumberText.h"
#include "text/Quoting.h"
#include "text/Terminal.h"

namespace quorvin {

namespace {

// " m", " ft" or " US ft": the local grid's unit, after a residual.
std::string UnitSuffix(const CalibrationResult& check) {
  return std::string(" ") + LocalUnitSymbol(check.calibration.unit);
}

// A length of the local grid with its unit.
std::string Length(const CalibrationResult& check, double value) {
  // The value must already be in the local unit: nothing is converted here, while ParameterFigure
  // divides its metres by the unit first. In a metre grid 0.01234 prints as "0.0123 m".
  return Decimal(value, 4) + UnitSuffix(check);
}

// "RMS R m, largest L m at "NAME"", or "none available".
std::string StatisticsText(const CalibrationResult& check, const ResidualStatistics& s,
                           const Catalogue& words) {
  // With nothing counted there is no largest point, so largestPoint is not used as an index.
  if (s.count == 0) return Msg("none available").In(words);
  return Msg("RMS {rms}, largest {largest} at {name}")
      .With("rms", Length(check, s.rms))
      .With("largest", Length(check, s.largest))
      .With("name", JsonQuoted(PointLabel(check, s.largestPoint)))
      .In(words);
}

std::string UnitWeightText(const CalibrationResult& check, const UnitWeight& w,
                           const Catalogue& words) {
  // Without redundancy s0 cannot be estimated, so 0 degrees of freedom print "n/a" in its place
  // and w.s0 is not read. MsgN picks the singular or plural by the count.
  return MsgN("{s0}, {n} degree of freedom", "{s0}, {n} degrees of freedom", w.degreesOfFreedom)
      .With("s0", w.degreesOfFreedom > 0 ? Length(check, w.s0) : std::string("n/a"))
      .In(words);
}

// The caller makes sure that the component ran; nothing here tests it. The two lambdas fill in
// what the lines share: line adds the component's word and the line end, checks adds the
// statistics and the component's tolerance.
void AppendComponent(const CalibrationResult& check, bool horizontal, const ComponentResult& c,
                     const Catalogue& words, std::string* text) {
  const Message l = ComponentWord(horizontal);
  const auto line = [&](Message m) { *text += m.With("component", l).In(words) + "\n"; };
  const auto checks = [&](Message m, const ResidualStatistics& s) {
    line(m.With("statistics", StatisticsText(check, s, words))
             .With("tolerance", Length(check, c.tolerance)));
  };
  line(Msg("{component} residuals: {statistics}")
           .With("statistics", StatisticsText(check, c.fittedStatistics, words)));
  line(Msg("{component} s0: {s0}").With("s0", UnitWeightText(check, c.unitWeight, words)));
  line(Msg("{component} precision: {precision}").With("precision", PrecisionText(check, c, words)));
  checks(Msg("{component} checks: {statistics}, tolerance {tolerance}"), c.firstCheckStatistics);
  // This line appears only when there are suspects to leave out; the line above it covers the
  // first checks with every point still in.
  if (!c.suspects.empty()) {
    checks(Msg("{component} checks without suspects: {statistics}, tolerance {tolerance}"),
           c.nonSuspectCheckStatistics);
  }
  if (c.checkPoints > 0) {
    checks(Msg("{component} check points: {statistics}, tolerance {tolerance}"),
           c.checkPointStatistics);
  }
}

void AppendRefit(const CalibrationResult& check, bool horizontal, const ComponentResult& c,
                 const Catalogue& words, std::string* text) {
  // A component that did not run, or that holds no refit, adds no line; the test also guards the
  // dereference below.
  if (!c.ran || !c.withoutSuspects) return;
  const SuspectFreeRefit& r = *c.withoutSuspects;
  // A refit that failed gets one line with its reason and none of its figures. For one that
  // succeeded, a change that counted no points prints "n/a", since it has no largest point to
  // name.
  if (r.failure) {
    *text += Msg("{component} refit without suspects: failed: {failure}")
                 .With("component", ComponentWord(horizontal))
                 .With("failure", *r.failure)
                 .In(words) +
             "\n";
    return;
  }
  *text += Msg("{component} refit without suspects: {model}, residuals {statistics}, s0 {s0}, "
               "largest change {change}")
               .With("component", ComponentWord(horizontal))
               .With("model", ModelText(r.parameters, words))
               .With("statistics", StatisticsText(check, r.fittedStatistics, words))
               .With("s0", UnitWeightText(check, r.unitWeight, words))
               .With("change",
                     r.change.count == 0
                         ? Verbatim("n/a")
                         : Msg("{largest} at {name}")
                               .With("largest", Length(check, r.change.largest))
                               .With("name", JsonQuoted(PointLabel(check, r.change.largestPoint))))
               .In(words) +
           "\n";
}

// The fewest digits that read back as value, without an exponent for
// magnitudes from 1e-4 to 1e15.
std::string Shortest(double value) { return std::isfinite(value) ? ShortestDecimal(value) : "n/a"; }

// The match is exact, so "cgcs2000" is known but "Cgcs2000" is not. N_ only marks the words for
// translation; ProjectionText has them translated through MsgText. A null return means an
// unrecognised name, which the caller must handle.
const char* EllipsoidWords(const std::string& name) {
  if (name == "CGCS2000" || name == "cgcs2000") return N_("CGCS2000");
  if (name == "XIAN80") return N_("IAG 1975 (Xian 1980)");
  if (name == "BJ54") return N_("Krassovsky 1940 (Beijing 1954)");
  if (name == "WGS84" || name == "wgs84") return N_("WGS 84");
  return nullptr;
}

const char* ModelChoiceFlag(bool horizontal) {
  return horizontal ? "--horizontal-model" : "--height-model";
}

// "the horizontal similarity fit", or "no horizontal fit".
Message FitOrNone(std::optional<FitModel> model, bool horizontal) {
  // Kept as a Message and not as a string, so that it is translated together with the note it is
  // placed in.
  if (model) return Msg("the {fit}").With("fit", FitName(*model));
  return horizontal ? Msg("no horizontal fit") : Msg("no height fit");
}

void AppendSuspects(const CalibrationResult& check, bool horizontal, const ComponentResult& c,
                    const Catalogue& words, std::string* text) {
  // Gives one line for each suspect, in the order the component holds them, and nothing when there
  // are none; SummaryText adds the "suspects: none" line itself.
  for (const Suspect& s : c.suspects) {
    *text += Msg("{component} suspect: {name}, check residual {size} in round {round}")
                 .With("component", ComponentWord(horizontal))
                 .With("name", JsonQuoted(PointLabel(check, s.point)))
                 .With("size", Length(check, s.check.size))
                 .With("round", std::to_string(s.round))
                 .In(words) +
             "\n";
  }
}

// The count and its noun form one message, so that each language can apply its own plural rule
// before the phrase goes into a note.
Message ModelNeeds(std::size_t minimum) { return MsgN("{n} point", "{n} points", minimum); }

}  // namespace

// The context given to MsgC keeps equal English words apart: "horizontal" also occurs in
// PointUseWord under another context, and a catalogue may translate the two differently.
Message ComponentWord(bool horizontal) {
  return horizontal ? MsgC("component", "horizontal") : MsgC("component", "height");
}

Message PointUseWord(PointUse use) {
  switch (use) {
    case PointUse::kBoth:
      return MsgC("point use", "both");
    case PointUse::kHorizontal:
      return MsgC("point use", "horizontal");
    case PointUse::kHeight:
      return MsgC("point use", "height");
    case PointUse::kCheck:
      return MsgC("point use", "check");
    case PointUse::kNone:
      return MsgC("point use", "none");
  }
  // Reached only by a value outside the enumerators. As the switch has no default, a compiler can
  // warn when an enumerator is added without a word.
  return Message();
}

std::string Decimal(double value, int decimals) {
  std::string text;
  AppendDecimal(value, decimals, &text);
  return text;
}

void AppendDecimal(double value, int decimals, std::string* out) {
  // Infinities and NaN become "n/a" here, so callers can pass figures that may not exist without
  // testing them first.
  if (!std::isfinite(value)) {
    *out += "n/a";
    return;
  }
  // The string may already hold text, so the sign is looked for where this number begins and not
  // at the front of the string.
  const std::size_t start = out->size();
  AppendPrintfFixed(value, decimals, out);
  // A value that rounds to zero prints without a sign.
  if ((*out)[start] == '-' && out->find_first_not_of("0.", start + 1) == std::string::npos) {
    // With 4 decimals, -0.00003 is formatted as "-0.0000"; nothing but zeros and the point follows
    // the minus, so it becomes "0.0000". -0.00006 gives "-0.0001" and keeps its sign.
    out->erase(start, 1);
  }
}

std::string DegreesMinutesSeconds(double degrees) {
  if (!std::isfinite(degrees)) return "n/a";
  // Whole thousandths of an arc second, so that rounding carries into the
  // minutes and degrees (59.9996" becomes 1'00.000").
  const double thousandths = std::round(std::fabs(degrees) * 3600.0 * 1000.0);
  // Beyond 9e15 thousandths, which is 2.5e9 degrees, a double soon stops holding every whole
  // number, and far larger values would overflow the cast to long long. Such angles are printed as
  // decimal degrees.
  if (thousandths > 9e15) return Decimal(degrees, 6) + "\xc2\xb0";
  const long long t = static_cast<long long>(thousandths);
  // For 1.5125 degrees t is 5445000: d is 1, m is 90 % 60 = 30, s is 5445 % 60 = 45 and f is 0,
  // which prints 1°30'45.000".
  const long long d = t / 3600000;
  const long long m = (t / 60000) % 60;
  const long long s = (t / 1000) % 60;
  const long long f = t % 1000;
  // The sign is printed on its own because t comes from the absolute value and d may be 0, as in
  // -0.5 degrees, -0°30'00.000". An angle that rounds to zero gets no sign.
  return PrintfText("%s%lld\xc2\xb0%02lld'%02lld.%03lld\"", (degrees < 0 && t != 0) ? "-" : "", d,
                    m, s, f);
}

// The difference from 1 in parts per million: 1.000025 gives 25. It suits a scale factor only, not
// its standard deviation.
double ScalePpm(double scale) { return (scale - 1.0) * 1e6; }

// The point is an index into the geodetic list and must be within it. The local list is read only
// when the lists pair, since otherwise it may be shorter. Where the paired names differ both are
// shown, as in "A1 / K1".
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
std::string ParameterFigure(const CalibrationResult& check, FitModel model, std::size_t parameter,
                            double value, bool sigma) {
  // The unit is chosen by the parameter's name in the model's table. A parameter that is added or
  // renamed there without a case here falls through to the last lines and prints as a surface
  // coefficient.
  const std::string name = PrecisionParameters(model)[parameter].name;
  // Lengths arrive in metres and are divided by the metres in one local unit: with a foot of
  // 0.3048 m, 3.048 prints as 10.0000 with the unit's symbol.
  const double unit = MetresPer(check.calibration.unit);
  if (name == "Offsetx" || name == "Offsety" || name == "altbase" || name == "shift" ||
      name == "F") {
    return Decimal(value / unit, 4) + UnitSuffix(check);
  }
  // A standard deviation is a spread and not a distance from 1: a sigma of 0.000002 is 2 ppm,
  // whereas ScalePpm would turn it into about -999998.
  if (name == "Scale") return Decimal(sigma ? value * 1e6 : ScalePpm(value), 3) + " ppm";
  // The rotation is held in degrees, so 0.01 prints as 36.000".
  if (name == "Rotate") return Decimal(value * 3600.0, 3) + "\"";
  if (name == "ppmE" || name == "ppmN") return Decimal(value, 3) + " ppm";
  const std::string text =
      std::isfinite(value) ? PrintfText(sigma ? "%.2g" : "%.6g", value) : std::string("n/a");
  // A and B go out as bare numbers; the other coefficients that reach this line get the unit 1/m.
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

// Gives the English words as plain C strings. ParameterWord below repeats the same names and words
// as translatable messages, so a change to one list belongs in the other too.
const char* ParameterWords(FitModel model, std::size_t parameter) {
  const std::string name = PrecisionParameters(model)[parameter].name;
  if (name == "Offsetx") return "shift east";
  if (name == "Offsety") return "shift north";
  if (name == "Scale") return "scale";
  if (name == "Rotate") return "rotation";
  if (name == "altbase" || name == "shift") return "shift";
  if (name == "ppmE") return "slope east";
  if (name == "ppmN") return "slope north";
  // Looks the name up again because the local string ends with this function; the pointer returned
  // is the table's own.
  return PrecisionParameters(model)[parameter].name;
}

StrongCorrelation StrongestCorrelation(const ModelPrecision& precision) {
  StrongCorrelation strongest;
  // The correlations are not read when the precision is undetermined; the result then keeps found
  // as false.
  if (!precision.determined) return strongest;
  for (std::size_t i = 0; i < precision.size(); ++i) {
    // Starting j after i visits each pair once and leaves out a parameter's correlation with
    // itself.
    for (std::size_t j = i + 1; j < precision.size(); ++j) {
      const double r = precision.Correlation(i, j);
      // Sizes are compared without their sign, but the sign is stored: of -0.97 and 0.95, if both
      // reach the limit, -0.97 is kept. On a tie the pair met first stays.
      if (std::fabs(r) >= kStrongCorrelation &&
          (!strongest.found || std::fabs(r) > std::fabs(strongest.value))) {
        strongest = {true, i, j, r};
      }
    }
  }
  return strongest;
}

Message ParameterWord(FitModel model, std::size_t parameter) {
  const std::string name = PrecisionParameters(model)[parameter].name;
  if (name == "Offsetx") return MsgC("parameter", "shift east");
  if (name == "Offsety") return MsgC("parameter", "shift north");
  if (name == "Scale") return MsgC("parameter", "scale");
  if (name == "Rotate") return MsgC("parameter", "rotation");
  if (name == "altbase" || name == "shift") return MsgC("parameter", "shift");
  if (name == "ppmE") return MsgC("parameter", "slope east");
  if (name == "ppmN") return MsgC("parameter", "slope north");
  // Names without a word of their own, such as the surface's coefficients, are symbols and pass
  // through untranslated.
  return Verbatim(name);
}

std::string PrecisionText(const CalibrationResult& check, const ComponentResult& c,
                          const Catalogue& words) {
  const ModelPrecision& p = c.precision;
  // The tests go from the broadest reason to the narrowest: the fit failed, then the points do not
  // determine every term, then there is no s0 to scale the deviations by. Only past all three are
  // the sigmas listed.
  if (c.failure) return Msg("not determined (the fit failed)").In(words);
  if (!p.determined) {
    return Msg("not determined (the control points do not determine every term)").In(words);
  }
  std::string text;
  if (!p.Predicts()) {
    text = Msg("not determined ({n} degrees of freedom, so no s0)")
               .With("n", std::to_string(p.degreesOfFreedom))
               .In(words);
  } else {
    // The list grows by one item a turn: the first sigma is the text itself, and each later one is
    // joined through the "{list}, {item}" message, which lets a catalogue choose its own
    // separator.
    for (std::size_t k = 0; k < p.size(); ++k) {
      const Message sigma = Msg("\xcf\x83 {parameter} {sigma}")
                                .With("parameter", ParameterWord(c.model, k))
                                .With("sigma", ParameterSigmaText(check, c.model, k, p.Sigma(k)));
      text = k == 0 ? sigma.In(words)
                    : Msg("{list}, {item}").With("list", text).With("item", sigma).In(words);
    }
  }
  // This needs only a determined precision, so a strong correlation is also added to the text that
  // says there is no s0.
  const StrongCorrelation strong = StrongestCorrelation(p);
  if (strong.found) {
    text = Msg("{text}, correlation of {first} and {second} {r}")
               .With("text", text)
               .With("first", ParameterWord(c.model, strong.first))
               .With("second", ParameterWord(c.model, strong.second))
               .With("r", Decimal(strong.value, 2))
               .In(words);
  }
  return text;
}

std::string ModelText(const ModelParameters& fit, const Catalogue& words) {
  // The model decides which parameter set of the fit is read; the others are not looked at.
  switch (fit.model) {
    case FitModel::kSimilarity:
      return Msg("scale {ppm} ppm, rotation {rotation}")
          .With("ppm", Decimal(ScalePpm(fit.similarity.Scale), 3))
          .With("rotation", DegreesMinutesSeconds(fit.similarity.Rotate))
          .In(words);
    // A rigid fit shares the similarity's parameter set but shows only the rotation, since its
    // scale is held at 1.
    case FitModel::kRigid:
      return Msg("rigid, rotation {rotation} (scale held at 1)")
          .With("rotation", DegreesMinutesSeconds(fit.similarity.Rotate))
          .In(words);
    case FitModel::kInclinedPlane:
      return Msg("inclined plane, slope east {east} ppm, slope north {north} ppm")
          .With("east", Decimal(fit.inclinedPlane.ppmE, 3))
          .With("north", Decimal(fit.inclinedPlane.ppmN, 3))
          .In(words);
    // The coefficients are printed with nine significant digits and not with fixed decimals, so
    // that very small ones do not round to zero.
    case FitModel::kQuadraticSurface: {
      const QuadraticSurfaceParameters& p = fit.quadraticSurface;
      return Msg("quadratic surface, A {a}, B {b}, C {c}, D {d}, E {e}, F {f}, X0 {x0}, Y0 {y0}")
          .With("a", PrintfText("%.9g", p.A))
          .With("b", PrintfText("%.9g", p.B))
          .With("c", PrintfText("%.9g", p.C))
          .With("d", PrintfText("%.9g", p.D))
          .With("e", PrintfText("%.9g", p.E))
          .With("f", PrintfText("%.9g", p.F))
          .With("x0", PrintfText("%.4f", p.X0))
          .With("y0", PrintfText("%.4f", p.Y0))
          .In(words);
    }
    // The shift is given in metres here whatever the local grid's unit, while ParameterValueText
    // shows it in that unit.
    case FitModel::kHeightShift:
      return Msg("height shift {shift} m")
          .With("shift", Decimal(fit.heightShift.shift, 4))
          .In(words);
  }
  // Not reached for the models listed above; it gives other values an empty text.
  return "";
}

std::string ProjectionText(const projectinfo& projection, const Catalogue& words) {
  const EllipsoidConstants e = SelectEllipsoid(projection.ellipsoidName);
  // SelectEllipsoid and EllipsoidWords have to agree on the names they know: for a name without
  // words the sentence says that WGS 84 is used, beside the constants SelectEllipsoid returned.
  const char* ellipsoid = EllipsoidWords(projection.ellipsoidName);
  // The sign becomes a hemisphere letter in the sentence below: -75 is shown as 75° W, 114 as 114°
  // E, and zero counts as east.
  const double meridian = projection.centralMeridian;
  const std::vector<EpsgMatch> matches = MatchEpsgCodes(projection);
  std::string codes;
  // Having no match is stated in words, so the sentence does not end in an empty place.
  if (matches.empty()) {
    codes = Msg("no EPSG code: not one of the standard 3- or 6-degree Gauss\xe2\x80\x93"
                "Kr\xc3\xbcger grids of CGCS2000, Xian 1980 or Beijing 1954")
                .In(words);
  }
  // Several codes can describe one projection. The first stands alone and each later one is
  // appended as "the same projection as", so the order of the matches is the order of the text.
  for (std::size_t k = 0; k < matches.size(); ++k) {
    const EpsgMatch& m = matches[k];
    const Message code =
        (m.zoneInFalseEasting
             ? Msg("EPSG:{code} ({datum}, {width}-degree zone {zone}, the zone number in the "
                   "false easting)")
             : Msg("EPSG:{code} ({datum}, {width}-degree zone {zone}, without the zone number)"))
            .With("code", std::to_string(m.code))
            .With("datum", MsgText(m.datum))
            .With("width", std::to_string(m.zoneWidth))
            .With("zone", std::to_string(m.zone));
    codes = k == 0 ? code.In(words)
                   : Msg("{codes}, the same projection as {code}")
                         .With("codes", codes)
                         .With("code", code)
                         .In(words);
  }
  return Msg("{ellipsoid} (a = {a} m, 1/f = {f}); Gauss\xe2\x80\x93Kr\xc3\xbcger, central "
             "meridian {meridian}, origin latitude {origin}\xc2\xb0, false easting {easting} m, "
             "false northing {northing} m, projection height {height} m; {codes}")
      .With("ellipsoid", ellipsoid != nullptr
                             ? MsgText(ellipsoid)
                             : Msg("unrecognised ellipsoid {name}, so WGS 84")
                                   .With("name", JsonQuoted(projection.ellipsoidName)))
      .With("a", Shortest(e.a))
      .With("f", PrintfText("%.12g", 1.0 / e.f))
      .With("meridian", meridian < 0
                            ? Msg("{degrees}\xc2\xb0 W").With("degrees", Shortest(-meridian))
                            : Msg("{degrees}\xc2\xb0 E").With("degrees", Shortest(meridian)))
      .With("origin", Shortest(projection.originLatitude))
      .With("easting", Shortest(projection.falseEasting))
      .With("northing", Shortest(projection.falseNorthing))
      .With("height", Shortest(projection.projectionHeight))
      .With("codes", codes)
      .In(words);
}

// These names are not marked for translation and stay English; GateTitle gives the same words as
// translatable messages, and the two lists should change together.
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

Message GateTitle(GateKind kind) {
  switch (kind) {
    case GateKind::kHorizontalChecks:
      return MsgC("gate", "horizontal checks");
    case GateKind::kHeightChecks:
      return MsgC("gate", "height checks");
    case GateKind::kScale:
      return MsgC("gate", "scale");
    case GateKind::kSlope:
      return MsgC("gate", "slope");
  }
  return Message();
}

Message GateVerdictWord(GateVerdict verdict) {
  switch (verdict) {
    case GateVerdict::kPass:
      return MsgC("gate verdict", "pass");
    case GateVerdict::kFail:
      return MsgC("gate verdict", "fail");
    case GateVerdict::kNotApplicable:
      return MsgC("gate verdict", "not applicable");
  }
  return Message();
}

std::string GateFigure(const CalibrationResult& check, const Gate& gate, bool quoteNames,
                       const Catalogue& words) {
  // A reason stands in for the figures: the value, limit and point of such a gate are not read.
  if (gate.verdict == GateVerdict::kNotApplicable || !gate.reason.empty()) {
    return MsgText(gate.reason).In(words);
  }
  switch (gate.kind) {
    case GateKind::kHorizontalChecks:
    case GateKind::kHeightChecks: {
      // With points over the tolerance the sentence opens with their number, in the singular or
      // plural; with none it gives just the largest residual. Both forms use the same
      // placeholders, so they are filled in once below.
      Message m = gate.over > 0 ? MsgN(
                                      "{n} point over the tolerance, largest {value} at {name}, "
                                      "tolerance {limit}",
                                      "{n} points over the tolerance, largest {value} at {name}, "
                                      "tolerance {limit}",
                                      gate.over)
                                : Msg("largest {value} at {name}, tolerance {limit}");
      return m.With("value", Length(check, gate.value))
          .With("name", quoteNames ? JsonQuoted(PointLabel(check, gate.point))
                                   : PointLabel(check, gate.point))
          .With("limit", Length(check, gate.limit))
          .In(words);
    }
    // The value is already in ppm from 1 and not a scale factor, so it must not go through
    // ScalePpm. The limit is printed with the fewest digits that give it back.
    case GateKind::kScale:
      return Msg("{value} ppm from 1, limit {limit} ppm")
          .With("value", Decimal(gate.value, 3))
          .With("limit", Shortest(gate.limit))
          .In(words);
    case GateKind::kSlope:
      return Msg("{value} ppm, limit {limit} ppm")
          .With("value", Decimal(gate.value, 3))
          .With("limit", Shortest(gate.limit))
          .In(words);
  }
  return "";
}

std::string GateText(const CalibrationResult& check, const Gate& gate, bool quoteNames,
                     const Catalogue& words) {
  const std::string figure = GateFigure(check, gate, quoteNames, words);
  if (gate.verdict == GateVerdict::kNotApplicable) {
    return Msg("not applicable: {figure}").With("figure", figure).In(words);
  }
  // A comma leads into figures and a colon into a reason: "pass, largest ..." against "fail: ...".
  // A gate that does not apply has returned above with its own wording.
  return (gate.reason.empty() ? Msg("{verdict}, {figure}") : Msg("{verdict}: {figure}"))
      .With("verdict", GateVerdictWord(gate.verdict))
      .With("figure", figure)
      .In(words);
}

std::vector<std::string> CheckNotes(const CalibrationResult& check, const Catalogue& words) {
  // The notes come in three groups: what the model flags chose against the flag file, why a fit
  // did not run, and why a suspect search ended early.
  std::vector<std::string> notes;
  const CalibrationDesign& selected = check.design;
  const std::optional<FitModel> horizontal = HorizontalModel(selected);
  const std::optional<FitModel> height = HeightModel(selected);
  // These two are what the flag file's selectors ask for on their own, while horizontal and height
  // above are the models in force once the flags are applied. The first group of notes compares
  // the two.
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
    // A component whose model flag was not given follows the flag file, so there is nothing to
    // compare.
    if (!c.choice.given) continue;
    const Message note =
        c.choice.model == c.selectedModel
            ? Msg("{flag}={choice}: this report fits {fit}; the flag file's {selector} selects "
                  "{selected}, the same")
            : Msg("{flag}={choice}: this report fits {fit}; the flag file's {selector} selects "
                  "{selected}, which Quorvin fits");
    notes.push_back(Message(note)
                        .With("flag", ModelChoiceFlag(c.horizontal))
                        .With("choice", ModelChoiceText(c.choice.model))
                        .With("fit", FitOrNone(c.choice.model, c.horizontal))
                        .With("selector", c.selector)
                        .With("selected", FitOrNone(c.selectedModel, c.horizontal))
                        .In(words));
  }
  // The cases exclude one another, from the widest cause to the narrowest: no model at all, lists
  // that do not pair, then a single fit without points. A reader gets the first cause only and not
  // what follows from it.
  const bool anySelected = horizontal.has_value() || height.has_value();
  if (!anySelected) {
    // The wording depends on how the run came to have no model: with a model flag given it names
    // the flags, otherwise it tells which selectors would choose a fit.
    if (selected.horizontal.given || selected.height.given) {
      notes.push_back(Msg("no fit chosen: --horizontal-model and --height-model choose none, or "
                          "the flag file's selectors choose none")
                          .In(words));
    } else {
      notes.push_back(Msg("no fit selected: planefitdefine=TGO selects the horizontal fit, "
                          "altfitdefine=TGO or surface a height fit")
                          .In(words));
    }
  } else if (!check.listsPair) {
    notes.push_back(Msg("no fit ran: the lists hold {geodetic} geodetic and {local} local "
                        "points; the fits pair them by position and need the same number, at "
                        "least one")
                        .With("geodetic", std::to_string(check.geodeticCount))
                        .With("local", std::to_string(check.localCount))
                        .In(words));
  } else {
    // The lists pair here, so a chosen fit that did not run had no point to use. The two
    // components are tested separately, and both notes can appear.
    if (horizontal && !check.horizontal.ran) {
      notes.push_back(Msg("no horizontal fit ran: no point is used for it (every point is a "
                          "check point or not used in the horizontal fit)")
                          .In(words));
    }
    if (height && !check.height.ran) {
      notes.push_back(Msg("no height fit ran: no point is used for it (every point is a check "
                          "point or not used in the height fit)")
                          .In(words));
    }
  }
  const struct {
    bool horizontal;
    const ComponentResult& component;
  } components[] = {{true, check.horizontal}, {false, check.height}};
  for (const auto& c : components) {
    if (!c.component.ran) continue;
    Message note;
    // Reaching the suspect limit is tested first, so it is the note given when the search also ran
    // out of points.
    if (c.component.reachedSuspectLimit) {
      note = Msg("{component} suspect search stopped after {limit} suspects: so many points "
                 "exceed the tolerance that the model or the tolerance does not suit them")
                 .With("limit", std::to_string(kMaxSuspects));
    } else if (c.component.ranOutOfPoints && c.component.suspects.empty()) {
      // No suspect was found before the points ran out, so the note speaks of checks and not of a
      // search: a model that needs 2 points needs 3 for a check that leaves one out.
      note = Msg("{component} checks unavailable: a check refit needs {points} besides the "
                 "point left out")
                 .With("points", ModelNeeds(c.component.minimumPoints));
    } else if (c.component.ranOutOfPoints) {
      // Here suspects were already set aside. With a minimum of 2, three points less one suspect
      // leave 2, and leaving out another to check it would keep just 1.
      note = Msg("{component} suspect search stopped: a further check refit would keep fewer "
                 "than {points}")
                 .With("points", ModelNeeds(c.component.minimumPoints));
    } else {
      continue;
    }
    // The component's word is filled in once here for whichever note was chosen; a component with
    // nothing to say has already gone on to the next turn.
    notes.push_back(note.With("component", ComponentWord(c.horizontal)).In(words));
  }
  return notes;
}

std::vector<std::string> FitFailures(const CalibrationResult& check, const Catalogue& words) {
  std::vector<std::string> failures;
  // Horizontal comes before height, and WhyNotSaved relies on this order when it takes the first
  // entry. Looping over pointers avoids copying the results.
  for (const ComponentResult* c : {&check.horizontal, &check.height}) {
    if (c->ran && c->failure) failures.push_back(c->failure->In(words));
  }
  return failures;
}

std::vector<std::string> ReportWarnings(const CalibrationResult& check, const Catalogue& words) {
  std::vector<std::string> warnings;
  // Pairing warnings concern the lists and not a fit, so they are given even when neither
  // component ran.
  for (const Message& w : check.pairingWarnings) warnings.push_back(w.In(words));
  for (const ComponentResult* c : {&check.horizontal, &check.height}) {
    if (!c->ran) continue;
    if (c->geometryWarning) warnings.push_back(c->geometryWarning->In(words));
    for (const Message& w : c->warnings) warnings.push_back(w.In(words));
  }
  return warnings;
}

std::vector<UnusablePoint> UnusablePoints(const CalibrationResult& check) {
  std::vector<UnusablePoint> points;
  // A point counts as unusable only if the component ran and holds a false entry for it. An index
  // past the end of usable is not reported, which keeps a short or empty list from being read out
  // of range.
  const auto unusable = [&](const ComponentResult& c, std::size_t i) {
    return c.ran && i < c.usable.size() && !c.usable[i];
  };
  for (std::size_t i = 0; i < check.pointCount(); ++i) {
    const bool h = unusable(check.horizontal, i);
    const bool v = unusable(check.height, i);
    if (!h && !v) continue;
    // A point that fails in both components gets one entry naming both, so the summary has one
    // line for each point.
    points.push_back({i, h && v ? Msg("horizontal and height")
                         : h    ? ComponentWord(true)
                                : ComponentWord(false)});
  }
  return points;
}

std::string GeoidText(const CalibrationResult& check, const Catalogue& words) {
  if (!check.design.geoid) return "";
  const std::string range = UndulationRangeText(check, words);
  const std::string title = GeoidTitle(*check.design.geoid);
  // Without a finite undulation there is no range to give, and the grid's title stands alone.
  if (range.empty()) return title;
  return Msg("{grid}, {undulations}").With("grid", title).With("undulations", range).In(words);
}

std::string UndulationRangeText(const CalibrationResult& check, const Catalogue& words) {
  double low = 0.0, high = 0.0;
  std::size_t count = 0;
  for (const double n : check.undulation) {
    if (!std::isfinite(n)) continue;
    // The first finite value sets both ends, so the starting zeros never count: 12.3, NaN and 15.1
    // give 12.3000 to 15.1000 and not a range from 0.
    if (count == 0 || n < low) low = n;
    if (count == 0 || n > high) high = n;
    ++count;
  }
  if (count == 0) return "";
  return Msg("undulation {low} m to {high} m")
      .With("low", Decimal(low, 4))
      .With("high", Decimal(high, 4))
      .In(words);
}

std::string SummaryText(const CalibrationResult& check, const std::string& reportPath,
                        const Catalogue& words) {
  std::string text =
      Msg("points: {count}").With("count", std::to_string(check.pointCount())).In(words) + "\n";
  std::string uses;
  // Only points that depart from the usual use in both fits are listed; when there are none, the
  // whole "use" line is left out.
  for (std::size_t i = 0; i < check.use.size(); ++i) {
    if (check.use[i] == PointUse::kBoth) continue;
    uses += (uses.empty() ? "" : ", ") + Msg("{name} {use}")
                                             .With("name", JsonQuoted(PointLabel(check, i)))
                                             .With("use", PointUseWord(check.use[i]))
                                             .In(words);
  }
  if (!uses.empty()) text += Msg("use: {uses}").With("uses", uses).In(words) + "\n";
  const auto line = [&](Message m) { text += m.In(words) + "\n"; };
  // What fails as a whole, first: its points are not to blame.
  for (const ComponentResult* c : {&check.horizontal, &check.height}) {
    if (c->ran && c->diagnosis) line(Msg("diagnosis: {message}").With("message", *c->diagnosis));
  }
  // The test on ran also serves AppendComponent, which reads the component's figures without
  // looking.
  if (check.horizontal.ran) {
    line(Msg("{component} fit: {model}")
             .With("component", ComponentWord(true))
             .With("model", ModelText(check.horizontal.parameters, words)));
    AppendComponent(check, true, check.horizontal, words, &text);
  }
  if (check.height.ran) {
    line(Msg("{component} fit: {model}")
             .With("component", ComponentWord(false))
             .With("model", ModelText(check.height.parameters, words)));
    AppendComponent(check, false, check.height, words, &text);
  }
  if (check.design.geoid) {
    line(Msg("geoid: {geoid}").With("geoid", GeoidText(check, words)));
    // The same height fit made without the grid is shown beside the real one, so that a reader can
    // see what the geoid changes. It has a tolerance of its own, which the lambda below uses.
    const ComponentResult& plain = check.heightWithoutGeoid;
    if (plain.ran) {
      const auto checks = [&](Message m, const ResidualStatistics& s) {
        line(m.With("statistics", StatisticsText(check, s, words))
                 .With("tolerance", Length(check, plain.tolerance)));
      };
      line(Msg("height residuals without geoid: {statistics}")
               .With("statistics", StatisticsText(check, plain.fittedStatistics, words)));
      line(Msg("height s0 without geoid: {s0}")
               .With("s0", UnitWeightText(check, plain.unitWeight, words)));
      checks(Msg("height checks without geoid: {statistics}, tolerance {tolerance}"),
             plain.firstCheckStatistics);
      if (plain.checkPoints > 0) {
        checks(Msg("height check points without geoid: {statistics}, tolerance {tolerance}"),
               plain.checkPointStatistics);
      }
    }
  }
  AppendSuspects(check, true, check.horizontal, words, &text);
  AppendSuspects(check, false, check.height, words, &text);
  // Said only when at least one fit ran; without a fit nothing was searched, and "none" would
  // mislead.
  if ((check.horizontal.ran || check.height.ran) && check.horizontal.suspects.empty() &&
      check.height.suspects.empty()) {
    line(Msg("suspects: none"));
  }
  AppendRefit(check, true, check.horizontal, words, &text);
  AppendRefit(check, false, check.height, words, &text);
  // Errors come before warnings, points left out and notes, so that the gravest lines are read
  // first.
  for (const std::string& failure : FitFailures(check, words)) {
    line(Msg("error: {message}").With("message", failure));
  }
  for (const std::string& warning : ReportWarnings(check, words)) {
    line(Msg("warning: {message}").With("message", warning));
  }
  for (const UnusablePoint& u : UnusablePoints(check)) {
    line(Msg("not usable: {name} ({components}): its values are not finite; left out of the "
             "checks")
             .With("name", JsonQuoted(PointLabel(check, u.point)))
             .With("components", u.components));
  }
  for (const std::string& note : CheckNotes(check, words)) {
    line(Msg("note: {message}").With("message", note));
  }
  // Gates judge the results of a fit, so without one their lines are left out and the notes above
  // explain why.
  if (check.horizontal.ran || check.height.ran) {
    for (const Gate& gate : check.gates) {
      line(Msg("gate {gate}: {text}")
               .With("gate", GateTitle(gate.kind))
               .With("text", GateText(check, gate, true, words)));
    }
  }
  // RunReport passes an empty path when the page could not be written, so the summary does not
  // name a report that is not there. RunReport adds the "saved" line after this text.
  if (!reportPath.empty()) {
    line(Msg("report: {path}").With("path", FromTerminal(reportPath)));
  }
  return text;
}

}  // namespace quorvin
