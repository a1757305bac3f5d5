/*
 * Builds JSON text by appending to one string: keys, values and opening brackets first pass
 * through Separate, which uses a stack with one flag per open object or list to tell whether a
 * comma is due.
 */
#include "report/workbench/JsonText.h"

#include <cmath>

#include "text/NumberText.h"
#include "text/Quoting.h"

namespace quorvin {

void JsonText::Separate() {
  // A value after its key takes no comma and leaves first_ alone: Key has already called Separate
  // for the whole member.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) text_ += ',';
    first_.back() = false;
  }
}

void JsonText::BeginObject() {
  Separate();
  text_ += '{';
  first_.push_back(true);
}

void JsonText::EndObject() {
  // No Separate here, as a closing bracket takes no comma; the matching Begin must have pushed a
  // flag, since pop_back on an empty vector is undefined.
  text_ += '}';
  first_.pop_back();
}

void JsonText::BeginArray() {
  Separate();
  text_ += '[';
  first_.push_back(true);
}

void JsonText::EndArray() {
  text_ += ']';
  first_.pop_back();
}

void JsonText::Key(const std::string& name) {
  Separate();
  text_ += JsonQuoted(name);
  text_ += ':';
  afterKey_ = true;
}

void JsonText::String(const std::string& text) {
  Separate();
  text_ += JsonQuoted(text);
}

void JsonText::Bool(bool value) {
  Separate();
  text_ += value ? "true" : "false";
}

void JsonText::Null() {
  Separate();
  text_ += "null";
}

void JsonText::Integer(long long value) {
  Separate();
  text_ += std::to_string(value);
}

void JsonText::Number(double value) {
  Separate();
  if (std::isfinite(value)) {
    AppendShortestDecimal(value, &text_);
  } else {
    text_ += "null";
  }
}

void JsonText::ExactNumber(double value) {
  Separate();
  if (value == 0 && std::signbit(value)) {
    text_ += "-0.0";  // JSON readers take "-0" for the integer 0
  } else if (std::isfinite(value)) {
    AppendShortestDecimal(value, &text_);
  } else if (std::isnan(value)) {
    text_ += "\"NaN\"";
  } else {
    text_ += value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  }
}

void JsonText::Raw(const std::string& json) {
  Separate();
  text_ += json;
}

}  // namespace quorvin
