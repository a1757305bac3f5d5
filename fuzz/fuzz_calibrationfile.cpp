// The calibration file's reader (quorvin-apply --calibration) on arbitrary
// bytes. It must never crash; a refusal must be one line of text; and
// whatever it accepts must be written back by the writer as a file that
// reads again, to the same text bit for bit, and is still recognised as a
// calibration file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "MessageCheck.h"
#include "calibration/CalibrationFile.h"

using namespace quorvin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool looks = LooksLikeCalibrationFile(text);
  SavedCalibration saved;
  std::string error;
  if (!ParseCalibrationFile(text, &saved, &error)) {
    RequireOneLine(error, "the calibration file");
    return 0;
  }
  if (!looks) {
    std::fprintf(stderr, "read as a calibration file, but not recognised as one\n");
    std::abort();
  }
  const std::string written = CalibrationFileText(saved);
  SavedCalibration again;
  if (!ParseCalibrationFile(written, &again, &error) || !LooksLikeCalibrationFile(written)) {
    std::fprintf(stderr, "the file written back does not read (%s):\n%s\n", error.c_str(),
                 written.c_str());
    std::abort();
  }
  const std::string rewritten = CalibrationFileText(again);
  if (rewritten != written) {
    std::fprintf(stderr, "read back differently:\n%s\n---\n%s\n", written.c_str(),
                 rewritten.c_str());
    std::abort();
  }
  return 0;
}
