/*
 * Turns the options of a run into one loaded calibration with an optional grid and a name for
 * exports. LoadApplySource takes either the file branch, where a given CRS is checked against the
 * loaded projection, or the flags branch, where it is resolved into the flags before they are
 * loaded. Both branches fill a local result, which replaces the caller's source only on success.
 */
#include "apply/ApplySource.h"

#include "crs/CrsFlags.h"

namespace quorvin {

namespace {

// "site" for "dir/site.json" or "site.flags"; empty for an empty path.
std::string Stem(const std::string& path) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
  // name.
  std::string name = path.substr(path.find_last_of('/') + 1);
  const std::size_t dot = name.find_last_of('.');
  // A leading dot is kept: ".flags" stays ".flags", while "a.b.json" becomes "a.b".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace

bool LoadApplySource(const ApplyOptions& options, ApplySource* source, std::string* error) {
  ApplySource result;
  if (!options.calibration.empty() && options.calibrationFlagsGiven) {
    *error =
        "give the calibration either as --calibration=FILE or as its flags "
        "(--Lonlatpoints, --GAUSSpoints, ...), not both";
    return false;
  }
  GaussKrugerCrs crs;
  if (!options.calibration.empty()) {
    if (!options.crs.empty() && !LookUpGaussKrugerCrs(options.crs, &crs, error)) {
      *error = "--crs: " + *error;
      return false;
    }
    if (!CalibrationFromFile(options.calibration, &result.loaded, error)) return false;
    if (!options.crs.empty()) {
      const std::string disagreement = CrsDisagreement(crs, result.loaded.calibration.projection);
      if (!disagreement.empty()) {
        *error = "--crs: " + CrsTitle(crs) + " disagrees with the projection of " +
                 options.calibration + ": " + disagreement;
        return false;
      }
      result.crs = crs;
    }
    result.name = Stem(options.calibration);
  } else if (options.calibrationFlagsGiven) {
    // A copy, because ResolveCrsFlag writes the projection into the flags and the options are
    // const.
    RunFlags flags = options.calibrationFlags;
    if (!options.crs.empty()) {
      if (!ResolveCrsFlag(options.crs, options.givenCalibrationFlags, &flags, &crs, error,
                          &options.flagTexts)) {
        return false;
      }
      result.crs = crs;
    }
    if (!CalibrationFromFlags(flags, &result.loaded, error)) return false;
    result.name = Stem(options.flagFile);
  } else {
    *error =
        "no calibration: give --calibration=FILE (a calibration file of quorvin-report "
        "--save, or a result document of Quorvin) or the calibration's flags "
        "(--flagfile=site.flags)";
    return false;
  }
  if (result.name.empty()) result.name = "site";
  *source = std::move(result);
  return true;
}

}  // namespace quorvin
