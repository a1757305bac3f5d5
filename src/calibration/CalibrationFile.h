// The calibration file: a designed calibration as one JSON document, written
// by quorvin-report --save and read by quorvin-apply. It holds the
// projection in full, each model's parameters in full precision, every
// control point with its inputs, its use, its residuals and check residuals,
// the statistics and the gates (docs/calibration-format.md describes it
// member by member; docs/calibration.schema.json is its JSON Schema).
//
// A file is trusted only as far as it can be rebuilt: its design (the
// projection, the points with their use, the models, the tolerances and the
// gates' limits) is read back and calibrated again, and every value the file
// stores must be what that calibration gives (RebuiltFileDifference).
//
// Numbers are written as the shortest decimal text that reads back as the
// same double (text/NumberText.h), so a file read back gives the calibration
// bit for bit; a value that is not finite is written null. Lengths are
// metres, angles degrees, a residual is the local value minus the fitted
// one; in a local grid in feet, its coordinates, tolerances, residuals and
// statistics are in its unit, the models' parameters in metres. Positions
// count control points from 1.
#ifndef QUORVIN_CALIBRATION_CALIBRATIONFILE_H_
#define QUORVIN_CALIBRATION_CALIBRATIONFILE_H_

#include <optional>
#include <string>

#include "calibration/Calibrate.h"

namespace quorvin {

// The value of the file's "format" member, by which a reader tells a
// calibration file from other JSON, and the version of the layout below.
// Version 2 adds the local grid's unit ("localUnit"); version 1, without
// it, is read as a grid in metres. Version 3 adds the geoid ("geoid": the
// grid's name and checksum, and every point's undulation) and to each
// component the precision of its parameters ("precision": their standard
// deviations and correlations); versions 1 and 2, without them, are read as
// calibrations without a geoid.
constexpr const char kCalibrationFileFormat[] = "quorvin-calibration";
constexpr int kCalibrationFileVersion = 3;

// The document's text of a reviewed calibration whose fits ran and did not
// fail, pretty-printed with two-space indents and a final line end; program
// and version name the writer. Names that are not valid UTF-8 keep their
// bytes in a hex member beside the readable name (see
// docs/calibration-format.md).
// formatVersion 1 writes the oldest layout, without the unit (for a grid in
// metres only); 2 the one without the geoid and the precision (for a
// calibration without a geoid).
std::string CalibrationFileText(const CalibrationResult& result, const std::string& program,
                                const std::string& version,
                                int formatVersion = kCalibrationFileVersion);

// Whether text is a JSON object whose "format" is kCalibrationFileFormat,
// judged without parsing the rest.
bool LooksLikeCalibrationFile(const std::string& text);

// What a calibration file says of its making.
struct CalibrationFileContent {
  int formatVersion = kCalibrationFileVersion;
  std::string program;
  std::string version;
  // The design the file was saved from: its projection, its points paired
  // by position with their use (as #N entries), the models of its
  // components (chosen, or the selectors'), the tolerances and the gates'
  // limits; reviewed and fitted in closed form, as quorvin-report does.
  // Its geoid, when it has one, holds the grid's name, checksum and size as
  // saved, not opened (crs/GeoidGrid.h's OpenDesignGeoid opens it).
  CalibrationDesign design;
};

// Reads the design of a calibration file and checks its layout: the format
// and its version, the projection (whose constants must be those of its
// ellipsoid's name here), the geoid's grid and checksum, the components'
// models, every point's inputs and use, the gates' limits. The values the design gives (parameters,
// residuals, statistics, verdicts) are not read: RebuiltFileDifference
// checks them. Returns false with *error saying what is wrong and where (in
// the process's language), e.g.
//   not JSON: Missing a comma or '}' after an object member. (at byte 412)
//   "formatVersion" is 4: this program reads versions 1 to 3
//   horizontal: "model" is "affine": not similarity or rigid
//   point 3: "longitude" is not a number
//   projection: "semiMajorAxis" is 6378245, but ellipsoid "CGCS2000" has 6378137
//   "points" is empty: a calibration file holds its control points
bool ParseCalibrationFile(const std::string& text, CalibrationFileContent* content,
                          std::string* error);

// The first value in which the calibration file text stored differs from
// rebuilt (the text CalibrationFileText gives for the calibration rebuilt
// from its design), as "points[3].horizontal.residual.east is 0.0012 in the
// file, the calibration gives 0.0015" (in the process's language); nothing
// when they agree. Members are
// compared by name and order, strings and literals exactly, numbers to
// within 1e-9 of a unit plus 1e-12 of their size (another build's
// arithmetic may round differently); the writer's "program" and "version"
// are not compared.
std::optional<std::string> RebuiltFileDifference(const std::string& stored,
                                                 const std::string& rebuilt);

}  // namespace quorvin

#endif  // QUORVIN_CALIBRATION_CALIBRATIONFILE_H_
