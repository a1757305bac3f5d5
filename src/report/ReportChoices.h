// The choices a surveyor makes in designing a calibration with the report,
// read from their flag texts and checked: the use of each control point, the
// model of each component, how the lists pair, and control points from point
// files. Every function that can refuse returns false with *error set to one
// line that names the flag and says what is wrong.
#ifndef QUORVIN_REPORT_REPORTCHOICES_H_
#define QUORVIN_REPORT_REPORTCHOICES_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "calibration/Calibration.h"
#include "points/ControlPoints.h"
#include "points/PointFile.h"
#include "report/CalibrationReview.h"

namespace quorvin {

// One entry of a use list: a point, by name or by position, and its use.
struct UseEntry {
  std::string text;         // the entry as written, for messages
  std::string name;         // when not byPosition
  bool byPosition = false;
  std::size_t position = 0;  // from 1
  PointUse use = PointUse::kBoth;
};

// Reads a use list: entries separated by commas, each POINT:USE, with the
// use after the last colon (so a name may hold colons) and POINT either "#"
// followed by digits (a position from 1) or a name, compared exactly. USE is
// both, horizontal, height, check or none. The empty text is the empty list.
// Refuses an empty entry, an entry without a use, an unknown use and
// position 0, e.g.
//   --use: "GP03:chek": "chek" is not a use (both, horizontal, height, check, none)
bool ParseUseList(const std::string& text, std::vector<UseEntry>* entries,
                  std::string* error);

// The use of every point: kBoth, except the entries'. A name entry matches
// the points whose geodetic or local name it equals (geodeticNames and
// localNames are per point; a local name may be missing when the lists do
// not pair). Refuses a name that matches no point or several, a position
// beyond the points, and a point given twice, e.g.
//   --use: no point is named "GP3" (names are compared exactly, letter case included)
//   --use: "P1" names 2 points (1 and 5); give the one you mean by its position, as #1
bool ResolveUse(const std::vector<UseEntry>& entries,
                const std::vector<std::string>& geodeticNames,
                const std::vector<std::string>& localNames,
                std::vector<PointUse>* use, std::string* error);

// The value of --horizontal-model or --height-model that chooses model
// ("none" for no model).
const char* ModelChoiceText(std::optional<FitModel> model);

// Reads --horizontal-model (similarity, rigid, none) or --height-model
// (plane, surface, shift, none); the empty text leaves the choice to the
// flag file's selectors.
bool ParseModelChoice(const std::string& text, bool horizontal, ModelChoice* choice,
                      std::string* error);

enum class Pairing { kPosition, kName };

// "position" or "name".
bool ParsePairing(const std::string& text, Pairing* pairing, std::string* error);

// Lists paired by name, and what was left out.
struct NamePairing {
  std::vector<std::size_t> geodetic;  // per pair, its point in the geodetic list
  std::vector<std::size_t> local;     // and the local point of the same name
  std::vector<std::string> warnings;  // the points without a partner
};

// Pairs each geodetic point with the local point of the same name (bytes
// compared exactly), in the geodetic list's order; points with no partner in
// the other list are left out with a warning naming them. Refuses a list
// with a point without a name, a name that stands twice in one list, and
// lists with no name in common, e.g.
//   pairing by name: the local list holds "GP03" twice (points 3 and 7)
bool PairByName(const std::vector<ControlPoint>& lonlat,
                const std::vector<ControlPoint>& gauss, NamePairing* paired,
                std::string* error);

// Reads the points of a point file (PointFile.h) as control points: x the
// longitude or easting, y the latitude or northing, z the height. columns is
// the column list. Refuses a bad column list ("FLAG-columns: ..."), an
// unreadable file or bad line (the reader's "FILE:LINE: ..." message) and a
// file without points. flag names the file's flag in messages
// ("--geodetic-file"). *warnings (when given) receives the reader's warnings
// (PointFileReader::warnings), one line each.
bool ReadControlPointFile(const std::string& path, PointKind kind,
                          const std::string& columns, const std::string& flag,
                          std::vector<ControlPoint>* points, std::string* error,
                          std::vector<std::string>* warnings = nullptr);

}  // namespace quorvin

#endif  // QUORVIN_REPORT_REPORTCHOICES_H_
