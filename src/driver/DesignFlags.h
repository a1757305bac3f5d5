// A calibration's design as quorvin-report and quorvin-apply take it from
// their flags: the calibration's own flags (a Quorvin flag file) and the
// design flags beside them (point use, models, pairing, point files,
// tolerances and the gates' limits), defined once here for both programs so
// that one flag file gives the same calibration in each.
#ifndef QUORVIN_DRIVER_DESIGNFLAGS_H_
#define QUORVIN_DRIVER_DESIGNFLAGS_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "calibration/Calibrate.h"
#include "driver/CalibrationFlags.h"
#include "points/ControlPoints.h"
#include "points/PointFile.h"

// X(kind, name, default, help), in the order of definition; kind as in
// gflags' DEFINE_string and DEFINE_double. gflags reads a dash in a flag's
// name as an underscore, so --geodetic-file is geodetic_file.
// The choices, which change the calibration, and the tolerances and gates,
// which judge it.
#define QUORVIN_DESIGN_FLAGS(X) QUORVIN_DESIGN_CHOICE_FLAGS(X) QUORVIN_DESIGN_REVIEW_FLAGS(X)
#define QUORVIN_DESIGN_CHOICE_FLAGS(X)                                                             \
  X(string, use, "",                                                                               \
    N_("use of control points: POINT:USE,... with POINT a name or #N (the N-th point) and USE "    \
       "both, horizontal, height, check or none; unlisted points are used for both fits"))         \
  X(string, horizontal_model, "",                                                                  \
    N_("similarity, rigid (scale held at 1) or none, over the flag file's planefitdefine; "        \
       "empty: as the flag file selects"))                                                         \
  X(string, height_model, "",                                                                      \
    N_("plane, surface, shift (a constant) or none, over the flag file's altfitdefine; empty: "    \
       "as the flag file selects"))                                                                \
  X(string, pairing, "position",                                                                   \
    N_("position: the lists pair point by point in order; name: by name, each name once in "       \
       "each list"))                                                                               \
  X(string, geodetic_file, "", N_("point file of the geodetic points, instead of --Lonlatpoints")) \
  X(string, geodetic_columns, "name,lon,lat,h",                                                    \
    N_("columns of --geodetic-file: name, lon, lat, h, - for any other"))                          \
  X(string, local_file, "", N_("point file of the local points, instead of --GAUSSpoints"))        \
  X(string, local_columns, "name,E,N,H",                                                           \
    N_("columns of --local-file: name, E, N, H, - for any other"))                                 \
  X(string, local_unit, "metre",                                                                   \
    N_("unit of the local grid's eastings, northings and heights, of the tolerances and of "       \
       "the residuals: metre, foot (0.3048 m) or us-foot (1200/3937 m)"))                          \
  X(string, geoid, "",                                                                             \
    N_("geoid grid whose undulation is taken from the ellipsoidal heights before the height "      \
       "fit: any vertical grid PROJ reads (GTX, GeoTIFF), by the name PROJ finds it by "           \
       "(egm96_15.gtx) or by its path; empty: none"))
#define QUORVIN_DESIGN_REVIEW_FLAGS(X)                                                     \
  X(double, htol, 0.02, N_("tolerance of a horizontal check residual, in the local unit")) \
  X(double, vtol, 0.03, N_("tolerance of a height check residual, in the local unit"))     \
  X(double, max_scale_ppm, 100, N_("gate: largest |scale - 1| of the similarity, ppm"))    \
  X(double, max_slope_ppm, 100, N_("gate: steepest slope of the inclined plane, ppm (mm per km)"))

#define QUORVIN_DEFINE_DESIGN_FLAG(kind, name, value, help) DEFINE_##kind(name, value, help);

// Copies every design flag's value into target, a quorvin::DesignFlags.
#define QUORVIN_COPY_ONE_DESIGN_FLAG(kind, name, value, help) \
  quorvin_design_target.name = FLAGS_##name;
#define QUORVIN_COPY_DESIGN_FLAGS(target)                   \
  {                                                         \
    quorvin::DesignFlags& quorvin_design_target = (target); \
    QUORVIN_DESIGN_FLAGS(QUORVIN_COPY_ONE_DESIGN_FLAG)      \
  }

