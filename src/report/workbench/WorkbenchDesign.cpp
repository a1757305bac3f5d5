/*
 * Writes a calibration design as versioned JSON and reads it back, converts it from and to a
 * CalibrationDesign, and forms the shell command that repeats its choices. WorkbenchDesignOf
 * gathers a design and WorkbenchDesignJson writes it; ParseWorkbenchDesign checks such text member
 * by member, and CalibrationDesignOf turns the result into input for a calibration. WithoutFlags
 * takes out of a command line the choice flags that WorkbenchCommandLine appends, both going by
 * the list in WorkbenchChoiceFlags. The public functions that report an error fill a local value
 * and assign it last, so a failure leaves the caller's result as it was.
 */
#include "report/workbench/WorkbenchDesign.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <utility>

#include "points/PointFile.h"
#include "report/workbench/JsonText.h"
#include "text/NumberText.h"
#include "text/Quoting.h"

namespace quorvin {

namespace {

using rapidjson::Value;

// The empty text stands for no selected height model. ParseWorkbenchDesign accepts just these
// three texts, so a further one has to be added in both places.
const char* HeightSelectorName(const std::optional<FitModel>& model) {
  if (!model) return "";
  return *model == FitModel::kQuadraticSurface ? "surface" : "plane";
}

// The members of a design, read with their names for messages.
class Reader {
 public:
  // Only the pointer is kept, so the text must outlive the reader; it is written when a read fails
  // and otherwise left alone.
  explicit Reader(std::string* error) : error_(error) {}

  // Looks a member up without RapidJSON's operator[], which asserts when the name is missing.
  // object must already be known to be a JSON object. where is put before the name in messages:
  // "projection: " gives projection: "ellipsoid" is missing. The pointer returned leads into the
  // document and is valid only as long as that is.
  const Value* Member(const Value& object, const char* name, const std::string& where) {
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd()) {
      *error_ = where + "\"" + name + "\" is missing";
      return nullptr;
    }
    return &it->value;
  }

  bool Number(const Value& value, const std::string& what, double* out) {
    if (value.IsNumber()) {
      *out = value.GetDouble();
      return true;
    }
    // JSON has no literal for a value that is not finite, so ExactNumber writes these three as
    // strings. Another string, even "1.5", is refused.
    if (value.IsString()) {
      const std::string text = value.GetString();
      if (text == "NaN") {
        *out = std::numeric_limits<double>::quiet_NaN();
        return true;
      }
      if (text == "Infinity" || text == "-Infinity") {
        *out = text[0] == '-' ? -std::numeric_limits<double>::infinity()
                              : std::numeric_limits<double>::infinity();
        return true;
      }
    }
    *error_ = what + " is not a number";
    return false;
  }

  bool NumberMember(const Value& object, const char* name, const std::string& where, double* out) {
    const Value* v = Member(object, name, where);
    // Number is not reached for a missing member, so Member's message stands.
    return v != nullptr && Number(*v, where + "\"" + name + "\"", out);
  }

  bool StringMember(const Value& object, const char* name, const std::string& where,
                    std::string* out) {
    const Value* v = Member(object, name, where);
    if (v == nullptr) return false;
    if (!v->IsString()) {
      *error_ = where + "\"" + name + "\" is not a string";
      return false;
    }
    // The length is passed so that a zero byte inside the string does not end it early.
    out->assign(v->GetString(), v->GetStringLength());
    return true;
  }

  bool Strings(const Value& object, const char* name, const std::string& where,
               std::vector<std::string>* out) {
    const Value* v = Member(object, name, where);
    if (v == nullptr) return false;
    if (!v->IsArray()) {
      *error_ = where + "\"" + name + "\" is not a list";
      return false;
    }
    // Entries are appended as they are checked, so after a failure *out holds those before the bad
    // one; callers here pass a local and drop it.
    out->clear();
    for (const Value& item : v->GetArray()) {
      if (!item.IsString()) {
        *error_ = where + "\"" + name + "\" holds an entry that is not a string";
        return false;
      }
      out->emplace_back(item.GetString(), item.GetStringLength());
    }
    return true;
  }

