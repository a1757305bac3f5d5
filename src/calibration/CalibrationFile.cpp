/*
 * Writes a calibration result as a JSON document, reads a calibration's inputs back out of such a
 * document, and compares a stored document with a rebuilt one. CalibrationFileText emits members
 * in a fixed order through JsonOut, while ParseCalibrationFile takes back just the design:
 * projection, unit, geoid, model choices, point pairs with their uses, and gate limits. Fitted
 * parameters, residuals and verdicts are not read; RebuiltFileDifference checks them by walking
 * both texts with Comparison. That walk pairs object members by position, so the writing order is
 * part of the format, and a rebuilt text has to be written in the stored file's formatVersion.
 * Points count from 0 in memory and from 1 in the file.
 */
#include "calibration/CalibrationFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fitting/Precision.h"
#include "geodesy/Ellipsoid.h"
#include "geodesy/EpsgCodes.h"
#include "text/Json.h"
#include "text/NumberText.h"
#include "text/Quoting.h"
#include "text/TextEncoding.h"

namespace quorvin {

namespace {

// ------------------------------------------------------------------ writing

std::string Hex(const std::string& bytes) {
  // Lower-case digits, two per byte, high half first: the byte 0xE9 becomes "e9".
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    // char may be signed; without the cast a byte of 0x80 or more could shift to a negative value
    // and index before kDigits.
    const unsigned char b = static_cast<unsigned char>(c);
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xfu];
  }
  return hex;
}

// The fewest significant digits that read back as value, in fixed-point
// form for magnitudes from 1e-4 to 1e15 (500000, not 5e+05) and with an
// exponent beyond; null when value is not finite.
std::string Number(double value) { return std::isfinite(value) ? ShortestDecimal(value) : "null"; }

// A name as a JSON string: the name itself when it is UTF-8, else with
// U+FFFD for each byte outside UTF-8 (its bytes go to the hex member).
std::string NameString(const std::string& name) {
  return JsonQuoted(IsValidUtf8(name) ? name : ReplaceInvalidUtf8(name));
}

// A JSON document written member by member, two spaces per level.
class JsonOut {
 public:
  // The separator comes before the push because the bracket is itself a value or element of the
  // enclosing level; the new level then starts with nothing written. Open and Close have to pair
  // up, as Close reads the top of the stack unchecked.
  void Open(char bracket) {
    Separate();
    text_ += bracket;
    first_.push_back(true);
  }
  void Close(char bracket) {
    // The level is popped before the line break so that the closing bracket lines up with the line
    // that opened it. A container with nothing in it closes on the same line, as "[]" or "{}".
    const bool empty = first_.back();
    first_.pop_back();
    if (!empty) NewLine();
    text_ += bracket;
  }
  // Has to be followed by exactly one value (Raw, one of its wrappers, or Open): keyed_ makes that
  // value's Separate put it on the key's own line.
  void Key(const char* key) {
    Separate();
    text_ += JsonQuoted(key) + ": ";
    keyed_ = true;
  }
  void Raw(const std::string& value) {
    Separate();
    text_ += value;
  }
  // Qualified because this member hides the free function of the same name, which does the
  // formatting and turns a non-finite value into null.
  void Number(double value) { Raw(quorvin::Number(value)); }
  void Count(std::size_t value) { Raw(std::to_string(value)); }
  void Bool(bool value) { Raw(value ? "true" : "false"); }
  void Null() { Raw("null"); }

  // Members in one line: "key": value pairs already formatted.
  void Member(const char* key, const std::string& value) {
    Key(key);
    Raw(value);
  }

  // The finished document with its final line break; complete once the outermost bracket has been
  // closed.
  std::string Text() const { return text_ + "\n"; }

 private:
  // Called before anything is written. A value after its key needs no separator, so the flag is
  // used up and nothing is added. At the outermost level (empty stack) there is nothing to
  // separate from. Otherwise a comma goes after the previous sibling, if there is one, and the
  // item starts a new line.
  void Separate() {
    if (keyed_) {
      keyed_ = false;
      return;
    }
    if (first_.empty()) return;
    if (!first_.back()) text_ += ',';
    first_.back() = false;
    NewLine();
  }
  // The depth is the number of open brackets: a member of the root object has one open and is
  // indented by 2, a member of an object inside it by 4.
  void NewLine() { text_ += "\n" + std::string(2 * first_.size(), ' '); }

  std::string text_;
  // One entry per open bracket, innermost last: true while nothing has been written inside it.
  std::vector<bool> first_;
  // True between a key and its value.
  bool keyed_ = false;
};

