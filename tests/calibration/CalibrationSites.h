// Small synthetic sites for the calibration's tests: designs whose local grid
// is the projected one turned, scaled and shifted, with planted noise.
#ifndef QUORVIN_TESTS_CALIBRATION_CALIBRATIONSITES_H_
#define QUORVIN_TESTS_CALIBRATION_CALIBRATIONSITES_H_

#include <cmath>
#include <string>
#include <vector>

#include "calibration/Calibrate.h"
#include "geodesy/Ellipsoid.h"
#include "geodesy/GaussKruger.h"

namespace quorvin {

struct Planted {
  const char* name;
  double east, north, height;     // projected position (m) and geodetic height
  double noiseE, noiseN, noiseH;  // added to the local point, m
};

// The choices of a test's design besides its points: the selectors, the
// models chosen over them, the use of each point (points beyond it are used
// in both fits), the tolerances.
struct Choices {
  FitSelection fits;
  ModelChoice horizontal;
  ModelChoice height;
  std::vector<PointUse> use;
  double htol = 0.02;
  double vtol = 0.03;
};

// The projection of the test sites: CGCS2000, central meridian 117 E.
inline projectinfo SiteProjection() {
  projectinfo p;
  p.ellipsoidName = "CGCS2000";
  p.centralMeridian = 117;
  p.falseEasting = 500000;
  return p;
}

// A design whose geodetic points project to 500000 + east, 4300000 + north
// (to the projection's round trip of a nanometre) and whose local grid is
// the projected one turned by 0.01 degree clockwise, scaled by 1 + 12 ppm
// and shifted, with the given noise; heights are the geodetic ones plus 30
// m, tilted by 10 ppm to the east.
inline CalibrationDesign MakeDesign(const std::vector<Planted>& points,
                                    const Choices& choices = Choices()) {
  CalibrationDesign design;
  design.projection = SiteProjection();
  const EllipsoidConstants e = SelectEllipsoid("CGCS2000");
  const GaussKrugerProjection grid(117, 500000, 0, e.a, e.f, 0);
  const double theta = 0.01 * 3.141592653589793 / 180.0;
  const double scale = 1.000012;
  for (const Planted& p : points) {
    ControlPoint geodetic;
    grid.Inverse(500000.0 + p.east, 4300000.0 + p.north, &geodetic.x, &geodetic.y);
    geodetic.z = p.height;
    geodetic.name = p.name;
    ControlPoint local;
    local.x = 20000.0 + scale * (p.east * std::cos(theta) + p.north * std::sin(theta)) + p.noiseE;
    local.y = 30000.0 + scale * (p.north * std::cos(theta) - p.east * std::sin(theta)) + p.noiseN;
    local.z = p.height + 30.0 + 10e-6 * p.east + p.noiseH;
    local.name = p.name;
    design.geodetic.push_back(geodetic);
    design.local.push_back(local);
  }
  design.selected = choices.fits;
  design.horizontal = choices.horizontal;
  design.height = choices.height;
  for (std::size_t i = 0; i < choices.use.size(); ++i) {
    if (choices.use[i] == PointUse::kBoth) continue;
    UseEntry entry;
    entry.byPosition = true;
    entry.position = i + 1;
    entry.use = choices.use[i];
    entry.text = "#" + std::to_string(i + 1);
    design.use.push_back(entry);
  }
  design.htol = choices.htol;
  design.vtol = choices.vtol;
  return design;
}

// The reviewed calibration of a site, fitted in closed form.
inline CalibrationResult Analyse(const std::vector<Planted>& points,
                                 const Choices& choices = Choices()) {
  return Calibrate(MakeDesign(points, choices));
}

// Eight good points a few millimetres off the model, around a 1 km site.
inline std::vector<Planted> GoodSite() {
  return {
      {"P1", 0, 0, 40, 0.003, -0.002, 0.004},       {"P2", 1000, 0, 42, -0.002, 0.003, -0.003},
      {"P3", 1000, 1000, 45, 0.001, -0.004, 0.002}, {"P4", 0, 1000, 41, -0.003, 0.001, -0.004},
      {"P5", 500, 500, 43, 0.002, 0.002, 0.003},    {"P6", 500, -200, 44, -0.001, -0.003, -0.002},
      {"P7", 1200, 500, 46, 0.004, 0.001, 0.001},   {"P8", -200, 500, 39, -0.004, 0.002, -0.001},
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

#endif  // QUORVIN_TESTS_CALIBRATION_CALIBRATIONSITES_H_
