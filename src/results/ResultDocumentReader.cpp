#include "results/ResultDocumentReader.h"

#include "text/Json.h"

namespace quorvin {

bool ParseResultDocument(const std::string& text, ResultDocumentContent* content,
                         std::string* error) {
  JsonDocument document;
  if (!document.Parse(text, error)) return false;
  if (!document.Root().IsObject()) {
    *error = "not a JSON object";
    return false;
  }
  const JsonObjectReader top(document.Root(), "", error);
  ResultDocumentContent parsed;

  const JsonValue ellipsoid = top.Object("ellipsoidparam");
  if (!ellipsoid) return false;
  const JsonObjectReader e(ellipsoid, "ellipsoidparam: ", error);
  if (!e.Number("centralMeridianLongitude", &parsed.centralMeridianLongitude) ||
      !e.Number("centralOriginLatitude", &parsed.centralOriginLatitude) ||
      !e.Number("Eastoffset", &parsed.Eastoffset) ||
      !e.Number("Northoffset", &parsed.Northoffset) || !e.Text("Ellipsoid", &parsed.Ellipsoid) ||
      !e.Number("Projectalt", &parsed.Projectalt)) {
    return false;
  }

  // planeparam and verticalparam are there exactly when their fit ran.
  const JsonValue plane = top.Find("planeparam", false);
  if (plane && !top.Object("planeparam")) return false;
  parsed.hasPlaneparam = static_cast<bool>(plane);
  const JsonValue vertical = top.Find("verticalparam", false);
  if (vertical && !top.Object("verticalparam")) return false;
  parsed.hasVerticalparam = static_cast<bool>(vertical);
  if (vertical &&
      !JsonObjectReader(vertical, "verticalparam: ", error).Text("verticaltype",
                                                                 &parsed.verticaltype)) {
    return false;
  }

  const JsonValue records = top.Find("records");
  if (!records) return false;
  if (!records.IsArray()) return top.Fail("\"records\" is not an array");
  parsed.records.reserve(records.Size());
  for (std::size_t index = 0; index < records.Size(); ++index) {
    const std::string where = "record " + std::to_string(index + 1) + ": ";
    const JsonValue record = records.Element(index);
    if (!record.IsObject()) {
      *error = where + "not an object";
      return false;
    }
    const JsonObjectReader r(record, where, error);
    OutputRecord o;
    if (!r.Number("lon", &o.lon) || !r.Number("lat", &o.lat) || !r.Number("alt", &o.alt) ||
        !r.Text("llaname", &o.llaname) || !r.Number("X", &o.X) || !r.Number("Y", &o.Y) ||
        !r.Number("Z", &o.Z) || !r.Text("gaussname", &o.gaussname)) {
      return false;
    }
    if (parsed.hasPlaneparam && (!r.Number("deltaX", &o.deltaX) || !r.Number("deltaY", &o.deltaY))) {
      return false;
    }
    if (parsed.hasVerticalparam && !r.Number("deltaZ", &o.deltaZ)) return false;
    parsed.records.push_back(o);
  }
  *content = std::move(parsed);
  return true;
}

}  // namespace quorvin
