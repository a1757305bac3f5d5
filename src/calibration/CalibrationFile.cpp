#include "calibration/CalibrationFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "geodesy/Ellipsoid.h"
#include "geodesy/EpsgCodes.h"
#include "text/NumberText.h"
#include "text/Quoting.h"
#include "text/TextEncoding.h"

namespace quorvin {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ------------------------------------------------------------------ writing

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xfu];
  }
  return hex;
}

// The fewest significant digits that read back as value, in fixed-point
// form for magnitudes from 1e-4 to 1e15 (500000, not 5e+05) and with an
// exponent beyond; null when value is not finite.
std::string Number(double value) {
  return std::isfinite(value) ? ShortestDecimal(value) : "null";
}

// A name as a JSON string: the name itself when it is UTF-8, else with
// U+FFFD for each byte outside UTF-8 (its bytes go to the hex member).
std::string NameString(const std::string& name) {
  return JsonQuoted(IsValidUtf8(name) ? name : ReplaceInvalidUtf8(name));
}

// A JSON document written member by member, two spaces per level.
class JsonOut {
 public:
  void Open(char bracket) {
    Separate();
    text_ += bracket;
    first_.push_back(true);
  }
  void Close(char bracket) {
    const bool empty = first_.back();
    first_.pop_back();
    if (!empty) NewLine();
    text_ += bracket;
  }
  void Key(const char* key) {
    Separate();
    text_ += JsonQuoted(key) + ": ";
    keyed_ = true;
  }
  void Raw(const std::string& value) {
    Separate();
    text_ += value;
  }
  void Number(double value) { Raw(quorvin::Number(value)); }
  void Count(std::size_t value) { Raw(std::to_string(value)); }
  void Bool(bool value) { Raw(value ? "true" : "false"); }
  void Null() { Raw("null"); }

  // Members in one line: "key": value pairs already formatted.
  void Member(const char* key, const std::string& value) {
    Key(key);
    Raw(value);
  }

  std::string Text() const { return text_ + "\n"; }

 private:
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
  void NewLine() { text_ += "\n" + std::string(2 * first_.size(), ' '); }

  std::string text_;
  std::vector<bool> first_;
  bool keyed_ = false;
};

std::string ResidualText(const Residual& r, bool horizontal) {
  if (!r.available) return "null";
  if (!horizontal) return Number(r.up);
  return "{\"east\": " + Number(r.east) + ", \"north\": " + Number(r.north) + "}";
}

std::string Statistics(const ResidualStatistics& s) {
  std::string text = "{\"count\": " + std::to_string(s.count);
  if (s.count > 0) {
    text += ", \"rms\": " + Number(s.rms) + ", \"largest\": " + Number(s.largest) +
            ", \"largestAt\": " + std::to_string(s.largestPoint + 1);
  }
  return text + "}";
}

void WriteComponent(JsonOut* out, const char* key, const ComponentResult& c, bool chosen) {
  out->Key(key);
  if (!c.ran) {
    out->Null();
    return;
  }
  out->Open('{');
  out->Member("model", JsonQuoted(FactsOf(c.model).savedName));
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
    suspects += (k ? ", " : "") + std::to_string(c.suspects[k].point + 1);
  }
  out->Member("suspects", suspects + "]");
  out->Close('}');
}

// A name, and its bytes in hex beside it when they are not valid UTF-8.
std::string NameMembers(const std::string& name) {
  std::string text = "\"name\": " + NameString(name);
  if (!IsValidUtf8(name)) text += ", \"nameHex\": " + JsonQuoted(Hex(name));
  return text;
}