// A horizontal residual is an object with two components, a height residual a bare number. A
// residual that is not available is null, which keeps it apart from a residual of 0.
std::string ResidualText(const Residual& r, bool horizontal) {
  if (!r.available) return "null";
  if (!horizontal) return Number(r.up);
  return "{\"east\": " + Number(r.east) + ", \"north\": " + Number(r.north) + "}";
}

// With no residuals counted the object is just {"count": 0}: a root mean square or a largest value
// would have nothing behind it. largestPoint is an index from 0, so index 4 is written as 5, the
// "position" of that point in the file.
std::string Statistics(const ResidualStatistics& s) {
  std::string text = "{\"count\": " + std::to_string(s.count);
  if (s.count > 0) {
    text += ", \"rms\": " + Number(s.rms) + ", \"largest\": " + Number(s.largest) +
            ", \"largestAt\": " + std::to_string(s.largestPoint + 1);
  }
  return text + "}";
}

// A component's precision (version 3): its parameters' names and units,
// their standard deviations (null where s0 is not determined) and their
// correlation matrix, one row a line; null where the fit points do not
// determine the parameters.
void WritePrecision(JsonOut* out, const ComponentResult& c) {
  const ModelPrecision& p = c.precision;
  out->Key("precision");
  if (!p.determined) {
    out->Null();
    return;
  }
  // The order of this list is also the index order of Sigma and Correlation, so the names, the
  // units, the deviations and the matrix rows and columns all line up by k.
  const std::vector<PrecisionParameter>& parameters = PrecisionParameters(c.model);
  std::string names = "[", units = "[", sigma = "[";
  for (std::size_t k = 0; k < parameters.size(); ++k) {
    names += (k ? ", " : "") + JsonQuoted(parameters[k].name);
    units += (k ? ", " : "") + JsonQuoted(parameters[k].unit);
    sigma += (k ? ", " : "") + Number(p.Sigma(k));
  }
  out->Open('{');
  out->Member("parameters", names + "]");
  out->Member("units", units + "]");
  // The deviations depend on s0 while the correlations do not, so sigma can be null beside a full
  // correlation matrix. The text gathered in the loop is then dropped.
  out->Member("sigma", p.Predicts() ? sigma + "]" : std::string("null"));
  out->Key("correlation");
  out->Open('[');
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    std::string row = "[";
    for (std::size_t j = 0; j < parameters.size(); ++j) {
      row += (j ? ", " : "") + Number(p.Correlation(i, j));
    }
    out->Raw(row + "]");
  }
  out->Close(']');
  out->Close('}');
}

// Writes null for a component that was not fitted, which ReadComponent turns back into a choice of
// no model. Of the members here, the reader takes just "model" and "chosen"; the rest are results,
// there to be compared after a new fit.
void WriteComponent(JsonOut* out, const char* key, const ComponentResult& c, bool chosen,
                    int formatVersion) {
  out->Key(key);
  if (!c.ran) {
    out->Null();
    return;
  }
  out->Open('{');
  out->Member("model", JsonQuoted(FactsOf(c.model).savedName));
  // Tells a model named in the design from one the selectors arrived at; ReadComponent restores
  // the two cases differently.
  out->Member("chosen", chosen ? "true" : "false");
  out->Key("parameters");
  out->Open('{');
  for (const NamedValue& v : ParameterValues(c.parameters)) out->Member(v.name, Number(v.value));
  out->Close('}');
  out->Member("tolerance", Number(c.tolerance));
  out->Member("fitPoints", std::to_string(c.fitPoints));
  out->Member("checkPoints", std::to_string(c.checkPoints));
  out->Member("residuals", Statistics(c.fittedStatistics));
  out->Member("s0", Number(c.unitWeight.s0));
  out->Member("degreesOfFreedom", std::to_string(c.unitWeight.degreesOfFreedom));
  out->Member("checks", Statistics(c.firstCheckStatistics));
  out->Member("checksWithoutSuspects", Statistics(c.nonSuspectCheckStatistics));
  out->Member("checkPointChecks", Statistics(c.checkPointStatistics));
  std::string suspects = "[";
  for (std::size_t k = 0; k < c.suspects.size(); ++k) {
    // Suspects are held by index and written by position, like largestAt in Statistics.
    suspects += (k ? ", " : "") + std::to_string(c.suspects[k].point + 1);
  }
  out->Member("suspects", suspects + "]");
  // Left out entirely below version 3 instead of being written as null: Comparison would report a
  // member that the stored file does not have.
  if (formatVersion >= 3) WritePrecision(out, c);
  out->Close('}');
}

