#include "calibration/CalibrationFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "geodesy/Ellipsoid.h"
#include "text/Json.h"
#include "text/NumberText.h"
#include "text/Quoting.h"
#include "text/TextEncoding.h"
#include "geodesy/EpsgCodes.h"

namespace quorvin {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ------------------------------------------------------------------ writing

// text as a JSON string: valid UTF-8 passes, each byte that is not part of
// it becomes U+FFFD; quotes, backslashes and control characters escaped.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
      out += "\xef\xbf\xbd";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  return out + "\"";
}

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
    text_ += JsonString(key) + ": ";
    keyed_ = true;
  }
  void Raw(const std::string& value) {
    Separate();
    text_ += value;
  }
  void Number(double value) { Raw(quorvin::Number(value)); }
  void Count(std::size_t value) { Raw(std::to_string(value)); }
  void String(const std::string& value) { Raw(JsonString(value)); }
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

std::string Residual(const SavedResidual& r, bool horizontal) {
  if (!r.available) return "null";
  if (!horizontal) return Number(r.up);
  return "{\"east\": " + Number(r.east) + ", \"north\": " + Number(r.north) + "}";
}

std::string Statistics(const SavedStatistics& s) {
  std::string text = "{\"count\": " + std::to_string(s.count);
  if (s.count > 0) {
    text += ", \"rms\": " + Number(s.rms) + ", \"largest\": " + Number(s.largest) +
            ", \"largestAt\": " + std::to_string(s.largestPosition);
  }
  return text + "}";
}

void WriteParameters(JsonOut* out, const Calibration& c, bool horizontal) {
  out->Key("parameters");
  out->Open('{');
  if (horizontal) {
    const SimilarityParameters& p = *c.similarity;
    out->Member("Startx", Number(p.Startx));
    out->Member("Starty", Number(p.Starty));
    out->Member("Rotate", Number(p.Rotate));
    out->Member("Offsetx", Number(p.Offsetx));
    out->Member("Offsety", Number(p.Offsety));
    out->Member("Scale", Number(p.Scale));
  } else if (c.inclinedPlane) {
    const InclinedPlaneParameters& p = *c.inclinedPlane;
    out->Member("Startx", Number(p.Startx));
    out->Member("Starty", Number(p.Starty));
    out->Member("ppmE", Number(p.ppmE));
    out->Member("ppmN", Number(p.ppmN));
    out->Member("altbase", Number(p.altbase));
  } else if (c.quadraticSurface) {
    const QuadraticSurfaceParameters& p = *c.quadraticSurface;
    out->Member("A", Number(p.A));
    out->Member("B", Number(p.B));
    out->Member("C", Number(p.C));
    out->Member("D", Number(p.D));
    out->Member("E", Number(p.E));
    out->Member("F", Number(p.F));
    out->Member("X0", Number(p.X0));
    out->Member("Y0", Number(p.Y0));
  } else if (c.heightShift) {
    out->Member("shift", Number(c.heightShift->shift));
  }
  out->Close('}');
}

void WriteComponent(JsonOut* out, const char* key, const std::optional<SavedComponent>& component,
                    const Calibration& calibration, bool horizontal) {
  out->Key(key);
  if (!component) {
    out->Null();
    return;
  }
  const SavedComponent& c = *component;
  out->Open('{');
  out->Member("model", JsonString(SavedModelName(c.model)));
  out->Member("chosen", c.chosen ? "true" : "false");
  WriteParameters(out, calibration, horizontal);
  out->Member("tolerance", Number(c.tolerance));
  out->Member("fitPoints", std::to_string(c.fitPoints));
  out->Member("checkPoints", std::to_string(c.checkPoints));
  out->Member("residuals", Statistics(c.residuals));
  out->Member("s0", Number(c.s0));
  out->Member("degreesOfFreedom", std::to_string(c.degreesOfFreedom));
  out->Member("checks", Statistics(c.checks));
  out->Member("checksWithoutSuspects", Statistics(c.checksWithoutSuspects));
  out->Member("checkPointChecks", Statistics(c.checkPointChecks));
  std::string suspects = "[";
  for (std::size_t k = 0; k < c.suspects.size(); ++k) {
    suspects += (k ? ", " : "") + std::to_string(c.suspects[k]);
  }
  out->Member("suspects", suspects + "]");
  out->Close('}');
}

