// The design a workbench page holds, as one JSON document: the projection,
// the two lists of control points, the fits the flag file selects, the
// choices (the design flags' values, by the flags' own names) and the
// command the design came from. quorvin-report writes it into the page it
// opens on its flags; the page keeps it (in the browser's local storage, in
// its undo history) and gives it back to the same C++ code, compiled to
// WebAssembly, which reads it here.
//
// The document, version 1 (numbers as the shortest decimal that reads back
// as the same double, a value that is not finite as the string "NaN",
// "Infinity" or "-Infinity"):
//   {"format": "quorvin-workbench-design", "version": 1,
//    "projection": {"ellipsoid": "CGCS2000", "centralMeridian": 117,
//                   "originLatitude": 0, "falseEasting": 500000,
//                   "falseNorthing": 0, "projectionHeight": 0},
//    "geodetic": {"name": [...], "x": [...], "y": [...], "z": [...]},
//    "local": {...the same...},
//    "selected": {"similarity": true, "height": "plane"},  // or "surface", ""
//    "choices": {"use": "", "horizontal-model": "", "height-model": "",
//                "pairing": "position", "local-unit": "metre", "htol": 0.02,
//                "vtol": 0.03, "max-scale-ppm": 100, "max-slope-ppm": 100},
//    "given": ["use", ...],         // the choice flags the design was opened with
//    "command": ["quorvin-report", "--flagfile=site.flags", ...]}
// The geodetic list holds longitude, latitude (degrees) and ellipsoidal
// height (m); the local list easting, northing and height in the local unit.
// "command" is the program and the arguments that gave the points and the
// projection, without the choice flags.
#ifndef QUORVIN_REPORT_WORKBENCH_WORKBENCHDESIGN_H_
#define QUORVIN_REPORT_WORKBENCH_WORKBENCHDESIGN_H_

#include <string>
#include <vector>

#include "calibration/Calibrate.h"
#include "driver/DesignFlags.h"
#include "geodesy/EpsgCodes.h"
#include "points/ControlPoints.h"

namespace quorvin {

class JsonText;

constexpr const char kWorkbenchDesignFormat[] = "quorvin-workbench-design";
constexpr int kWorkbenchDesignVersion = 1;

// The design as the page holds it.
struct WorkbenchDesign {
  projectinfo projection;
  std::vector<ControlPoint> geodetic;
  std::vector<ControlPoint> local;
  FitSelection selected;
  // The choice flags' values (use, horizontal_model, height_model, pairing,
  // local_unit, htol, vtol, max_scale_ppm, max_slope_ppm); the point-file
  // fields are not used here.
  DesignFlags choices;
  std::vector<std::string> given;    // choice flag names, with underscores
  std::vector<std::string> command;  // program and arguments
};

// The names of the choice flags the page sets, with underscores, in the
// order the command line writes them.
std::vector<std::string> WorkbenchChoiceFlags();

// The document of design (see above), on one line.
std::string WorkbenchDesignJson(const WorkbenchDesign& design);

// Appends a list of points as the document holds one: {"name": [...],
// "x": [...], "y": [...], "z": [...]}, numbers as the document writes them.
void AppendPointListJson(const std::vector<ControlPoint>& points, JsonText* json);

// Reads the document. False, with *error naming the member, when text is no
// such document or a member is missing or of the wrong type.
bool ParseWorkbenchDesign(const std::string& text, WorkbenchDesign* design, std::string* error);

// The calibration design of a workbench design: its choices read as
// quorvin-report reads the design flags (ReadDesignChoices), fitted in
// closed form and reviewed. False, with *error (the flag's message), when a
// choice is refused.
bool CalibrationDesignOf(const WorkbenchDesign& design, CalibrationDesign* out, std::string* error);

// The workbench design of a design read from a program's flags: its
// projection, points and selectors, choices, the choice flags given and the
// command without them.
WorkbenchDesign WorkbenchDesignOf(const CalibrationDesign& design, const DesignFlags& choices,
                                  const std::vector<std::string>& given,
                                  const std::vector<std::string>& command);

// The arguments without the choice flags (in either form, --flag=value or
// --flag value, with one or two dashes, dashes or underscores in the name)
// and without those named in drop (names with underscores, e.g. "workbench").
std::vector<std::string> WithoutFlags(const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& drop);

// The command line that reproduces the design: design.command, then every
// choice flag that differs from its default or was given, as --name=value
// (names with dashes), each word quoted for a POSIX shell where it needs it.
std::string WorkbenchCommandLine(const WorkbenchDesign& design);

// text as one word of a POSIX shell: as it stands when it holds only
// letters, digits and -_./:=,+@%, else in single quotes.
std::string ShellWord(const std::string& text);

// The --use text that gives every point of result the use in use (one per
// point as paired), with point `point` changed to pointUse: the points whose
// use is not both, in order, each by its name when that names it alone
// (among the geodetic names, and the local names when the lists pair) and
// reads back as that name, else by its position (#N).
std::string UseListText(const CalibrationResult& result, const std::vector<PointUse>& use);

// A point file's text read as control points, as --geodetic-file and
// --local-file read theirs (PointFile.h, names mended to UTF-8): kind
// kGeodetic or kGrid, columns as --geodetic-columns or --local-columns.
// False, with *error as "NAME:LINE: ..." (name is the file's name), when the
// columns or a line are refused or the file holds no points.
bool ReadControlPointText(const std::string& text, const std::string& name, PointKind kind,
                          const std::string& columns, std::vector<ControlPoint>* points,
                          std::string* error);

// One Chinese Gauss-Krüger grid the zone rules define (EpsgCodes.h): its
// code, datum, zone and the projection it stands for.
struct ZoneGrid {
  EpsgMatch match;
  projectinfo projection;
};

// Every grid that MatchEpsgCodes recognises, found by asking it about each
// whole-degree central meridian from 60 to 150 degrees east on each
// ellipsoid it knows, with and without the zone number in the false
// easting; in the order datum (CGCS2000, Xian 1980, Beijing 1954), zone
// width (3, 6), zone, without the zone number first.
std::vector<ZoneGrid> ChineseZoneGrids();

}  // namespace quorvin

#endif  // QUORVIN_REPORT_WORKBENCH_WORKBENCHDESIGN_H_
