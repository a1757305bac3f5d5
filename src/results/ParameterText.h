// Pieces of the JSON parameter texts (ellipsoidparam, planeparam,
// verticalparam) that the result document embeds verbatim, and the printf
// formatting into a string that they and the fits' console lines share.
//
// Numbers use printf's fixed-point form ("%.*f"); a non-finite value is written
// as null so that a text is always valid JSON. Strings are quoted and escaped by
// the same rules as the result document's own strings.
#ifndef QUORVIN_RESULTS_PARAMETERTEXT_H_
#define QUORVIN_RESULTS_PARAMETERTEXT_H_

#include <string>

#include "fitting/Fits.h"
#include "geodesy/GridProjector.h"

namespace quorvin {

// The text that printf(format, ...) would write, with no length limit.
std::string PrintfText(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// value as "%.*f" with the given number of decimals (e.g. 117 with 6 gives
// "117.000000"; 1e300 gives all 301 integer digits), or "null" when value is
// NaN or infinite. Never truncated.
std::string FixedOrNull(double value, int decimals);

// bytes as a JSON string: in double quotes, with \" \\ \b \t \n \f \r for those
// characters, \u00XX (upper-case hex) for the other bytes below 0x20, and every
// other byte (0x7F and 0x80 upwards included) copied unchanged. Bytes that are
// not valid UTF-8 are first mended by RepairedUtf8 (points/TextEncoding.h):
// GB18030 converted, otherwise U+FFFD for each invalid byte.
std::string JsonQuoted(const std::string& bytes);

// The ellipsoidparam text of a projection:
// {"centralMeridianLongitude":%lf,"centralOriginLatitude":%lf,"Eastoffset":%lf,
//  "Northoffset":%lf,"Ellipsoid":"<name>","Projectalt":%lf}
// in one line without spaces; the name as given, JSON-escaped.
std::string FormatEllipsoidParam(const projectinfo& info);

// The planeparam text of a similarity (the "plane" is the map plane: this is
// the horizontal fit, not the inclined-plane height model): Offsetx, Offsety, Startx, Starty with
// 10 decimals, Scale and Rotate with 18, and planetype = the selector text.
std::string PlaneParamText(const SimilarityParameters& p,
                           const std::string& planefitdefine);

// The verticalparam text of an inclined plane: Startx, Starty with 10
// decimals, ppmE, ppmN with 18, altbase with 10, and verticaltype = the
// selector text.
std::string InclinedPlaneParamText(const InclinedPlaneParameters& p,
                                   const std::string& altfitdefine);

// Compatibility: six decimals, as stored documents have them.
// The verticalparam text of a quadratic surface: A, B, C, D, E, F, X0, Y0 each
// with 6 decimals (so a tiny negative coefficient reads -0.000000, and the
// curvatures of a real site read 0.000000: the text cannot carry them), and
// verticaltype = the selector text.
std::string QuadraticSurfaceParamText(const QuadraticSurfaceParameters& p,
                                      const std::string& altfitdefine);

}  // namespace quorvin

#endif  // QUORVIN_RESULTS_PARAMETERTEXT_H_
