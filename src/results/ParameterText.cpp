#include "results/ParameterText.h"

#include <cmath>
#include <cstdio>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

std::string FixedOrNull(double value, int decimals) {
  if (!std::isfinite(value)) return "null";
  const int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  std::string text(static_cast<std::string::size_type>(length) + 1, '\0');
  std::snprintf(&text[0], text.size(), "%.*f", decimals, value);
  text.resize(static_cast<std::string::size_type>(length));
  return text;
}

std::string JsonQuoted(const std::string& bytes) {
  // The document writer's own escaping, so a name reads the same in a
  // parameter text as in a record.
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(bytes.data(), static_cast<rapidjson::SizeType>(bytes.size()));
  return std::string(buffer.GetString(), buffer.GetSize());
}
