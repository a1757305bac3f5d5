// The result document's reader (quorvin-apply --calibration given a result
// document) on arbitrary bytes. It must never crash; a refusal must be one
// line of text; and every record it accepts must come back bit for bit when
// the document writer writes the records again and the reader reads them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MessageCheck.h"
#include "results/ParameterText.h"
#include "results/ResultDocument.h"
#include "results/ResultDocumentReader.h"
#include "text/NumberText.h"
#include "text/Quoting.h"

using namespace quorvin;

namespace {

bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameRecord(const OutputRecord& a, const OutputRecord& b, const ResultDocumentContent& c) {
  return Same(a.lon, b.lon) && Same(a.lat, b.lat) && Same(a.alt, b.alt) && a.llaname == b.llaname &&
         Same(a.X, b.X) && Same(a.Y, b.Y) && Same(a.Z, b.Z) && a.gaussname == b.gaussname &&
         (!c.hasPlaneparam || (Same(a.deltaX, b.deltaX) && Same(a.deltaY, b.deltaY))) &&
         (!c.hasVerticalparam || Same(a.deltaZ, b.deltaZ));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ResultDocumentContent content;
  std::string error;
  if (!ParseResultDocument(text, &content, &error)) {
    RequireOneLine(error, "the result document");
    return 0;
  }
  const std::string ellipsoidparam =
      "{\"centralMeridianLongitude\":" + ShortestDecimal(content.centralMeridianLongitude) +
      ",\"centralOriginLatitude\":" + ShortestDecimal(content.centralOriginLatitude) +
      ",\"Eastoffset\":" + ShortestDecimal(content.Eastoffset) +
      ",\"Northoffset\":" + ShortestDecimal(content.Northoffset) +
      ",\"Ellipsoid\":" + JsonQuoted(content.Ellipsoid) +
      ",\"Projectalt\":" + ShortestDecimal(content.Projectalt) + "}";
  // The parameters as Quorvin writes them (rounded to their decimals: the
  // texts of what was read must be the texts of what is read back).
  const auto plane = [](const ResultDocumentContent& c) {
    return c.hasPlaneparam ? PlaneParamText(c.planeparam, "TGO") : std::string();
  };
  const auto vertical = [](const ResultDocumentContent& c) {
    if (!c.hasVerticalparam) return std::string();
    return c.verticaltype == "TGO" ? InclinedPlaneParamText(c.inclinedPlane, "TGO")
                                   : QuadraticSurfaceParamText(c.quadraticSurface, "surface");
  };
  const std::string written =
      BuildResultDocument(content.records, plane(content), vertical(content), ellipsoidparam);
  ResultDocumentContent again;
  if (!ParseResultDocument(written, &again, &error)) {
    std::fprintf(stderr, "the document written back does not read (%s):\n%s\n", error.c_str(),
                 written.c_str());
    std::abort();
  }
  bool same = again.records.size() == content.records.size() &&
              again.hasPlaneparam == content.hasPlaneparam &&
              again.hasVerticalparam == content.hasVerticalparam &&
              again.verticaltype == content.verticaltype && again.Ellipsoid == content.Ellipsoid &&
              Same(again.centralMeridianLongitude, content.centralMeridianLongitude) &&
              Same(again.centralOriginLatitude, content.centralOriginLatitude) &&
              Same(again.Eastoffset, content.Eastoffset) &&
              Same(again.Northoffset, content.Northoffset) &&
              Same(again.Projectalt, content.Projectalt) && plane(again) == plane(content) &&
              vertical(again) == vertical(content);
  for (std::size_t i = 0; same && i < content.records.size(); ++i) {
    same = SameRecord(content.records[i], again.records[i], content);
  }
  if (!same) {
    std::fprintf(stderr, "read back differently:\n%s\n", written.c_str());
    std::abort();
  }
  return 0;
}
