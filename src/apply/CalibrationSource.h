// Where quorvin-apply gets its calibration: a calibration file saved by
// quorvin-report (calibration/CalibrationFile.h), a result document of
// Quorvin, or the calibration's own flags with the design flags (as in the
// flag file the report ran with). Each gives a design that Calibrate
// computes, the one calibration every program computes:
//  - the flags: the design the report reads from the same flags, so that
//    apply --flagfile=F applies what report --flagfile=F --save saves;
//  - a calibration file: the design it was saved from, and the file is
//    trusted only when every value it stores is what that design gives;
//  - a result document: Quorvin's design of its records (every point in
//    both fits, by the solver), which must give the document's residuals.
#ifndef QUORVIN_APPLY_CALIBRATIONSOURCE_H_
#define QUORVIN_APPLY_CALIBRATIONSOURCE_H_

#include <optional>
#include <string>
#include <vector>

#include "apply/ApplyRun.h"
#include "calibration/Calibrate.h"
#include "calibration/Calibration.h"
#include "calibration/ControlArea.h"
#include "crs/CrsLookup.h"
#include "driver/DesignFlags.h"
#include "driver/RunDriver.h"

namespace quorvin {

// A calibration ready to apply.
struct LoadedCalibration {
  CalibrationResult result;  // the calibration and all that was computed of it
  const Calibration& calibration() const { return result.calibration; }
  // The projected positions of the control points fitted in either
  // component (empty when no fit ran): the control area.
  std::vector<PlanePoint> controlPoints;
  std::vector<std::string> warnings;  // lines for standard error
};

// Residuals a rebuilt calibration must reproduce, at every record of a
// result document (m): the document's parameter texts are rounded, and the
// solver is polished to the optimum only beyond kOptimumTolerance.
constexpr double kRebuildTolerance = 1e-6;

// Rebuilds the calibration of the result document text read from path: the
// projection from "ellipsoidparam", the fits that "planeparam" and
// "verticalparam" say ran, fitted as Quorvin fits them on the records' lon,
// lat, alt and X, Y, Z; then checks that it reproduces every record's
// deltaX, deltaY and deltaZ to kRebuildTolerance. False, with *error (one
// line, naming the file) when the text is no result document, or the check
// fails.
bool CalibrationFromResultDocument(const std::string& path, const std::string& text,
                                   LoadedCalibration* loaded, std::string* error);

// Loads the calibration file text read from path: its design calibrated
// again (Calibrate), and the file refused, naming the first difference, when
// a value it stores is not what that calibration gives (RebuiltFileDifference)
// or when its calibration could not have been saved (a chosen fit that does
// not run, a fit that fails). A file whose gates failed when it was saved
// loads with a warning that names them.
// A file saved with a geoid is applied with the same grid only, told by its
// SHA-256: the grid geoid names (a --geoid given to apply: a name PROJ
// finds, or a path), or, when geoid is empty, the grid the file names, found
// as PROJ finds grids. Refused, naming both grids, when the grid found has
// another checksum; naming the file's grid when it is not found; and a file
// saved without a geoid is refused with a --geoid.
bool CalibrationFromCalibrationFile(const std::string& path, const std::string& text,
                                    LoadedCalibration* loaded, std::string* error,
                                    const std::string& geoid = "");

// Reads the file at path and loads it as a calibration file when its content
// says it is one (a JSON object whose "format" is "quorvin-calibration"),
// else as a result document. geoid is the --geoid given with it (empty:
// none), which a result document refuses (Quorvin takes no geoid).
bool CalibrationFromFile(const std::string& path, LoadedCalibration* loaded, std::string* error,
                         const std::string& geoid = "");

// The calibration of the calibration's flags and the design flags, read and
// computed as quorvin-report reads and computes it (DesignFromFlags, with
// its input warnings on standard error, and the geoid grid of --geoid
// opened). False, with *error, when a list is empty, a choice, point file or
// geoid grid is refused, or a chosen fit cannot run.
bool CalibrationFromFlags(const RunFlags& flags, const DesignFlags& design,
                          LoadedCalibration* loaded, std::string* error);

// The calibration of a run of quorvin-apply: from --calibration (a
// calibration file or a result document, told apart by their content) or
// from the calibration's own flags, with --crs as a shorthand for the
// projection flags; one place for the conversion and the exports alike.
struct ApplySource {
  LoadedCalibration loaded;
  std::optional<GaussKrugerCrs> crs;  // the grid of --crs, when given
  std::string name;                   // the stem of the calibration's file ("site" for
                                      // dir/site.json), "site" when the flags came from the
                                      // command line
};

// Loads the calibration options name, with its geoid (options.design.geoid,
// which may stand beside --calibration to say where the saved grid is). With
// --crs and the calibration's flags,
// the CRS sets the projection flags (a projection flag given with it must
// agree); with --crs and a calibration file or result document, its
// projection must be the CRS's. False, with *error (one line), when both
// sources or neither are given, the source cannot be read or rebuilt, or
// --crs is refused or
// disagrees.
bool LoadApplySource(const ApplyOptions& options, ApplySource* source, std::string* error);

}  // namespace quorvin

#endif  // QUORVIN_APPLY_CALIBRATIONSOURCE_H_
