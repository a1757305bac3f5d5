// What the workbench page asks of the C++ core, one operation at a time: a
// session holds the design and its calibration, and each call takes a JSON
// request and gives a JSON reply. The page's script only draws what the
// replies hold and passes the user's choices on; every figure, text, file
// and command line is made here, by the code the programs run:
//   "zones"      the Chinese Gauss-Krüger grids (ChineseZoneGrids) and the
//                ellipsoids' names (KnownEllipsoidNames)
//   "readPoints" a dropped point file (its bytes as the call's data) read
//                as --geodetic-file or --local-file reads it: {"name",
//                "kind": "geodetic" or "local", "columns"} -> {"ok",
//                "points" | "error"}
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
//   "save"       {} -> {"ok", "bytes" | "error"}: the calibration file
//                quorvin-report --save writes for the design, as the
//                session's data
//   "apply"      {"name", "to": "local" or "geodetic", "columns",
//                "decimals", "margin"} with the point file's bytes as the
//                call's data -> {"ok", "bytes", "points", "messages" |
//                "error"}: the bytes quorvin-apply --calibration=(the saved
//                file) writes for that input, as the session's data
//   "figures"    {} -> every residual, check residual and statistic as
//                numbers (metres, or the local unit), for comparing
// A reply to a request that cannot be read is {"ok": false, "error"}.
#ifndef QUORVIN_REPORT_WORKBENCH_WORKBENCHSESSION_H_
#define QUORVIN_REPORT_WORKBENCH_WORKBENCHSESSION_H_

#include <string>

#include "calibration/Calibrate.h"
#include "report/workbench/WorkbenchDesign.h"

namespace quorvin {

struct WorkbenchSession {
  bool loaded = false;  // a design was given
  WorkbenchDesign design;
  bool calibrated = false;  // result is the design's calibration
  CalibrationResult result;
  std::string reply;  // the last reply, for callers that take it by pointer
  std::string data;   // the bytes the last save or apply gave
};

// Carries out operation op (see above) with the request input (JSON) and
// the bytes of a file (data, for readPoints and apply) and returns the
// reply (JSON). Files go in and come out as bytes, not as JSON strings, so
// that a name in GBK or a line end reaches the core and the download as it
// stands.
std::string WorkbenchCall(WorkbenchSession* session, const std::string& op,
                          const std::string& input, const std::string& data = std::string());

}  // namespace quorvin

#endif  // QUORVIN_REPORT_WORKBENCH_WORKBENCHSESSION_H_
