#include "geodesy/EpsgCodes.h"

#include "text/Translate.h"

namespace quorvin {

namespace {

// The first code of each run of a datum: 6-degree zones 13-23 with the zone
// number, 6-degree without it, 3-degree zones 25-45 with it, 3-degree
// without it. Within a run the codes follow the zones.
struct DatumCodes {
  const char* ellipsoidName;
  const char* datum;
  int sixWithZone, sixPlain, threeWithZone, threePlain;
};

constexpr DatumCodes kDatums[] = {
    {"CGCS2000", N_("CGCS2000"), 4491, 4502, 4513, 4534},
    {"cgcs2000", N_("CGCS2000"), 4491, 4502, 4513, 4534},
    {"XIAN80", N_("Xian 1980"), 2327, 2338, 2349, 2370},
    {"BJ54", N_("Beijing 1954"), 21413, 21453, 2401, 2422},
};

struct ZoneSystem {
  int width, first, last;  // zone width (degrees) and zone numbers
  int offset;              // central meridian = width * n - offset
};

constexpr ZoneSystem kSix{6, 13, 23, 3};
constexpr ZoneSystem kThree{3, 25, 45, 0};

// The zone of system whose central meridian is exactly meridian, or 0.
int ZoneOf(const ZoneSystem& system, double meridian) {
  for (int n = system.first; n <= system.last; ++n) {
    if (meridian == static_cast<double>(system.width * n - system.offset)) return n;
  }
  return 0;
}

}  // namespace

std::vector<EpsgMatch> MatchEpsgCodes(const projectinfo& projection) {
  std::vector<EpsgMatch> matches;
  const DatumCodes* datum = nullptr;
  for (const DatumCodes& d : kDatums) {
    if (projection.ellipsoidName == d.ellipsoidName) datum = &d;
  }
  if (datum == nullptr || projection.falseNorthing != 0.0 || projection.originLatitude != 0.0 ||
      projection.projectionHeight != 0.0) {
    return matches;
  }
  struct Run {
    const ZoneSystem& system;
    int withZone, plain;
  };
  for (const Run& run : {Run{kSix, datum->sixWithZone, datum->sixPlain},
                         Run{kThree, datum->threeWithZone, datum->threePlain}}) {
    const int zone = ZoneOf(run.system, projection.centralMeridian);
    if (zone == 0) continue;
    EpsgMatch match;
    match.datum = datum->datum;
    match.zoneWidth = run.system.width;
    match.zone = zone;
    const int index = zone - run.system.first;
    if (projection.falseEasting == 500000.0) {
      match.code = run.plain + index;
    } else if (projection.falseEasting == zone * 1000000.0 + 500000.0) {
      match.code = run.withZone + index;
      match.zoneInFalseEasting = true;
    } else {
      continue;
    }
    matches.push_back(match);
  }
  return matches;
}

}  // namespace quorvin
