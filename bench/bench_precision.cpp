// What the predicted precision costs.
//
// BM_ConvertLines/precision:0 and /precision:1: quorvin-apply's conversion
// of a block of 100,000 point lines (longitude, latitude, height and a code,
// comma-separated, about the sample site) to the site grid on one thread,
// without and with --precision's three columns; BM_PrecisionCost runs both
// on the same block in each iteration and prints their throughputs and the
// cost of the precision as a fraction of the throughput without it
// ("cost"), which is to stay below 0.3. The whole program, reading and
// writing included, is compared by bench/apply_precision.py.
//
// BM_PrecisionMap: the report's map of the predicted precision
// (PrecisionMapHtml) of sites of 8 to 10,000 control points, beside
// BM_PlanSvg, the report's plan of the same sites, and BM_Calibrate, the
// calibration itself; the map is to draw a 10,000-point site in well under a
// second. No time is asserted anywhere.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSite.h"
#include "apply/PointConversion.h"
#include "calibration/Calibrate.h"
#include "calibration/Calibration.h"
#include "calibration/PointPrecision.h"
#include "geodesy/Ellipsoid.h"
#include "geodesy/GaussKruger.h"
#include "report/ReportPlan.h"

using namespace quorvin;

namespace {

// The design of a benchmark site: its geodetic points on CGCS2000 about
// 117 E, found by the inverse of the projection, so that they project to
// the site's positions again; the similarity and the inclined plane.
CalibrationDesign DesignOf(const BenchSite& site) {
  CalibrationDesign design;
  design.projection.ellipsoidName = "CGCS2000";
  design.projection.centralMeridian = 117;
  const EllipsoidConstants e = SelectEllipsoid("CGCS2000");
  const GaussKrugerProjection grid(117, 500000, 0, e.a, e.f, 0);
  for (const ControlPoint& p : site.projected) {
    ControlPoint geodetic = p;
    grid.Inverse(p.x, p.y, &geodetic.x, &geodetic.y);
    design.geodetic.push_back(geodetic);
  }
  design.local = site.gauss;
  design.selected.similarity = true;
  design.selected.height = FitModel::kInclinedPlane;
  return design;
}

// A calibrated 12-point site and a block of lines of points around it.
struct ConversionCase {
  CalibrationResult result;
  std::string block;
  std::size_t lines = 0;

  ConversionCase() {
    result = Calibrate(DesignOf(MakeBenchSite(12, 0.3)));
    const EllipsoidConstants e = SelectEllipsoid("CGCS2000");
    const GaussKrugerProjection grid(117, 500000, 0, e.a, e.f, 0);
    lines = 100000;
    char line[128];
    for (std::size_t i = 0; i < lines; ++i) {
      const double u = std::fmod(i * 0.618033988749895, 1.0) - 0.5;
      const double v = std::fmod(i * 0.414213562373095, 1.0) - 0.5;
      double lon, lat;
      grid.Inverse(512345.678 + 6000 * u, 4312345.678 + 6000 * v, &lon, &lat);
      std::snprintf(line, sizeof line, "P%zu,%.9f,%.9f,%.3f,code\n", i, lon, lat, 20 + 10 * u * v);
      block += line;
    }
  }
};

const ConversionCase& Case() {
  static const ConversionCase c;
  return c;
}

// Converts the case's block, with the precision or without.
std::size_t Convert(const ConversionCase& c, const CalibrationTransform& transform,
                    const PointPrecision* precision) {
  ConversionSettings settings;
  settings.direction = Direction::kToLocal;
  settings.layout.kind = PointKind::kGeodetic;
  settings.transform = &transform;
  settings.precision = precision;
  BlockResult result;
  ConvertLines(c.block, 1, settings, &result);
  benchmark::DoNotOptimize(result.output.data());
  return result.output.size();
}

void BM_ConvertLines(benchmark::State& state) {
  const ConversionCase& c = Case();
  const CalibrationTransform transform(c.result.calibration);
  const PointPrecision precision(c.result);
  for (auto _ : state) Convert(c, transform, state.range(0) ? &precision : nullptr);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.lines));
}
BENCHMARK(BM_ConvertLines)->ArgName("precision")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PrecisionCost(benchmark::State& state) {
  const ConversionCase& c = Case();
  const CalibrationTransform transform(c.result.calibration);
  const PointPrecision precision(c.result);
  using Clock = std::chrono::steady_clock;
  double without = 0, with = 0;
  for (auto _ : state) {
    const Clock::time_point a = Clock::now();
    Convert(c, transform, nullptr);
    const Clock::time_point b = Clock::now();
    Convert(c, transform, &precision);
    const Clock::time_point d = Clock::now();
    without += std::chrono::duration<double>(b - a).count();
    with += std::chrono::duration<double>(d - b).count();
  }
  const double points = static_cast<double>(state.iterations() * c.lines);
  state.counters["points/s without"] = points / without;
  state.counters["points/s with"] = points / with;
  // The throughput lost: 1 - (points/s with) / (points/s without).
  state.counters["cost"] = 1 - without / with;
}
BENCHMARK(BM_PrecisionCost)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A calibrated site of n points, reviewed as the report reviews it.
const CalibrationResult& Site(int n) {
  static std::vector<std::pair<int, CalibrationResult>> sites;
  for (const auto& s : sites) {
    if (s.first == n) return s.second;
  }
  sites.emplace_back(n, Calibrate(DesignOf(MakeBenchSite(n, 0.3))));
  return sites.back().second;
}

void BM_PrecisionMap(benchmark::State& state) {
  const CalibrationResult& result = Site(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::string html = PrecisionMapHtml(result);
    benchmark::DoNotOptimize(html.data());
  }
}
BENCHMARK(BM_PrecisionMap)->Arg(8)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PlanSvg(benchmark::State& state) {
  const CalibrationResult& result = Site(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::string svg = PlanSvg(result);
    benchmark::DoNotOptimize(svg.data());
  }
}
BENCHMARK(BM_PlanSvg)->Arg(8)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Calibrate(benchmark::State& state) {
  const CalibrationDesign design = DesignOf(MakeBenchSite(static_cast<int>(state.range(0)), 0.3));
  for (auto _ : state) {
    const CalibrationResult result = Calibrate(design);
    benchmark::DoNotOptimize(result.horizontal.precision.s0);
  }
}
BENCHMARK(BM_Calibrate)->Arg(8)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