namespace quorvin {

// The values of the design flags, with their defaults.
struct DesignFlags {
#define QUORVIN_DESIGN_FIELD_string(name, value) std::string name = value;
#define QUORVIN_DESIGN_FIELD_double(name, value) double name = value;
#define QUORVIN_DESIGN_FIELD(kind, name, value, help) QUORVIN_DESIGN_FIELD_##kind(name, value)
  QUORVIN_DESIGN_FLAGS(QUORVIN_DESIGN_FIELD)
#undef QUORVIN_DESIGN_FIELD
#undef QUORVIN_DESIGN_FIELD_double
#undef QUORVIN_DESIGN_FIELD_string
};

// The refusal of the first tolerance or limit that is not positive and
// finite, quoting the text given for it (given: FlagFileCheck::values, the
// texts by gflags name), e.g.
//   --htol: "-0.1" is not a tolerance above 0 m
// empty when all four are good. Checked after gflags has read the flags,
// so that the refusal can quote what was written.
std::string RefusedDesignLimit(const DesignFlags& design,
                               const std::map<std::string, std::string>& given);

// The names of the design flags, as gflags knows them (with underscores):
// all of them, or the choices alone.
std::vector<std::string> DesignFlagNames();
std::vector<std::string> DesignChoiceFlagNames();

// Reads a use list: entries separated by commas, each POINT:USE, with the
// use after the last colon (so a name may hold colons) and POINT either "#"
// followed by digits (a position from 1) or a name, compared exactly. USE is
// both, horizontal, height, check or none. The empty text is the empty list.
// Refuses an empty entry, an entry without a use, an unknown use and
// position 0, e.g.
//   --use: "GP03:chek": "chek" is not a use (both, horizontal, height, check, none)
bool ParseUseList(const std::string& text, std::vector<UseEntry>* entries, std::string* error);

// The value of --horizontal-model or --height-model that chooses model
// ("none" for no model).
const char* ModelChoiceText(std::optional<FitModel> model);

// Reads --horizontal-model (similarity, rigid, none) or --height-model
// (plane, surface, shift, none); the empty text leaves the choice to the
// flag file's selectors.
bool ParseModelChoice(const std::string& text, bool horizontal, ModelChoice* choice,
                      std::string* error);

// "position" or "name".
bool ParsePairing(const std::string& text, Pairing* pairing, std::string* error);

// Reads the points of a point file (PointFile.h) as control points: x the
// longitude or easting, y the latitude or northing, z the height. columns is
// the column list. Refuses a bad column list ("FLAG-columns: ..."), an
// unreadable file or bad line (the reader's "FILE:LINE: ..." message) and a
// file without points. flag names the file's flag in messages
// ("--geodetic-file"). *warnings (when given) receives the reader's
// warnings (PointFileReader::warnings), one line each; *lines (when given)
// each point's line in the file.
bool ReadControlPointFile(const std::string& path, PointKind kind, const std::string& columns,
                          const std::string& flag, std::vector<ControlPoint>* points,
                          std::string* error, std::vector<std::string>* warnings = nullptr,
                          std::vector<std::size_t>* lines = nullptr);

// Reads the choices and the review's limits of flags into *design: the
// models (horizontal, height), the pairing, the use list, the local unit,
// the tolerances and the gates' limits, in that order; the selectors and
// the points are left as they are. False, with *error (the flag's message),
// at the first that is refused; a tolerance or limit that is not positive
// and finite is refused too, as RefusedDesignLimit says it (the programs
// refuse it before they get here, quoting the text given).
bool ReadDesignChoices(const DesignFlags& flags, CalibrationDesign* design, std::string* error);

// How reading a design ended.
enum class DesignRead {
  kRead,
  kRefused,     // a choice, a point file or the lists were refused: *error says why
  kEmptyInput,  // a list is empty and no file replaces it
};

// Reads the design of calibration (the calibration's eleven flags) and
// design (the design flags): the choices first (nothing is read before they
// are all good), then the points from the list flags or the point files,
// prepared as Quorvin prepares its lists (PrepareParsedRun: the input
// warnings on standard error, names mended to UTF-8). The warning that
// lists of unequal length do not pair by position is given only for lists
// given as lists and paired so; otherwise Calibrate's pairing says what
// pairs. The design is fitted in closed form and reviewed. A --geoid is
// named in the design, not opened: crs/GeoidGrid.h's OpenDesignGeoid opens
// it (through PROJ), before the design is calibrated.
DesignRead DesignFromFlags(const RunFlags& calibration, const DesignFlags& design,
                           CalibrationDesign* out, std::string* error);

}  // namespace quorvin

#endif  // QUORVIN_DRIVER_DESIGNFLAGS_H_
