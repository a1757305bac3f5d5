// Cost of projecting one geodetic point: GeodeticToGrid (ellipsoid lookup by
// name, projection-height enlargement and the Gauss–Krüger series) against
// GeographicLib's Krüger series (TransverseMercator) and its exact transverse
// Mercator (TransverseMercatorExact), on the same points, so the ratios show in
// one run. Times are per call.
#include <benchmark/benchmark.h>

#include <GeographicLib/TransverseMercator.hpp>
#include <GeographicLib/TransverseMercatorExact.hpp>
#include <cmath>
#include <vector>

#include "geodesy/Ellipsoid.h"
#include "geodesy/GridProjector.h"

using namespace quorvin;

namespace {

constexpr double kCentralMeridian = 117;  // degrees

// 1024 points over a 6-degree zone from 20 to 50 degrees north.
std::vector<CoordinateTriple> Points() {
  std::vector<CoordinateTriple> points;
  for (int i = 0; i < 1024; ++i) {
    const double lon = kCentralMeridian - 3 + 6 * std::fmod(i * 0.618033988749895, 1.0);
    const double lat = 20 + 30 * std::fmod(i * 0.414213562373095, 1.0);
    points.emplace_back(lon, lat, 50.0 + i % 17);
  }
  return points;
}

void BM_GeodeticToGrid(benchmark::State& state) {
  GridProjector projector;
  projector.info.centralMeridian = kCentralMeridian;
  projector.info.ellipsoidName = "CGCS2000";
  projector.info.projectionHeight = 50;
  projector.info.falseEasting = 500000;
  const std::vector<CoordinateTriple> points = Points();
  size_t i = 0;
  for (auto _ : state) {
    CoordinateTriple grid;
    projector.GeodeticToGrid(points[i], &grid);
    benchmark::DoNotOptimize(grid);
    i = (i + 1) & 1023;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GeodeticToGrid);

template <typename Projection>
void ForwardCalls(benchmark::State& state) {
  const EllipsoidConstants e = SelectEllipsoid("CGCS2000");
  const Projection projection(e.a, e.f, 1);
  const std::vector<CoordinateTriple> points = Points();
  size_t i = 0;
  for (auto _ : state) {
    double x = 0, y = 0;
    projection.Forward(kCentralMeridian, points[i].second, points[i].first, x, y);
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    i = (i + 1) & 1023;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GeographicLibTransverseMercator(benchmark::State& state) {
  ForwardCalls<GeographicLib::TransverseMercator>(state);
}
BENCHMARK(BM_GeographicLibTransverseMercator);

void BM_GeographicLibTransverseMercatorExact(benchmark::State& state) {
  ForwardCalls<GeographicLib::TransverseMercatorExact>(state);
}
BENCHMARK(BM_GeographicLibTransverseMercatorExact);

}  // namespace

BENCHMARK_MAIN();
