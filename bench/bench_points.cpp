// Parsing cost of control-point lists: it must grow linearly with the text.
// The 100,000-point list is about 5 MB, the size a --flagfile can carry.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "points/ControlPoints.h"

using namespace quorvin;

namespace {

std::string MakeGaussList(int points) {
  std::string text;
  char entry[96];
  for (int i = 0; i < points; ++i) {
    std::snprintf(entry, sizeof entry, "%sGP%06d,%.3f,%.3f,%.3f", i ? "," : "", i,
                  490000.0 + 0.731 * i, 4310000.0 + 0.377 * i, 7.0 + 1e-5 * i);
    text += entry;
  }
  return text;
}

void BM_ParseControlPoints(benchmark::State& state) {
  const std::string text = MakeGaussList(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<ControlPoint> points = ParseControlPoints(text);
    benchmark::DoNotOptimize(points.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseControlPoints)
    ->RangeMultiplier(10)
    ->Range(10, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
