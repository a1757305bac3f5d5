// The runs of quorvin-apply that write something other than converted
// points: a calibration exported for other tools (--export), and the flag
// lines of an EPSG code (--flags-for).
#ifndef QUORVIN_APPLY_EXPORTRUN_H_
#define QUORVIN_APPLY_EXPORTRUN_H_

#include "apply/ApplyRun.h"

namespace quorvin {

// Writes the calibration of options (LoadApplySource) as options.exportKind
// says (Exports.h) to options.output (replaced only when the whole text is
// written) or standard output. Notes go to standard error: a horizontal or
// height fit the calibration lacks, a height model that a WKT CRS leaves out.
// Returns 0 when the export was written; 1 for a refused option (an unknown
// kind, --input given), an unusable calibration, a quadratic surface for
// proj, control points that do not pair for geojson and csv, or an output
// that cannot be written (one line on standard error says which).
int RunExport(const ApplyOptions& options);

// Writes the flag lines of options.flagsFor (CrsFlagLines) to options.output
// or standard output. Returns 0, or 1 with one line on standard error when
// the code is refused (LookUpGaussKrugerCrs) or the output cannot be written.
int RunFlagsFor(const ApplyOptions& options);

}  // namespace quorvin

#endif  // QUORVIN_APPLY_EXPORTRUN_H_