void WritePointComponent(JsonOut* out, const char* key, const ComponentResult& c,
                         std::size_t i) {
  if (!c.ran) {
    out->Member(key, "null");
    return;
  }
  bool suspect = false;
  for (const Suspect& s : c.suspects) suspect = suspect || s.point == i;
  const bool horizontal = IsHorizontalModel(c.model);
  out->Member(key, std::string("{\"role\": \"") + PointRoleName(c.role[i]) +
                       "\", \"suspect\": " + (suspect ? "true" : "false") +
                       ", \"residual\": " + ResidualText(c.fitted[i], horizontal) +
                       ", \"check\": " + ResidualText(c.firstCheck[i], horizontal) +
                       ", \"checkWithoutSuspects\": " +
                       ResidualText(c.finalCheck[i], horizontal) + "}");
}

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
  const EllipsoidConstants ellipsoid = SelectEllipsoid(projection.ellipsoidName, &recognised);

  JsonOut out;
  out.Open('{');
  out.Member("format", JsonQuoted(kCalibrationFileFormat));
  out.Member("formatVersion", std::to_string(formatVersion));
  out.Member("program", JsonQuoted(program));
  out.Member("version", JsonQuoted(version));
  if (formatVersion >= 2) out.Member("localUnit", JsonQuoted(LocalUnitName(result.calibration.unit)));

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
  const std::vector<EpsgMatch> matches = MatchEpsgCodes(projection);
  for (std::size_t k = 0; k < matches.size(); ++k) {
    codes += (k ? ", " : "") + std::to_string(matches[k].code);
  }
  out.Member("epsg", codes + "]");
  out.Close('}');

  WriteComponent(&out, "horizontal", result.horizontal, result.design.horizontal.given);
  WriteComponent(&out, "height", result.height, result.design.height.given);

  out.Key("points");
  out.Open('[');
  for (std::size_t i = 0; i < result.pointCount(); ++i) {
    const ControlPoint& g = result.geodetic[i];
    const ControlPoint& l = result.local[i];
    const ControlPoint& p = result.projected[i];
    out.Open('{');
    out.Member("position", std::to_string(i + 1));
    out.Member("geodetic", "{" + NameMembers(g.name) + ", \"longitude\": " + Number(g.x) +
                               ", \"latitude\": " + Number(g.y) +
                               ", \"height\": " + Number(g.z) + "}");
    out.Member("local", "{" + NameMembers(l.name) + ", \"easting\": " + Number(l.x) +
                            ", \"northing\": " + Number(l.y) + ", \"height\": " + Number(l.z) +
                            "}");
    out.Member("projected", "{\"easting\": " + Number(p.x) + ", \"northing\": " + Number(p.y) +
                                "}");
    out.Member("use", JsonQuoted(PointUseName(result.use[i])));
    WritePointComponent(&out, "horizontal", result.horizontal, i);
    WritePointComponent(&out, "height", result.height, i);
    out.Close('}');
  }
  out.Close(']');

  out.Key("gates");
  out.Open('[');
  for (const Gate& g : result.gates) {
    std::string text = "{\"gate\": " + JsonQuoted(GateKey(g.kind)) +
                       ", \"verdict\": " + JsonQuoted(GateVerdictName(g.verdict)) +
                       ", \"value\": " + Number(g.value) + ", \"limit\": " + Number(g.limit) +
                       ", \"unit\": " + JsonQuoted(GateUnit(g.kind));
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

using Value = rapidjson::Value;

// Reads the members of one JSON object, each error prefixed with where.
class Reader {
 public:
  Reader(const Value& object, std::string where, std::string* error)
      : object_(object), where_(std::move(where)), error_(error) {}

  const Value* Find(const char* key, bool required = true) const {
    const auto member = object_.FindMember(key);
    if (member == object_.MemberEnd()) {
      if (required) Fail(std::string("no \"") + key + "\" member");
      return nullptr;
    }
    return &member->value;
  }

  // A number, or null for a value that was not finite (NaN).
  bool Number(const char* key, double* value, bool nullable = false) const {
    const Value* v = Find(key);
    if (v == nullptr) return false;
    if (nullable && v->IsNull()) {
      *value = kNaN;
      return true;
    }
    if (!v->IsNumber()) return Fail(std::string("\"") + key + "\" is not a number");
    *value = v->GetDouble();
    return true;
  }

  bool Count(const char* key, std::size_t* value) const {
    const Value* v = Find(key);
    if (v == nullptr) return false;
    if (!v->IsUint64()) return Fail(std::string("\"") + key + "\" is not a count");
    *value = static_cast<std::size_t>(v->GetUint64());
    return true;
  }

  bool Text(const char* key, std::string* value) const {
    const Value* v = Find(key);
    if (v == nullptr) return false;
    if (!v->IsString()) return Fail(std::string("\"") + key + "\" is not a string");
    value->assign(v->GetString(), v->GetStringLength());
    return true;
  }

  bool Flag(const char* key, bool* value) const {
    const Value* v = Find(key);
    if (v == nullptr) return false;
    if (!v->IsBool()) return Fail(std::string("\"") + key + "\" is not true or false");
    *value = v->GetBool();
    return true;
  }

  // The name at key, or the bytes of hexKey when the file has them.
  bool Name(const char* key, const char* hexKey, std::string* name) const {
    if (!Text(key, name)) return false;
    const Value* hex = Find(hexKey, false);
    if (hex == nullptr) return true;
    if (!hex->IsString() || hex->GetStringLength() % 2 != 0) {
      return Fail(std::string("\"") + hexKey + "\" is not a hex string");
    }
    std::string bytes;
    const std::string digits(hex->GetString(), hex->GetStringLength());
    for (std::size_t i = 0; i < digits.size(); i += 2) {
      int byte = 0;
      const auto r = std::from_chars(digits.data() + i, digits.data() + i + 2, byte, 16);
      if (r.ptr != digits.data() + i + 2) {
        return Fail(std::string("\"") + hexKey + "\" is not a hex string");
      }
      bytes += static_cast<char>(byte);
    }
    *name = bytes;
    return true;
  }

  bool Fail(const std::string& what) const {
    *error_ = where_ + what;
    return false;
  }

  const std::string& where() const { return where_; }

 private:
  const Value& object_;
  std::string where_;
  std::string* error_;
};

// The component's model and whether it was chosen; null leaves both unset.
bool ReadComponent(const Reader& document, const char* key, bool horizontal, ModelChoice* choice,
                   bool* selected, std::optional<FitModel>* selectedModel, std::string* error) {
  const Value* value = document.Find(key);
  if (value == nullptr) return false;
  if (value->IsNull()) {
    // No fit of this component: none chosen, none selected.
    *choice = ModelChoice{true, std::nullopt};
    return true;
  }
  if (!value->IsObject()) return document.Fail(std::string("\"") + key + "\" is not an object");
  const Reader r(*value, std::string(key) + ": ", error);
  std::string name;
  bool chosen = false;
  if (!r.Text("model", &name) || !r.Flag("chosen", &chosen)) return false;
  const std::optional<FitModel> model = ModelBySavedName(name, horizontal);
  if (!model) {
    return r.Fail("\"model\" is \"" + name + "\": not " +
                  (horizontal ? "similarity or rigid"
                              : "inclinedPlane, quadraticSurface or heightShift"));
  }
  // A component not chosen is what the selectors give: the similarity, the
  // inclined plane or the quadratic surface.
  const bool selectable = *model == FitModel::kSimilarity || *model == FitModel::kInclinedPlane ||
                          *model == FitModel::kQuadraticSurface;
  if (!chosen && !selectable) {
    return r.Fail("\"chosen\" is false, but no selector fits the " +
                  std::string(FactsOf(*model).shownName));
  }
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

bool ReadProjection(const Reader& document, projectinfo* projection, std::string* error) {
  const Value* value = document.Find("projection");
  if (value == nullptr) return false;
  if (!value->IsObject()) return document.Fail("\"projection\" is not an object");
  const Reader r(*value, "projection: ", error);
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
  if (a != named.a) {
    return r.Fail("\"semiMajorAxis\" is " + Number(a) + ", but ellipsoid \"" +
                  projection->ellipsoidName + "\" has " + Number(named.a));
  }
  if (f != named.f) {
    return r.Fail("\"flattening\" is " + Number(f) + ", but ellipsoid \"" +
                  projection->ellipsoidName + "\" has " + Number(named.f));
  }
  return true;
}

}  // namespace

bool LooksLikeCalibrationFile(const std::string& text) {
  // The writer puts "format" first; any JSON object with that member at its
  // top level counts, wherever it stands.
  rapidjson::Document document;
  document.Parse(text.data(), text.size());
  if (document.HasParseError() || !document.IsObject()) return false;
  const auto format = document.FindMember("format");
  return format != document.MemberEnd() && format->value.IsString() &&
         std::string(format->value.GetString()) == kCalibrationFileFormat;
}

bool ParseCalibrationFile(const std::string& text, CalibrationFileContent* content,
                          std::string* error) {
  rapidjson::Document document;
  document.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
  if (document.HasParseError()) {
    *error = std::string("not JSON: ") + rapidjson::GetParseError_En(document.GetParseError()) +
             " (at byte " + std::to_string(document.GetErrorOffset()) + ")";
    return false;
  }
  if (!document.IsObject()) {
    *error = "not a JSON object";
    return false;
  }
  const Reader top(document, "", error);
  std::string format;
  if (!top.Text("format", &format)) return false;
  if (format != kCalibrationFileFormat) {
    return top.Fail("\"format\" is \"" + format + "\", not \"" + kCalibrationFileFormat + "\"");
  }
  std::size_t version = 0;
  if (!top.Count("formatVersion", &version)) return false;
  if (version < 1 || version > static_cast<std::size_t>(kCalibrationFileVersion)) {
    return top.Fail("\"formatVersion\" is " + std::to_string(version) +
                    ": this program reads versions 1 and 2");
  }
  CalibrationFileContent parsed;
  parsed.formatVersion = static_cast<int>(version);
  CalibrationDesign& design = parsed.design;
  if (version >= 2) {
    std::string unit;
    if (!top.Text("localUnit", &unit)) return false;
    if (!ParseLocalUnitName(unit, &design.unit)) {
      return top.Fail("\"localUnit\" is \"" + unit + "\": not metre, foot or us-foot");
    }
  }
  if (!top.Text("program", &parsed.program) || !top.Text("version", &parsed.version) ||
      !ReadProjection(top, &design.projection, error) ||
      !ReadComponent(top, "horizontal", true, &design.horizontal, &design.selected.similarity,
                     &design.selected.height, error) ||
      !ReadComponent(top, "height", false, &design.height, &design.selected.similarity,
                     &design.selected.height, error)) {
    return false;
  }

  const Value* points = top.Find("points");
  if (points == nullptr) return false;
  if (!points->IsArray()) return top.Fail("\"points\" is not an array");
  if (points->Empty()) return top.Fail("\"points\" is empty: a calibration file holds its control points");
  for (const Value& value : points->GetArray()) {
    const std::size_t number = design.geodetic.size() + 1;
    const std::string where = "point " + std::to_string(number) + ": ";
    if (!value.IsObject()) {
      *error = where + "not an object";
      return false;
    }
    const Reader r(value, where, error);
    std::size_t position = 0;
    std::string useName;
    if (!r.Count("position", &position)) return false;
    if (position != number) return r.Fail("\"position\" is " + std::to_string(position));
    const auto object = [&](const char* key) -> const Value* {
      const Value* v = r.Find(key);
      if (v != nullptr && !v->IsObject()) {
        r.Fail(std::string("\"") + key + "\" is not an object");
        return nullptr;
      }
      return v;
    };
    ControlPoint g, l;
    const Value* geodetic = object("geodetic");
    if (geodetic == nullptr) return false;
    const Reader gr(*geodetic, where + "geodetic: ", error);
    if (!gr.Name("name", "nameHex", &g.name) || !gr.Number("longitude", &g.x, true) ||
        !gr.Number("latitude", &g.y, true) || !gr.Number("height", &g.z, true)) {
      return false;
    }
    const Value* local = object("local");
    if (local == nullptr) return false;
    const Reader lr(*local, where + "local: ", error);
    if (!lr.Name("name", "nameHex", &l.name) || !lr.Number("easting", &l.x, true) ||
        !lr.Number("northing", &l.y, true) || !lr.Number("height", &l.z, true) ||
        !r.Text("use", &useName)) {
      return false;
    }
    UseEntry use;
    if (!ParsePointUseName(useName, &use.use)) {
      return r.Fail("\"use\" is \"" + useName + "\": not both, horizontal, height, check or none");
    }
    if (use.use != PointUse::kBoth) {
      use.byPosition = true;
      use.position = number;
      use.text = "#" + std::to_string(number) + ":" + useName;
      design.use.push_back(use);
    }
    design.geodetic.push_back(g);
    design.local.push_back(l);
  }

  // The tolerances and the limits are the gates' own.
  const Value* gates = top.Find("gates");
  if (gates == nullptr) return false;
  if (!gates->IsArray()) return top.Fail("\"gates\" is not an array");
  const struct {
    GateKind kind;
    double* limit;
  } limits[] = {{GateKind::kHorizontalChecks, &design.htol},
                {GateKind::kHeightChecks, &design.vtol},
                {GateKind::kScale, &design.gates.maxScalePpm},
                {GateKind::kSlope, &design.gates.maxSlopePpm}};
  if (gates->Size() != 4) return top.Fail("\"gates\" does not hold the four gates");
  for (std::size_t k = 0; k < 4; ++k) {
    const Value& value = (*gates)[static_cast<rapidjson::SizeType>(k)];
    const std::string where = "gate " + std::to_string(k + 1) + ": ";
    if (!value.IsObject()) {
      *error = where + "not an object";
      return false;
    }
    const Reader r(value, where, error);
    std::string name;
    if (!r.Text("gate", &name) || !r.Number("limit", limits[k].limit)) return false;
    if (name != GateKey(limits[k].kind)) {
      return r.Fail("\"gate\" is \"" + name + "\", not \"" + GateKey(limits[k].kind) + "\"");
    }
    if (!(*limits[k].limit > 0.0) || !std::isfinite(*limits[k].limit)) {
      return r.Fail("\"limit\" is not a positive number");
    }
  }
  design.method = FitMethod::kClosedForm;
  design.review = true;
  *content = std::move(parsed);
  return true;
}

namespace {

// Walks two JSON values side by side; where names the value ("points[3].use").
class Comparison {
 public:
  std::optional<std::string> Of(const Value& stored, const Value& rebuilt, const std::string& where) {
    if (stored.IsNumber() && rebuilt.IsNumber()) {
      const double a = stored.GetDouble(), b = rebuilt.GetDouble();
      if (std::fabs(a - b) <= 1e-9 + 1e-12 * std::fabs(b)) return std::nullopt;
      return Differs(where, ShortestDecimal(a), ShortestDecimal(b));
    }
    if (stored.GetType() != rebuilt.GetType() ||
        (stored.IsNumber() != rebuilt.IsNumber())) {
      return Differs(where, Shown(stored), Shown(rebuilt));
    }
    if (stored.IsString()) {
      if (std::string(stored.GetString(), stored.GetStringLength()) ==
          std::string(rebuilt.GetString(), rebuilt.GetStringLength())) {
        return std::nullopt;
      }
      return Differs(where, Shown(stored), Shown(rebuilt));
    }
    if (stored.IsArray()) {
      for (rapidjson::SizeType k = 0; k < std::max(stored.Size(), rebuilt.Size()); ++k) {
        const std::string at = where + "[" + std::to_string(k + 1) + "]";
        if (k >= stored.Size()) return at + " is missing in the file";
        if (k >= rebuilt.Size()) return at + " is in the file, but the calibration has none";
        if (auto d = Of(stored[k], rebuilt[k], at)) return d;
      }
      return std::nullopt;
    }
    if (stored.IsObject()) {
      auto s = stored.MemberBegin();
      auto r = rebuilt.MemberBegin();
      for (; s != stored.MemberEnd() || r != rebuilt.MemberEnd(); ++s, ++r) {
        if (s == stored.MemberEnd()) {
          return Join(where, r->name.GetString()) + " is missing in the file";
        }
        if (r == rebuilt.MemberEnd() || std::string(s->name.GetString()) != r->name.GetString()) {
          return Join(where, s->name.GetString()) + " is in the file where the calibration has " +
                 (r == rebuilt.MemberEnd() ? std::string("no further member")
                                           : Join(where, r->name.GetString()));
        }
        const std::string name = s->name.GetString();
        if (where.empty() && (name == "program" || name == "version")) continue;
        if (auto d = Of(s->value, r->value, Join(where, name))) return d;
      }
      return std::nullopt;
    }
    if (stored == rebuilt) return std::nullopt;
    return Differs(where, Shown(stored), Shown(rebuilt));
  }

 private:
  static std::string Join(const std::string& where, const std::string& name) {
    return where.empty() ? name : where + "." + name;
  }
  static std::string Shown(const Value& v) {
    if (v.IsNull()) return "null";
    if (v.IsBool()) return v.GetBool() ? "true" : "false";
    if (v.IsNumber()) return ShortestDecimal(v.GetDouble());
    if (v.IsString()) return JsonQuoted(std::string(v.GetString(), v.GetStringLength()));
    return v.IsArray() ? "an array" : "an object";
  }
  static std::string Differs(const std::string& where, const std::string& stored,
                             const std::string& rebuilt) {
    return where + " is " + stored + " in the file, the calibration gives " + rebuilt;
  }
};

}  // namespace

std::optional<std::string> RebuiltFileDifference(const std::string& stored,
                                                 const std::string& rebuilt) {
  rapidjson::Document a, b;
  a.Parse<rapidjson::kParseFullPrecisionFlag>(stored.data(), stored.size());
  b.Parse<rapidjson::kParseFullPrecisionFlag>(rebuilt.data(), rebuilt.size());
  if (a.HasParseError() || b.HasParseError()) return std::string("the file is not JSON");
  return Comparison().Of(a, b, "");
}

}  // namespace quorvin