// A name, and its bytes in hex beside it when they are not valid UTF-8.
void WriteName(JsonOut* out, const char* key, const char* hexKey, const std::string& name) {
  out->Member(key, JsonString(name));
  if (!IsValidUtf8(name)) out->Member(hexKey, JsonString(Hex(name)));
}

void WritePointComponent(JsonOut* out, const char* key, const SavedPointComponent& p,
                         bool saved, bool horizontal) {
  if (!saved) {
    out->Member(key, "null");
    return;
  }
  out->Member(key, std::string("{\"role\": \"") + PointRoleName(p.role) +
                       "\", \"suspect\": " + (p.suspect ? "true" : "false") +
                       ", \"residual\": " + Residual(p.residual, horizontal) +
                       ", \"check\": " + Residual(p.check, horizontal) +
                       ", \"checkWithoutSuspects\": " +
                       Residual(p.checkWithoutSuspects, horizontal) + "}");
}

}  // namespace

const char* GateVerdictName(GateVerdict verdict) {
  switch (verdict) {
    case GateVerdict::kPass:
      return "pass";
    case GateVerdict::kFail:
      return "fail";
    case GateVerdict::kNotApplicable:
      return "not applicable";
  }
  return "";
}

bool ParseGateVerdictName(const std::string& text, GateVerdict* verdict) {
  for (GateVerdict v : {GateVerdict::kPass, GateVerdict::kFail, GateVerdict::kNotApplicable}) {
    if (text == GateVerdictName(v)) {
      *verdict = v;
      return true;
    }
  }
  return false;
}

const char* SavedModelName(FitModel model) {
  switch (model) {
    case FitModel::kSimilarity:
      return "similarity";
    case FitModel::kRigid:
      return "rigid";
    case FitModel::kInclinedPlane:
      return "inclinedPlane";
    case FitModel::kHeightShift:
      return "heightShift";
    case FitModel::kQuadraticSurface:
      return "quadraticSurface";
  }
  return "";
}

bool SavedCalibration::Pass() const {
  for (const SavedGate& gate : gates) {
    if (gate.verdict == GateVerdict::kFail) return false;
  }
  return true;
}

std::string CalibrationFileText(const SavedCalibration& saved) {
  const projectinfo& projection = saved.calibration.projection;
  bool recognised = false;
  const EllipsoidConstants ellipsoid = SelectEllipsoid(projection.ellipsoidName, &recognised);

  JsonOut out;
  out.Open('{');
  out.Member("format", JsonString(kCalibrationFileFormat));
  out.Member("formatVersion", std::to_string(kCalibrationFileVersion));
  out.Member("program", JsonString(saved.program));
  out.Member("version", JsonString(saved.version));

  out.Key("projection");
  out.Open('{');
  WriteName(&out, "ellipsoid", "ellipsoidHex", projection.ellipsoidName);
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

  WriteComponent(&out, "horizontal", saved.horizontal, saved.calibration, true);
  WriteComponent(&out, "height", saved.height, saved.calibration, false);

  out.Key("points");
  out.Open('[');
  for (std::size_t i = 0; i < saved.points.size(); ++i) {
    const SavedPoint& p = saved.points[i];
    out.Open('{');
    out.Member("position", std::to_string(i + 1));
    std::string geodetic = "{\"name\": " + JsonString(p.geodeticName);
    if (!IsValidUtf8(p.geodeticName)) geodetic += ", \"nameHex\": " + JsonString(Hex(p.geodeticName));
    out.Member("geodetic", geodetic + ", \"longitude\": " + Number(p.geodetic.longitude) +
                               ", \"latitude\": " + Number(p.geodetic.latitude) +
                               ", \"height\": " + Number(p.geodetic.height) + "}");
    std::string local = "{\"name\": " + JsonString(p.localName);
    if (!IsValidUtf8(p.localName)) local += ", \"nameHex\": " + JsonString(Hex(p.localName));
    out.Member("local", local + ", \"easting\": " + Number(p.local.easting) +
                            ", \"northing\": " + Number(p.local.northing) +
                            ", \"height\": " + Number(p.local.height) + "}");
    out.Member("projected", "{\"easting\": " + Number(p.projected.easting) +
                                ", \"northing\": " + Number(p.projected.northing) + "}");
    out.Member("use", JsonString(PointUseName(p.use)));
    WritePointComponent(&out, "horizontal", p.horizontal, saved.horizontal.has_value(), true);
    WritePointComponent(&out, "height", p.height, saved.height.has_value(), false);
    out.Close('}');
  }
  out.Close(']');

  out.Key("gates");
  out.Open('[');
  for (const SavedGate& g : saved.gates) {
    std::string text = "{\"gate\": " + JsonString(g.name) + ", \"verdict\": " +
                       JsonString(GateVerdictName(g.verdict)) + ", \"value\": " +
                       Number(g.value) + ", \"limit\": " + Number(g.limit) +
                       ", \"unit\": " + JsonString(g.unit);
    if (g.position > 0) text += ", \"point\": " + std::to_string(g.position);
    if (!g.note.empty()) text += ", \"note\": " + JsonString(g.note);
    out.Raw(text + "}");
  }
  out.Close(']');
  out.Member("pass", saved.Pass() ? "true" : "false");
  out.Close('}');
  return out.Text();
}

