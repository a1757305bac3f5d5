// Cost of projecting one geodetic point: GeodeticToGrid (ellipsoid lookup by
// name, projection-height enlargement and the Gauss–Krüger series) against
// GeographicLib's Krüger series (TransverseMercator) and its exact transverse
// Mercator (TransverseMercatorExact), on the same points, so the ratios show in
// one run. Times are per call.
//
// And back: the series' own inverse (GaussKrugerProjection::Inverse, Newton's
// method on the forward series from Snyder's inverse series, exact to the
// doubles the series can reach) beside its forward and beside GeographicLib's
// direct Krüger inverse (TransverseMercator::Reverse, no iteration), on grid
// points of the same zone and on those of a small site near the central
// meridian, as quorvin-apply --to=geodetic meets them.
#include <benchmark/benchmark.h>

#include <GeographicLib/TransverseMercator.hpp>
#include <GeographicLib/TransverseMercatorExact.hpp>
#include <cmath>
#include <vector>

#include "geodesy/Ellipsoid.h"
#include "geodesy/GaussKruger.h"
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

// Grid points to invert: the forward series of the zone's points, or of 1024
// points of a site 6 km across, 2 to 9 km west of the central meridian at 39
// degrees north, moved off the series' own outputs by a fraction of a
// millimetre (grid coordinates read from a file are no outputs of it).
struct GridPoints {
  std::vector<double> easting, northing;
};
GridPoints GridPointsOf(const GaussKrugerProjection& grid, bool site) {
  GridPoints g;
  const std::vector<CoordinateTriple> points = Points();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double lon = site ? kCentralMeridian - 0.1 + 0.075 * std::fmod(i * 0.618033988749895, 1.0)
                            : points[i].first;
    const double lat =
        site ? 38.98 + 0.06 * std::fmod(i * 0.414213562373095, 1.0) : points[i].second;
    double E = 0, N = 0;
    grid.Forward(lon, lat, &E, &N);
    g.easting.push_back(E + 1e-4 * std::fmod(i * 0.7548776662, 1.0));
    g.northing.push_back(N - 1e-4 * std::fmod(i * 0.5698402910, 1.0));
  }
  return g;
}

GaussKrugerProjection Cgcs2000Grid() {
  const EllipsoidConstants e = SelectEllipsoid("CGCS2000");
  return GaussKrugerProjection(kCentralMeridian, 500000, 0, e.a, e.f, 0);
}

void BM_GaussKrugerForward(benchmark::State& state) {
  const GaussKrugerProjection grid = Cgcs2000Grid();
  const std::vector<CoordinateTriple> points = Points();
  size_t i = 0;
  for (auto _ : state) {
    double E = 0, N = 0;
    grid.Forward(points[i].first, points[i].second, &E, &N);
    benchmark::DoNotOptimize(E);
    benchmark::DoNotOptimize(N);
    i = (i + 1) & 1023;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GaussKrugerForward);

// state.range(0): 1 for the site's points, 0 for the zone's.
void BM_GaussKrugerInverse(benchmark::State& state) {
  const GaussKrugerProjection grid = Cgcs2000Grid();
  const GridPoints g = GridPointsOf(grid, state.range(0) == 1);
  size_t i = 0;
  for (auto _ : state) {
    double L = 0, B = 0;
    const bool solved = grid.Inverse(g.easting[i], g.northing[i], &L, &B);
    benchmark::DoNotOptimize(solved);
    benchmark::DoNotOptimize(L);
    benchmark::DoNotOptimize(B);
    i = (i + 1) & 1023;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GaussKrugerInverse)->Arg(0)->Arg(1);

void BM_GeographicLibTransverseMercatorReverse(benchmark::State& state) {
  const EllipsoidConstants e = SelectEllipsoid("CGCS2000");
  const GeographicLib::TransverseMercator projection(e.a, e.f, 1);
  const GridPoints g = GridPointsOf(Cgcs2000Grid(), state.range(0) == 1);
  size_t i = 0;
  for (auto _ : state) {
    double L = 0, B = 0;
    projection.Reverse(kCentralMeridian, g.easting[i] - 500000, g.northing[i], B, L);
    benchmark::DoNotOptimize(L);
    benchmark::DoNotOptimize(B);
    i = (i + 1) & 1023;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GeographicLibTransverseMercatorReverse)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