// A name, and its bytes in hex beside it when they are not valid UTF-8.
std::string NameMembers(const std::string& name) {
  std::string text = "\"name\": " + NameString(name);
  // Replacing bytes loses information, since different invalid bytes all become U+FFFD. The hex
  // member keeps the exact bytes, so the name can be recovered; for a valid name it is absent, not
  // empty.
  if (!IsValidUtf8(name)) text += ", \"nameHex\": " + JsonQuoted(Hex(name));
  return text;
}

// One point's share of a component. The index i runs over the same points as role, fitted,
// firstCheck and finalCheck, which are read once the component is known to have run.
void WritePointComponent(JsonOut* out, const char* key, const ComponentResult& c, std::size_t i) {
  if (!c.ran) {
    out->Member(key, "null");
    return;
  }
  bool suspect = false;
  // The suspects are a list of point indices, not a flag per point, so the list is searched for i.
  for (const Suspect& s : c.suspects) suspect = suspect || s.point == i;
  const bool horizontal = IsHorizontalModel(c.model);
  out->Member(key, std::string("{\"role\": \"") + PointRoleName(c.role[i]) +
                       "\", \"suspect\": " + (suspect ? "true" : "false") +
                       ", \"residual\": " + ResidualText(c.fitted[i], horizontal) +
                       ", \"check\": " + ResidualText(c.firstCheck[i], horizontal) +
                       ", \"checkWithoutSuspects\": " + ResidualText(c.finalCheck[i], horizontal) +
                       "}");
}

// The geoid: the grid by its name and checksum, and the height component
// fitted without it (statistics and parameters), for the comparison.
void WriteGeoid(JsonOut* out, const CalibrationResult& result) {
  out->Key("geoid");
  // Written as null, not left out, so that a version 3 file states that there is no geoid;
  // ReadGeoid accepts the null.
  if (!result.design.geoid) {
    out->Null();
    return;
  }
  const GeoidModel& geoid = *result.design.geoid;
  out->Open('{');
  out->Member("grid", NameString(geoid.grid));
  out->Member("sha256", JsonQuoted(geoid.sha256));
  out->Member("bytes", std::to_string(geoid.bytes));
  // A result kept for comparison, not an input: ReadGeoid passes over it, and it can be null while
  // the geoid itself is present.
  const ComponentResult& c = result.heightWithoutGeoid;
  out->Key("heightWithoutGeoid");
  if (!c.ran) {
    out->Null();
  } else {
    out->Open('{');
    out->Key("parameters");
    out->Open('{');
    for (const NamedValue& v : ParameterValues(c.parameters)) out->Member(v.name, Number(v.value));
    out->Close('}');
    out->Member("residuals", Statistics(c.fittedStatistics));
    out->Member("s0", Number(c.unitWeight.s0));
    out->Member("degreesOfFreedom", std::to_string(c.unitWeight.degreesOfFreedom));
    out->Member("checks", Statistics(c.firstCheckStatistics));
    out->Member("checkPointChecks", Statistics(c.checkPointStatistics));
    out->Close('}');
  }
  out->Close('}');
}

// A point's undulation, and its height residual and check without the
// geoid.
void WritePointGeoid(JsonOut* out, const CalibrationResult& result, std::size_t i) {
  // Per point the member is left out when there is no geoid, unlike the document's own "geoid"
  // member, which is then null.
  if (!result.design.geoid) return;
  const ComponentResult& c = result.heightWithoutGeoid;
  std::string text = "{\"undulation\": " + Number(result.undulation[i]);
  // The undulation stands without the comparison fit; the two residuals need one that ran.
  if (c.ran) {
    text += ", \"heightResidualWithoutGeoid\": " + ResidualText(c.fitted[i], false) +
            ", \"heightCheckWithoutGeoid\": " + ResidualText(c.firstCheck[i], false);
  }
  out->Member("geoid", text + "}");
}

// A failed gate with points over its limit gets a count, such as "1 point over the tolerance" or
// "3 points over the tolerance". In other cases, a failure with no points counted included, the
// gate's own reason is used, and an empty one leaves "note" out of the file.
std::string GateNote(const Gate& gate) {
  if (gate.verdict == GateVerdict::kFail && gate.over > 0) {
    return std::to_string(gate.over) + (gate.over == 1 ? " point" : " points") +
           " over the tolerance";
  }
  return gate.reason;
}

}  // namespace

