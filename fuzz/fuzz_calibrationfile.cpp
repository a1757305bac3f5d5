// The calibration file's reader (quorvin-apply --calibration) on arbitrary
// bytes. It must never crash; a refusal, its own or the calibration's, must
// be one line of text; and a design it accepts must calibrate to a file that
// reads again, is still recognised as a calibration file, and calibrates to
// the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "MessageCheck.h"
#include "calibration/CalibrationFile.h"

using namespace quorvin;

namespace {

// The file the design read calibrates to; false after a refusal.
bool Rebuilt(const CalibrationFileContent& content, std::string* text) {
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
    std::fprintf(stderr, "calibrated differently when read back:\n%s\n---\n%s\n",
                 written.c_str(), rewritten.c_str());
    std::abort();
  }
  return 0;
}
