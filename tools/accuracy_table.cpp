// Writes docs/accuracy.md: how far the Gauss–Krüger series of the projection
// departs from the exact transverse Mercator, by latitude and by distance from
// the central meridian.
//
//   accuracy_table                print the table on standard output
//   accuracy_table --write PATH   write it to PATH
//   accuracy_table --check PATH   exit 1 unless PATH holds exactly this table
#include <GeographicLib/TransverseMercatorExact.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "geodesy/Ellipsoid.h"
#include "geodesy/GaussKruger.h"
#include "geodesy/ProjectionDomain.h"

using namespace quorvin;

namespace {

// The table's latitude bands and distance bands (degrees): each cell holds
// the largest difference over its band of latitude and its band of distance
// from the central meridian, sampled every kLatitudeStep and kDistanceStep.
const double kLatitudes[] = {0, 10, 20, 30, 40, 50, 60};
const double kDistances[] = {0, 0.5, 1, 1.5, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr double kLatitudeStep = 0.5;
constexpr double kDistanceStep = 0.05;
// The latitudes the 10 mm limit holds for, and its resolution (degrees).
constexpr double kLimitLatitude = 80;
constexpr double kLimitStep = 0.01;
const char* const kEllipsoidNames[] = {"CGCS2000", "XIAN80", "BJ54", "WGS84"};
constexpr double kCentralMeridian = 117;  // degrees
constexpr double kFalseEasting = 500000;  // m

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
        GaussKrugerForward(L, B, kCentralMeridian, kFalseEasting, 0, e.a, e.f, 0, &easting,
                           &northing);
        worst.easting = std::max(worst.easting, std::fabs(easting - kFalseEasting - x));
        worst.northing = std::max(worst.northing, std::fabs(northing - y));
      }
    }
  }
  return worst;
}

// The largest difference over a band of latitude and a band of distance.
Difference WorstIn(double latitudeFrom, double latitudeTo, double distanceFrom, double distanceTo) {
  Difference worst;
  for (double B = latitudeFrom; B <= latitudeTo + 1e-9; B += kLatitudeStep) {
    for (double d = distanceFrom; d <= distanceTo + 1e-9; d += kDistanceStep) {
      const Difference w = Worst(B, d);
      worst.easting = std::max(worst.easting, w.easting);
      worst.northing = std::max(worst.northing, w.northing);
    }
  }
  return worst;
}

// The largest easting or northing difference at a distance from the central
// meridian, over every latitude up to kLimitLatitude.
double WorstAt(double distance) {
  double worst = 0;
  for (double B = 0; B <= kLimitLatitude + 1e-9; B += 1.0) {
    const Difference w = Worst(B, distance);
    worst = std::max({worst, w.easting, w.northing});
  }
  return worst;
}

// The distance from the central meridian (degrees, to kLimitStep) up to
// which the series stays within 10 mm of the exact projection at every
// latitude to kLimitLatitude.
double TenMillimetreDistance() {
  double inside = 0, outside = 10;
  while (outside - inside > kLimitStep / 2) {
    const double middle = (inside + outside) / 2;
    (WorstAt(middle) <= 0.010 ? inside : outside) = middle;
  }
  return std::floor(inside / kLimitStep) * kLimitStep;
}

