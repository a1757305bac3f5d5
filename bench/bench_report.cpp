// Cost of a calibration report's analysis and of its leave-one-out checks.
//
// BM_CheckCalibration: the whole analysis (Calibrate: the projection of
// every point, the closed-form fits, then the leave-one-out rounds of the
// suspect search), horizontal similarity and inclined plane together, from 8
// to 100,000 control points, with 0, 1 or 20 planted blunders (one round of
// checks per component, plus one per blunder).
// BM_SuspectSearch: the closed-form search alone, per model; and
// BM_SuspectSearchToTheLimit, where every point is beyond the tolerance.
// BM_RefitLeaveOneOut: one round of checks done the old way, one solver
// refit per point, for comparison at small sizes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "BenchSite.h"
#include "calibration/Calibrate.h"
#include "fitting/Fits.h"
#include "fitting/LeaveOneOut.h"
#include "geodesy/Ellipsoid.h"
#include "geodesy/GaussKruger.h"

using namespace quorvin;

namespace {

// The benchmark site as a prepared run, with misfits of a few millimetres
// and blunders planted at evenly spaced points, 0.1 m and more off in
// easting and height (one blunder: point n/2, 0.2 m off). The site's own
// height misfits follow the northing, which a plane absorbs; up to 2 mm that
// no height model absorbs are added.
BenchSite MakeRun(int n, int blunders) {
  const BenchSite site = MakeBenchSite(n, 0.2, blunders == 1 ? n / 2 : -1);
  BenchSite run;
  run.projected = site.projected;
  run.gauss = site.gauss;
  for (int i = 0; i < n; ++i) {
    run.gauss[i].z += 0.004 * (std::fmod(i * 0.2360679774997897, 1.0) - 0.5);
  }
  if (blunders > 1) {
    for (int k = 0; k < blunders; ++k) {
      const int i = k * (n / blunders) + n / (2 * blunders);
      run.gauss[i].x += 0.1 + 0.01 * k;
      run.gauss[i].z += 0.1 + 0.01 * k;
    }
  }
  return run;
}

// The design of a benchmark site: its geodetic points on CGCS2000 about
// 117 E, found by the inverse of the projection, so that they project to
// the site's positions again.
CalibrationDesign DesignOf(const BenchSite& run) {
  CalibrationDesign design;
  design.projection.ellipsoidName = "CGCS2000";
  design.projection.centralMeridian = 117;
  const EllipsoidConstants e = SelectEllipsoid("CGCS2000");
  const GaussKrugerProjection grid(117, 500000, 0, e.a, e.f, 0);
  for (const ControlPoint& p : run.projected) {
    ControlPoint geodetic = p;
    grid.Inverse(p.x, p.y, &geodetic.x, &geodetic.y);
    design.geodetic.push_back(geodetic);
  }
  design.local = run.gauss;
  design.selected.similarity = true;
  design.selected.height = FitModel::kInclinedPlane;
  return design;
}

void BM_CheckCalibration(benchmark::State& state) {
  const CalibrationDesign design =
      DesignOf(MakeRun(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  std::size_t suspects = 0;
  for (auto _ : state) {
    const CalibrationResult check = Calibrate(design);
    suspects = check.horizontal.suspects.size() + check.height.suspects.size();
    benchmark::DoNotOptimize(suspects);
  }
  state.counters["suspects"] = static_cast<double>(suspects);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CheckCalibration)
    ->Args({8, 0})
    ->Args({100, 0})
    ->Args({500, 0})
    ->Args({500, 1})
    ->Args({10000, 0})
    ->Args({10000, 20})
    ->Args({100000, 0})
    ->Unit(benchmark::kMillisecond);

// The rigid fit on the benchmark site (scale 1.00002) leaves misfits of up to
// 8 cm, and the height shift on its tilted heights more, beyond the
// tolerance at most points: for them the site's scale and tilt are taken
// out, so that each model meets a site it suits.
std::vector<ControlPair> PairsFor(FitModel model, const BenchSite& run) {
  std::vector<ControlPair> pairs = PairsOf(run.projected, run.gauss);
  for (ControlPair& p : pairs) {
    if (model == FitModel::kRigid) {
      p.localEast = 1000 + (p.localEast - 1000) / 1.00002;
      p.localNorth = 2000 + (p.localNorth - 2000) / 1.00002;
    }
    if (model == FitModel::kHeightShift) {
      p.localHeight -=
          2e-5 * (p.projectedEast - 512345.678) - 1.5e-5 * (p.projectedNorth - 4312345.678);
    }
  }
  return pairs;
}

void RunSearch(benchmark::State& state, double tolerance) {
  const FitModel model = static_cast<FitModel>(state.range(0));
  const BenchSite run = MakeRun(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  const std::vector<ControlPair> pairs = PairsFor(model, run);
  std::size_t suspects = 0;
  for (auto _ : state) {
    const SuspectSearch search =
        SearchSuspects(model, pairs, {}, tolerance, FactsOf(model).checkMinimum, kMaxSuspects);
    suspects = search.suspects.size();
    benchmark::DoNotOptimize(suspects);
  }
  state.counters["suspects"] = static_cast<double>(suspects);
  state.SetItemsProcessed(state.iterations() * state.range(1));
}

const std::vector<int64_t> kModels = {
    static_cast<int64_t>(FitModel::kSimilarity), static_cast<int64_t>(FitModel::kRigid),
    static_cast<int64_t>(FitModel::kInclinedPlane), static_cast<int64_t>(FitModel::kHeightShift),
    static_cast<int64_t>(FitModel::kQuadraticSurface)};

// model 0 similarity, 1 rigid, 2 plane, 3 height shift, 4 surface.
void BM_SuspectSearch(benchmark::State& state) { RunSearch(state, 0.02); }
BENCHMARK(BM_SuspectSearch)
    ->ArgNames({"model", "n", "blunders"})
    ->ArgsProduct({{0}, {8, 100, 500}, {0}})
    ->ArgsProduct({kModels, {10000}, {20}})
    ->ArgsProduct({kModels, {100000}, {0}})
    ->Unit(benchmark::kMillisecond);

// The worst case: a tolerance below every misfit, so that the search goes on
// to the report's limit of kMaxSuspects suspects.
void BM_SuspectSearchToTheLimit(benchmark::State& state) { RunSearch(state, 1e-5); }
BENCHMARK(BM_SuspectSearchToTheLimit)
    ->ArgNames({"model", "n", "blunders"})
    ->ArgsProduct({{0, 4}, {10000, 100000}, {0}})
    ->Unit(benchmark::kMillisecond);

// One round of horizontal checks by refitting the similarity without each
// point in turn, as the report did before the closed form.
void BM_RefitLeaveOneOut(benchmark::State& state) {
  const BenchSite run = MakeRun(static_cast<int>(state.range(0)), 0);
  const std::size_t n = run.projected.size();
  for (auto _ : state) {
    for (std::size_t left = 0; left < n; ++left) {
      std::vector<ControlPoint> projected, gauss;
      for (std::size_t j = 0; j < n; ++j) {
        if (j == left) continue;
        projected.push_back(run.projected[j]);
        gauss.push_back(run.gauss[j]);
      }
      benchmark::DoNotOptimize(FitSimilarity(projected, gauss).fitted);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RefitLeaveOneOut)->Arg(8)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
