// Control-point list parser on arbitrary text: it must never crash, and it
// must give exactly one point per complete group of four fields. The second
// look at the text (the list warnings) must agree on the points, and the
// names mended to UTF-8 must be UTF-8 and stay as they are when mended again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "points/ControlPoints.h"
#include "points/ListDiagnostics.h"
#include "text/TextEncoding.h"

using namespace quorvin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<ControlPoint> points = ParseControlPoints(text);
  size_t commas = 0;
  for (char c : text) commas += c == ',';
  // N commas separate N + 1 fields, taken in groups of four.
  if (points.size() != (commas + 1) / 4) std::abort();
  const ListDiagnosis diagnosis = DiagnoseList(text);
  if (diagnosis.points != points.size()) std::abort();
  if (diagnosis.leftover.size() > 3) std::abort();
  std::vector<ControlPoint> mended = points;
  const NameRepairs repairs = RepairNames(&mended);
  std::size_t changed = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!IsValidUtf8(mended[i].name)) std::abort();
    if (RepairedUtf8(mended[i].name) != mended[i].name) std::abort();
    if (mended[i].name != points[i].name) ++changed;
  }
  if (changed != repairs.Count()) std::abort();
  return 0;
}
