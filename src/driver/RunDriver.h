// One calibration run of Quorvin, from the flag values to the written result
// document: the reading of the lists (shared with the other programs), the
// calibration (Calibrate, with the solver's stages), its console lines and
// messages, and the document and its file.
#ifndef QUORVIN_DRIVER_RUNDRIVER_H_
#define QUORVIN_DRIVER_RUNDRIVER_H_

#include <string>
#include <vector>

#include "calibration/Calibrate.h"
#include "driver/CalibrationFlags.h"
#include "geodesy/GridProjector.h"
#include "points/ControlPoints.h"
#include "results/ResultDocument.h"

namespace quorvin {

// What the reading of a run's input leaves: both lists parsed (names mended
// to UTF-8), the projection's parameters and the ellipsoidparam text.
struct PreparedRun {
  std::vector<ControlPoint> gauss;
  std::vector<ControlPoint> lonlat;
  std::string ellipsoidparam;
  projectinfo projection;  // the projection's parameters, as ellipsoidparam holds them
};

// The projection the flags define: centralMeridianLongitude,
// centralOriginLatitude, ellipsoid, surfaceheight, xoffset and yoffset, as
// they stand.
projectinfo ProjectionFromFlags(const RunFlags& flags);

// Prints a calibration run's refusal of an empty list text, "input
// controlpoints is empty!!", on standard output.
void SayEmptyInput();

// Runs the input check and the reading of the input: parsing of both lists,
// projector set-up (with a warning on standard error for an unrecognised
// ellipsoid name), the input warnings on standard error (InputWarnings, which
// also mends names that are not UTF-8) and the ellipsoidparam text.
// Returns false, after printing "input controlpoints is empty!!" on standard
// output, when a list text is empty; *run is then left as it was.
bool PrepareRun(const RunFlags& flags, PreparedRun* run);

// The stages of PrepareRun after the parsing, for points read some other way
// (point files, say): the projector set-up from flags' projection values
// (with the same warning for an unrecognised ellipsoid), the input warnings
// on standard error (InputWarnings, with flags' list texts and selectors;
// names are mended) and the ellipsoidparam text.
// pairedByPosition false (points paired by name, or from point files) leaves
// out the error that the lists do not pair by position.
void PrepareParsedRun(const RunFlags& flags, std::vector<ControlPoint> lonlat,
                      std::vector<ControlPoint> gauss, PreparedRun* run,
                      bool pairedByPosition = true, const PointOrigins& origins = PointOrigins());

// Whether the fits can pair the lists by position: at least one geodetic
// point, and exactly one gauss point for each.
bool ListsPair(const std::vector<ControlPoint>& lonlat, const std::vector<ControlPoint>& gauss);

// Quorvin's design of a prepared run: every point in both fits, paired by
// position, the models the selectors ask for, solved and not reviewed.
CalibrationDesign QuorvinDesign(const RunFlags& flags, PreparedRun run);

// Exit statuses of a calibration run.
constexpr int kStatusOk = 0;
constexpr int kStatusFileNotWritten = 1;  // the result file could not be written
constexpr int kStatusFitFailed = 2;       // a fit failed; the document was written
// Compatibility: -1, which a shell sees as 255.
constexpr int kStatusEmptyInput = -1;  // a list text was empty

// Runs a whole calibration after the flags have been read: PrepareRun,
// Calibrate on QuorvinDesign, the console lines of each fit (preceded by a
// warning on standard error when its control points cannot determine it,
// and followed by one error line when it failed), the result document and
// its file. outputDirectory is the
// directory part of argument zero. Returns kStatusOk; kStatusEmptyInput (with
// the message, no file) when a list text is empty; kStatusFileNotWritten when
// the result file could not be written (one line on standard error says why);
// otherwise kStatusFitFailed when a fit failed.
// The list texts are released once parsed, so that a long list is held once.
int RunCalibration(const std::string& outputDirectory, RunFlags flags);

}  // namespace quorvin

#endif  // QUORVIN_DRIVER_RUNDRIVER_H_
