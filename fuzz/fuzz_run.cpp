// A whole calibration run in-process from arbitrary flag values: the input is
// split at 0x00 bytes into the flag texts and doubles. Every run must end
// with status 0 and a valid JSON result document, or with the empty-input
// refusal.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <glog/logging.h>

#include "driver/RunDriver.h"
#include "JsonCheck.h"

namespace {

// Reads the next text up to a 0x00 byte (or the end).
std::string NextText(const uint8_t*& data, size_t& size) {
  const void* end = std::memchr(data, 0, size);
  const size_t length = end ? static_cast<const uint8_t*>(end) - data : size;
  std::string text(reinterpret_cast<const char*>(data), length);
  const size_t used = end ? length + 1 : length;
  data += used;
  size -= used;
  return text;
}

// Eight raw bytes as a double (any bit pattern), or the fallback when the
// input is used up.
double NextDouble(const uint8_t*& data, size_t& size, double fallback) {
  if (size < 8) return fallback;
  double value;
  std::memcpy(&value, data, 8);
  data += 8;
  size -= 8;
  return value;
}

const std::string& OutputPath() {
  static const std::string path = [] {
    char pattern[] = "/tmp/quorvin-fuzz-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) std::abort();
    return std::string(dir) + "/output.json";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The fits print every residual; keep the fuzzer's own output readable.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  // Non-finite input makes the solver log a page per failed evaluation;
  // only fatal messages matter here (a failed check aborts, which the fuzzer
  // reports as a crash).
  FLAGS_minloglevel = google::GLOG_FATAL;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The selectors come first so that short inputs reach the fits.
  const uint8_t selector = size > 0 ? data[0] : 0;
  if (size > 0) {
    ++data;
    --size;
  }
  RunFlags flags;
  const char* planeChoices[] = {"TGO", "", "tgo", "TGO "};
  const char* altChoices[] = {"TGO", "surface", "", "Surface"};
  flags.planefitdefine = planeChoices[selector & 3];
  flags.altfitdefine = altChoices[(selector >> 2) & 3];
  flags.GAUSSpoints = NextText(data, size);
  flags.Lonlatpoints = NextText(data, size);
  flags.ellipsoid = NextText(data, size);
  flags.centralMeridianLongitude = NextDouble(data, size, 117);
  flags.centralOriginLatitude = NextDouble(data, size, 0);
  flags.surfaceheight = NextDouble(data, size, 0);
  flags.xoffset = NextDouble(data, size, 500000);
  flags.yoffset = NextDouble(data, size, 0);
  flags.output = OutputPath();
  unlink(flags.output.c_str());

  const int status = RunCalibration("", flags);
  if (flags.GAUSSpoints.empty() || flags.Lonlatpoints.empty()) {
    if (status != -1) std::abort();
    return 0;
  }
  if (status != 0) std::abort();
  FILE* file = std::fopen(flags.output.c_str(), "rb");
  if (file == nullptr) std::abort();
  std::string document;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) document.append(buffer, got);
  std::fclose(file);
  RequireValidJson(document, "result document");
  return 0;
}
