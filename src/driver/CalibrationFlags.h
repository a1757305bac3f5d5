// The calibration's eleven command-line flags, defined once for every
// program that takes them: names, types, defaults and help texts (GBK bytes
// for Quorvin, English for the other programs), the values of a run as one
// struct, the fit selectors and the program version.
//
// A program defines the flags in its own main source file, so that gflags'
// --helpshort, which lists the flags of the file named after the program,
// finds them:
//   QUORVIN_CALIBRATION_FLAGS(QUORVIN_DEFINE_FLAG_GBK)      // Quorvin
//   QUORVIN_CALIBRATION_FLAGS(QUORVIN_DEFINE_FLAG_ENGLISH)  // the others
// and copies their values into a RunFlags with QUORVIN_COPY_CALIBRATION_FLAGS.
#ifndef QUORVIN_DRIVER_CALIBRATIONFLAGS_H_
#define QUORVIN_DRIVER_CALIBRATIONFLAGS_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calibration/Calibrate.h"

// X(kind, name, default, GBK help, English help), in the order of definition.
// Compatibility: Quorvin's help texts are these GBK bytes, printed unchanged.
// kind is string or double, as in gflags' DEFINE_string and DEFINE_double.
// The ten that define a calibration, then Quorvin's output path (a program
// with an output of its own, as quorvin-apply, takes only the ten).
#define QUORVIN_CALIBRATION_FLAGS(X)                                          \
  QUORVIN_CALIBRATION_INPUT_FLAGS(X)                                          \
  X(string, output, "", "\xca\xe4\xb3\xf6\xc2\xb7\xbe\xb6" /* 输出路径 */,    \
    N_("Quorvin's result document; the other programs accept it so that one " \
       "flag file serves them all"))
#define QUORVIN_CALIBRATION_INPUT_FLAGS(X)                                                         \
  X(string, GAUSSpoints, "",                                                                       \
    "\xc5\xe4\xd7\xbc\xb5\xe3\xd4\xb4\xd7\xf8\xb1\xea\x2d\x2d\x2d\x2d"                             \
    "\x2d\x2d\xb8\xdf\xcb\xb9" /* 配准点源坐标------高斯 */,                                       \
    N_("control points in the local grid: name,easting,northing,height,... (m)"))                  \
  X(string, Lonlatpoints, "",                                                                      \
    "\xc5\xe4\xd7\xbc\xb5\xe3\xc4\xbf\xb1\xea\xd7\xf8\xb1\xea\x2d\x2d"                             \
    "\xbe\xad\xce\xb3\xb6\xc8" /* 配准点目标坐标--经纬度 */,                                       \
    N_("the same points as name,longitude,latitude,height,... (degrees, m)"))                      \
  X(string, planefitdefine, "",                                                                    \
    "\xcb\xae\xc6\xbd\xc4\xe2\xba\xcf\xb6\xa8\xd2\xe5" /* 水平拟合定义 */,                         \
    N_("TGO fits the horizontal similarity"))                                                      \
  X(string, altfitdefine, "",                                                                      \
    "\xb8\xdf\xb3\xcc\xc4\xe2\xba\xcf\xb6\xa8\xd2\xe5" /* 高程拟合定义 */,                         \
    N_("TGO fits the inclined-plane height model, surface the quadratic "                          \
       "surface"))                                                                                 \
  X(string, ellipsoid, "WGS84", "\xcd\xd6\xc7\xf2\xb6\xa8\xd2\xe5" /* 椭球定义 */,                 \
    N_("CGCS2000, XIAN80, BJ54 or WGS84"))                                                         \
  X(double, centralMeridianLongitude, 117, "\xd6\xd0\xd1\xeb\xbe\xad\xcf\xdf" /* 中央经线 */,      \
    N_("central meridian, degrees"))                                                               \
  X(double, centralOriginLatitude, 0, "\xce\xb3\xb6\xc8\xd4\xad\xb5\xe3" /* 纬度原点 */,           \
    N_("origin latitude, degrees"))                                                                \
  X(double, surfaceheight, 0, "\xb5\xd6\xb3\xa5\xb8\xdf" /* 抵偿高 */, N_("projection height, m")) \
  X(double, xoffset, 500000, "\xb6\xab\xc6\xab\xd2\xc6" /* 东偏移 */, N_("false easting, m"))      \
  X(double, yoffset, 0, "\xb1\xb1\xc6\xab\xd2\xc6" /* 北偏移 */, N_("false northing, m"))

#define QUORVIN_DEFINE_FLAG_GBK(kind, name, value, gbk, english) DEFINE_##kind(name, value, gbk);
#define QUORVIN_DEFINE_FLAG_ENGLISH(kind, name, value, gbk, english) \
  DEFINE_##kind(name, value, english);

// Moves every calibration flag's value into target, a quorvin::RunFlags, so
// that a long list is held once (the flag variables are not read again).
#define QUORVIN_COPY_ONE_FLAG(kind, name, value, gbk, english) \
  quorvin_flags_target.name = std::move(FLAGS_##name);
#define QUORVIN_COPY_CALIBRATION_FLAGS(target)          \
  {                                                     \
    quorvin::RunFlags& quorvin_flags_target = (target); \
    QUORVIN_CALIBRATION_FLAGS(QUORVIN_COPY_ONE_FLAG)    \
  }
#define QUORVIN_COPY_CALIBRATION_INPUT_FLAGS(target)       \
  {                                                        \
    quorvin::RunFlags& quorvin_flags_target = (target);    \
    QUORVIN_CALIBRATION_INPUT_FLAGS(QUORVIN_COPY_ONE_FLAG) \
  }

namespace quorvin {

// The program version, from the build's project version.
extern const char kVersion[];

// The eleven values of a run, with the flags' defaults.
struct RunFlags {
#define QUORVIN_RUN_FLAG_FIELD_string(name, value) std::string name = value;
#define QUORVIN_RUN_FLAG_FIELD_double(name, value) double name = value;
#define QUORVIN_RUN_FLAG_FIELD(kind, name, value, gbk, english) \
  QUORVIN_RUN_FLAG_FIELD_##kind(name, value)
  QUORVIN_CALIBRATION_FLAGS(QUORVIN_RUN_FLAG_FIELD)
#undef QUORVIN_RUN_FLAG_FIELD
#undef QUORVIN_RUN_FLAG_FIELD_double
#undef QUORVIN_RUN_FLAG_FIELD_string
};

// Keeps the solver's log (glog) to fatal messages: a residual it cannot
// evaluate (a control point with a NaN, say) would otherwise fill standard
// error with screenfuls, where the run reports a failed fit in one line of its
// own. Set through gflags' registry by name, so that the program references
// no variable of the logging library; call it before
// ShutDownCommandLineFlags.
void QuietenSolverLog();

// The names of the calibration flags, in the order of definition: all
// eleven, or the ten that define a calibration (without output).
std::vector<std::string> CalibrationFlagNames();
std::vector<std::string> CalibrationInputFlagNames();

// The fits a run's selectors ask for. planefitdefine "TGO" selects the
// similarity; altfitdefine "TGO" the inclined plane, else "surface" the
// quadratic surface. Comparisons are exact and case-sensitive over the whole
// text; any other text selects nothing.
FitSelection SelectFits(const RunFlags& flags);

}  // namespace quorvin

#endif  // QUORVIN_DRIVER_CALIBRATIONFLAGS_H_
