// What a run's input holds that the run goes on with but that the user
// should hear of: list fields that are not numbers or not finite, fields
// left over at the end of a list, numbers split by a thousands separator,
// point names that are not UTF-8 (mended here), fits that cannot pair the
// lists, and projection input outside its domain. Nothing here changes how
// the lists are read or what the run computes; only the names are mended,
// so that every output stays UTF-8.
#ifndef QUORVIN_DRIVER_INPUTWARNINGS_H_
#define QUORVIN_DRIVER_INPUTWARNINGS_H_

#include <string>
#include <vector>

#include "driver/RunDriver.h"
#include "geodesy/GridProjector.h"
#include "points/ControlPoints.h"

namespace quorvin {

// The warnings about the parsed lists *gauss and *lonlat (parsed from
// flags.GAUSSpoints and flags.Lonlatpoints) and the projection parameters
// info, each one line for standard error starting "warning: ", in this
// order: per list (GAUSSpoints, then Lonlatpoints) its fields that are not
// numbers, its non-finite numbers, its leftover fields and the numbers that
// read as split at a thousands separator (nothing for an empty list text:
// the points came from a point file); the names that were not UTF-8 (one
// line for both lists); a selector that differs from TGO or surface only in
// letter case or blanks; a selected fit that cannot run because the lists
// do not pair by position (an "error: " line naming the first point without
// a partner; only when pairedByPosition); the projection parameters; the
// geodetic points outside the projection's domain. Every name in *gauss and
// *lonlat
// comes back as valid UTF-8 (RepairNames); nothing else is changed.
std::vector<std::string> InputWarnings(const RunFlags& flags, const projectinfo& info,
                                       std::vector<ControlPoint>* gauss,
                                       std::vector<ControlPoint>* lonlat,
                                       bool pairedByPosition = true,
                                       const PointOrigins& origins = PointOrigins());

}  // namespace quorvin

#endif  // QUORVIN_DRIVER_INPUTWARNINGS_H_
