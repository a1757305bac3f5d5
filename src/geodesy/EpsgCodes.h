// The EPSG codes of China's standard Gauss–Krüger grids on CGCS2000, Xian
// 1980 and Beijing 1954: which registered projected coordinate reference
// systems a projection's parameters define, worked out from the zone rules
// rather than looked up.
//
// The rules: 6-degree zones 13 to 23 with central meridian 6n - 3 degrees,
// 3-degree zones 25 to 45 with central meridian 3n degrees; false easting
// 500000 m, or the zone number in front of it (n * 1000000 + 500000 m);
// false northing 0, origin latitude 0, scale 1 on the central meridian (no
// projection height). Each datum registers four runs of codes, one per zone
// width with and without the zone number. (The registered systems list the
// northing first; the projection is the same.)
#ifndef QUORVIN_GEODESY_EPSGCODES_H_
#define QUORVIN_GEODESY_EPSGCODES_H_

#include <vector>

#include "geodesy/GridProjector.h"

namespace quorvin {

// One registered system that a projection matches.
struct EpsgMatch {
  int code = 0;                     // e.g. 4549
  const char* datum = "";           // "CGCS2000", "Xian 1980", "Beijing 1954" (N_)
  int zoneWidth = 0;                // degrees: 3 or 6
  int zone = 0;                     // the zone number
  bool zoneInFalseEasting = false;  // false easting n * 1000000 + 500000 m
};

// The codes whose definition projection matches exactly: the ellipsoid by
// its name (CGCS2000 or cgcs2000, XIAN80, BJ54; any other name, WGS84
// included, matches none), a central meridian and offsets that follow the
// zone rules, origin latitude and projection height 0. A meridian that is
// both a 6-degree and a 3-degree zone's (every 6-degree one is) gives two
// codes without the zone number, the 6-degree one first: both define the
// same projection. Empty when nothing matches.
std::vector<EpsgMatch> MatchEpsgCodes(const projectinfo& projection);

}  // namespace quorvin

#endif  // QUORVIN_GEODESY_EPSGCODES_H_
