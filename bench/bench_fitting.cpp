// Cost of one whole fit (problem set-up, solve, console lines, parameter text
// and record updates) for 10, 1000 and 100000 control points: the horizontal
// similarity, the inclined plane and the quadratic surface. The fits' console
// lines go to /dev/null while the timed loop runs. Times are per fit; the
// items are control points.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "fitting/Fits.h"
#include "points/ControlPoints.h"

namespace {

struct Site {
  std::vector<ControlPoint> projected;
  std::vector<ControlPoint> gauss;
};

// n points over a square site of a few kilometres, the local grid a 30-degree
// site grid of the projected one, with millimetre-to-centimetre misfits from
// a deterministic sequence (no random generator, so runs are comparable).
Site MakeSite(int n) {
  Site site;
  const double side = 2000.0 * std::max(1.0, std::log10(n));
  const double c = std::cos(30 * 3.141592653589793 / 180);
  const double s = std::sin(30 * 3.141592653589793 / 180);
  for (int i = 0; i < n; ++i) {
    const double u = std::fmod(i * 0.618033988749895, 1.0) - 0.5;
    const double v = std::fmod(i * 0.414213562373095, 1.0) - 0.5;
    const double w = std::fmod(i * 0.732050807568877, 1.0) - 0.5;
    const double dx = side * u, dy = side * v;
    const ControlPoint p{512345.678 + dx, 4312345.678 + dy, 20 + 30 * w, "P"};
    const ControlPoint g{1000 + 1.00002 * (dx * c + dy * s) + 0.02 * w,
                         2000 + 1.00002 * (dy * c - dx * s) - 0.02 * u,
                         p.z + 10.9 + 2e-5 * dx - 1.5e-5 * dy + 0.01 * v, "G"};
    site.projected.push_back(p);
    site.gauss.push_back(g);
  }
  return site;
}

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
  const Site site = MakeSite(static_cast<int>(state.range(0)));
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
