#include "results/ParameterText.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "points/TextEncoding.h"

namespace quorvin {

std::string PrintfText(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<std::string::size_type>(length) + 1);
    std::vsnprintf(&text[0], text.size(), format, again);
    text.resize(static_cast<std::string::size_type>(length));
  }
  va_end(again);
  return text;
}

std::string FixedOrNull(double value, int decimals) {
  if (!std::isfinite(value)) return "null";
  return PrintfText("%.*f", decimals, value);
}

std::string JsonQuoted(const std::string& bytes) {
  // The document writer's own escaping, so a name reads the same in a
  // parameter text as in a record. Text that is not UTF-8 is mended first:
  // JSON text is UTF-8.
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  const std::string text = RepairedUtf8(bytes);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace quorvin
