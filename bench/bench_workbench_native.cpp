// The native side of the workbench benchmark (workbench_in_chromium.py):
// the work one change on the page asks of the core, done by the native
// build: read a workbench design (the page's JSON document), then per
// round change one point's use (a check point, then back) and recompute the view (WorkbenchCall
// "setUse" and "calibrate") and the rows in sight ("rows"), as the page
// does. Prints the median milliseconds of a change.
//   bench_workbench_native DESIGN.json [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/workbench/WorkbenchSession.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_workbench_native DESIGN.json [ROUNDS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
  quorvin::WorkbenchSession session;
  const std::string first =
      quorvin::WorkbenchCall(&session, "calibrate", "{\"design\":" + text.str() + "}");
  if (!session.calibrated) {
    std::fprintf(stderr, "the design does not calibrate: %s\n", first.substr(0, 300).c_str());
    return 1;
  }
  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    const std::string use =
        quorvin::WorkbenchCall(&session, "setUse",
                               "{\"point\":" + std::to_string((r / 2) % 7) + ",\"use\":\"" +
                                   (r % 2 ? "both" : "check") + "\"}");
    const std::size_t at = use.find("\"use\":");
    const std::string choice = use.substr(at + 6, use.size() - at - 7);
    quorvin::WorkbenchCall(&session, "calibrate", "{\"choices\":{\"use\":" + choice + "}}");
    quorvin::WorkbenchCall(&session, "rows", "{\"first\":0,\"count\":60}");
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%.3f\n", times[times.size() / 2]);
  return 0;
}