std::string CalibrationFileText(const CalibrationResult& result, const std::string& program,
                                const std::string& version, int formatVersion) {
  const projectinfo& projection = result.calibration.projection;
  bool recognised = false;
  // The constants come from the name alone, with projectionHeight playing no part. ReadProjection
  // makes the same call and requires the same values, so the two calls have to stay alike.
  const EllipsoidConstants ellipsoid = SelectEllipsoid(projection.ellipsoidName, &recognised);

  JsonOut out;
  out.Open('{');
  out.Member("format", JsonQuoted(kCalibrationFileFormat));
  out.Member("formatVersion", std::to_string(formatVersion));
  out.Member("program", JsonQuoted(program));
  out.Member("version", JsonQuoted(version));
  // Members that came with a later version are written from that version on. A version 1 text has
  // neither "localUnit" nor "geoid" and can therefore be compared with a stored version 1 file.
  if (formatVersion >= 2)
    out.Member("localUnit", JsonQuoted(LocalUnitName(result.calibration.unit)));
  if (formatVersion >= 3) WriteGeoid(&out, result);

  out.Key("projection");
  out.Open('{');
  out.Member("ellipsoid", NameString(projection.ellipsoidName));
  if (!IsValidUtf8(projection.ellipsoidName)) {
    out.Member("ellipsoidHex", JsonQuoted(Hex(projection.ellipsoidName)));
  }
  out.Member("ellipsoidRecognised", recognised ? "true" : "false");
  out.Member("semiMajorAxis", Number(ellipsoid.a));
  out.Member("flattening", Number(ellipsoid.f));
  out.Member("centralMeridian", Number(projection.centralMeridian));
  out.Member("originLatitude", Number(projection.originLatitude));
  out.Member("falseEasting", Number(projection.falseEasting));
  out.Member("falseNorthing", Number(projection.falseNorthing));
  out.Member("projectionHeight", Number(projection.projectionHeight));
  std::string codes = "[";
  // Derived from the projection and not read back. Several codes may match, or none, which gives
  // an empty list.
  const std::vector<EpsgMatch> matches = MatchEpsgCodes(projection);
  for (std::size_t k = 0; k < matches.size(); ++k) {
    codes += (k ? ", " : "") + std::to_string(matches[k].code);
  }
  out.Member("epsg", codes + "]");
  out.Close('}');

  // The design's given flag becomes "chosen".
  WriteComponent(&out, "horizontal", result.horizontal, result.design.horizontal.given,
                 formatVersion);
  WriteComponent(&out, "height", result.height, result.design.height.given, formatVersion);

  out.Key("points");
  out.Open('[');
  // geodetic, local, projected, use and the per-point vectors of the components are parallel:
  // index i is the same control point in each, and i + 1 is its number throughout the file.
  for (std::size_t i = 0; i < result.pointCount(); ++i) {
    const ControlPoint& g = result.geodetic[i];
    const ControlPoint& l = result.local[i];
    const ControlPoint& p = result.projected[i];
    out.Open('{');
    out.Member("position", std::to_string(i + 1));
    out.Member("geodetic", "{" + NameMembers(g.name) + ", \"longitude\": " + Number(g.x) +
                               ", \"latitude\": " + Number(g.y) + ", \"height\": " + Number(g.z) +
                               "}");
    out.Member("local", "{" + NameMembers(l.name) + ", \"easting\": " + Number(l.x) +
                            ", \"northing\": " + Number(l.y) + ", \"height\": " + Number(l.z) +
                            "}");
    out.Member("projected",
               "{\"easting\": " + Number(p.x) + ", \"northing\": " + Number(p.y) + "}");
    out.Member("use", JsonQuoted(PointUseName(result.use[i])));
    WritePointComponent(&out, "horizontal", result.horizontal, i);
    WritePointComponent(&out, "height", result.height, i);
    if (formatVersion >= 3) WritePointGeoid(&out, result, i);
    out.Close('}');
  }
  out.Close(']');

  out.Key("gates");
  out.Open('[');
  // ParseCalibrationFile expects four gates in a fixed order, so the order of result.gates matters
  // to the reader.
  for (const Gate& g : result.gates) {
    std::string text = "{\"gate\": " + JsonQuoted(GateKey(g.kind)) +
                       ", \"verdict\": " + JsonQuoted(GateVerdictName(g.verdict)) +
                       ", \"value\": " + Number(g.value) + ", \"limit\": " + Number(g.limit) +
                       ", \"unit\": " + JsonQuoted(GateUnit(g.kind));
    // Some gates have no single point to name; the member is then absent, as index 0 would read as
    // point 1.
    if (g.hasPoint) text += ", \"point\": " + std::to_string(g.point + 1);
    const std::string note = GateNote(g);
    if (!note.empty()) text += ", \"note\": " + JsonQuoted(note);
    out.Raw(text + "}");
  }
  out.Close(']');
  out.Member("pass", AnyGateFailed(result) ? "false" : "true");
  out.Close('}');
  return out.Text();
}

// ------------------------------------------------------------------ reading

