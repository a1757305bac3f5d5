#include "results/ResultDocumentReader.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

namespace quorvin {

namespace {

using Value = rapidjson::Value;

bool Number(const Value& object, const char* key, const std::string& where,
            double* out, std::string* error) {
  const auto member = object.FindMember(key);
  if (member == object.MemberEnd()) {
    *error = where + "no \"" + key + "\" member";
    return false;
  }
  if (!member->value.IsNumber()) {
    *error = where + "\"" + key + "\" is not a number";
    return false;
  }
  *out = member->value.GetDouble();
  return true;
}

bool Text(const Value& object, const char* key, const std::string& where,
          std::string* out, std::string* error) {
  const auto member = object.FindMember(key);
  if (member == object.MemberEnd()) {
    *error = where + "no \"" + key + "\" member";
    return false;
  }
  if (!member->value.IsString()) {
    *error = where + "\"" + key + "\" is not a string";
    return false;
  }
  out->assign(member->value.GetString(), member->value.GetStringLength());
  return true;
}

const Value* Object(const Value& parent, const char* key, std::string* error,
                    bool required) {
  const auto member = parent.FindMember(key);
  if (member == parent.MemberEnd()) {
    if (required) *error = std::string("no \"") + key + "\" member";
    return nullptr;
  }
  if (!member->value.IsObject()) {
    *error = std::string("\"") + key + "\" is not an object";
    return nullptr;
  }
  return &member->value;
}

}  // namespace

bool ParseResultDocument(const std::string& text, ResultDocumentContent* content,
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
  ResultDocumentContent parsed;

  const Value* ellipsoid = Object(document, "ellipsoidparam", error, true);
  if (ellipsoid == nullptr) return false;
  const std::string inEllipsoid = "ellipsoidparam: ";
  if (!Number(*ellipsoid, "centralMeridianLongitude", inEllipsoid,
              &parsed.centralMeridianLongitude, error) ||
      !Number(*ellipsoid, "centralOriginLatitude", inEllipsoid,
              &parsed.centralOriginLatitude, error) ||
      !Number(*ellipsoid, "Eastoffset", inEllipsoid, &parsed.Eastoffset, error) ||
      !Number(*ellipsoid, "Northoffset", inEllipsoid, &parsed.Northoffset, error) ||
      !Text(*ellipsoid, "Ellipsoid", inEllipsoid, &parsed.Ellipsoid, error) ||
      !Number(*ellipsoid, "Projectalt", inEllipsoid, &parsed.Projectalt, error)) {
    return false;
  }

  error->clear();
  const Value* plane = Object(document, "planeparam", error, false);
  if (plane == nullptr && !error->empty()) return false;
  parsed.hasPlaneparam = plane != nullptr;
  const Value* vertical = Object(document, "verticalparam", error, false);
  if (vertical == nullptr && !error->empty()) return false;
  parsed.hasVerticalparam = vertical != nullptr;
  if (vertical != nullptr &&
      !Text(*vertical, "verticaltype", "verticalparam: ", &parsed.verticaltype, error)) {
    return false;
  }

  const auto records = document.FindMember("records");
  if (records == document.MemberEnd()) {
    *error = "no \"records\" member";
    return false;
  }
  if (!records->value.IsArray()) {
    *error = "\"records\" is not an array";
    return false;
  }
  std::size_t index = 0;
  for (const Value& record : records->value.GetArray()) {
    ++index;
    const std::string where = "record " + std::to_string(index) + ": ";
    if (!record.IsObject()) {
      *error = where + "not an object";
      return false;
    }
    OutputRecord r;
    if (!Number(record, "lon", where, &r.lon, error) ||
        !Number(record, "lat", where, &r.lat, error) ||
        !Number(record, "alt", where, &r.alt, error) ||
        !Text(record, "llaname", where, &r.llaname, error) ||
        !Number(record, "X", where, &r.X, error) ||
        !Number(record, "Y", where, &r.Y, error) ||
        !Number(record, "Z", where, &r.Z, error) ||
        !Text(record, "gaussname", where, &r.gaussname, error)) {
      return false;
    }
    if (parsed.hasPlaneparam && (!Number(record, "deltaX", where, &r.deltaX, error) ||
                                 !Number(record, "deltaY", where, &r.deltaY, error))) {
      return false;
    }
    if (parsed.hasVerticalparam && !Number(record, "deltaZ", where, &r.deltaZ, error)) {
      return false;
    }
    parsed.records.push_back(r);
  }
  *content = std::move(parsed);
  return true;
}

}  // namespace quorvin
