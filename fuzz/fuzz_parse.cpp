// Control-point list parser on arbitrary text: it must never crash, and it
// must give exactly one point per complete group of four fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "points/ControlPoints.h"

using namespace quorvin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<ControlPoint> points = ParseControlPoints(text);
  size_t commas = 0;
  for (char c : text) commas += c == ',';
  // N commas separate N + 1 fields, taken in groups of four.
  if (points.size() != (commas + 1) / 4) std::abort();
  return 0;
}
