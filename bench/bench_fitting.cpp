// Cost of one whole fit (problem set-up, solve and residuals) for 10, 1000
// and 100000 control points: the horizontal similarity, the inclined plane
// and the quadratic surface. Times are per fit; the items are control points.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchSite.h"
#include "fitting/Fits.h"
#include "points/ControlPoints.h"

using namespace quorvin;

namespace {

template <typename Fit>
void BM_Fit(benchmark::State& state, Fit fit) {
  // Millimetre-to-centimetre misfits.
  const BenchSite site = MakeBenchSite(static_cast<int>(state.range(0)), 1.0);
  for (auto _ : state) {
    const auto result = fit(site.projected, site.gauss);
    benchmark::DoNotOptimize(result.residuals.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_HorizontalFit(benchmark::State& state) {
  BM_Fit(state, [](const auto& p, const auto& g) { return FitSimilarity(p, g); });
}
void BM_InclinedPlaneFit(benchmark::State& state) {
  BM_Fit(state, [](const auto& p, const auto& g) { return FitInclinedPlane(p, g); });
}
void BM_SurfaceFit(benchmark::State& state) {
  BM_Fit(state, [](const auto& p, const auto& g) { return FitQuadraticSurface(p, g); });
}

BENCHMARK(BM_HorizontalFit)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InclinedPlaneFit)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurfaceFit)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
