// One calibration run, from the flag values to the written result document:
// the stages before the fits (shared with the report), the fits that the
// selectors ask for, and the document and its file.
#ifndef QUORVIN_DRIVER_RUNDRIVER_H_
#define QUORVIN_DRIVER_RUNDRIVER_H_

#include <string>
#include <vector>

#include "driver/CalibrationFlags.h"
#include "geodesy/GridProjector.h"
#include "points/ControlPoints.h"
#include "results/ResultDocument.h"

namespace quorvin {

// What the stages before the fits leave: both lists parsed, every geodetic
// point projected (the projected list, which carries the geodetic names),
// and the ellipsoidparam text. Entry i of lonlat and projected is one
// geodetic point, paired with entry i of gauss. The result document's
// records are begun from lonlat once the fits have run (BeginRecords).
struct PreparedRun {
  std::vector<ControlPoint> gauss;
  std::vector<ControlPoint> lonlat;
  std::vector<ControlPoint> projected;
  std::string ellipsoidparam;
};

// The projection the flags define: centralMeridianLongitude,
// centralOriginLatitude, ellipsoid, surfaceheight, xoffset and yoffset, as
// they stand.
projectinfo ProjectionFromFlags(const RunFlags& flags);

// Runs the input check and the stages up to the fits: parsing of both lists,
// projector set-up (with a warning on standard error for an unrecognised
// ellipsoid name), the input warnings on standard error (InputWarnings, which
// also mends names that are not UTF-8), the ellipsoidparam text and the
// record-building pass.
// Returns false, after printing "input controlpoints is empty!!" on standard
// output, when a list text is empty; *run is then left as it was.
bool PrepareRun(const RunFlags& flags, PreparedRun* run);

// Whether the fits can pair the lists by position: at least one projected
// point, and exactly one gauss point for each.
bool ListsPair(const std::vector<ControlPoint>& projected,
               const std::vector<ControlPoint>& gauss);

// Exit statuses of a calibration run.
constexpr int kStatusOk = 0;
constexpr int kStatusFileNotWritten = 1;  // the result file could not be written
constexpr int kStatusFitFailed = 2;       // a fit failed; the document was written
// Compatibility: -1, which a shell sees as 255.
constexpr int kStatusEmptyInput = -1;     // a list text was empty

// Runs a whole calibration after the flags have been read: PrepareRun, the
// selected fits (each preceded by a warning on standard error when its
// control points cannot determine it, and followed by one error line when it
// failed), the result document and its file. outputDirectory is the
// directory part of argument zero. Returns kStatusOk; kStatusEmptyInput (with
// the message, no file) when a list text is empty; kStatusFileNotWritten when
// the result file could not be written (one line on standard error says why);
// otherwise kStatusFitFailed when a fit failed.
// The list texts are released once parsed, so that a long list is held once.
int RunCalibration(const std::string& outputDirectory, RunFlags flags);

}  // namespace quorvin

#endif  // QUORVIN_DRIVER_RUNDRIVER_H_
