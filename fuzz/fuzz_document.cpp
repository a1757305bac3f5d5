// The result document from arbitrary records and parameter texts: names of
// arbitrary bytes, doubles of arbitrary bit patterns, and parameter texts
// from the formatters fed with arbitrary values and names. Every document
// must parse as JSON.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "JsonCheck.h"
#include "fitting/Fits.h"
#include "geodesy/GridProjector.h"
#include "results/ParameterText.h"
#include "results/ResultDocument.h"

using namespace quorvin;

namespace {

// Consumes the input from the front; once it is used up every value is zero
// and every text empty.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Empty() const { return size_ == 0; }

  uint8_t Byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }

  double Double() {
    double value = 0.0;
    const size_t n = size_ < 8 ? size_ : 8;
    std::memcpy(&value, data_, n);
    data_ += n;
    size_ -= n;
    return value;
  }

  // A text of up to 255 bytes; a zero byte inside a name cannot come from a
  // flag, so a zero ends the text early.
  std::string Text() {
    const size_t wanted = Byte();
    std::string text;
    while (text.size() < wanted && size_ > 0) {
      const char c = static_cast<char>(Byte());
      if (c == '\0') break;
      text += c;
    }
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t present = in.Byte();

  projectinfo info;
  info.centralMeridian = in.Double();
  info.originLatitude = in.Double();
  info.ellipsoidName = in.Text();
  info.projectionHeight = in.Double();
  info.falseEasting = in.Double();
  info.falseNorthing = in.Double();
  const std::string ellipsoidparam = FormatEllipsoidParam(info);
  RequireValidJson(ellipsoidparam, "ellipsoidparam text");

  std::string planeparam;
  if (present & 1) {
    SimilarityParameters p;
    p.Startx = in.Double();
    p.Starty = in.Double();
    p.Rotate = in.Double();
    p.Offsetx = in.Double();
    p.Offsety = in.Double();
    p.Scale = in.Double();
    planeparam = PlaneParamText(p, in.Text());
    RequireValidJson(planeparam, "planeparam text");
  }

  std::string verticalparam;
  if (present & 2) {
    InclinedPlaneParameters p;
    p.Startx = in.Double();
    p.Starty = in.Double();
    p.ppmE = in.Double();
    p.ppmN = in.Double();
    p.altbase = in.Double();
    verticalparam = InclinedPlaneParamText(p, in.Text());
    RequireValidJson(verticalparam, "verticalparam text (inclined plane)");
  } else if (present & 4) {
    QuadraticSurfaceParameters p;
    p.A = in.Double();
    p.B = in.Double();
    p.C = in.Double();
    p.D = in.Double();
    p.E = in.Double();
    p.F = in.Double();
    p.X0 = in.Double();
    p.Y0 = in.Double();
    verticalparam = QuadraticSurfaceParamText(p, in.Text());
    RequireValidJson(verticalparam, "verticalparam text (surface)");
  }

  std::vector<OutputRecord> records;
  while (!in.Empty() && records.size() < 64) {
    OutputRecord r;
    r.lon = in.Double();
    r.lat = in.Double();
    r.alt = in.Double();
    r.llaname = in.Text();
    r.X = in.Double();
    r.Y = in.Double();
    r.Z = in.Double();
    r.gaussname = in.Text();
    r.deltaX = in.Double();
    r.deltaY = in.Double();
    r.deltaZ = in.Double();
    records.push_back(r);
  }

  RequireValidJson(BuildResultDocument(records, planeparam, verticalparam, ellipsoidparam),
                   "result document");
  return 0;
}
