// Which calibration a run of quorvin-apply uses: a calibration file of
// quorvin-report or a result document of Quorvin (--calibration, told apart
// by their content: CalibrationFromFile), or the calibration's own flags,
// with --crs as a shorthand for the projection flags; one place for the
// conversion and the exports alike.
#ifndef QUORVIN_APPLY_APPLYSOURCE_H_
#define QUORVIN_APPLY_APPLYSOURCE_H_

#include <optional>
#include <string>

#include "apply/ApplyRun.h"
#include "apply/CalibrationSource.h"
#include "crs/CrsLookup.h"

namespace quorvin {

struct ApplySource {
  LoadedCalibration loaded;
  std::optional<GaussKrugerCrs> crs;  // the grid of --crs, when given
  std::string name;  // the stem of the calibration's file ("site" for
                     // dir/site.json), "site" when the flags came from the
                     // command line
};

// Loads the calibration options name. With --crs and the calibration's flags,
// the CRS sets the projection flags (a projection flag given with it must
// agree); with --crs and a calibration file or result document, its
// projection must be the CRS's. False, with *error (one line), when both
// sources or neither are given, the source cannot be read or rebuilt, or
// --crs is refused or
// disagrees.
bool LoadApplySource(const ApplyOptions& options, ApplySource* source, std::string* error);

}  // namespace quorvin

#endif  // QUORVIN_APPLY_APPLYSOURCE_H_
