// The calibration file's reader (quorvin-apply --calibration) on arbitrary
// bytes. It must never crash; a refusal, its own or the calibration's, must
// be one line of text; and a design it accepts must calibrate to a file that
// reads again, is still recognised as a calibration file, and calibrates to
// the same text. A file naming a geoid is calibrated over a grid of the
// fuzzer's own (a formula over 60 S to 60 N), so that its undulations, its
// points outside the grid and the comparison without it are read too.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "MessageCheck.h"
#include "calibration/CalibrationFile.h"

using namespace quorvin;

namespace {

class FormulaGeoid : public GeoidGrid {
 public:
  bool Undulation(double lon, double lat, double* n) const override {
    if (!(lat >= -60 && lat <= 60) || !std::isfinite(lon)) return false;
    *n = -20 + 0.01 * lon + 0.3 * std::sin(lat);
    return true;
  }
};

// The file the design read calibrates to; false after a refusal.
bool Rebuilt(CalibrationFileContent content, std::string* text) {
  if (content.design.geoid) content.design.geoid->reader = std::make_shared<const FormulaGeoid>();
  const CalibrationResult result = Calibrate(content.design);
  if (result.refusal) {
    RequireOneLine(result.refusal->English(), "the calibration");
    return false;
  }
  *text = CalibrationFileText(result, content.program, content.version, content.formatVersion);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool looks = LooksLikeCalibrationFile(text);
  CalibrationFileContent content;
  std::string error;
  if (!ParseCalibrationFile(text, &content, &error)) {
    RequireOneLine(error, "the calibration file");
    return 0;
  }
  if (!looks) {
    std::fprintf(stderr, "read as a calibration file, but not recognised as one\n");
    std::abort();
  }
  std::string written;
  if (!Rebuilt(content, &written)) return 0;
  CalibrationFileContent again;
  if (!ParseCalibrationFile(written, &again, &error) || !LooksLikeCalibrationFile(written)) {
    std::fprintf(stderr, "the file written back does not read (%s):\n%s\n", error.c_str(),
                 written.c_str());
    std::abort();
  }
  std::string rewritten;
  if (!Rebuilt(again, &rewritten) || rewritten != written) {
    std::fprintf(stderr, "calibrated differently when read back:\n%s\n---\n%s\n", written.c_str(),
                 rewritten.c_str());
    std::abort();
  }
  return 0;
}
