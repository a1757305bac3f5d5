#include "results/ParameterText.h"

#include <cmath>
#include <cstdarg>
#include <cstddef>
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
  // Formatted once into a buffer on the stack, which holds every line the
  // programs print; only a longer text is formatted a second time, to its
  // length.
  char buffer[512];
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::string text;
  if (length > 0 && static_cast<std::size_t>(length) < sizeof buffer) {
    text.assign(buffer, static_cast<std::string::size_type>(length));
  } else if (length > 0) {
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

std::string FormatEllipsoidParam(const projectinfo& info) {
  return "{\"centralMeridianLongitude\":" + FixedOrNull(info.centralMeridian, 6) +
         ",\"centralOriginLatitude\":" + FixedOrNull(info.originLatitude, 6) +
         ",\"Eastoffset\":" + FixedOrNull(info.falseEasting, 6) +
         ",\"Northoffset\":" + FixedOrNull(info.falseNorthing, 6) +
         ",\"Ellipsoid\":" + JsonQuoted(info.ellipsoidName) +
         ",\"Projectalt\":" + FixedOrNull(info.projectionHeight, 6) + "}";
}

std::string PlaneParamText(const SimilarityParameters& p,
                           const std::string& planefitdefine) {
  return "{\"Offsetx\":" + FixedOrNull(p.Offsetx, 10) +
         ",\"Offsety\":" + FixedOrNull(p.Offsety, 10) +
         ",\"Startx\":" + FixedOrNull(p.Startx, 10) +
         ",\"Starty\":" + FixedOrNull(p.Starty, 10) +
         ",\"Scale\":" + FixedOrNull(p.Scale, 18) +
         ",\"Rotate\":" + FixedOrNull(p.Rotate, 18) +
         // Compatibility: the selector text itself, always TGO when it ran.
         ",\"planetype\":" + JsonQuoted(planefitdefine) + "}";
}

std::string InclinedPlaneParamText(const InclinedPlaneParameters& p,
                                   const std::string& altfitdefine) {
  return "{\"Startx\":" + FixedOrNull(p.Startx, 10) +
         ",\"Starty\":" + FixedOrNull(p.Starty, 10) +
         ",\"ppmE\":" + FixedOrNull(p.ppmE, 18) +
         ",\"ppmN\":" + FixedOrNull(p.ppmN, 18) +
         ",\"altbase\":" + FixedOrNull(p.altbase, 10) +
         ",\"verticaltype\":" + JsonQuoted(altfitdefine) + "}";
}

std::string QuadraticSurfaceParamText(const QuadraticSurfaceParameters& p,
                                      const std::string& altfitdefine) {
  return "{\"A\":" + FixedOrNull(p.A, 6) + ",\"B\":" + FixedOrNull(p.B, 6) +
         ",\"C\":" + FixedOrNull(p.C, 6) + ",\"D\":" + FixedOrNull(p.D, 6) +
         ",\"E\":" + FixedOrNull(p.E, 6) + ",\"F\":" + FixedOrNull(p.F, 6) +
         ",\"X0\":" + FixedOrNull(p.X0, 6) + ",\"Y0\":" + FixedOrNull(p.Y0, 6) +
         ",\"verticaltype\":" + JsonQuoted(altfitdefine) + "}";
}

}  // namespace quorvin