  // Reads the layout of AppendPointListJson: one list per column, not one object per point, as in
  // {"name":["A","B"],"x":[1,2],"y":[3,4],"z":[5,6]}. The names fix the number of points, and each
  // coordinate list must have the same length.
  bool Points(const Value& object, const char* name, std::vector<ControlPoint>* out) {
    const Value* list = Member(object, name, "");
    if (list == nullptr) return false;
    const std::string where = std::string(name) + ": ";
    if (!list->IsObject()) {
      *error_ = where + "not an object";
      return false;
    }
    std::vector<std::string> names;
    if (!Strings(*list, "name", where, &names)) return false;
    std::vector<ControlPoint> points(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) points[i].name = std::move(names[i]);
    // Pointers to members let one loop fill the three coordinates; members and keys must stay in
    // the same order, here and in AppendPointListJson.
    double ControlPoint::*members[3] = {&ControlPoint::x, &ControlPoint::y, &ControlPoint::z};
    const char* keys[3] = {"x", "y", "z"};
    for (int k = 0; k < 3; ++k) {
      const Value* values = Member(*list, keys[k], where);
      if (values == nullptr) return false;
      // Checked before the entries are indexed, since RapidJSON asserts on an index out of range.
      // Three names with two x values give: "x" is not a list of 3 numbers.
      if (!values->IsArray() || values->Size() != points.size()) {
        *error_ = where + "\"" + keys[k] + "\" is not a list of " + std::to_string(points.size()) +
                  " numbers";
        return false;
      }
      for (std::size_t i = 0; i < points.size(); ++i) {
        // Messages count entries from 1, so index 1 of the local y values is reported as local:
        // "y" entry 2.
        if (!Number((*values)[static_cast<rapidjson::SizeType>(i)],
                    where + "\"" + keys[k] + "\" entry " + std::to_string(i + 1),
                    &(points[i].*members[k]))) {
          return false;
        }
      }
    }
    *out = std::move(points);
    return true;
  }

