// EPSG codes as a shorthand for the projection flags: a resolved grid
// (CrsLookup.h) set into a run's flags, compared with a calibration's
// projection, and written as the lines of a flag file.
//
// The projection flags are --ellipsoid, --centralMeridianLongitude,
// --centralOriginLatitude, --xoffset and --yoffset. The projection height
// (--surfaceheight) is the calibration's own and no part of a CRS.
#ifndef QUORVIN_CRS_CRSFLAGS_H_
#define QUORVIN_CRS_CRSFLAGS_H_

#include <map>
#include <string>
#include <vector>

#include "crs/CrsLookup.h"
#include "driver/CalibrationFlags.h"
#include "geodesy/GridProjector.h"

namespace quorvin {

// The names of the five projection flags, in the order of a flag file.
extern const char* const kProjectionFlagNames[5];

// How closely a projection must match a CRS: degrees for the central
// meridian and origin latitude, metres for the false offsets.
constexpr double kCrsAngleTolerance = 1e-9;
constexpr double kCrsOffsetTolerance = 1e-6;

// "EPSG:4526 (CGCS2000 / 3-degree Gauss-Kruger zone 38)".
std::string CrsTitle(const GaussKrugerCrs& crs);

// Where projection differs from crs, one phrase per parameter joined by
// ", ": "central meridian 116 (the CRS: 114)"; empty when they agree. The
// ellipsoids agree when their names select the same ellipsoid
// (SelectEllipsoid: CGCS2000 and cgcs2000, WGS84 and wgs84); angles within
// kCrsAngleTolerance, offsets within kCrsOffsetTolerance.
std::string CrsDisagreement(const GaussKrugerCrs& crs, const projectinfo& projection);

// Sets the projection flags of *flags to crs. Each projection flag whose name
// is in given (flags set on the command line or in a flag file) must agree
// with crs already (as CrsDisagreement compares). False, with *error
// ("--crs=EPSG:4526 (...) disagrees with --xoffset=500000 (the CRS: 38500000)
// given with it; ...", naming every flag that disagrees) and *flags
// unchanged, when one does not. texts (when given) holds the flags' values
// as they were written (FlagFileCheck::values), which the message then
// quotes in place of the numbers read from them.
bool ApplyCrsToFlags(const GaussKrugerCrs& crs, const std::vector<std::string>& given,
                     RunFlags* flags, std::string* error,
                     const std::map<std::string, std::string>* texts = nullptr);

// The --crs flag of a program: resolves text (LookUpGaussKrugerCrs) and
// applies it to *flags (ApplyCrsToFlags). False, with *error as one line
// starting "--crs", when either fails. *crs (when given) receives the grid.
bool ResolveCrsFlag(const std::string& text, const std::vector<std::string>& given, RunFlags* flags,
                    GaussKrugerCrs* crs, std::string* error,
                    const std::map<std::string, std::string>* texts = nullptr);

// The lines a Quorvin flag file needs for crs: a comment naming the CRS and
// its axis order, then --ellipsoid, --centralMeridianLongitude,
// --centralOriginLatitude, --xoffset and --yoffset, one per line, each
// number as ShortDecimal writes it.
std::string CrsFlagLines(const GaussKrugerCrs& crs);

}  // namespace quorvin

#endif  // QUORVIN_CRS_CRSFLAGS_H_
