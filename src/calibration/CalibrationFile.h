// The calibration file: a designed calibration as one JSON document, written
// by quorvin-report --save and read by quorvin-apply. It holds the
// projection in full, each model's parameters in full precision, every
// control point with its inputs, its use, its residuals and check residuals,
// the statistics and the gates (docs/calibration-format.md describes it
// member by member; docs/calibration.schema.json is its JSON Schema).
//
// Numbers are written as the shortest decimal text that reads back as the
// same double, so a file read back gives the calibration bit for bit; a value
// that is not finite is written null. Lengths are metres, angles degrees, a
// residual is the local value minus the fitted one. Positions count control
// points from 1.
#ifndef QUORVIN_CALIBRATION_CALIBRATIONFILE_H_
#define QUORVIN_CALIBRATION_CALIBRATIONFILE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "calibration/Calibration.h"
#include "fitting/Fits.h"

namespace quorvin {

// The value of the file's "format" member, by which a reader tells a
// calibration file from other JSON, and the version of the layout below.
constexpr const char kCalibrationFileFormat[] = "quorvin-calibration";
constexpr int kCalibrationFileVersion = 1;

// A residual or check residual as saved: east and north for the horizontal
// component, up for the height. Unavailable ones are written null.
struct SavedResidual {
  bool available = false;
  double east = 0.0;
  double north = 0.0;
  double up = 0.0;
};

// A point in one component of the calibration.
struct SavedPointComponent {
  PointRole role = PointRole::kFit;
  bool suspect = false;
  SavedResidual residual;  // under the calibration's fit
  // A fit point's leave-one-out check residual (every other fit point in),
  // or a check point's residual; unavailable for an unused point.
  SavedResidual check;
  SavedResidual checkWithoutSuspects;  // the same with the suspects left out
};

struct SavedPoint {
  std::string geodeticName;
  std::string localName;
  GeodeticPoint geodetic;  // as given
  GridPoint local;         // as given
  GridPoint projected;     // on the projection's grid; height: the geodetic one
  PointUse use = PointUse::kBoth;
  SavedPointComponent horizontal;  // meaningful when the component is saved
  SavedPointComponent height;
};

// RMS and largest size of a set of residuals.
struct SavedStatistics {
  std::size_t count = 0;
  double rms = 0.0;
  double largest = 0.0;
  std::size_t largestPosition = 0;  // 0 when count is 0
};

// One component (horizontal or height) of the calibration.
struct SavedComponent {
  FitModel model = FitModel::kSimilarity;
  bool chosen = false;     // chosen for the report, over the flag file's selector
  double tolerance = 0.0;  // m, of a check residual
  std::size_t fitPoints = 0;
  std::size_t checkPoints = 0;
  SavedStatistics residuals;              // of the fit points
  double s0 = 0.0;                        // m; not finite without redundancy
  std::size_t degreesOfFreedom = 0;       // of s0
  SavedStatistics checks;                 // fit points, first round
  SavedStatistics checksWithoutSuspects;  // non-suspect fit points
  SavedStatistics checkPointChecks;       // check points
  std::vector<std::size_t> suspects;      // positions, in the order found
};

enum class GateVerdict { kPass, kFail, kNotApplicable };

// "pass", "fail", "not applicable"; and back.
const char* GateVerdictName(GateVerdict verdict);
bool ParseGateVerdictName(const std::string& text, GateVerdict* verdict);

// One gate: a figure of the calibration against its limit.
struct SavedGate {
  std::string name;  // "horizontalChecks", "heightChecks", "scale", "slope"
  GateVerdict verdict = GateVerdict::kNotApplicable;
  double value = 0.0;   // the figure judged; not finite when not applicable
  double limit = 0.0;
  std::string unit;     // "m" or "ppm"
  std::size_t position = 0;  // the worst point, for the check gates; 0: none
  std::string note;     // why it does not apply, or what failed
};

// The whole file. calibration.similarity is set exactly when horizontal is,
// and its height model exactly when height is; the height model is the one
// height->model names. A rigid fit is a similarity with Scale exactly 1.
struct SavedCalibration {
  std::string program = "quorvin-report";
  std::string version;
  Calibration calibration;
  std::optional<SavedComponent> horizontal;
  std::optional<SavedComponent> height;
  std::vector<SavedPoint> points;
  std::vector<SavedGate> gates;

  // No gate failed.
  bool Pass() const;
};

// The document's text, pretty-printed with two-space indents and a final
// line end. Names that are not valid UTF-8 keep their bytes in a hex member
// beside the readable name (see docs/calibration-format.md).
std::string CalibrationFileText(const SavedCalibration& saved);

// Whether text is a JSON object whose "format" is kCalibrationFileFormat,
// judged without parsing the rest.
bool LooksLikeCalibrationFile(const std::string& text);

// Reads a calibration file: its program and version, the projection, the
// models and their parameters, every point (names, inputs, use, roles,
// residuals and checks) and the gates; the statistics are derived from the
// points and are not read back. Returns false with *error saying what is
// wrong and where, e.g.
//   not JSON: Missing a comma or '}' after an object member. (at byte 412)
//   "formatVersion" is 2: this program reads version 1
//   horizontal: "model" is "affine": not similarity or rigid
//   point 3: "longitude" is not a number
//   projection: "semiMajorAxis" is 6378245, but ellipsoid "CGCS2000" has 6378137
bool ParseCalibrationFile(const std::string& text, SavedCalibration* saved,
                          std::string* error);

// The file's name of a model: "similarity", "rigid", "inclinedPlane",
// "quadraticSurface", "heightShift".
const char* SavedModelName(FitModel model);

}  // namespace quorvin

#endif  // QUORVIN_CALIBRATION_CALIBRATIONFILE_H_
