/*
 * Answers the page's requests: WorkbenchCall parses the JSON and hands it to one function for each
 * operation, which builds the reply with JsonText. A design has to be calibrated before its rows,
 * uses, file, conversion or figures can be asked for, and the session's calibrated flag guards
 * this. Only the calibrate operation replaces the design and the result held; save and apply leave
 * their bytes in the session's data and give just the size in the reply. A request that is turned
 * down gets ok false with a text, whereas a design that cannot be calibrated gets a view that
 * holds its refusal.
 */
#include "report/workbench/WorkbenchSession.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "apply/CoordinateText.h"
#include "apply/PointConversion.h"
#include "calibration/CalibrationFile.h"
#include "calibration/ControlArea.h"
#include "geodesy/Ellipsoid.h"
#include "report/ReportHtml.h"
#include "report/workbench/JsonText.h"
#include "report/workbench/WorkbenchView.h"
#include "text/Format.h"
#include "text/Quoting.h"

namespace quorvin {

namespace {

using rapidjson::Value;

// The input line length beyond which quorvin-apply refuses a file (bytes).
constexpr std::size_t kMaxApplyLineBytes = 1 << 20;

// Builds the reply for a request that is turned down. It does not see the session, so whatever the
// caller changed there before failing stays changed.
std::string Failure(const std::string& error) {
  JsonText json;
  json.BeginObject();
  json.Key("ok");
  json.Bool(false);
  json.Key("error");
  json.String(error);
  json.EndObject();
  return json.Take();
}

// A member of the request as a string or a number, with a default.
std::string StringOf(const Value& request, const char* name, const std::string& otherwise = "") {
  // A member of the wrong type counts as absent: {"columns": 3} gives the default and no error.
  const auto it = request.FindMember(name);
  if (it == request.MemberEnd() || !it->value.IsString()) return otherwise;
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

// Any JSON number will do, integers included, but a number sent as a string, such as "5", gives
// the default.
double NumberOf(const Value& request, const char* name, double otherwise) {
  const auto it = request.FindMember(name);
  if (it == request.MemberEnd() || !it->value.IsNumber()) return otherwise;
  return it->value.GetDouble();
}

// A JSON value as text again, for the readers that take text.
std::string TextOf(const Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Needs neither the request nor the session, so the page can ask for it before any design is
// loaded.
std::string Zones() {
  JsonText json;
  json.BeginObject();
  json.Key("zones");
  json.BeginArray();
  for (const ZoneGrid& grid : ChineseZoneGrids()) {
    json.BeginObject();
    json.Key("code");
    json.Integer(grid.match.code);
    json.Key("datum");
    json.String(grid.match.datum);
    json.Key("ellipsoid");
    json.String(grid.projection.ellipsoidName);
    json.Key("zoneWidth");
    json.Integer(grid.match.zoneWidth);
    json.Key("zone");
    json.Integer(grid.match.zone);
    json.Key("zoneInFalseEasting");
    json.Bool(grid.match.zoneInFalseEasting);
    json.Key("centralMeridian");
    json.Number(grid.projection.centralMeridian);
    json.Key("falseEasting");
    json.Number(grid.projection.falseEasting);
    json.EndObject();
  }
  json.EndArray();
  json.Key("ellipsoids");
  json.BeginArray();
  for (const std::string& name : KnownEllipsoidNames()) json.String(name);
  json.EndArray();
  json.EndObject();
  return json.Take();
}

// The kind picks both the way the file is read and the columns assumed when the request names
// none. The session is not touched: the points go back to the page, which has to send them in
// again with newDesign.
std::string ReadPoints(const Value& request, const std::string& data) {
  const std::string kind = StringOf(request, "kind");
  if (kind != "geodetic" && kind != "local") {
    return Failure("\"kind\" is neither geodetic nor local");
  }
  const bool geodetic = kind == "geodetic";
  std::vector<ControlPoint> points;
  std::string error;
  if (!ReadControlPointText(
          data, StringOf(request, "name", "points"),
          geodetic ? PointKind::kGeodetic : PointKind::kGrid,
          StringOf(request, "columns", geodetic ? "name,lon,lat,h" : "name,E,N,H"), &points,
          &error)) {
    return Failure(error);
  }
  JsonText json;
  json.BeginObject();
  json.Key("ok");
  json.Bool(true);
  json.Key("count");
  json.Size(points.size());
  json.Key("points");
  AppendPointListJson(points, &json);
  json.EndObject();
  return json.Take();
}

// The projection flags of quorvin-report for projection.
std::vector<std::string> ProjectionArguments(const projectinfo& p) {
  const auto number = [](double value) {
    std::string text;
    AppendShortest(value, &text);
    return text;
  };
  // All six values are written, zeros included, so the command states the whole projection and
  // does not lean on the program's defaults.
  return {"--ellipsoid=" + p.ellipsoidName,
          "--centralMeridianLongitude=" + number(p.centralMeridian),
          "--centralOriginLatitude=" + number(p.originLatitude),
          "--xoffset=" + number(p.falseEasting),
          "--yoffset=" + number(p.falseNorthing),
          "--surfaceheight=" + number(p.projectionHeight)};
}

// Builds a design document around the request's three members, has ParseWorkbenchDesign read it,
// then sets the pairing and composes the command. The session is left alone: the design only goes
// back to the page, and a calibrate request has to load it.
std::string NewDesign(const Value& request) {
  // The points and the projection are read by the design's own reader.
  WorkbenchDesign design;
  std::string error;
  const auto projection = request.FindMember("projection");
  const auto geodetic = request.FindMember("geodetic");
  const auto local = request.FindMember("local");
  if (projection == request.MemberEnd() || geodetic == request.MemberEnd() ||
      local == request.MemberEnd()) {
    return Failure("a new design needs \"projection\", \"geodetic\" and \"local\"");
  }
  // The members go in as serialized JSON, so quotes within names are already escaped and the
  // document stays well formed. The choices written here are the starting ones of every new
  // design; the pairing is then replaced by the request's, if it gives one.
  std::string document = std::string("{\"format\":\"") + kWorkbenchDesignFormat +
                         "\",\"version\":" + std::to_string(kWorkbenchDesignVersion) +
                         ",\"projection\":" + TextOf(projection->value) +
                         ",\"geodetic\":" + TextOf(geodetic->value) +
                         ",\"local\":" + TextOf(local->value) +
                         ",\"selected\":{\"similarity\":false,\"height\":\"\"}"
                         ",\"choices\":{\"use\":\"\",\"horizontal-model\":\"similarity\","
                         "\"height-model\":\"plane\",\"pairing\":\"position\","
                         "\"local-unit\":\"metre\",\"htol\":0.02,\"vtol\":0.03,"
                         "\"max-scale-ppm\":100,\"max-slope-ppm\":100},"
                         "\"given\":[],\"command\":[]}";
  if (!ParseWorkbenchDesign(document, &design, &error)) return Failure(error);
  design.choices.pairing = StringOf(request, "pairing", "position");
  design.command = {"quorvin-report"};
  // The flags are made from the projection as the reader took it, so this has to come after the
  // parse.
  for (const std::string& argument : ProjectionArguments(design.projection)) {
    design.command.push_back(argument);
  }
  const std::string geodeticColumns = StringOf(request, "geodeticColumns", "name,lon,lat,h");
  const std::string localColumns = StringOf(request, "localColumns", "name,E,N,H");
  design.command.push_back("--geodetic-file=" + StringOf(request, "geodeticFile", "geodetic.csv"));
  // Columns equal to the default add no flag. A geodetic file read as "name,lat,lon,h" adds
  // --geodetic-columns=name,lat,lon,h. The defaults here have to match those of ReadPoints, or the
  // command would describe a different reading of the same file.
  if (geodeticColumns != "name,lon,lat,h") {
    design.command.push_back("--geodetic-columns=" + geodeticColumns);
  }
  design.command.push_back("--local-file=" + StringOf(request, "localFile", "local.csv"));
  if (localColumns != "name,E,N,H") design.command.push_back("--local-columns=" + localColumns);
  JsonText json;
  json.BeginObject();
  json.Key("ok");
  json.Bool(true);
  json.Key("design");
  // The design is JSON already and goes in raw; String would turn it into one quoted text.
  json.Raw(WorkbenchDesignJson(design));
  json.EndObject();
  return json.Take();
}

// Calibrates the design held and gives the view. The flag is cleared first and set only at the
// very end, so after a refusal at either step the later operations turn the page away and never
// show the result of an earlier design.
std::string Calibrated(WorkbenchSession* session) {
  CalibrationDesign design;
  std::string error;
  session->calibrated = false;
  if (!CalibrationDesignOf(session->design, &design, &error)) {
    return RefusedViewJson(session->design, error);
  }
  // The result is stored before its refusal is looked at, so session->result may hold a refused
  // calibration; calibrated, and not the presence of a result, tells whether it can be used.
  session->result = Calibrate(std::move(design));
  if (session->result.refusal) {
    return RefusedViewJson(session->design, session->result.refusal->English());
  }
  session->calibrated = true;
  return WorkbenchViewJson(session->design, session->result);
}

// Takes either a whole design, which replaces the one held, or choices that alter the one held.
// When a request has both, the design is used and the choices beside it are ignored.
std::string CalibrateRequest(WorkbenchSession* session, const Value& request) {
  const auto design = request.FindMember("design");
  std::string error;
  if (design != request.MemberEnd()) {
    WorkbenchDesign read;
    // The design may be a JSON object or a string that holds the document's text. It is read into
    // a local first, so a document that fails to parse leaves the held design and its calibration
    // as they were.
    if (!ParseWorkbenchDesign(
            design->value.IsString() ? design->value.GetString() : TextOf(design->value), &read,
            &error)) {
      return Failure(error);
    }
    session->design = std::move(read);
    session->loaded = true;
    return Calibrated(session);
  }
  if (!session->loaded) return Failure("no design is loaded");
  const auto choices = request.FindMember("choices");
  if (choices == request.MemberEnd() || !choices->value.IsObject()) {
    return Failure("\"calibrate\" needs \"design\" or \"choices\"");
  }
  // The choices are read through the design's reader, with the points held.
  WorkbenchDesign changed = session->design;
  const Value& c = choices->value;
  DesignFlags& f = changed.choices;
  // A choice missing from the request keeps its held value: {"htol": 0.05} changes htol and
  // nothing else.
  f.use = StringOf(c, "use", f.use);
  f.horizontal_model = StringOf(c, "horizontal-model", f.horizontal_model);
  f.height_model = StringOf(c, "height-model", f.height_model);
  f.pairing = StringOf(c, "pairing", f.pairing);
  f.local_unit = StringOf(c, "local-unit", f.local_unit);
  f.htol = NumberOf(c, "htol", f.htol);
  f.vtol = NumberOf(c, "vtol", f.vtol);
  f.max_scale_ppm = NumberOf(c, "max-scale-ppm", f.max_scale_ppm);
  f.max_slope_ppm = NumberOf(c, "max-slope-ppm", f.max_slope_ppm);
  // The changed design is stored before it is calibrated. Choices that lead to a refusal therefore
  // stay in the session, and the next request with choices builds on them.
  session->design = std::move(changed);
  return Calibrated(session);
}

// Gives a slice of the point table, so that a long table can be fetched in parts; without first
// and count it is the whole table.
std::string Rows(const WorkbenchSession& session, const Value& request) {
  if (!session.calibrated) return Failure("no calibration to show");
  const std::size_t n = session.result.pointCount();
  const double firstValue = std::max(0.0, NumberOf(request, "first", 0));
  const double countValue = std::max(0.0, NumberOf(request, "count", static_cast<double>(n)));
  // Both ends are clamped to the number of points. With 25 points, first 20 and count 10 give rows
  // 20 to 24, and first 30 gives an empty list, not an error.
  const std::size_t first = std::min(n, static_cast<std::size_t>(firstValue));
  const std::size_t last = std::min(n, first + static_cast<std::size_t>(countValue));
  JsonText json;
  json.BeginObject();
  json.Key("ok");
  json.Bool(true);
  json.Key("first");
  json.Size(first);
  json.Key("rows");
  json.BeginArray();
  for (std::size_t i = first; i < last; ++i) json.String(PointTableRow(session.result, i));
  json.EndArray();
  json.EndObject();
  return json.Take();
}

// Works out the use text as it would be with one point changed, on a copy of the uses. Neither the
// design nor the result changes; for the new use to count, the page has to send the text back as
// the use choice of a calibrate request.
std::string SetUse(const WorkbenchSession& session, const Value& request) {
  if (!session.calibrated) return Failure("no calibration to change");
  const double point = NumberOf(request, "point", -1);
  PointUse use;
  if (!ParsePointUseName(StringOf(request, "use"), &use)) {
    return Failure("\"use\" is not both, horizontal, height, check or none");
  }
  std::vector<PointUse> uses = session.result.use;
  // A missing point has the default -1 and is refused here. Testing the range on the double,
  // before the cast, keeps the index within the list: of 5 points, 4.7 passes and means index 4,
  // while 5 is refused.
  if (!(point >= 0) || point >= static_cast<double>(uses.size())) {
    return Failure("\"point\" is not a point of the calibration");
  }
  uses[static_cast<std::size_t>(point)] = use;
  JsonText json;
  json.BeginObject();
  json.Key("ok");
  json.Bool(true);
  json.Key("use");
  json.String(UseListText(session.result, uses));
  json.EndObject();
  return json.Take();
}

// Asks for a reason against saving before it makes the file's text. The bytes stay in
// session->data for the caller to take from there; the reply tells only how many there are.
std::string Save(WorkbenchSession* session) {
  if (!session->calibrated) return Failure("no calibration to save");
  if (const std::optional<std::string> why = WhyNotSavedText(session->result)) {
    return Failure("calibration not saved: " + *why);
  }
  session->data = SavedCalibrationText(session->result);
  JsonText json;
  json.BeginObject();
  json.Key("ok");
  json.Bool(true);
  json.Key("bytes");
  json.Size(session->data.size());
  json.EndObject();
  return json.Take();
}

// Checks the settings, takes the calibration through its file text and back, then converts the
// whole input in one go. Every failure returns before session->data is assigned, so a conversion
// that stops at a bad line hands over no partial output.
std::string Apply(WorkbenchSession* session, const Value& request, const std::string& text) {
  if (!session->calibrated) return Failure("no calibration to apply");
  const std::string to = StringOf(request, "to", "local");
  ConversionSettings settings;
  if (to == "local") {
    settings.direction = Direction::kToLocal;
  } else if (to == "geodetic") {
    settings.direction = Direction::kToGeodetic;
  } else {
    return Failure("--to: " + JsonQuoted(to) + " is neither local nor geodetic");
  }
  std::string problem;
  PointColumns columns;
  if (!ParsePointColumns(StringOf(request, "columns", "name,E,N,H"), &columns, &problem)) {
    return Failure("--columns: " + problem);
  }
  Decimals decimals;
  // The decimals are read as a string; a JSON number here would count as absent and give 4.
  if (!ParseDecimals(StringOf(request, "decimals", "4"), &decimals, &problem)) {
    return Failure("--decimals: " + problem);
  }
  const double margin = NumberOf(request, "margin", 10);
  // The negated comparison refuses NaN as well as negative values.
  if (!(margin >= 0) || !std::isfinite(margin)) {
    return Failure("--margin: no percentage (0 or more)");
  }
  // The calibration as quorvin-apply --calibration reads it from the file
  // that saving writes: that file's design, calibrated again.
  if (const std::optional<std::string> why = WhyNotSavedText(session->result)) {
    return Failure("the calibration cannot be applied: " + *why);
  }
  CalibrationFileContent content;
  if (!ParseCalibrationFile(SavedCalibrationText(session->result), &content, &problem)) {
    return Failure("the calibration file does not read back: " + problem);
  }
  // This is a calibration of its own, which can be refused on its own account. The session's
  // result stays as it is, and the conversion below uses loaded throughout.
  const CalibrationResult loaded = Calibrate(std::move(content.design));
  if (loaded.refusal) return Failure(loaded.refusal->English());

  const std::string name = StringOf(request, "name", "points");
  // Notes and warnings go into the reply for the page to show; none of them stops the conversion.
  std::vector<std::string> messages;
  if (!loaded.calibration.similarity) {
    messages.push_back(
        "note: the calibration has no horizontal fit: local eastings and northings are "
        "the projection's grid coordinates");
  }
  if (!loaded.calibration.HasHeightModel()) {
    messages.push_back("note: the calibration has no height fit: heights pass through unchanged");
  }
  // Lines beyond quorvin-apply's limit are refused as it refuses them.
  std::size_t start = 0, line = 1;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // The length leaves out the line feed but counts a carriage return before it. A line of
    // exactly 1048576 bytes passes, one byte more is refused. After a last line without a line
    // feed, start becomes one more than the text's size, which ends the loop.
    if (end - start > kMaxApplyLineBytes) {
      return Failure(name + ":" + std::to_string(line) + ": the line is longer than " +
                     std::to_string(kMaxApplyLineBytes) + " bytes");
    }
    start = end + 1;
    ++line;
  }
  const CalibrationTransform transform(loaded.calibration);
  const ControlArea area(FittedPositions(loaded));
  settings.layout.kind =
      settings.direction == Direction::kToLocal ? PointKind::kGeodetic : PointKind::kGrid;
  settings.layout.columns = columns;
  settings.decimals = decimals;
  // The settings hold bare pointers to transform and area, so both have to stay alive until
  // ConvertLines has returned.
  settings.transform = &transform;
  settings.area = area.empty() ? nullptr : &area;
  // The margin comes as a percentage of the area's size and is passed on as a length: 10 with a
  // size of 2000 gives 200.
  settings.margin = margin / 100 * area.size();
  std::size_t mark = 0;
  if (!ReadableStart(text, &mark, &problem)) return Failure(name + ": " + problem);
  // A view into text, not a copy. The bytes before mark are kept from the conversion and put at
  // the head of the output below.
  const std::string_view lines = std::string_view(text).substr(mark);
  std::size_t firstData = 0;
  FieldDelimiter delimiter;
  // Counting starts at 1 here and in ConvertLines, so the first data line and the lines named in
  // errors are numbered alike. When no data line is found, the settings keep their initial first
  // line and delimiter.
  if (FindFirstDataLine(lines, 1, columns.listed, &firstData, &delimiter)) {
    settings.firstDataLine = firstData;
    settings.layout.delimiter = delimiter;
  }
  BlockResult result;
  result.output.assign(text, 0, mark);
  ConvertLines(lines, 1, settings, &result);
  if (result.failed) {
    return Failure(name + ":" + std::to_string(result.errorLine) + ": " + result.error);
  }
  // Points beyond the margin only add a warning; the output is handed over all the same.
  if (result.outside > 0) {
    messages.push_back(PrintfText(
        "warning: %zu of %zu points lie outside the control points' "
        "area by more than %.3f m; the farthest, line %zu, by %.3f m",
        result.outside, result.points, settings.margin, result.farthestLine, result.farthest));
  }
  session->data = std::move(result.output);
  JsonText json;
  json.BeginObject();
  json.Key("ok");
  json.Bool(true);
  json.Key("bytes");
  json.Size(session->data.size());
  json.Key("points");
  json.Size(result.points);
  json.Key("messages");
  json.BeginArray();
  for (const std::string& m : messages) json.String(m);
  json.EndArray();
  json.EndObject();
  return json.Take();
}

}  // namespace

// Only returns the reply: session->reply is not set here, so a caller that needs the text to
// outlive the call has to store it.
std::string WorkbenchCall(WorkbenchSession* session, const std::string& op,
                          const std::string& input, const std::string& data) {
  rapidjson::Document request;
  // Empty input stands for {}, so operations without parameters can be called without a request
  // text. Full precision makes rapidjson round each decimal to the nearest double; its default
  // parsing may miss by the last bits, and coordinates pass through here.
  request.Parse<rapidjson::kParseFullPrecisionFlag>(input.empty() ? "{}" : input.c_str());
  if (request.HasParseError() || !request.IsObject()) {
    return Failure("the request is not a JSON object");
  }
  if (op == "zones") return Zones();
  if (op == "readPoints") return ReadPoints(request, data);
  if (op == "newDesign") return NewDesign(request);
  if (op == "calibrate") return CalibrateRequest(session, request);
  if (op == "rows") return Rows(*session, request);
  if (op == "setUse") return SetUse(*session, request);
  if (op == "save" || op == "apply") {
    // Cleared before either operation runs, so after a failure no bytes of an earlier save or
    // apply are left to be taken for this one's. The other operations leave the data in place.
    session->data.clear();
    return op == "save" ? Save(session) : Apply(session, request, data);
  }
  if (op == "figures") {
    // FiguresJson takes a result without asking whether it is valid, so the check is made here.
    if (!session->calibrated) return Failure("no calibration");
    return FiguresJson(session->result);
  }
  return Failure("no operation " + JsonQuoted(op));
}

}  // namespace quorvin
