// A whole report run in-process from arbitrary flag values (split as for
// fuzz_run, then the two tolerances): the fits to every point, the
// leave-one-out rounds and the HTML page. Every run must end with status 0,
// 2 or 3 and a well-formed page, or with the empty-input refusal.
#include <glog/logging.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "ScratchFile.h"
#include "XmlCheck.h"
#include "report/ReportRun.h"

using namespace quorvin;

namespace {

const std::string& ReportPath() {
  static const std::string path = ScratchPath("report.html");
  return path;
}

// A tolerance as the program's flag validation admits it: positive, finite.
double Tolerance(double value, double fallback) {
  return std::isfinite(value) && value > 0 ? value : fallback;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The summary goes to standard output; keep the fuzzer's own readable.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  FLAGS_minloglevel = google::GLOG_FATAL;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReportFlags flags;
  flags.calibration = NextRunFlags(data, size);
  flags.design.htol = Tolerance(NextDouble(data, size, 0.02), 0.02);
  flags.design.vtol = Tolerance(NextDouble(data, size, 0.03), 0.03);
  flags.report = ReportPath();
  unlink(flags.report.c_str());

  const int status = RunReport(flags);
  if (flags.calibration.GAUSSpoints.empty() || flags.calibration.Lonlatpoints.empty()) {
    if (status != -1) std::abort();
    return 0;
  }
  // 0; 2 when a fit failed; 3 when a gate failed; the file is written in
  // each case.
  if (status != 0 && status != 2 && status != 3) std::abort();
  RequireWellFormedXml(ReadWrittenFile(flags.report));
  return 0;
}
