// Small synthetic sites for the report's tests: prepared runs whose local
// grid is the projected one turned, scaled and shifted, with planted noise.
#ifndef QUORVIN_TESTS_REPORT_REPORTSITES_H_
#define QUORVIN_TESTS_REPORT_REPORTSITES_H_

#include <cmath>
#include <vector>

#include "driver/RunDriver.h"

namespace quorvin {

struct Planted {
  const char* name;
  double east, north, height;  // projected position (m) and geodetic height
  double noiseE, noiseN, noiseH;  // added to the local point, m
};

// A prepared run whose local grid is the projected one turned by 0.01 degree
// clockwise, scaled by 1 + 12 ppm and shifted, with the given noise; heights
// are the geodetic ones plus 30 m, tilted by 10 ppm to the east.
inline PreparedRun MakeRun(const std::vector<Planted>& points) {
  PreparedRun run;
  const double theta = 0.01 * 3.141592653589793 / 180.0;
  const double scale = 1.000012;
  for (const Planted& p : points) {
    ControlPoint projected;
    projected.x = 500000.0 + p.east;
    projected.y = 4300000.0 + p.north;
    projected.z = p.height;
    projected.name = p.name;
    ControlPoint gauss;
    gauss.x = 20000.0 +
              scale * (p.east * std::cos(theta) + p.north * std::sin(theta)) +
              p.noiseE;
    gauss.y = 30000.0 +
              scale * (p.north * std::cos(theta) - p.east * std::sin(theta)) +
              p.noiseN;
    gauss.z = p.height + 30.0 + 10e-6 * p.east + p.noiseH;
    gauss.name = p.name;
    run.projected.push_back(projected);
    run.lonlat.push_back(projected);  // as if geodetic: only its count is read
    run.gauss.push_back(gauss);
  }
  return run;
}

// Eight good points a few millimetres off the model, around a 1 km site.
inline std::vector<Planted> GoodSite() {
  return {
      {"P1", 0, 0, 40, 0.003, -0.002, 0.004},
      {"P2", 1000, 0, 42, -0.002, 0.003, -0.003},
      {"P3", 1000, 1000, 45, 0.001, -0.004, 0.002},
      {"P4", 0, 1000, 41, -0.003, 0.001, -0.004},
      {"P5", 500, 500, 43, 0.002, 0.002, 0.003},
      {"P6", 500, -200, 44, -0.001, -0.003, -0.002},
      {"P7", 1200, 500, 46, 0.004, 0.001, 0.001},
      {"P8", -200, 500, 39, -0.004, 0.002, -0.001},
  };
}

// Four points on the corners of a 1 km square, with residual patterns that
// no similarity and no plane can absorb: the fits leave exactly the planted
// noise, and every point has the same leverage, so a check residual is the
// fitted one divided by (1 - leverage): twice it for the similarity (four
// parameters over eight coordinates), four times it for the plane (three over
// four heights).
inline std::vector<Planted> SquareSite() {
  // Horizontal noise d (1, -1, 1, -1) + s (x, -y) + t (y, x) per corner, with
  // d = 3 mm, s = 1 mm, t = 0.5 mm, x and y the corner's unit position;
  // height noise 5 mm (1, -1, 1, -1).
  return {
      {"A", 500, 500, 40, 0.0045, -0.0005, 0.005},
      {"B", -500, 500, 40, -0.0035, -0.0015, -0.005},
      {"C", -500, -500, 40, 0.0015, 0.0005, 0.005},
      {"D", 500, -500, 40, -0.0025, 0.0015, -0.005},
  };
}

}  // namespace quorvin

#endif  // QUORVIN_TESTS_REPORT_REPORTSITES_H_
