// The JSON parameter texts (ellipsoidparam, planeparam, verticalparam) that
// the result document embeds verbatim.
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

// The ellipsoidparam text of a projection:
// {"centralMeridianLongitude":%lf,"centralOriginLatitude":%lf,"Eastoffset":%lf,
//  "Northoffset":%lf,"Ellipsoid":"<name>","Projectalt":%lf}
// in one line without spaces; the name as given, JSON-escaped.
std::string FormatEllipsoidParam(const projectinfo& info);

// The planeparam text of a similarity (the "plane" is the map plane: this is
// the horizontal fit, not the inclined-plane height model): Offsetx, Offsety, Startx, Starty with
// 10 decimals, Scale and Rotate with 18, and planetype = the selector text.
std::string PlaneParamText(const SimilarityParameters& p, const std::string& planefitdefine);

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
