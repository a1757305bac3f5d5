// A small writer of JSON text for the workbench's documents: objects, lists,
// strings (JsonQuoted, text/Quoting.h), integers and numbers as their
// shortest decimal that reads back as the same double (text/NumberText.h).
// Commas are placed by the writer; the caller pairs Begin and End.
#ifndef QUORVIN_REPORT_WORKBENCH_JSONTEXT_H_
#define QUORVIN_REPORT_WORKBENCH_JSONTEXT_H_

#include <cstddef>
#include <string>
#include <vector>

namespace quorvin {

class JsonText {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // A member's name; its value follows.
  void Key(const std::string& name);
  void String(const std::string& text);
  void Bool(bool value);
  void Null();
  void Integer(long long value);
  void Size(std::size_t value) { Integer(static_cast<long long>(value)); }
  // A finite number as its shortest decimal; one that is not finite as null.
  void Number(double value);
  // A finite number as its shortest decimal (negative zero as -0.0); one
  // that is not finite as the string "NaN", "Infinity" or "-Infinity", so
  // that it reads back exactly (with RapidJSON's full precision).
  void ExactNumber(double value);
  // Text that is already JSON (a whole value).
  void Raw(const std::string& json);

  const std::string& str() const { return text_; }
  std::string Take() { return std::move(text_); }

 private:
  void Separate();
  std::string text_;
  std::vector<bool> first_;  // per open object or list: nothing written in it yet
  bool afterKey_ = false;
};

}  // namespace quorvin

#endif  // QUORVIN_REPORT_WORKBENCH_JSONTEXT_H_
