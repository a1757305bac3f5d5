// Synthetic control points for the benchmarks: n points over a square site a
// few kilometres wide (metres), the local grid a 30-degree site grid of the
// projected one at scale 1.00002, heights tilted and shifted by 10.9 m, with
// misfits from a deterministic sequence (no random generator, so runs are
// comparable).
#ifndef QUORVIN_BENCH_BENCHSITE_H_
#define QUORVIN_BENCH_BENCHSITE_H_

#include <algorithm>
#include <cmath>
#include <vector>

#include "points/ControlPoints.h"

namespace quorvin {

struct BenchSite {
  std::vector<ControlPoint> projected;
  std::vector<ControlPoint> gauss;
};

// misfit scales the misfits: 1 gives up to 10 mm horizontally and 5 mm in
// height. With blunderAt >= 0 that point's local easting and height are
// 0.2 m off as well.
inline BenchSite MakeBenchSite(int n, double misfit, int blunderAt = -1) {
  BenchSite site;
  const double side = 2000.0 * std::max(1.0, std::log10(n));
  const double c = std::cos(30 * 3.141592653589793 / 180);
  const double s = std::sin(30 * 3.141592653589793 / 180);
  for (int i = 0; i < n; ++i) {
    const double u = std::fmod(i * 0.618033988749895, 1.0) - 0.5;
    const double v = std::fmod(i * 0.414213562373095, 1.0) - 0.5;
    const double w = std::fmod(i * 0.732050807568877, 1.0) - 0.5;
    const double dx = side * u, dy = side * v;
    const double off = i == blunderAt ? 0.2 : 0.0;
    const ControlPoint p{512345.678 + dx, 4312345.678 + dy, 20 + 30 * w, "P"};
    const ControlPoint g{1000 + 1.00002 * (dx * c + dy * s) + 0.02 * misfit * w + off,
                         2000 + 1.00002 * (dy * c - dx * s) - 0.02 * misfit * u,
                         p.z + 10.9 + 2e-5 * dx - 1.5e-5 * dy + 0.01 * misfit * v + off, "G"};
    site.projected.push_back(p);
    site.gauss.push_back(g);
  }
  return site;
}

}  // namespace quorvin

#endif  // QUORVIN_BENCH_BENCHSITE_H_