// ------------------------------------------------------------------ reading

namespace {

// Each object's members are read with the documents' one member reader,
// which prefixes every error with where it stands ("point 3: geodetic: ").
using Reader = JsonObjectReader;

bool ModelOf(const std::string& name, bool horizontal, FitModel* model) {
  const FitModel choices[] = {FitModel::kSimilarity, FitModel::kRigid, FitModel::kInclinedPlane,
                              FitModel::kQuadraticSurface, FitModel::kHeightShift};
  for (FitModel m : choices) {
    if (name == SavedModelName(m) && IsHorizontalModel(m) == horizontal) {
      *model = m;
      return true;
    }
  }
  return false;
}

bool ReadParameters(const Reader& component, FitModel model, Calibration* c,
                    std::string* error) {
  const JsonValue parameters = component.Object("parameters");
  if (!parameters) return false;
  const Reader p(parameters, component.where() + "parameters: ", error);
  switch (model) {
    case FitModel::kSimilarity:
    case FitModel::kRigid: {
      SimilarityParameters s;
      if (!p.Number("Startx", &s.Startx) || !p.Number("Starty", &s.Starty) ||
          !p.Number("Rotate", &s.Rotate) || !p.Number("Offsetx", &s.Offsetx) ||
          !p.Number("Offsety", &s.Offsety) || !p.Number("Scale", &s.Scale)) {
        return false;
      }
      if (model == FitModel::kRigid && s.Scale != 1.0) {
        return p.Fail("\"Scale\" of the rigid fit is not 1");
      }
      c->similarity = s;
      return true;
    }
    case FitModel::kInclinedPlane: {
      InclinedPlaneParameters s;
      if (!p.Number("Startx", &s.Startx) || !p.Number("Starty", &s.Starty) ||
          !p.Number("ppmE", &s.ppmE) || !p.Number("ppmN", &s.ppmN) ||
          !p.Number("altbase", &s.altbase)) {
        return false;
      }
      c->inclinedPlane = s;
      return true;
    }
    case FitModel::kQuadraticSurface: {
      QuadraticSurfaceParameters s;
      if (!p.Number("A", &s.A) || !p.Number("B", &s.B) || !p.Number("C", &s.C) ||
          !p.Number("D", &s.D) || !p.Number("E", &s.E) || !p.Number("F", &s.F) ||
          !p.Number("X0", &s.X0) || !p.Number("Y0", &s.Y0)) {
        return false;
      }
      c->quadraticSurface = s;
      return true;
    }
    case FitModel::kHeightShift: {
      HeightShiftParameters s;
      if (!p.Number("shift", &s.shift)) return false;
      c->heightShift = s;
      return true;
    }
  }
  return false;
}

bool ReadComponent(const Reader& document, const char* key, bool horizontal,
                   SavedCalibration* saved, std::string* error) {
  const JsonValue value = document.Find(key);
  if (!value) return false;
  if (value.IsNull()) return true;
  if (!value.IsObject()) return document.Fail(std::string("\"") + key + "\" is not an object");
  const Reader r(value, std::string(key) + ": ", error);
  SavedComponent component;
  std::string model;
  if (!r.Text("model", &model)) return false;
  if (!ModelOf(model, horizontal, &component.model)) {
    return r.Fail("\"model\" is " + QuotedForMessage(model) + ": not " +
                  (horizontal ? "similarity or rigid"
                              : "inclinedPlane, quadraticSurface or heightShift"));
  }
  if (!r.Flag("chosen", &component.chosen) || !r.Number("tolerance", &component.tolerance) ||
      !r.Count("fitPoints", &component.fitPoints) ||
      !r.Count("checkPoints", &component.checkPoints) ||
      !r.Number("s0", &component.s0, true) ||
      !r.Count("degreesOfFreedom", &component.degreesOfFreedom)) {
    return false;
  }
  if (!ReadParameters(r, component.model, &saved->calibration, error)) return false;
  const JsonValue suspects = r.Find("suspects");
  if (!suspects) return false;
  if (!suspects.IsArray()) return r.Fail("\"suspects\" is not an array");
  for (std::size_t k = 0; k < suspects.Size(); ++k) {
    std::uint64_t position = 0;
    if (!suspects.Element(k).Count(&position) || position == 0 ||
        position > std::numeric_limits<std::size_t>::max()) {
      return r.Fail("\"suspects\" holds no position");
    }
    component.suspects.push_back(static_cast<std::size_t>(position));
  }
  (horizontal ? saved->horizontal : saved->height) = component;
  return true;
}

bool ReadResidual(const Reader& r, const char* key, bool horizontal, SavedResidual* out) {
  const JsonValue v = r.Find(key);
  if (!v) return false;
  SavedResidual residual;
  if (v.IsNull()) {
    *out = residual;
    return true;
  }
  residual.available = true;
  if (!horizontal) {
    if (!v.IsNumber()) return r.Fail(std::string("\"") + key + "\" is not a number or null");
    residual.up = v.Number();
  } else {
    if (!v.IsObject()) return r.Fail(std::string("\"") + key + "\" is not an object or null");
    const JsonValue east = v.Find("east"), north = v.Find("north");
    const auto number = [](const JsonValue& x, double* d) {
      if (x.IsNull()) {
        *d = kNaN;
        return true;
      }
      if (!x.IsNumber()) return false;
      *d = x.Number();
      return true;
    };
    if (!east || !north || !number(east, &residual.east) || !number(north, &residual.north)) {
      return r.Fail(std::string("\"") + key + "\" lacks a numeric \"east\" and \"north\"");
    }
  }
  *out = residual;
  return true;
}

bool ReadPointComponent(const Reader& point, const char* key, bool horizontal, bool saved,
                        SavedPointComponent* out, std::string* error) {
  const JsonValue v = point.Find(key, saved);
  if (!saved) {
    if (v && !v.IsNull()) {
      return point.Fail(std::string("\"") + key + "\" is set, but the file has no " + key +
                        " component");
    }
    return true;
  }
  if (!v) return false;
  if (!v.IsObject()) return point.Fail(std::string("\"") + key + "\" is not an object");
  const Reader r(v, point.where() + key + ": ", error);
  std::string role;
  if (!r.Text("role", &role)) return false;
  if (!ParsePointRoleName(role, &out->role)) {
    return r.Fail("\"role\" is " + QuotedForMessage(role) + ": not fit, check or unused");
  }
  return r.Flag("suspect", &out->suspect) &&
         ReadResidual(r, "residual", horizontal, &out->residual) &&
         ReadResidual(r, "check", horizontal, &out->check) &&
         ReadResidual(r, "checkWithoutSuspects", horizontal, &out->checkWithoutSuspects);
}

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
  if (a != named.a) {
    return r.Fail("\"semiMajorAxis\" is " + Number(a) + ", but ellipsoid " +
                  QuotedForMessage(projection->ellipsoidName) + " has " + Number(named.a));
  }
  if (f != named.f) {
    return r.Fail("\"flattening\" is " + Number(f) + ", but ellipsoid " +
                  QuotedForMessage(projection->ellipsoidName) + " has " + Number(named.f));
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

bool ParseCalibrationFile(const std::string& text, SavedCalibration* saved,
                          std::string* error) {
  JsonDocument document;
  if (!document.Parse(text, error)) return false;
  if (!document.Root().IsObject()) {
    *error = "not a JSON object";
    return false;
  }
  const Reader top(document.Root(), "", error);
  std::string format;
  if (!top.Text("format", &format)) return false;
  if (format != kCalibrationFileFormat) {
    return top.Fail("\"format\" is " + QuotedForMessage(format) + ", not \"" + kCalibrationFileFormat + "\"");
  }
  std::size_t version = 0;
  if (!top.Count("formatVersion", &version)) return false;
  if (version != static_cast<std::size_t>(kCalibrationFileVersion)) {
    return top.Fail("\"formatVersion\" is " + std::to_string(version) +
                    ": this program reads version " +
                    std::to_string(kCalibrationFileVersion));
  }
  SavedCalibration parsed;
  if (!top.Text("program", &parsed.program) || !top.Text("version", &parsed.version) ||
      !ReadProjection(top, &parsed.calibration.projection, error) ||
      !ReadComponent(top, "horizontal", true, &parsed, error) ||
      !ReadComponent(top, "height", false, &parsed, error)) {
    return false;
  }

  const JsonValue points = top.Find("points");
  if (!points) return false;
  if (!points.IsArray()) return top.Fail("\"points\" is not an array");
  for (std::size_t k = 0; k < points.Size(); ++k) {
    const JsonValue value = points.Element(k);
    const std::string where = "point " + std::to_string(parsed.points.size() + 1) + ": ";
    if (!value.IsObject()) {
      *error = where + "not an object";
      return false;
    }
    const Reader r(value, where, error);
    SavedPoint p;
    std::size_t position = 0;
    std::string use;
    if (!r.Count("position", &position)) return false;
    if (position != parsed.points.size() + 1) {
      return r.Fail("\"position\" is " + std::to_string(position));
    }
    const JsonValue geodetic = r.Object("geodetic");
    if (!geodetic) return false;
    const Reader g(geodetic, where + "geodetic: ", error);
    if (!g.Name("name", "nameHex", &p.geodeticName) ||
        !g.Number("longitude", &p.geodetic.longitude, true) ||
        !g.Number("latitude", &p.geodetic.latitude, true) ||
        !g.Number("height", &p.geodetic.height, true)) {
      return false;
    }
    const JsonValue local = r.Object("local");
    if (!local) return false;
    const Reader l(local, where + "local: ", error);
    if (!l.Name("name", "nameHex", &p.localName) ||
        !l.Number("easting", &p.local.easting, true) ||
        !l.Number("northing", &p.local.northing, true) ||
        !l.Number("height", &p.local.height, true)) {
      return false;
    }
    const JsonValue projected = r.Object("projected");
    if (!projected) return false;
    const Reader q(projected, where + "projected: ", error);
    if (!q.Number("easting", &p.projected.easting, true) ||
        !q.Number("northing", &p.projected.northing, true) || !r.Text("use", &use)) {
      return false;
    }
    p.projected.height = p.geodetic.height;
    if (!ParsePointUseName(use, &p.use)) {
      return r.Fail("\"use\" is " + QuotedForMessage(use) + ": not both, horizontal, height, check or none");
    }
    if (!ReadPointComponent(r, "horizontal", true, parsed.horizontal.has_value(), &p.horizontal,
                            error) ||
        !ReadPointComponent(r, "height", false, parsed.height.has_value(), &p.height, error)) {
      return false;
    }
    parsed.points.push_back(p);
  }

  const JsonValue gates = top.Find("gates");
  if (!gates) return false;
  if (!gates.IsArray()) return top.Fail("\"gates\" is not an array");
  for (std::size_t k = 0; k < gates.Size(); ++k) {
    const JsonValue value = gates.Element(k);
    const std::string where = "gate " + std::to_string(parsed.gates.size() + 1) + ": ";
    if (!value.IsObject()) {
      *error = where + "not an object";
      return false;
    }
    const Reader r(value, where, error);
    SavedGate g;
    std::string verdict;
    if (!r.Text("gate", &g.name) || !r.Text("verdict", &verdict) ||
        !r.Number("value", &g.value, true) || !r.Number("limit", &g.limit, true) ||
        !r.Text("unit", &g.unit)) {
      return false;
    }
    if (!ParseGateVerdictName(verdict, &g.verdict)) {
      return r.Fail("\"verdict\" is " + QuotedForMessage(verdict) + ": not pass, fail or not applicable");
    }
    if (r.Find("point", false) && !r.Count("point", &g.position)) return false;
    if (r.Find("note", false) && !r.Text("note", &g.note)) return false;
    parsed.gates.push_back(g);
  }
  *saved = std::move(parsed);
  return true;
}

}  // namespace quorvin
