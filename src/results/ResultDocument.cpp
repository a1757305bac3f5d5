#include "results/ResultDocument.h"

#include <cmath>
#include <cstring>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "points/TextEncoding.h"

namespace quorvin {

namespace {

using DocumentWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The writer refuses NaN and the infinities after the key is already out,
// which would leave a key without a value; null keeps the document valid.
void WriteNumber(DocumentWriter& writer, const char* key, double value) {
  writer.Key(key);
  if (std::isfinite(value)) {
    writer.Double(value);
  } else {
    writer.Null();
  }
}

// Names are written with their exact byte count, so every byte of a name
// reaches the document; one that is not UTF-8 (which JSON text must be) is
// mended first, as the run mends the names of its lists.
void WriteName(DocumentWriter& writer, const char* key, const std::string& name) {
  writer.Key(key);
  if (IsValidUtf8(name)) {
    writer.String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
  } else {
    const std::string mended = RepairedUtf8(name);
    writer.String(mended.data(), static_cast<rapidjson::SizeType>(mended.size()));
  }
}

// A parameter text counts up to its first zero byte; the empty text means
// that its stage did not run.
std::size_t ParameterLength(const std::string& text) {
  return std::strlen(text.c_str());
}

// Embeds a parameter text as it stands. An empty one (only possible for the
// ellipsoid parameters, which every run formats) is written as null rather
// than leaving the key without a value.
void WriteParameter(DocumentWriter& writer, const char* key, const std::string& text) {
  writer.Key(key);
  const std::size_t length = ParameterLength(text);
  if (length == 0) {
    writer.Null();
  } else {
    writer.RawValue(text.c_str(), length, rapidjson::kObjectType);
  }
}

}  // namespace

std::string BuildResultDocument(const std::vector<OutputRecord>& records,
                                const std::string& planeparam,
                                const std::string& verticalparam,
                                const std::string& ellipsoidparam) {
  const bool horizontalFitRan = ParameterLength(planeparam) != 0;
  const bool verticalFitRan = ParameterLength(verticalparam) != 0;

  rapidjson::StringBuffer buffer;
  DocumentWriter writer(buffer);

  writer.StartObject();
  writer.Key("records");
  writer.StartArray();
  for (const OutputRecord& record : records) {
    writer.StartObject();
    WriteNumber(writer, "lon", record.lon);
    WriteNumber(writer, "lat", record.lat);
    WriteNumber(writer, "alt", record.alt);
    WriteName(writer, "llaname", record.llaname);
    WriteNumber(writer, "X", record.X);
    WriteNumber(writer, "Y", record.Y);
    WriteNumber(writer, "Z", record.Z);
    WriteName(writer, "gaussname", record.gaussname);
    if (horizontalFitRan) {
      WriteNumber(writer, "deltaX", record.deltaX);
      WriteNumber(writer, "deltaY", record.deltaY);
    }
    if (verticalFitRan) {
      WriteNumber(writer, "deltaZ", record.deltaZ);
    }
    writer.EndObject();
  }
  writer.EndArray();
  if (horizontalFitRan) WriteParameter(writer, "planeparam", planeparam);
  if (verticalFitRan) WriteParameter(writer, "verticalparam", verticalparam);
  WriteParameter(writer, "ellipsoidparam", ellipsoidparam);
  writer.EndObject();

  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace quorvin
