/*
 * Turns fitted or configured parameter sets into JSON object text, one function per set. Each
 * builds its string in a single concatenation from its arguments alone, so calls share no state
 * and can come in any order. Braces, keys and commas are literals here, so the order of the terms
 * is the key order in the output.
 */
#include "results/ParameterText.h"

#include "text/Format.h"
#include "text/Quoting.h"

namespace quorvin {

// The ellipsoid name goes through JsonQuoted because it is text; the numbers are joined without
// quotes.
std::string FormatEllipsoidParam(const projectinfo& info) {
  return "{\"centralMeridianLongitude\":" + FixedOrNull(info.centralMeridian, 6) +
         ",\"centralOriginLatitude\":" + FixedOrNull(info.originLatitude, 6) +
         ",\"Eastoffset\":" + FixedOrNull(info.falseEasting, 6) +
         ",\"Northoffset\":" + FixedOrNull(info.falseNorthing, 6) +
         ",\"Ellipsoid\":" + JsonQuoted(info.ellipsoidName) +
         ",\"Projectalt\":" + FixedOrNull(info.projectionHeight, 6) + "}";
}

// Scale and Rotate are passed 18, the offsets and start point 10, so the two groups must not be
// given one shared precision.
std::string PlaneParamText(const SimilarityParameters& p, const std::string& planefitdefine) {
  return "{\"Offsetx\":" + FixedOrNull(p.Offsetx, 10) +
         ",\"Offsety\":" + FixedOrNull(p.Offsety, 10) + ",\"Startx\":" + FixedOrNull(p.Startx, 10) +
         ",\"Starty\":" + FixedOrNull(p.Starty, 10) + ",\"Scale\":" + FixedOrNull(p.Scale, 18) +
         ",\"Rotate\":" + FixedOrNull(p.Rotate, 18) +
         // Compatibility: the selector text itself, always TGO when it ran.
         ",\"planetype\":" + JsonQuoted(planefitdefine) + "}";
}

// Shares the "verticaltype" key with QuadraticSurfaceParamText; the altfitdefine text is written
// unchecked, so the caller must pass the one matching p.
std::string InclinedPlaneParamText(const InclinedPlaneParameters& p,
                                   const std::string& altfitdefine) {
  return "{\"Startx\":" + FixedOrNull(p.Startx, 10) + ",\"Starty\":" + FixedOrNull(p.Starty, 10) +
         ",\"ppmE\":" + FixedOrNull(p.ppmE, 18) + ",\"ppmN\":" + FixedOrNull(p.ppmN, 18) +
         ",\"altbase\":" + FixedOrNull(p.altbase, 10) +
         ",\"verticaltype\":" + JsonQuoted(altfitdefine) + "}";
}

// All eight numbers take 6 here, unlike the 10 and 18 of the inclined plane.
std::string QuadraticSurfaceParamText(const QuadraticSurfaceParameters& p,
                                      const std::string& altfitdefine) {
  return "{\"A\":" + FixedOrNull(p.A, 6) + ",\"B\":" + FixedOrNull(p.B, 6) +
         ",\"C\":" + FixedOrNull(p.C, 6) + ",\"D\":" + FixedOrNull(p.D, 6) +
         ",\"E\":" + FixedOrNull(p.E, 6) + ",\"F\":" + FixedOrNull(p.F, 6) +
         ",\"X0\":" + FixedOrNull(p.X0, 6) + ",\"Y0\":" + FixedOrNull(p.Y0, 6) +
         ",\"verticaltype\":" + JsonQuoted(altfitdefine) + "}";
}

}  // namespace quorvin
