// Writes docs/accuracy.md: how far the Gauss–Krüger series of the projection
// departs from the exact transverse Mercator, by latitude and by distance from
// the central meridian.
//
//   accuracy_table                print the table on standard output
//   accuracy_table --write PATH   write it to PATH
//   accuracy_table --check PATH   exit 1 unless PATH holds exactly this table
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <GeographicLib/TransverseMercatorExact.hpp>

#include "geodesy/Ellipsoid.h"
#include "geodesy/GaussKruger.h"

using namespace quorvin;

namespace {

const double kLatitudes[] = {0, 10, 20, 30, 40, 50, 60};            // degrees
const double kDistances[] = {0.5, 1, 1.5, 2, 3, 4, 5, 6};           // degrees
const char* const kEllipsoidNames[] = {"CGCS2000", "XIAN80", "BJ54", "WGS84"};
constexpr double kCentralMeridian = 117;    // degrees
constexpr double kFalseEasting = 500000;    // m

struct Difference {
  double easting = 0;   // m
  double northing = 0;  // m
};

// Largest |series - exact| at this latitude and distance from the central
// meridian, over both hemispheres, both sides of the meridian and every
// ellipsoid.
Difference Worst(double latitude, double distance) {
  Difference worst;
  for (const char* name : kEllipsoidNames) {
    const EllipsoidConstants e = SelectEllipsoid(name);
    const GeographicLib::TransverseMercatorExact exact(e.a, e.f, 1);
    for (double hemisphere : {1.0, -1.0}) {
      for (double side : {1.0, -1.0}) {
        const double B = hemisphere * latitude;
        const double L = kCentralMeridian + side * distance;
        double x = 0, y = 0, easting = 0, northing = 0;
        exact.Forward(kCentralMeridian, B, L, x, y);
        GaussKrugerForward(L, B, kCentralMeridian, kFalseEasting, 0, e.a, e.f,
                           0, &easting, &northing);
        worst.easting =
            std::max(worst.easting, std::fabs(easting - kFalseEasting - x));
        worst.northing = std::max(worst.northing, std::fabs(northing - y));
      }
    }
  }
  return worst;
}

std::string Table() {
  std::ostringstream out;
  out << "# Accuracy of the Gauss–Krüger series\n"
         "\n"
         "Quorvin projects with the truncated Gauss–Krüger power series (terms "
         "up to the\n"
         "fifth power of the longitude difference for the easting, the sixth "
         "for the\n"
         "northing, meridian arc to the sixth power of the eccentricity, scale "
         "1 on the\n"
         "central meridian). The table compares it with the exact transverse "
         "Mercator\n"
         "projection (GeographicLib's `TransverseMercatorExact`, scale 1 on "
         "the central\n"
         "meridian). Each cell holds the largest easting and the largest "
         "northing\n"
         "difference, in millimetres, at that latitude and that distance from "
         "the\n"
         "central meridian, taken over both hemispheres, both sides of the "
         "meridian and\n"
         "the ellipsoids CGCS2000, XIAN80 (IAG 1975), BJ54 (Krassovsky 1940) "
         "and WGS84.\n"
         "\n"
         "The easting error grows quickly with the distance from the central "
         "meridian\n"
         "(about the seventh power). The northing error near the central "
         "meridian is\n"
         "that of the meridian arc, which grows with the latitude to about "
         "0.8 mm at\n"
         "60 degrees; it is the same for every point of that latitude, so an "
         "origin\n"
         "latitude adds the arc error at the origin to it.\n"
         "\n"
         "Easting / northing difference, mm:\n"
         "\n";
  out << "| latitude |";
  for (double d : kDistances) {
    char cell[32];
    std::snprintf(cell, sizeof cell, " %g° |", d);
    out << cell;
  }
  out << "\n|---:|";
  for (size_t i = 0; i < std::size(kDistances); ++i) out << "---:|";
  out << "\n";
  double withinMillimetre = 0;  // farthest column with every cell below 1 mm
  bool allBelow = true;
  for (double distance : kDistances) {
    for (double latitude : kLatitudes) {
      const Difference d = Worst(latitude, distance);
      if (d.easting >= 1e-3 || d.northing >= 1e-3) allBelow = false;
    }
    if (allBelow) withinMillimetre = distance;
  }
  for (double latitude : kLatitudes) {
    char cell[64];
    std::snprintf(cell, sizeof cell, latitude == 0 ? "| %g° |" : "| ±%g° |",
                  latitude);
    out << cell;
    for (double distance : kDistances) {
      const Difference d = Worst(latitude, distance);
      std::snprintf(cell, sizeof cell, " %.3f / %.3f |", d.easting * 1e3,
                    d.northing * 1e3);
      out << cell;
    }
    out << "\n";
  }
  char summary[160];
  std::snprintf(summary, sizeof summary,
                "\nUp to %g degrees from the central meridian every listed "
                "difference is below\none millimetre.\n",
                withinMillimetre);
  out << summary;
  out << "\n"
         "Regenerate this file from a build configured with "
         "`-DQUORVIN_BUILD_TESTS=ON`:\n"
         "\n"
         "    cmake --build BUILD --target accuracy_table\n"
         "    BUILD/tools/accuracy_table --write docs/accuracy.md\n"
         "\n"
         "The test `accuracy_table_is_current` fails when this file no longer "
         "matches\n"
         "what the program prints.\n";
  return out.str();
}

bool ReadFile(const char* path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string table = Table();
  if (argc == 1) {
    std::fwrite(table.data(), 1, table.size(), stdout);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
    std::ofstream out(argv[2], std::ios::binary);
    out << table;
    out.close();
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--check") == 0) {
    std::string current;
    if (!ReadFile(argv[2], &current)) {
      std::fprintf(stderr, "cannot read %s\n", argv[2]);
      return 1;
    }
    if (current != table) {
      std::fprintf(stderr,
                   "%s is out of date; regenerate it with accuracy_table "
                   "--write %s\n",
                   argv[2], argv[2]);
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "usage: %s [--write PATH | --check PATH]\n", argv[0]);
  return 2;
}
