// One run of quorvin-apply: a calibration carried to the points of a file,
// from GNSS to the site grid or back, streamed in blocks of lines over
// several threads with the output in input order.
#ifndef QUORVIN_APPLY_APPLYRUN_H_
#define QUORVIN_APPLY_APPLYRUN_H_

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "driver/DesignFlags.h"
#include "driver/RunDriver.h"

namespace quorvin {

// The values of a run, from quorvin-apply's flags.
struct ApplyOptions {
  std::string calibration;    // a calibration file or a result document; empty: the flags
  RunFlags calibrationFlags;  // the calibration's own flags, when given
  DesignFlags design;         // the design flags beside them
  bool calibrationFlagsGiven = false;
  std::vector<std::string> givenCalibrationFlags;  // their names, when given
  std::string flagFile;                            // the --flagfile the flags came from, if any
  std::string crs;  // EPSG:NNNN for the projection flags; empty: none
  // What the run does instead of converting points: an export of the
  // calibration (proj, wkt, geojson, csv), or the flag lines of an EPSG code.
  std::string exportKind;
  std::string name;          // the site grid's name in exports; empty: the file's
  std::string flagsFor;      // EPSG:NNNN
  std::string to = "local";  // "local" or "geodetic"
  std::string input;         // empty or "-": standard input
  std::string output;        // empty or "-": standard output
  std::string columns = "name,E,N,H";
  std::string decimals = "4";
  // Whether each converted point gets the standard deviations the
  // calibration predicts for it (calibration/PointPrecision.h).
  bool precision = false;
  std::string outside = "warn";  // or "refuse"
  double margin = 10;            // percent of the control area's size
  int threads = 0;               // 0: one per core
  // What the converted points and --export=csv are written in: utf-8,
  // utf-8-bom or gb18030 (OutputEncoding.h).
  std::string encoding = "utf-8";
  // The flags' values as they were written (FlagFileCheck::values), which
  // refusals quote; a flag without one is shown by its value.
  std::map<std::string, std::string> flagTexts;
  // Where messages go (standard error; a fuzzer or test may catch them).
  std::FILE* messages = stderr;
  // Bytes of input per block; 0 chooses from the number of threads. Small
  // values serve tests of the block joins.
  std::size_t blockBytes = 0;
};

// The input line length beyond which a file is refused (bytes).
constexpr std::size_t kMaxLineBytes = 1 << 20;

// Runs the conversion. Messages go to standard error, the points to the
// output. Returns the exit status: 0 when every point was converted and
// written; 1 for a refused option (--encoding among them), an unusable calibration, an unreadable
// or bad input line (FILE:LINE: ...), an output that cannot be written, or points outside the
// control area with outside = "refuse"; with precision, also a calibration whose precision cannot
// be predicted (no degrees of freedom, a fit its points do not determine) or that fits nothing. An
// output file is replaced only when the status is 0.
int RunApply(const ApplyOptions& options);

}  // namespace quorvin

#endif  // QUORVIN_APPLY_APPLYRUN_H_
