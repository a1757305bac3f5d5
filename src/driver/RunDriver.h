// One calibration run, from the flag values to the written result document.
#ifndef QUORVIN_DRIVER_RUNDRIVER_H_
#define QUORVIN_DRIVER_RUNDRIVER_H_

#include <string>
#include <vector>

#include "points/ControlPoints.h"

namespace quorvin {

// The eleven command-line values of a run, copied from the flags.
struct RunFlags {
  std::string GAUSSpoints;   // local grid points: name,easting,northing,height,...
  std::string Lonlatpoints;  // geodetic points: name,longitude,latitude,height,...
  std::string planefitdefine;  // "TGO" selects the horizontal fit
  std::string altfitdefine;    // "TGO" inclined plane, "surface" quadratic surface
  std::string ellipsoid = "WGS84";
  double centralMeridianLongitude = 117;  // degrees
  double centralOriginLatitude = 0;       // degrees
  double surfaceheight = 0;               // projection height, m
  double xoffset = 500000;                // false easting, m
  double yoffset = 0;                     // false northing, m
  std::string output;  // result file path; empty selects the default
};

// What the stages before the fits leave: both lists parsed, every geodetic
// point projected (the projected list) with its record begun, and the
// ellipsoidparam text. Entry i of lonlat, projected and records is one point.
struct PreparedRun {
  std::vector<ControlPoint> gauss;
  std::vector<ControlPoint> lonlat;
  std::vector<ControlPoint> projected;
  std::vector<OutputRecord> records;
  std::string ellipsoidparam;
};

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

// Runs the stages of a calibration after the flags have been read: input
// check, parsing of both lists, projector set-up, the ellipsoidparam text, the
// record-building pass, the selected fits, the result document and its file.
// outputDirectory is the directory part of argument zero.
// Returns the exit status: 0 when the result file was written; -1 (and the
// message "input controlpoints is empty!!" on standard output, no file) when a
// list text is empty; 1 when the result file could not be written (one line
// on standard error says why).
int RunCalibration(const std::string& outputDirectory, const RunFlags& flags);

}  // namespace quorvin

#endif  // QUORVIN_DRIVER_RUNDRIVER_H_
