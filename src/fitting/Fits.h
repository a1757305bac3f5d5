// The least-squares fits of a calibration: the horizontal similarity and the
// two vertical adjustments (inclined plane, quadratic surface).
//
// Each fit pairs entry i of the projected list with entry i of the gauss list
// and entry i of the record list; the caller has checked that the lists are
// non-empty and of equal length. Each prints its pre line, the solver's brief
// report, its after line and one delta line per pair to standard output,
// fills its parameter text and sets, in every record, the deltas (gauss value
// minus fitted value, m) and X, Y, Z, gaussname from the gauss point.
//
// The solver works in eastings and northings taken relative to pair 0, with
// every centre starting at projected point 0; whatever is printed or stored
// (lines, parameter texts, deltas) is in the original grid coordinates, and
// the deltas are those the printed parameter values give.
#ifndef QUORVIN_FITTING_FITS_H_
#define QUORVIN_FITTING_FITS_H_

#include <string>
#include <vector>

#include "points/ControlPoints.h"

namespace quorvin {

// Shift, scale and rotation (degrees, clockwise positive) about a movable
// centre, carrying projected eastings/northings onto the local grid. Fills
// *planeparam and deltaX, deltaY.
void FitTGOHorizon(const std::vector<ControlPoint>& projected,
                   const std::vector<ControlPoint>& gauss,
                   std::vector<OutputRecord>& records,
                   const std::string& planefitdefine, std::string* planeparam);

// Height shift plus a plane tilted along easting and northing (ppm). Fills
// *verticalparam and deltaZ.
void FitTGOVertical(const std::vector<ControlPoint>& projected,
                    const std::vector<ControlPoint>& gauss,
                    std::vector<OutputRecord>& records,
                    const std::string& altfitdefine,
                    std::string* verticalparam);

// Height shift by a full quadratic surface in (northing, easting) about a
// movable origin. Fills *verticalparam and deltaZ.
void FitSurfaceVertical(const std::vector<ControlPoint>& projected,
                        const std::vector<ControlPoint>& gauss,
                        std::vector<OutputRecord>& records,
                        const std::string& altfitdefine,
                        std::string* verticalparam);

}  // namespace quorvin

#endif  // QUORVIN_FITTING_FITS_H_
