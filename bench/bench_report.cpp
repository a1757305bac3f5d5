// Cost of a calibration report's analysis (the fits to every point, then the
// leave-one-out rounds) for 8 to 500 control points, horizontal similarity and
// inclined plane together, with no suspect (one round) and with one planted
// blunder (two rounds). Every check is one quiet refit, so the cost grows with
// the square of the point count; this is what bounds the checked point count.
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSite.h"
#include "report/CalibrationCheck.h"

using namespace quorvin;

namespace {

// The benchmark site as a prepared run, with misfits of a few millimetres;
// with blunder, point n/2 is 0.2 m off in easting and height.
PreparedRun MakeRun(int n, bool blunder) {
  const BenchSite site = MakeBenchSite(n, 0.2, blunder ? n / 2 : -1);
  PreparedRun run;
  run.projected = site.projected;
  run.gauss = site.gauss;
  run.records.resize(site.projected.size());
  for (OutputRecord& record : run.records) record.llaname = "P";
  return run;
}

void BM_CheckCalibration(benchmark::State& state) {
  const PreparedRun run =
      MakeRun(static_cast<int>(state.range(0)), state.range(1) != 0);
  CheckSettings settings;
  settings.fits.similarity = true;
  settings.fits.height = FitModel::kInclinedPlane;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CheckCalibration(run, settings));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CheckCalibration)
    ->ArgsProduct({{8, 30, 100, 500}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
