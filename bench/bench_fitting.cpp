// Cost of one whole fit (problem set-up, solve, console lines, parameter text
// and record updates) for 10, 1000 and 100000 control points: the horizontal
// similarity, the inclined plane and the quadratic surface. The fits' console
// lines go to /dev/null while the timed loop runs. Times are per fit; the
// items are control points.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSite.h"
#include "fitting/Fits.h"
#include "points/ControlPoints.h"

using namespace quorvin;

namespace {

// Standard output to /dev/null for the life of the object.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_;
};

template <void (*Fit)(
    const std::vector<ControlPoint>&, const std::vector<ControlPoint>&,
    std::vector<OutputRecord>&, const std::string&, std::string*)>
void BM_Fit(benchmark::State& state, const char* selector) {
  // Millimetre-to-centimetre misfits.
  const BenchSite site = MakeBenchSite(static_cast<int>(state.range(0)), 1.0);
  std::vector<OutputRecord> records(site.projected.size());
  std::string text;
  {
    const QuietStdout quiet;
    for (auto _ : state) {
      Fit(site.projected, site.gauss, records, selector, &text);
      benchmark::DoNotOptimize(records.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_HorizontalFit(benchmark::State& state) {
  BM_Fit<FitTGOHorizon>(state, "TGO");
}
void BM_InclinedPlaneFit(benchmark::State& state) {
  BM_Fit<FitTGOVertical>(state, "TGO");
}
void BM_SurfaceFit(benchmark::State& state) {
  BM_Fit<FitSurfaceVertical>(state, "surface");
}

BENCHMARK(BM_HorizontalFit)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InclinedPlaneFit)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurfaceFit)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
