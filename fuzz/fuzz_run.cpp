// A whole calibration run in-process from arbitrary flag values: the input is
// split at 0x00 bytes into the flag texts and doubles. Every run must end
// with status 0 (or 2, a fit failed) and a valid JSON result document, or
// with the empty-input refusal. Fuzzing whole runs, not single functions,
// is what found the document's invalid-JSON cases: keep it that way.
#include <glog/logging.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "JsonCheck.h"
#include "ScratchFile.h"
#include "driver/RunDriver.h"

using namespace quorvin;

namespace {

const std::string& OutputPath() {
  static const std::string path = ScratchPath("output.json");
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
  RunFlags flags = NextRunFlags(data, size);
  flags.output = OutputPath();
  unlink(flags.output.c_str());

  const int status = RunCalibration("", flags);
  if (flags.GAUSSpoints.empty() || flags.Lonlatpoints.empty()) {
    if (status != -1) std::abort();
    return 0;
  }
  // 0, or 2 when a fit failed; the file is written in both cases.
  if (status != 0 && status != 2) std::abort();
  RequireValidJson(ReadWrittenFile(flags.output), "result document");
  return 0;
}
