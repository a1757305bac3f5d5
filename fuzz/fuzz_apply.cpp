// quorvin-apply's whole run in-process on one input: the sample site's
// calibration (a result document of Quorvin and a calibration file of
// quorvin-report, both made once at start) carried to a point file made of
// the fuzzer's bytes. The first byte chooses the calibration, the direction,
// the column list, --outside, --decimals, --margin and --precision; the
// second a block size; the rest is the point file. Every run must end with
// status 0 or 1; a failed one leaves the old output as it was, a good one
// writes one line for each line of the input with the same line end. Run
// again in tiny blocks over two threads, it must say and write exactly the
// same. Nothing else may be left in the scratch directory.
#include <dirent.h>
#include <glog/logging.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ScratchFile.h"
#include "apply/ApplyRun.h"
#include "points/PointFile.h"
#include "report/ReportRun.h"

using namespace quorvin;

namespace {

const char kLonlat[] =
    "name1,115.93063518,39.00590114,-3.227,name2,115.93341690,39.00694247,-3.639,"
    "GP03,115.95163518,39.01790114,-3.571,GP04,115.91263518,39.03090114,-2.179,"
    "GP05,115.96463518,38.99990114,-3.924,GP06,115.90363518,38.98690114,-4.625,"
    "GP07,115.93963518,39.03690114,-3.864,GP08,115.97063518,39.02390114,-3.387";
const char kGauss[] =
    "name1,493991.668,4319161.398,7.683,name2,494232.703,4319276.821,7.257,"
    "GP03,495811.376,4320492.410,7.355,GP04,492435.190,4321938.140,8.654,"
    "GP05,496936.464,4318493.609,7.054,GP06,491650.719,4317054.235,6.269,"
    "GP07,494773.524,4322602.340,7.008,GP08,497457.081,4321157.800,7.562";

const char* const kColumnLists[] = {"name,E,N,H", "E,N,H", "name,N,E,H", "-,name,E,N,H"};

// name in a fresh directory in memory (/dev/shm) where there is one, so that
// the runs' flushes to the disk cost nothing; under /tmp otherwise.
std::string MemoryScratchPath(const char* name) {
  char pattern[] = "/dev/shm/quorvin-fuzz-XXXXXX";
  if (const char* dir = mkdtemp(pattern)) return std::string(dir) + "/" + name;
  return ScratchPath(name);
}

struct Scratch {
  std::string dir;       // the runs' directory: in.csv and out.csv only
  std::string document;  // the calibrations, made once, elsewhere
  std::string calibrationFile;
};

const Scratch& Files() {
  static const Scratch scratch = [] {
    Scratch s;
    const std::string input = MemoryScratchPath("in.csv");
    s.dir = input.substr(0, input.rfind('/'));
    const std::string made = ScratchPath("site.json");
    s.document = made;
    s.calibrationFile = made.substr(0, made.rfind('/')) + "/site.calibration.json";
    RunFlags flags;
    flags.Lonlatpoints = kLonlat;
    flags.GAUSSpoints = kGauss;
    flags.centralMeridianLongitude = 116;
    flags.ellipsoid = "CGCS2000";
    flags.planefitdefine = "TGO";
    flags.altfitdefine = "TGO";
    flags.output = s.document;
    if (RunCalibration("", flags) != 0) std::abort();
    ReportFlags report;
    report.calibration = flags;
    report.report = made.substr(0, made.rfind('/')) + "/report.html";
    report.save = s.calibrationFile;
    if (RunReport(report) != 0) std::abort();
    return s;
  }();
  return scratch;
}

std::string Read(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "(missing)";
  std::string text;
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  return text;
}

void Write(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
    std::abort();
  }
  std::fclose(file);
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) std::abort();
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

struct Outcome {
  int status = -1;
  std::string messages;
  std::string output;
};

const char kOld[] = "OLD output\n";

Outcome Run(ApplyOptions options) {
  Outcome outcome;
  Write(options.output, kOld);
  char* buffer = nullptr;
  std::size_t length = 0;
  options.messages = open_memstream(&buffer, &length);
  if (options.messages == nullptr) std::abort();
  outcome.status = RunApply(options);
  std::fclose(options.messages);
  outcome.messages.assign(buffer, length);
  std::free(buffer);
  outcome.output = Read(options.output);
  return outcome;
}

// The line ends of text in order: "\n", "\r\n", "\r" or "" for the last.
std::vector<std::string> LineEnds(const std::string& text) {
  std::vector<std::string> ends;
  LineSplitter lines(text);
  std::string_view line, end;
  while (lines.Next(&line, &end)) ends.emplace_back(end);
  return ends;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Quorvin and the report print as they go; keep the fuzzer's own output
  // readable.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  FLAGS_minloglevel = google::GLOG_FATAL;
  Files();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const Scratch& scratch = Files();
  const uint8_t choice = data[0];
  const std::size_t tinyBlock = 1 + data[1] % 16;
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string input = scratch.dir + "/in.csv";
  Write(input, text);

  ApplyOptions options;
  options.calibration = choice & 1 ? scratch.calibrationFile : scratch.document;
  options.to = choice & 2 ? "geodetic" : "local";
  options.columns = kColumnLists[(choice >> 2) & 3];
  options.outside = choice & 16 ? "refuse" : "warn";
  options.decimals = choice & 32 ? "full" : "4";
  options.margin = choice & 64 ? 1000 : 10;
  options.precision = (choice & 128) != 0;
  options.input = input;
  options.output = scratch.dir + "/out.csv";
  options.threads = 1;

  const Outcome one = Run(options);
  if (one.status != 0 && one.status != 1) std::abort();
  if (one.status == 1 && one.output != kOld) std::abort();
  if (one.status == 0 && LineEnds(one.output) != LineEnds(text)) std::abort();

  ApplyOptions tiny = options;
  tiny.threads = 2;
  tiny.blockBytes = tinyBlock;
  const Outcome blocks = Run(tiny);
  if (blocks.status != one.status || blocks.messages != one.messages ||
      blocks.output != one.output) {
    std::abort();
  }

  std::vector<std::string> names = Names(scratch.dir);
  if (names.size() != 2) std::abort();  // in.csv and out.csv, no temporary file
  return 0;
}
