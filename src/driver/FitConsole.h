// The console lines of the fits, as a calibration run prints them on standard
// output: per fit a pre line with the start values, the solver's one-line
// report, an after line with the fitted values and one delta line per pair.
// Numbers are printf's fixed-point conversions, byte for byte (written by
// AppendPrintfFixed of text/NumberText.h); every line ends in "\n".
#ifndef QUORVIN_DRIVER_FITCONSOLE_H_
#define QUORVIN_DRIVER_FITCONSOLE_H_

#include <string>

#include "calibration/Calibrate.h"
#include "fitting/Fits.h"

namespace quorvin {

// " pre:%.8f,%.8f,%.8f,%.8f,%.8f,%.8f\n" with Offsetx, Offsety, Startx,
// Starty, Scale, Rotate. Compatibility: this line alone begins with a space.
std::string SimilarityPreLine(const SimilarityParameters& p);
// "after:%.8f,...\n" with the same six values in the same order.
std::string SimilarityAfterLine(const SimilarityParameters& p);
// "deltax:%f,deltay:%f\n".
std::string SimilarityDeltaLine(const PlanarResidual& r);

// "pre:%.8f,%.8f,%.8f,%.8f,%.8f\n" with Startx, Starty, ppmE, ppmN, altbase.
std::string InclinedPlanePreLine(const InclinedPlaneParameters& p);
std::string InclinedPlaneAfterLine(const InclinedPlaneParameters& p);

// "pre:%.8f,...\n" with A, B, C, D, E, F, X0, Y0.
std::string QuadraticSurfacePreLine(const QuadraticSurfaceParameters& p);
std::string QuadraticSurfaceAfterLine(const QuadraticSurfaceParameters& p);

// "deltaz:%f\n", the delta line of both height fits.
std::string HeightDeltaLine(double deltaZ);

// All lines of one fit, in the order printed: pre line, the solver's brief
// report and "\n", after line, one delta line per pair.
std::string ConsoleText(const SimilarityFit& fit);
std::string ConsoleText(const InclinedPlaneFit& fit);
std::string ConsoleText(const QuadraticSurfaceFit& fit);
// The same of a solved component of a calibration.
std::string ConsoleText(const ComponentResult& component);

}  // namespace quorvin

#endif  // QUORVIN_DRIVER_FITCONSOLE_H_