std::string Table() {
  std::ostringstream out;
  out << "# Accuracy of the Gauss–Krüger series\n"
         "\n"
         "Quorvin projects with the truncated Gauss–Krüger power series (terms up to the\n"
         "fifth power of the longitude difference for the easting, the sixth for the\n"
         "northing, meridian arc to the sixth power of the eccentricity, scale 1 on the\n"
         "central meridian). The table compares it with the exact transverse Mercator\n"
         "projection (GeographicLib's `TransverseMercatorExact`, scale 1 on the central\n"
         "meridian). Each cell holds the largest easting and the largest northing\n"
         "difference, in millimetres, over its band of latitude and its band of\n"
         "distance from the central meridian (sampled every 0.5° of latitude and\n"
         "0.05° of longitude), taken over both hemispheres, both sides of the\n"
         "meridian and the ellipsoids CGCS2000, XIAN80 (IAG 1975), BJ54 (Krassovsky\n"
         "1940) and WGS84.\n"
         "\n"
         "The easting error grows quickly with the distance from the central meridian\n"
         "(about the seventh power). The northing error near the central meridian is\n"
         "that of the meridian arc, which grows with the latitude to about 0.8 mm at\n"
         "60 degrees; it is the same for every point of that latitude, so an origin\n"
         "latitude adds the arc error at the origin to it.\n"
         "\n"
         "Easting / northing difference, mm:\n"
         "\n";
  out << "| latitude |";
  for (std::size_t k = 1; k < std::size(kDistances); ++k) {
    char cell[48];
    std::snprintf(cell, sizeof cell, " %g–%g° |", kDistances[k - 1], kDistances[k]);
    out << cell;
  }
  out << "\n|---:|";
  for (std::size_t k = 1; k < std::size(kDistances); ++k) out << "---:|";
  out << "\n";
  double withinMillimetre = 0;  // the farthest band end with every cell below 1 mm
  bool allBelow = true;
  std::string rows;
  Difference cells[std::size(kLatitudes)][std::size(kDistances)];
  for (std::size_t r = 0; r + 1 < std::size(kLatitudes); ++r) {
    for (std::size_t k = 1; k < std::size(kDistances); ++k) {
      cells[r][k] = WorstIn(kLatitudes[r], kLatitudes[r + 1], kDistances[k - 1], kDistances[k]);
    }
  }
  for (std::size_t k = 1; k < std::size(kDistances); ++k) {
    for (std::size_t r = 0; r + 1 < std::size(kLatitudes); ++r) {
      if (cells[r][k].easting >= 1e-3 || cells[r][k].northing >= 1e-3) allBelow = false;
    }
    if (allBelow) withinMillimetre = kDistances[k];
  }
  for (std::size_t r = 0; r + 1 < std::size(kLatitudes); ++r) {
    char cell[64];
    std::snprintf(cell, sizeof cell, "| %g–%g° |", kLatitudes[r], kLatitudes[r + 1]);
    out << cell;
    for (std::size_t k = 1; k < std::size(kDistances); ++k) {
      const Difference& d = cells[r][k];
      std::snprintf(cell, sizeof cell, d.easting < 10 ? " %.3f / %.3f |" : " %.0f / %.3f |",
                    d.easting * 1e3, d.northing * 1e3);
      out << cell;
    }
    out << "\n";
  }
  const double ten = TenMillimetreDistance();
  char summary[900];
  std::snprintf(
      summary, sizeof summary,
      "\nUp to %g degrees from the central meridian every difference is below one\n"
      "millimetre from the equator to 60 degrees of latitude: the 3-degree zones (at\n"
      "most 1.5 degrees from their meridian) and the 6-degree zones (at most 3) of\n"
      "China's grids, and a local meridian through the site, keep within it.\n"
      "\n"
      "Up to %.2f degrees from the central meridian the series stays within 10 mm of\n"
      "the exact projection at every latitude up to %g degrees; beyond it the\n"
      "difference grows quickly, to 0.4 m at 10 degrees. Quorvin and quorvin-report warn of\n"
      "control points beyond it, and quorvin-apply, once with their count, of the\n"
      "points it converts there (`kSeriesWithinTenMillimetres`,\n"
      "src/geodesy/ProjectionDomain.h, which this program checks).\n",
      withinMillimetre, ten, kLimitLatitude);
  out << summary;
  out << "\n"
         "Regenerate this file from a build configured with `-DQUORVIN_BUILD_TESTS=ON`:\n"
         "\n"
         "    cmake --build BUILD --target accuracy_table\n"
         "    BUILD/tools/accuracy_table --write docs/accuracy.md\n"
         "\n"
         "The test `accuracy_table_is_current` fails when this file no longer matches\n"
         "what the program prints, or the programs' limit no longer the 10 mm distance.\n";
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
  const double ten = TenMillimetreDistance();
  if (std::fabs(ten - kSeriesWithinTenMillimetres) > kLimitStep / 2) {
    std::fprintf(stderr,
                 "kSeriesWithinTenMillimetres is %g, but the series stays within 10 mm to "
                 "%.2f degrees\n",
                 kSeriesWithinTenMillimetres, ten);
    return 1;
  }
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
