// Writes a generated site as a Quorvin flag file on standard output, for the
// workbench's browser tests and benchmark:
//   make_site KIND N
// KIND: similarity (a horizontal similarity and an inclined plane), rigid
// (no scale: the rigid fit beside the plane), plane (a steeper tilt),
// surface (a curved geoid: the quadratic surface), shift (a constant
// height offset). N points (at least 8) spread over a few kilometres near
// 116 E, 39 N on CGCS2000, zone 116; the local grid is the projected one
// turned, scaled (not for rigid) and shifted, with misfits of a few
// millimetres from a fixed sequence, and point 5 a blunder (6 cm east,
// 8 cm up). The projection is the project's own (GridProjector), so the
// programs and the page see consistent points; coordinates are written
// with 10 decimals of degree and 4 of metre.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "geodesy/GridProjector.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_site similarity|rigid|plane|surface|shift N\n");
    return 2;
  }
  const std::string kind = argv[1];
  const int n = std::atoi(argv[2]);
  if (n < 8 || (kind != "similarity" && kind != "rigid" && kind != "plane" && kind != "surface" &&
                kind != "shift")) {
    std::fprintf(stderr, "make_site: unknown kind or fewer than 8 points\n");
    return 2;
  }
  quorvin::GridProjector projector;
  projector.info.ellipsoidName = "CGCS2000";
  projector.info.centralMeridian = 116;
  projector.info.falseEasting = 500000;
  const double spread = 0.03 * std::max(1.0, std::log10(static_cast<double>(n)));
  const double turn = 0.7 * 3.141592653589793 / 180;
  const double scale = kind == "rigid" ? 1.0 : 1.000015;
  std::string lonlat, gauss;
  char text[256];
  for (int i = 0; i < n; ++i) {
    const double u = std::fmod(i * 0.618033988749895, 1.0) - 0.5;
    const double v = std::fmod(i * 0.414213562373095, 1.0) - 0.5;
    const double w = std::fmod(i * 0.732050807568877, 1.0) - 0.5;
    const double lon = 116.02 + spread * u, lat = 39.01 + spread * v * 0.8;
    const double h = -3.5 + 2 * w;
    quorvin::CoordinateTriple g{lon, lat, h}, p{};
    projector.GeodeticToGrid(g, &p);
    const double dx = p.first - 501700, dy = p.second - 4319000;
    double e = 1200 + scale * (dx * std::cos(turn) + dy * std::sin(turn)) + 0.004 * w;
    const double nn = 3400 + scale * (dy * std::cos(turn) - dx * std::sin(turn)) - 0.003 * u;
    double z = h + 11.2 + 0.004 * v;
    if (kind == "plane" || kind == "similarity" || kind == "rigid") z += 2.5e-5 * dx - 1.8e-5 * dy;
    if (kind == "plane") z += 4e-5 * dx;
    if (kind == "surface") z += 1.5e-9 * dx * dx - 2e-9 * dx * dy + 1e-9 * dy * dy + 1e-5 * dx;
    if (i == 4) {
      e += 0.06;
      z += 0.08;
    }
    std::snprintf(text, sizeof text, "%sP%d,%.10f,%.10f,%.4f", i == 0 ? "" : ",", i + 1, lon, lat,
                  h);
    lonlat += text;
    std::snprintf(text, sizeof text, "%sP%d,%.4f,%.4f,%.4f", i == 0 ? "" : ",", i + 1, e, nn, z);
    gauss += text;
  }
  std::printf(
      "--Lonlatpoints=%s\n--GAUSSpoints=%s\n--centralMeridianLongitude=116\n"
      "--ellipsoid=CGCS2000\n--planefitdefine=TGO\n--altfitdefine=%s\n",
      lonlat.c_str(), gauss.c_str(), kind == "surface" ? "surface" : "TGO");
  return 0;
}