namespace {

using Reader = JsonObjectReader;

// The component's model and whether it was chosen; null leaves both unset.
bool ReadComponent(const Reader& document, const char* key, bool horizontal, ModelChoice* choice,
                   bool* selected, std::optional<FitModel>* selectedModel, std::string* error) {
  const JsonValue value = document.Find(key);
  if (!value) return false;
  // The fit must stay absent when the design is run again, so this is recorded as a definite
  // choice of no model, not as a choice left open.
  if (value.IsNull()) {
    // No fit of this component: none chosen, none selected.
    *choice = ModelChoice{true, std::nullopt};
    return true;
  }
  if (!value.IsObject()) return document.Fail(Msg("\"{key}\" is not an object").With("key", key));
  const Reader r(value, std::string(key) + ": ", error);
  std::string name;
  bool chosen = false;
  if (!r.Text("model", &name) || !r.Flag("chosen", &chosen)) return false;
  // The lookup is told which component is being read, so a height model's name under "horizontal"
  // is refused, and the other way round.
  const std::optional<FitModel> model = ModelBySavedName(name, horizontal);
  if (!model) {
    return r.Fail((horizontal ? Msg("\"model\" is {name}: not similarity or rigid")
                              : Msg("\"model\" is {name}: not inclinedPlane, quadraticSurface "
                                    "or heightShift"))
                      .With("name", QuotedForMessage(name)));
  }
  // A component not chosen is what the selectors give: the similarity, the
  // inclined plane or the quadratic surface.
  const bool selectable = *model == FitModel::kSimilarity || *model == FitModel::kInclinedPlane ||
                          *model == FitModel::kQuadraticSurface;
  if (!chosen && !selectable) {
    return r.Fail(Msg("\"chosen\" is false, but no selector fits the {model}")
                      .With("model", MsgText(FactsOf(*model).shownName)));
  }
  // A chosen model goes into choice. One that was not chosen leaves choice at its default and is
  // recorded as the selectors' outcome: a flag for horizontal, where similarity is the one
  // selectable model, and the model itself for height, where there are two.
  if (chosen) {
    *choice = ModelChoice{true, *model};
  } else {
    *choice = ModelChoice{};
    if (horizontal) {
      *selected = true;
    } else {
      *selectedModel = *model;
    }
  }
  return true;
}

// Exactly 64 characters, with upper-case digits refused, so one checksum has one spelling and can
// be compared as text.
bool IsSha256Hex(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The geoid's grid, checksum and size; null leaves it unset.
bool ReadGeoid(const Reader& document, std::optional<GeoidModel>* geoid, std::string* error) {
  const JsonValue value = document.Find("geoid");
  if (!value) return false;
  // Success with *geoid untouched: the caller's empty optional already means no geoid.
  if (value.IsNull()) return true;
  if (!value.IsObject())
    return document.Fail(Msg("\"{key}\" is not an object").With("key", "geoid"));
  const Reader r(value, "geoid: ", error);
  // Filled on the side, so *geoid is set after the three members have been read and checked. The
  // result identifies the grid by name, checksum and size but does not open it; that has to happen
  // before the geoid is applied.
  GeoidModel read;
  std::size_t bytes = 0;
  if (!r.Text("grid", &read.grid) || !r.Text("sha256", &read.sha256) || !r.Count("bytes", &bytes)) {
    return false;
  }
  if (read.grid.empty()) return r.Fail(Msg("\"{key}\" is empty").With("key", "grid"));
  if (!IsSha256Hex(read.sha256)) {
    return r.Fail(Msg("\"sha256\" is {value}: not 64 lower-case hex digits")
                      .With("value", QuotedForMessage(read.sha256)));
  }
  read.bytes = bytes;
  *geoid = std::move(read);
  return true;
}

// Fills *projection member by member, so a failure can leave it partly set; ParseCalibrationFile
// then discards the whole design. The "ellipsoidRecognised" and "epsg" members are not looked at
// here.
bool ReadProjection(const Reader& document, projectinfo* projection, std::string* error) {
  const JsonValue value = document.Object("projection");
  if (!value) return false;
  const Reader r(value, "projection: ", error);
  double a = 0, f = 0;
  if (!r.Name("ellipsoid", "ellipsoidHex", &projection->ellipsoidName) ||
      !r.Number("semiMajorAxis", &a) || !r.Number("flattening", &f) ||
      !r.Number("centralMeridian", &projection->centralMeridian) ||
      !r.Number("originLatitude", &projection->originLatitude) ||
      !r.Number("falseEasting", &projection->falseEasting) ||
      !r.Number("falseNorthing", &projection->falseNorthing) ||
      !r.Number("projectionHeight", &projection->projectionHeight)) {
    return false;
  }
  // The ellipsoid is applied by its name: the constants written beside it
  // must be the ones the name gives here.
  const EllipsoidConstants named = SelectEllipsoid(projection->ellipsoidName);
  // An exact comparison of doubles works here because the writer's shortest decimal reads back as
  // the same value. A tolerance would let a slightly different ellipsoid through, and the points
  // would then be projected with other constants than the file states.
  if (a != named.a) {
    return r.Fail(Msg("\"semiMajorAxis\" is {value}, but ellipsoid {name} has {named}")
                      .With("value", Number(a))
                      .With("name", QuotedForMessage(projection->ellipsoidName))
                      .With("named", Number(named.a)));
  }
  if (f != named.f) {
    return r.Fail(Msg("\"flattening\" is {value}, but ellipsoid {name} has {named}")
                      .With("value", Number(f))
                      .With("name", QuotedForMessage(projection->ellipsoidName))
                      .With("named", Number(named.f)));
  }
  return true;
}

}  // namespace

bool LooksLikeCalibrationFile(const std::string& text) {
  // The writer puts "format" first; any JSON object with that member at its
  // top level counts, wherever it stands. The scan reads nothing else, so a
  // result document of a million records costs a pass over its bytes, not
  // a second parse.
  std::string format;
  return JsonTopLevelString(text, "format", &format) && format == kCalibrationFileFormat;
}

// Reads in stages and stops at the first problem, with error saying where it is, for example
// "point 3: geodetic: " followed by the message. Members that hold results are not checked here,
// so success means the design is usable as input, not that the stored results agree with it.
bool ParseCalibrationFile(const std::string& text, CalibrationFileContent* content,
                          std::string* error) {
  JsonDocument document;
  if (!document.Parse(text, error)) return false;
  if (!document.Root().IsObject()) {
    *error = Tr("not a JSON object");
    return false;
  }
  const Reader top(document.Root(), "", error);
  std::string format;
  if (!top.Text("format", &format)) return false;
  if (format != kCalibrationFileFormat) {
    return top.Fail(Msg("\"format\" is {format}, not \"{expected}\"")
                        .With("format", QuotedForMessage(format))
                        .With("expected", kCalibrationFileFormat));
  }
  std::size_t version = 0;
  if (!top.Count("formatVersion", &version)) return false;
  // Checked as an unsigned count before the cast to int below, so a huge number is refused instead
  // of being narrowed. The message spells out the range and has to change together with
  // kCalibrationFileVersion.
  if (version < 1 || version > static_cast<std::size_t>(kCalibrationFileVersion)) {
    return top.Fail(Msg("\"formatVersion\" is {version}: this program reads versions 1 to 3")
                        .With("version", std::to_string(version)));
  }
  // Everything is gathered here and moved to *content at the very end, so a failed read leaves the
  // caller's content as it was. design is a reference into parsed, and the limits table further
  // down points into it too, so the move has to come last.
  CalibrationFileContent parsed;
  parsed.formatVersion = static_cast<int>(version);
  CalibrationDesign& design = parsed.design;
  // A version 1 file has no unit, and the design keeps its default one.
  if (version >= 2) {
    std::string unit;
    if (!top.Text("localUnit", &unit)) return false;
    if (!ParseLocalUnitName(unit, &design.unit)) {
      return top.Fail(Msg("\"localUnit\" is {unit}: not metre, foot or us-foot")
                          .With("unit", QuotedForMessage(unit)));
    }
  }
  if (version >= 3 && !ReadGeoid(top, &design.geoid, error)) return false;
  // Both ReadComponent calls receive the same two targets for a selector's outcome; the horizontal
  // flag decides which of them is written, so neither call overwrites the other's.
  if (!top.Text("program", &parsed.program) || !top.Text("version", &parsed.version) ||
      !ReadProjection(top, &design.projection, error) ||
      !ReadComponent(top, "horizontal", true, &design.horizontal, &design.selected.similarity,
                     &design.selected.height, error) ||
      !ReadComponent(top, "height", false, &design.height, &design.selected.similarity,
                     &design.selected.height, error)) {
    return false;
  }

  const JsonValue points = top.Find("points");
  if (!points) return false;
  if (!points.IsArray()) return top.Fail(Msg("\"points\" is not an array"));
  if (points.Size() == 0) {
    return top.Fail(Msg("\"points\" is empty: a calibration file holds its control points"));
  }
  for (std::size_t k = 0; k < points.Size(); ++k) {
    const JsonValue value = points.Element(k);
    const std::size_t number = k + 1;
    const std::string where =
        Msg("point {number}: ").With("number", std::to_string(number)).Translated();
    if (!value.IsObject()) {
      *error = where + Tr("not an object");
      return false;
    }
    const Reader r(value, where, error);
    std::size_t position = 0;
    std::string useName;
    if (!r.Count("position", &position)) return false;
    // The positions have to run 1, 2, 3 without gaps or reordering, because the rest of the file
    // refers to points by number: a suspect 5 means the fifth element.
    if (position != number) {
      return r.Fail(Msg("\"position\" is {position}").With("position", std::to_string(position)));
    }
    ControlPoint g, l;
    const JsonValue geodetic = r.Object("geodetic");
    if (!geodetic) return false;
    const Reader gr(geodetic, where + "geodetic: ", error);
    if (!gr.Name("name", "nameHex", &g.name) || !gr.Number("longitude", &g.x, true) ||
        !gr.Number("latitude", &g.y, true) || !gr.Number("height", &g.z, true)) {
      return false;
    }
    const JsonValue local = r.Object("local");
    if (!local) return false;
    const Reader lr(local, where + "local: ", error);
    if (!lr.Name("name", "nameHex", &l.name) || !lr.Number("easting", &l.x, true) ||
        !lr.Number("northing", &l.y, true) || !lr.Number("height", &l.z, true) ||
        !r.Text("use", &useName)) {
      return false;
    }
    UseEntry use;
    if (!ParsePointUseName(useName, &use.use)) {
      return r.Fail(Msg("\"use\" is {use}: not both, horizontal, height, check or none")
                        .With("use", QuotedForMessage(useName)));
    }
    // Taking part in both fits is the default and needs no entry. Any other use becomes an entry
    // by position, not by name: point 3 as a check point gets position 3 and the text "#3:check".
    if (use.use != PointUse::kBoth) {
      use.byPosition = true;
      use.position = number;
      use.text = "#" + std::to_string(number) + ":" + useName;
      design.use.push_back(use);
    }
    // Appended together, once both halves of the pair and its use have been read, so index k is
    // the same point in both lists.
    design.geodetic.push_back(g);
    design.local.push_back(l);
  }

  // The tolerances and the limits are the gates' own.
  const JsonValue gates = top.Find("gates");
  if (!gates) return false;
  if (!gates.IsArray()) return top.Fail(Msg("\"gates\" is not an array"));
  // Pairs each gate with the design field its limit belongs to, in the order the file lists them.
  // Elements are matched by index and the name is then verified, so a change in the writer's gate
  // order has to be made here as well.
  const struct {
    GateKind kind;
    double* limit;
  } limits[] = {{GateKind::kHorizontalChecks, &design.htol},
                {GateKind::kHeightChecks, &design.vtol},
                {GateKind::kScale, &design.gates.maxScalePpm},
                {GateKind::kSlope, &design.gates.maxSlopePpm}};
  // Checked first because the loop reads elements 0 to 3 without looking at the size.
  if (gates.Size() != 4) return top.Fail(Msg("\"gates\" does not hold the four gates"));
  for (std::size_t k = 0; k < 4; ++k) {
    const JsonValue value = gates.Element(k);
    const std::string where =
        Msg("gate {number}: ").With("number", std::to_string(k + 1)).Translated();
    if (!value.IsObject()) {
      *error = where + Tr("not an object");
      return false;
    }
    const Reader r(value, where, error);
    std::string name;
    if (!r.Text("gate", &name) || !r.Number("limit", limits[k].limit)) return false;
    if (name != GateKey(limits[k].kind)) {
      return r.Fail(Msg("\"gate\" is {name}, not \"{expected}\"")
                        .With("name", QuotedForMessage(name))
                        .With("expected", GateKey(limits[k].kind)));
    }
    // Written as a negated "greater than" so that NaN, for which every such comparison is false,
    // is refused along with zero and negative limits. Infinity passes that test and is caught by
    // the second one.
    if (!(*limits[k].limit > 0.0) || !std::isfinite(*limits[k].limit)) {
      return r.Fail(Msg("\"limit\" is not a positive number"));
    }
  }
  // These two are not taken from the file: every parsed design gets the same values.
  design.method = FitMethod::kClosedForm;
  design.review = true;
  *content = std::move(parsed);
  return true;
}

namespace {

// Walks two JSON values side by side; where names the value ("points[3].use").
class Comparison {
 public:
  // Returns the first difference, depth first and in document order, as a translated sentence, or
  // nothing when the values agree. The sides are not interchangeable: the messages call the first
  // one the file and the second the calibration.
  std::optional<std::string> Of(JsonValue stored, JsonValue rebuilt, const std::string& where) {
    if (stored.IsNumber() && rebuilt.IsNumber()) {
      const double a = stored.Number(), b = rebuilt.Number();
      // An absolute part for values near zero plus a relative part for large ones: for 500000 the
      // allowance is 1e-9 + 5e-7, about 5.01e-7, while for 0.001 it is practically 1e-9. Rounding
      // in a repeated fit may pass; larger changes are reported.
      if (std::fabs(a - b) <= 1e-9 + 1e-12 * std::fabs(b)) return std::nullopt;
      return Differs(where, ShortestDecimal(a), ShortestDecimal(b));
    }
    // true and false can count as different kinds, so two flags are let through here and settled
    // by the last test of the function. A number against null stops here.
    if (stored.Kind() != rebuilt.Kind() && !(stored.IsBool() && rebuilt.IsBool())) {
      return Differs(where, Shown(stored), Shown(rebuilt));
    }
    if (stored.IsString()) {
      if (stored.Text() == rebuilt.Text()) return std::nullopt;
      return Differs(where, Shown(stored), Shown(rebuilt));
    }
    if (stored.IsArray()) {
      // Runs to the longer of the two lengths, so that an extra element on either side is reported
      // instead of being ignored. Indices in the path count from 1, like the points' positions.
      for (std::size_t k = 0; k < std::max(stored.Size(), rebuilt.Size()); ++k) {
        const std::string at = where + "[" + std::to_string(k + 1) + "]";
        if (k >= stored.Size()) {
          return Msg("{where} is missing in the file").With("where", at).Translated();
        }
        if (k >= rebuilt.Size()) {
          return Msg("{where} is in the file, but the calibration has none")
              .With("where", at)
              .Translated();
        }
        if (auto d = Of(stored.Element(k), rebuilt.Element(k), at)) return d;
      }
      return std::nullopt;
    }
    if (stored.IsObject()) {
      // Members are paired by position, so order counts as well as content. With a, c in the file
      // and a, b, c rebuilt, the second step reports that c is in the file where the calibration
      // has b.
      for (std::size_t k = 0; k < std::max(stored.Size(), rebuilt.Size()); ++k) {
        if (k >= stored.Size()) {
          return Msg("{where} is missing in the file")
              .With("where", Join(where, std::string(rebuilt.Key(k).Text())))
              .Translated();
        }
        const std::string name(stored.Key(k).Text());
        if (k >= rebuilt.Size() || name != rebuilt.Key(k).Text()) {
          return Msg("{where} is in the file where the calibration has {other}")
              .With("where", Join(where, name))
              .With("other", k >= rebuilt.Size()
                                 ? Msg("no further member")
                                 : Verbatim(Join(where, std::string(rebuilt.Key(k).Text()))))
              .Translated();
        }
        // The writing program and its version may differ without the calibration differing. Just
        // the values at the top level are skipped; the names have already been matched above, so
        // both members must still be present in their places.
        if (where.empty() && (name == "program" || name == "version")) continue;
        if (auto d = Of(stored.Member(k), rebuilt.Member(k), Join(where, name))) return d;
      }
      return std::nullopt;
    }
    if (stored.Kind() == rebuilt.Kind()) return std::nullopt;  // null, or the same flag
    return Differs(where, Shown(stored), Shown(rebuilt));
  }