 private:
  std::string* error_;
};

// Expects the name with underscores, as FlagNameOf returns it: "height-model" would not be found.
bool IsChoiceFlag(const std::string& name) {
  for (const std::string& flag : WorkbenchChoiceFlags()) {
    if (flag == name) return true;
  }
  return false;
}

// The flag name of an argument ("--use=x" and "-use" give "use", dashes in
// the name as underscores), and whether its value is in it; empty for an
// argument that is no flag.
std::string FlagNameOf(const std::string& argument, bool* hasValue) {
  *hasValue = false;
  // A lone "-" is an ordinary argument, not a flag; the test below does the same for a lone "--",
  // where start equals the length.
  if (argument.size() < 2 || argument[0] != '-') return "";
  std::size_t start = argument[1] == '-' ? 2 : 1;
  if (start >= argument.size()) return "";
  const std::size_t equals = argument.find('=', start);
  *hasValue = equals != std::string::npos;
  // Cuts the name out from between the dashes and the first '='. For "--max-scale-ppm=50" start is
  // 2 and equals 15, which gives the 13 characters "max-scale-ppm", then "max_scale_ppm"; the
  // value is never touched.
  std::string name =
      argument.substr(start, equals == std::string::npos ? std::string::npos : equals - start);
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

// The flag's value in the design, as text.
std::string ChoiceValue(const DesignFlags& f, const std::string& name) {
  // Equal numbers give equal texts, which WorkbenchCommandLine relies on when it compares a choice
  // with its default. A flag added to WorkbenchChoiceFlags needs its line here too: with the empty
  // text on both sides it would look unchanged.
  if (name == "use") return f.use;
  if (name == "horizontal_model") return f.horizontal_model;
  if (name == "height_model") return f.height_model;
  if (name == "pairing") return f.pairing;
  if (name == "local_unit") return f.local_unit;
  if (name == "htol") return ShortestDecimal(f.htol);
  if (name == "vtol") return ShortestDecimal(f.vtol);
  if (name == "max_scale_ppm") return ShortestDecimal(f.max_scale_ppm);
  if (name == "max_slope_ppm") return ShortestDecimal(f.max_slope_ppm);
  return "";
}

}  // namespace

// Writes the points as parallel lists, entry i of each belonging to point i. ExactNumber rather
// than Number keeps a coordinate that is not finite, where null would be refused by
// Reader::Points.
void AppendPointListJson(const std::vector<ControlPoint>& points, JsonText* json) {
  json->BeginObject();
  json->Key("name");
  json->BeginArray();
  for (const ControlPoint& p : points) json->String(p.name);
  json->EndArray();
  const double ControlPoint::*members[3] = {&ControlPoint::x, &ControlPoint::y, &ControlPoint::z};
  const char* keys[3] = {"x", "y", "z"};
  for (int k = 0; k < 3; ++k) {
    json->Key(keys[k]);
    json->BeginArray();
    for (const ControlPoint& p : points) json->ExactNumber(p.*members[k]);
    json->EndArray();
  }
  json->EndObject();
}

// The names carry underscores, to compare equal with what FlagNameOf returns. Their order is the
// order in which WorkbenchCommandLine appends the flags.
std::vector<std::string> WorkbenchChoiceFlags() {
  return {"use",  "horizontal_model", "height_model", "pairing", "local_unit", "htol",
          "vtol", "max_scale_ppm",    "max_slope_ppm"};
}

// Each member written here is required by ParseWorkbenchDesign under the same name, so the two
// functions must change together.
std::string WorkbenchDesignJson(const WorkbenchDesign& design) {
  JsonText json;
  json.BeginObject();
  json.Key("format");
  json.String(kWorkbenchDesignFormat);
  json.Key("version");
  json.Integer(kWorkbenchDesignVersion);
  json.Key("projection");
  json.BeginObject();
  json.Key("ellipsoid");
  json.String(design.projection.ellipsoidName);
  json.Key("centralMeridian");
  json.ExactNumber(design.projection.centralMeridian);
  json.Key("originLatitude");
  json.ExactNumber(design.projection.originLatitude);
  json.Key("falseEasting");
  json.ExactNumber(design.projection.falseEasting);
  json.Key("falseNorthing");
  json.ExactNumber(design.projection.falseNorthing);
  json.Key("projectionHeight");
  json.ExactNumber(design.projection.projectionHeight);
  json.EndObject();
  json.Key("geodetic");
  AppendPointListJson(design.geodetic, &json);
  json.Key("local");
  AppendPointListJson(design.local, &json);
  json.Key("selected");
  json.BeginObject();
  json.Key("similarity");
  json.Bool(design.selected.similarity);
  json.Key("height");
  json.String(HeightSelectorName(design.selected.height));
  json.EndObject();
  json.Key("choices");
  json.BeginObject();
  const DesignFlags& c = design.choices;
  // The keys of the choices are spelled with dashes, while the names that WorkbenchDesignOf puts
  // in the "given" list below have underscores.
  json.Key("use");
  json.String(c.use);
  json.Key("horizontal-model");
  json.String(c.horizontal_model);
  json.Key("height-model");
  json.String(c.height_model);
  json.Key("pairing");
  json.String(c.pairing);
  json.Key("local-unit");
  json.String(c.local_unit);
  json.Key("htol");
  json.ExactNumber(c.htol);
  json.Key("vtol");
  json.ExactNumber(c.vtol);
  json.Key("max-scale-ppm");
  json.ExactNumber(c.max_scale_ppm);
  json.Key("max-slope-ppm");
  json.ExactNumber(c.max_slope_ppm);
  json.EndObject();
  json.Key("given");
  json.BeginArray();
  for (const std::string& g : design.given) json.String(g);
  json.EndArray();
  json.Key("command");
  json.BeginArray();
  for (const std::string& word : design.command) json.String(word);
  json.EndArray();
  json.EndObject();
  return json.str();
}

// Stops at the first problem and describes it in *error. Members it does not look up are ignored.
bool ParseWorkbenchDesign(const std::string& text, WorkbenchDesign* design, std::string* error) {
  rapidjson::Document document;
  // Full precision: every number reads back as the double it was written from.
  document.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str(), text.size());
  if (document.HasParseError()) {
    *error = std::string("the design is not JSON: ") +
             rapidjson::GetParseError_En(document.GetParseError()) + " (at byte " +
             std::to_string(document.GetErrorOffset()) + ")";
    return false;
  }
  if (!document.IsObject()) {
    *error = "the design is not a JSON object";
    return false;
  }
  Reader read(error);
  std::string format;
  // Format and version come before the rest, so that a foreign document or another version is
  // named as such instead of failing on some missing member.
  if (!read.StringMember(document, "format", "", &format)) return false;
  if (format != kWorkbenchDesignFormat) {
    *error = "\"format\" is " + JsonQuoted(format) + ", not \"" + kWorkbenchDesignFormat + "\"";
    return false;
  }
  double version = 0;
  if (!read.NumberMember(document, "version", "", &version)) return false;
  // Compared as a double, so 1 and 1.0 are the same version; the string "NaN", which the reader
  // accepts as a number, is unequal to everything and refused here.
  if (version != kWorkbenchDesignVersion) {
    *error = "\"version\" is " + ShortestDecimal(version) + ": this program reads version " +
             std::to_string(kWorkbenchDesignVersion);
    return false;
  }
  WorkbenchDesign d;
  const Value* projection = read.Member(document, "projection", "");
  if (projection == nullptr) return false;
  if (!projection->IsObject()) {
    *error = "\"projection\" is not an object";
    return false;
  }
  const std::string p = "projection: ";
  // The || chain ends at the first failure, so *error describes the first bad member and no later
  // read overwrites it.
  if (!read.StringMember(*projection, "ellipsoid", p, &d.projection.ellipsoidName) ||
      !read.NumberMember(*projection, "centralMeridian", p, &d.projection.centralMeridian) ||
      !read.NumberMember(*projection, "originLatitude", p, &d.projection.originLatitude) ||
      !read.NumberMember(*projection, "falseEasting", p, &d.projection.falseEasting) ||
      !read.NumberMember(*projection, "falseNorthing", p, &d.projection.falseNorthing) ||
      !read.NumberMember(*projection, "projectionHeight", p, &d.projection.projectionHeight)) {
    return false;
  }
  if (!read.Points(document, "geodetic", &d.geodetic) ||
      !read.Points(document, "local", &d.local)) {
    return false;
  }
  const Value* selected = read.Member(document, "selected", "");
  if (selected == nullptr) return false;
  if (!selected->IsObject()) {
    *error = "\"selected\" is not an object";
    return false;
  }
  const Value* similarity = read.Member(*selected, "similarity", "selected: ");
  if (similarity == nullptr) return false;
  if (!similarity->IsBool()) {
    *error = "selected: \"similarity\" is not true or false";
    return false;
  }
  d.selected.similarity = similarity->GetBool();
  std::string height;
  if (!read.StringMember(*selected, "height", "selected: ", &height)) return false;
  // The reverse of HeightSelectorName; the empty text is valid and sets no model.
  if (height == "plane") {
    d.selected.height = FitModel::kInclinedPlane;
  } else if (height == "surface") {
    d.selected.height = FitModel::kQuadraticSurface;
  } else if (!height.empty()) {
    *error = "selected: \"height\" is " + JsonQuoted(height) + ", not plane, surface or \"\"";
    return false;
  }
  const Value* choices = read.Member(document, "choices", "");
  if (choices == nullptr) return false;
  if (!choices->IsObject()) {
    *error = "\"choices\" is not an object";
    return false;
  }
  const std::string c = "choices: ";
  DesignFlags& f = d.choices;
  // Only the types are checked here: the content of the texts is left to ReadDesignChoices, called
  // by CalibrationDesignOf, and the limits may be values that are not finite.
  if (!read.StringMember(*choices, "use", c, &f.use) ||
      !read.StringMember(*choices, "horizontal-model", c, &f.horizontal_model) ||
      !read.StringMember(*choices, "height-model", c, &f.height_model) ||
      !read.StringMember(*choices, "pairing", c, &f.pairing) ||
      !read.StringMember(*choices, "local-unit", c, &f.local_unit) ||
      !read.NumberMember(*choices, "htol", c, &f.htol) ||
      !read.NumberMember(*choices, "vtol", c, &f.vtol) ||
      !read.NumberMember(*choices, "max-scale-ppm", c, &f.max_scale_ppm) ||
      !read.NumberMember(*choices, "max-slope-ppm", c, &f.max_slope_ppm)) {
    return false;
  }
  if (!read.Strings(document, "given", "", &d.given) ||
      !read.Strings(document, "command", "", &d.command)) {
    return false;
  }
  *design = std::move(d);
  return true;
}

