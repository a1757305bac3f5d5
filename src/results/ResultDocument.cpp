#include "results/ResultDocument.h"

#include <cmath>
#include <cstring>

#include <rapidjson/writer.h>

#include "text/TextEncoding.h"

namespace quorvin {

namespace {

// The writer's output stream: the bytes go straight into the text that is
// returned, so that a document of a million records is held once (the
// writer's own string buffer would be copied out whole at the end).
class TextOutput {
 public:
  typedef char Ch;
  explicit TextOutput(std::string* text) : text_(text) {}
  void Put(char c) { text_->push_back(c); }
  void Flush() {}

 private:
  std::string* text_;
};

// The document as RapidJSON's Writer lays it out (compact: no white space,
// a comma between members and elements, a colon after each key), with every
// key, number and string written by that Writer, one value at a time. The
// braces, brackets and separators are put here: the Writer's own nesting
// stack adds an offset to a null pointer on its first push, which UBSan
// reports, and a Writer that writes one top-level value at a time never
// uses it.
class DocumentWriter {
 public:
  explicit DocumentWriter(std::string* text) : text_(text), output_(text), values_(output_) {}

  void StartObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void StartArray() { Open('['); }
  void EndArray() { Close(']'); }

  void Key(const char* key) {
    String(key, static_cast<rapidjson::SizeType>(std::strlen(key)));
    text_->push_back(':');
    afterKey_ = true;
  }
  void Double(double value) {
    Separate();
    values_.Reset(output_);
    values_.Double(value);
  }
  void Null() {
    Separate();
    values_.Reset(output_);
    values_.Null();
  }
  void String(const char* text, rapidjson::SizeType length) {
    Separate();
    values_.Reset(output_);
    values_.String(text, length);
  }
  // JSON text put as it stands (the Writer's RawValue copies it the same way).
  void RawValue(const char* json, std::size_t length) {
    Separate();
    text_->append(json, length);
  }

 private:
  void Open(char bracket) {
    Separate();
    text_->push_back(bracket);
    first_ = true;
  }
  void Close(char bracket) {
    text_->push_back(bracket);
    first_ = false;
  }
  // Before a value: a comma unless it is the first of its object or array
  // (or the value of the key just written). A value just completed makes
  // the one that holds it non-empty, so one flag tells for every level.
  void Separate() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (!first_) text_->push_back(',');
    first_ = false;
  }

  std::string* text_;
  TextOutput output_;
  rapidjson::Writer<TextOutput> values_;
  bool first_ = true;
  bool afterKey_ = false;
};

// About the document's length: a record's keys and numbers take some 230
// bytes besides its names.
std::size_t ExpectedLength(const std::vector<OutputRecord>& records,
                           std::size_t texts) {
  std::size_t length = 64 + texts;
  for (const OutputRecord& r : records) {
    length += 240 + r.llaname.size() + r.gaussname.size();
  }
  return length;
}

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
// Compatibility: a parameter text ends at its first zero byte.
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
    writer.RawValue(text.c_str(), length);
  }
}

}  // namespace

std::vector<OutputRecord> BeginRecords(const std::vector<ControlPoint>& lonlat) {
  std::vector<OutputRecord> records(lonlat.size());
  for (std::size_t i = 0; i < lonlat.size(); ++i) {
    records[i].lon = lonlat[i].x;
    records[i].lat = lonlat[i].y;
    records[i].alt = lonlat[i].z;
    records[i].llaname = lonlat[i].name;
  }
  return records;
}

void PairWithGaussPoint(const ControlPoint& gauss, OutputRecord* record) {
  record->X = gauss.x;
  record->Y = gauss.y;
  record->Z = gauss.z;
  record->gaussname = gauss.name;
}

void StoreHorizontalResiduals(const std::vector<Residual>& residuals,
                              const std::vector<ControlPoint>& gauss,
                              std::vector<OutputRecord>* records) {
  for (std::size_t i = 0; i < residuals.size(); ++i) {
    (*records)[i].deltaX = residuals[i].east;
    (*records)[i].deltaY = residuals[i].north;
    PairWithGaussPoint(gauss[i], &(*records)[i]);
  }
}

void StoreHeightResiduals(const std::vector<Residual>& residuals,
                          const std::vector<ControlPoint>& gauss,
                          std::vector<OutputRecord>* records) {
  for (std::size_t i = 0; i < residuals.size(); ++i) {
    (*records)[i].deltaZ = residuals[i].up;
    PairWithGaussPoint(gauss[i], &(*records)[i]);
  }
}

std::string BuildResultDocument(const std::vector<OutputRecord>& records,
                                const std::string& planeparam,
                                const std::string& verticalparam,
                                const std::string& ellipsoidparam) {
  const bool horizontalFitRan = ParameterLength(planeparam) != 0;
  const bool verticalFitRan = ParameterLength(verticalparam) != 0;

  std::string text;
  text.reserve(ExpectedLength(records, planeparam.size() + verticalparam.size() +
                                           ellipsoidparam.size()));
  DocumentWriter writer(&text);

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

  return text;
}

}  // namespace quorvin