 private:
  // At the top level there is no path yet, so the name stands without a leading dot: "gates", then
  // "gates[2].limit".
  static std::string Join(const std::string& where, const std::string& name) {
    return where.empty() ? name : where + "." + name;
  }
  // Scalars are shown as they would stand in JSON; an array or object is merely named, as its
  // whole text would swamp the message.
  static std::string Shown(JsonValue v) {
    if (v.IsNull()) return "null";
    if (v.IsBool()) return v.Bool() ? "true" : "false";
    if (v.IsNumber()) return ShortestDecimal(v.Number());
    if (v.IsString()) return JsonQuoted(std::string(v.Text()));
    return v.IsArray() ? Tr("an array") : Tr("an object");
  }
  static std::string Differs(const std::string& where, const std::string& stored,
                             const std::string& rebuilt) {
    return Msg("{where} is {stored} in the file, the calibration gives {rebuilt}")
        .With("where", where)
        .With("stored", stored)
        .With("rebuilt", rebuilt)
        .Translated();
  }
};

}  // namespace

// An empty result means the two texts agree within Comparison's tolerance. Layout and spacing do
// not matter, since both are parsed first, but formatVersion is compared like other members.
std::optional<std::string> RebuiltFileDifference(const std::string& stored,
                                                 const std::string& rebuilt) {
  JsonDocument a, b;
  std::string error;
  // A parse failure on either side gives the same general message; the parser's own text in error
  // is not passed on.
  if (!a.Parse(stored, &error) || !b.Parse(rebuilt, &error)) {
    return std::string(Tr("the file is not JSON"));
  }
  return Comparison().Of(a.Root(), b.Root(), "");
}

}  // namespace quorvin
