#include "results/ResultDocument.h"

#include <rapidjson/writer.h>

#include <cmath>
#include <cstdint>
#include <cstring>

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
std::size_t ExpectedLength(const std::vector<OutputRecord>& records, std::size_t texts) {
  std::size_t length = 64 + texts;
  for (const OutputRecord& r : records) {
    length += 240 + r.llaname.size() + r.gaussname.size();
  }
  return length;
}

// A parameter text counts up to its first zero byte; the empty text means
// that its stage did not run.
// Compatibility: a parameter text ends at its first zero byte.
std::size_t ParameterLength(const std::string& text) { return std::strlen(text.c_str()); }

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

// The records, appended to text as the writer above lays them out, byte for
// byte, without its calls per character: keys as the constant texts the
// writer makes of them, numbers by the writer's own conversion (Grisu2,
// rapidjson::internal::dtoa with its default decimals), names that need no
// escape between quotes as they are; any other name goes through the writer.
class RecordWriter {
 public:
  explicit RecordWriter(std::string* text) : text_(text), output_(text), names_(output_) {}

  void Record(const OutputRecord& r, bool first, bool horizontal, bool vertical) {
    // The numbers and keys of a record take at most 11 * (12 + 25) bytes.
    char buffer[512];
    char* p = buffer;
    p = Put(p, first ? "{" : ",{");
    p = Number(p, "\"lon\":", r.lon);
    p = Number(p, ",\"lat\":", r.lat);
    p = Number(p, ",\"alt\":", r.alt);
    p = Put(p, ",\"llaname\":");
    Flush(buffer, p);
    Name(r.llaname);
    p = buffer;
    p = Number(p, ",\"X\":", r.X);
    p = Number(p, ",\"Y\":", r.Y);
    p = Number(p, ",\"Z\":", r.Z);
    p = Put(p, ",\"gaussname\":");
    Flush(buffer, p);
    Name(r.gaussname);
    p = buffer;
    if (horizontal) {
      p = Number(p, ",\"deltaX\":", r.deltaX);
      p = Number(p, ",\"deltaY\":", r.deltaY);
    }
    if (vertical) p = Number(p, ",\"deltaZ\":", r.deltaZ);
    *p++ = '}';
    Flush(buffer, p);
  }

 private:
  static char* Put(char* p, const char* literal) {
    const std::size_t n = std::strlen(literal);
    std::memcpy(p, literal, n);
    return p + n;
  }

  // '"key":' and the number. The writer refuses NaN and the infinities
  // (after the key would be out): null keeps the document valid.
  static char* Number(char* p, const char* keyAndColon, double value) {
    p = Put(p, keyAndColon);
    if (!std::isfinite(value)) return Put(p, "null");
    return rapidjson::internal::dtoa(value, p,
                                     rapidjson::Writer<TextOutput>::kDefaultMaxDecimalPlaces);
  }

  void Flush(const char* buffer, const char* end) {
    text_->append(buffer, static_cast<std::size_t>(end - buffer));
  }

  // Names are written with their exact byte count, so every byte of a name
  // reaches the document; one that is not UTF-8 (which JSON text must be) is
  // mended first, as the run mends the names of its lists.
  void Name(const std::string& name) {
    if (!IsValidUtf8(name)) {
      Quoted(RepairedUtf8(name));
    } else {
      Quoted(name);
    }
  }

  // The writer escapes the control characters, '"' and '\\' alone.
  static bool PlainName(const std::string& name) {
    for (const char c : name) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (u < 0x20 || c == '"' || c == '\\') return false;
    }
    return true;
  }

  void Quoted(const std::string& name) {
    if (PlainName(name)) {
      text_->push_back('"');
      text_->append(name);
      text_->push_back('"');
      return;
    }
    names_.Reset(output_);
    names_.String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
  }

  std::string* text_;
  TextOutput output_;
  rapidjson::Writer<TextOutput> names_;
};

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

namespace {

// The document into *text, handed to put whenever it holds piece bytes or
// more (never, with a piece of SIZE_MAX) and at the end.
bool MakeDocument(const std::vector<OutputRecord>& records, const std::string& planeparam,
                  const std::string& verticalparam, const std::string& ellipsoidparam,
                  std::string* text, std::size_t piece,
                  const std::function<bool(const char*, std::size_t)>* put) {
  const bool horizontalFitRan = ParameterLength(planeparam) != 0;
  const bool verticalFitRan = ParameterLength(verticalparam) != 0;
  const std::size_t texts = planeparam.size() + verticalparam.size() + ellipsoidparam.size();
  text->reserve(piece == SIZE_MAX ? ExpectedLength(records, texts) : piece + 4096 + texts);
  DocumentWriter writer(text);

  writer.StartObject();
  writer.Key("records");
  writer.StartArray();
  RecordWriter recordWriter(text);
  for (std::size_t i = 0; i < records.size(); ++i) {
    recordWriter.Record(records[i], i == 0, horizontalFitRan, verticalFitRan);
    if (text->size() >= piece) {
      if (!(*put)(text->data(), text->size())) return false;
      text->clear();
    }
  }
  writer.EndArray();
  if (horizontalFitRan) WriteParameter(writer, "planeparam", planeparam);
  if (verticalFitRan) WriteParameter(writer, "verticalparam", verticalparam);
  WriteParameter(writer, "ellipsoidparam", ellipsoidparam);
  writer.EndObject();
  return put == nullptr || (*put)(text->data(), text->size());
}

}  // namespace

std::string BuildResultDocument(const std::vector<OutputRecord>& records,
                                const std::string& planeparam, const std::string& verticalparam,
                                const std::string& ellipsoidparam) {
  std::string text;
  MakeDocument(records, planeparam, verticalparam, ellipsoidparam, &text, SIZE_MAX, nullptr);
  return text;
}

bool WriteResultDocument(const std::vector<OutputRecord>& records, const std::string& planeparam,
                         const std::string& verticalparam, const std::string& ellipsoidparam,
                         const std::function<bool(const char* data, std::size_t size)>& put) {
  std::string text;
  return MakeDocument(records, planeparam, verticalparam, ellipsoidparam, &text,
                      std::size_t{1} << 20, &put);
}

}  // namespace quorvin