bool CalibrationDesignOf(const WorkbenchDesign& design, CalibrationDesign* out,
                         std::string* error) {
  CalibrationDesign d;
  // Set before ReadDesignChoices, which receives d itself: assigned afterwards, the selectors
  // would overwrite whatever the choices had changed in them. The fields assigned after the call
  // take the values given here, whatever the call left in them.
  d.selected = design.selected;
  if (!ReadDesignChoices(design.choices, &d, error)) return false;
  d.projection = design.projection;
  d.geodetic = design.geodetic;
  d.local = design.local;
  d.method = FitMethod::kClosedForm;
  d.review = true;
  *out = std::move(d);
  return true;
}

WorkbenchDesign WorkbenchDesignOf(const CalibrationDesign& design, const DesignFlags& choices,
                                  const std::vector<std::string>& given,
                                  const std::vector<std::string>& command) {
  WorkbenchDesign d;
  d.projection = design.projection;
  d.geodetic = design.geodetic;
  d.local = design.local;
  d.selected = design.selected;
  d.choices = choices;
  for (const std::string& name : given) {
    // Other names are dropped, since given is used to decide which choice flags
    // WorkbenchCommandLine must write.
    if (IsChoiceFlag(name)) d.given.push_back(name);
  }
  // Stored as it comes. Choice flags should have been taken out with WithoutFlags, or the command
  // line could hold them twice.
  d.command = command;
  return d;
}

