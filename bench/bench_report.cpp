// Cost of a calibration report's analysis (the fits to every point, then the
// leave-one-out rounds) for 8 to 500 control points, horizontal similarity and
// inclined plane together, with no suspect (one round) and with one planted
// blunder (two rounds). Every check is one quiet refit, so the cost grows with
// the square of the point count; this is what bounds the checked point count.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "report/CalibrationCheck.h"

namespace {

// n points over a square site a few kilometres wide, the local grid turned by
// 30 degrees with millimetre misfits from a deterministic sequence; with
// blunder, point n/2 is 0.2 m off in easting and height.
PreparedRun MakeRun(int n, bool blunder) {
  PreparedRun run;
  const double side = 2000.0 * std::max(1.0, std::log10(n));
  const double c = std::cos(30 * 3.141592653589793 / 180);
  const double s = std::sin(30 * 3.141592653589793 / 180);
  for (int i = 0; i < n; ++i) {
    const double u = std::fmod(i * 0.618033988749895, 1.0) - 0.5;
    const double v = std::fmod(i * 0.414213562373095, 1.0) - 0.5;
    const double w = std::fmod(i * 0.732050807568877, 1.0) - 0.5;
    const double dx = side * u, dy = side * v;
    const double off = blunder && i == n / 2 ? 0.2 : 0.0;
    const ControlPoint p{512345.678 + dx, 4312345.678 + dy, 20 + 30 * w, "P"};
    const ControlPoint g{1000 + 1.00002 * (dx * c + dy * s) + 0.004 * w + off,
                         2000 + 1.00002 * (dy * c - dx * s) - 0.004 * u,
                         p.z + 10.9 + 2e-5 * dx + 0.005 * v + off, "G"};
    OutputRecord record;
    record.llaname = "P";
    run.projected.push_back(p);
    run.lonlat.push_back(p);
    run.gauss.push_back(g);
    run.records.push_back(record);
  }
  return run;
}

void BM_CheckCalibration(benchmark::State& state) {
  const PreparedRun run =
      MakeRun(static_cast<int>(state.range(0)), state.range(1) != 0);
  CheckSettings settings;
  settings.horizontal = true;
  settings.height = HeightModel::kInclinedPlane;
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
