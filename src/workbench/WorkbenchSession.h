// What the workbench page asks of the C++ core, one operation at a time: a
// session holds the design and its calibration, and each call takes a JSON
// request and gives a JSON reply. The page's script only draws what the
// replies hold and passes the user's choices on; every figure, text, file
// and command line is made here, by the code the programs run:
//   "zones"      the Chinese Gauss-Krüger grids (ChineseZoneGrids) and the
//                ellipsoids' names (KnownEllipsoidNames)
//   "readPoints" a dropped point file read as --geodetic-file or
//                --local-file reads it: {"text", "name", "kind": "geodetic"
//                or "local", "columns"} -> {"ok", "points" | "error"}
//   "newDesign"  a design of dropped files: {"projection", "geodetic",
//                "local" (points as readPoints gives them), "geodeticFile",
//                "localFile", "geodeticColumns", "localColumns"} ->
//                {"design"}: similarity and inclined plane chosen, the
//                command quorvin-report with the projection's flags and the
//                point files
//   "calibrate"  {"design"} (a whole WorkbenchDesign document) or
//                {"choices", "given"} (the choices of the design held) ->
//                the view (WorkbenchView.h)
//   "rows"       {"first", "count"} -> {"rows": [the point table's rows]}
//   "setUse"     {"point" (from 0), "use"} -> {"use": the --use text with
//                that point's use changed}
//   "save"       {} -> {"ok", "text" | "error"}: the calibration file
//                quorvin-report --save writes for the design
//   "apply"      {"text", "name", "to": "local" or "geodetic", "columns",
//                "decimals", "margin"} -> {"ok", "output" | "error",
//                "messages"}: the lines quorvin-apply --calibration=(the
//                saved file) writes for that input
//   "figures"    {} -> every residual, check residual and statistic as
//                numbers (metres, or the local unit), for comparing
// A reply to a request that cannot be read is {"ok": false, "error"}.
#ifndef QUORVIN_WORKBENCH_WORKBENCHSESSION_H_
#define QUORVIN_WORKBENCH_WORKBENCHSESSION_H_

#include <string>

#include "calibration/Calibrate.h"
#include "workbench/WorkbenchDesign.h"

namespace quorvin {

struct WorkbenchSession {
  bool loaded = false;  // a design was given
  WorkbenchDesign design;
  bool calibrated = false;  // result is the design's calibration
  CalibrationResult result;
  std::string reply;  // the last reply, for callers that take it by pointer
};

// Carries out operation op (see above) with the request input (JSON) and
// returns the reply (JSON).
std::string WorkbenchCall(WorkbenchSession* session, const std::string& op,
                          const std::string& input);

}  // namespace quorvin

#endif  // QUORVIN_WORKBENCH_WORKBENCHSESSION_H_