// The names in drop must have underscores, like the names they are compared with. From
// quorvin-report --use GP03:check --htol=0.05 --crs=X only quorvin-report and --crs=X remain:
// --use has no '=', so the argument after it goes too, while --htol carries its value and takes
// nothing else along.
std::vector<std::string> WithoutFlags(const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& drop) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    bool hasValue = false;
    const std::string name = FlagNameOf(arguments[i], &hasValue);
    bool dropped = IsChoiceFlag(name);
    for (const std::string& d : drop) {
      if (d == name) dropped = true;
    }
    if (!dropped) {
      kept.push_back(arguments[i]);
      continue;
    }
    // A choice flag's value may be the next argument (--use GP03:check).
    if (!hasValue && IsChoiceFlag(name) && i + 1 < arguments.size()) ++i;
  }
  return kept;
}

std::string ShellWord(const std::string& text) {
  // An empty text must be quoted as '', or the shell would see no argument at all.
  bool plain = !text.empty();
  // Read as unsigned char, the bytes of UTF-8 characters outside ASCII lie above the ranges
  // listed, so a word with such a character is quoted.
  for (unsigned char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.' || c == '/' || c == ':' || c == '=' ||
                    c == ',' || c == '+' || c == '@' || c == '%' || c == '#';
    if (!ok) plain = false;
  }
  // A word may not start with '#' (a comment) or '=' in some shells' eyes.
  if (plain && text[0] == '#') plain = false;
  if (plain) return text;
  std::string word = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: it's becomes 'it'\''s'.
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

std::string WorkbenchCommandLine(const WorkbenchDesign& design) {
  std::string line;
  for (const std::string& word : design.command) {
    if (!line.empty()) line += ' ';
    line += ShellWord(word);
  }
  // A default-constructed DesignFlags supplies the values that need not be written.
  const DesignFlags defaults;
  for (const std::string& name : WorkbenchChoiceFlags()) {
    const std::string value = ChoiceValue(design.choices, name);
    bool given = false;
    for (const std::string& g : design.given) {
      if (g == name) given = true;
    }
    // A flag that was given is written even at its default value: the command may still name a
    // flag file that sets it otherwise, and leaving the flag out would let that value stand.
    if (!given && value == ChoiceValue(defaults, name)) continue;
    std::string flag = name;
    for (char& c : flag) {
      if (c == '_') c = '-';
    }
    if (!line.empty()) line += ' ';
    // Flag and value are quoted as one word, so a use list with a space gives '--use=GP 3:check'.
    line += ShellWord("--" + flag + "=" + value);
  }
  return line;
}

// Gives the uses in the form of the --use flag, such as "GP03:check,#5:none". Points used for both
// fits are left out, so the text is empty when no point differs from that; entries beyond the
// shorter of the two lists are ignored.
std::string UseListText(const CalibrationResult& result, const std::vector<PointUse>& use) {
  std::string text;
  const std::size_t n = result.geodetic.size();
  for (std::size_t i = 0; i < n && i < use.size(); ++i) {
    if (use[i] == PointUse::kBoth) continue;
    const std::string& name = result.geodetic[i].name;
    // By name when the name picks this point alone and reads back as itself.
    std::size_t matches = 0;
    // Counts the points that carry the name in either list, a point with it in both counting once.
    // The point itself always matches, so 1 means that no other does: with GP01, GP02, GP01 the
    // first has two matches and is written as "#1:check".
    for (std::size_t j = 0; j < n; ++j) {
      if (result.geodetic[j].name == name ||
          (result.listsPair && j < result.local.size() && result.local[j].name == name)) {
        ++matches;
      }
    }
    std::string entry = name + ":" + PointUseName(use[i]);
    std::vector<UseEntry> parsed;
    std::string problem;
    // The entry is parsed back as a test, because a name may itself hold characters that the
    // list's syntax uses. Unless exactly this name returns as a single entry, the position is
    // written instead, counted from 1.
    const bool byName = matches == 1 && ParseUseList(entry, &parsed, &problem) &&
                        parsed.size() == 1 && !parsed[0].byPosition && parsed[0].name == name;
    if (!byName) entry = "#" + std::to_string(i + 1) + ":" + PointUseName(use[i]);
    if (!text.empty()) text += ',';
    text += entry;
  }
  return text;
}

bool ReadControlPointText(const std::string& text, const std::string& name, PointKind kind,
                          const std::string& columns, std::vector<ControlPoint>* points,
                          std::string* error) {
  PointColumns layout;
  std::string problem;
  // The columns are checked before any text is read, and the message begins with the flag they
  // belong to, chosen by kind.
  if (!ParsePointColumns(columns, &layout, &problem)) {
    *error =
        std::string(kind == PointKind::kGeodetic ? "--geodetic-columns: " : "--local-columns: ") +
        problem;
    return false;
  }
  std::istringstream in(text);
  PointFileReader reader(in, name, kind, layout);
  std::vector<ControlPoint> read;
  FilePoint point;
  while (reader.Next(&point)) {
    ControlPoint c;
    c.x = point.east;
    c.y = point.north;
    c.z = point.height;
    c.name = std::move(point.name);
    read.push_back(std::move(c));
  }
  // Next returns false at the end of the text and on an error alike, so only this test tells a
  // complete list from one cut short.
  if (!reader.error().empty()) {
    *error = reader.error();
    return false;
  }
  if (read.empty()) {
    *error = "\"" + name + "\" holds no points";
    return false;
  }
  // Runs on the complete list, once reading has succeeded, and before the points reach the caller.
  RepairNames(&read);
  *points = std::move(read);
  return true;
}

// Finds the grids by trial: for each ellipsoid and zone width it tries the 91 whole-degree
// meridians from 60 to 150 and keeps what MatchEpsgCodes recognises. The result is ordered by
// ellipsoid, width and meridian, a plain grid coming before its variant with the zone number in
// the false easting.
std::vector<ZoneGrid> ChineseZoneGrids() {
  std::vector<ZoneGrid> grids;
  for (const char* ellipsoid : {"CGCS2000", "XIAN80", "BJ54"}) {
    for (int width : {3, 6}) {
      for (int meridian = 60; meridian <= 150; ++meridian) {
        projectinfo plain;
        plain.ellipsoidName = ellipsoid;
        plain.centralMeridian = meridian;
        plain.originLatitude = 0;
        plain.projectionHeight = 0;
        plain.falseNorthing = 0;
        plain.falseEasting = 500000;
        for (const EpsgMatch& match : MatchEpsgCodes(plain)) {
          // One meridian can be central in both systems: 117 degrees is that of 3-degree zone 39
          // and of 6-degree zone 20. Without this test such a grid would be listed under both
          // widths.
          if (match.zoneWidth != width) continue;
          grids.push_back({match, plain});
          projectinfo numbered = plain;
          // The zone number goes in front of the usual 500000 m: zone 39 gives 39 * 1000000 +
          // 500000 = 39500000.
          numbered.falseEasting = match.zone * 1000000.0 + 500000.0;
          for (const EpsgMatch& withZone : MatchEpsgCodes(numbered)) {
            // Matched anew, because the numbered grid has a code of its own; it is added only when
            // that match has the same width and carries the zone in its false easting.
            if (withZone.zoneWidth == width && withZone.zoneInFalseEasting) {
              grids.push_back({withZone, numbered});
            }
          }
        }
      }
    }
  }
  return grids;
}

}  // namespace quorvin
