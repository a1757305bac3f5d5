// What a calibration tells its user about its fits besides the fitted values,
// as sentences without a prefix: a warning before a fit whose control points
// cannot determine it, the failure of a fit, and warnings about a similarity
// that is implausible for a site calibration. Quorvin prints them on standard
// error ("warning: ..." and "error: ..."); the report shows them on its page
// and in its summary. None of them changes a fit's result. They are messages
// (text/Translate.h), put into words where they are shown: on the terminal
// in its language, on the page in the page's.
#ifndef QUORVIN_CALIBRATION_FITMESSAGES_H_
#define QUORVIN_CALIBRATION_FITMESSAGES_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "fitting/Diagnostics.h"
#include "fitting/Fits.h"
#include "points/ControlPoints.h"
#include "text/Translate.h"

namespace quorvin {

// The warning for an ellipsoid name SelectEllipsoid does not recognise: the
// name, that WGS 84 is used, the names it knows and the nearest of them, e.g.
//   unrecognised ellipsoid "xian80", projecting on WGS 84 instead (the names
//   are CGCS2000, cgcs2000, XIAN80, BJ54, wgs84 and WGS84; did you mean
//   XIAN80?)
Message UnrecognisedEllipsoidWarning(const std::string& name);

// "horizontal similarity fit", "inclined-plane height fit",
// "quadratic-surface height fit".
Message FitName(FitModel model);

// Why the pairs cannot determine model, and what a surveyor should do, or
// nothing when their geometry can carry it (see JudgeGeometry) or when a
// position is not finite (the fit then fails, and FitFailure says why).
std::optional<Message> GeometryWarning(FitModel model, const std::vector<ControlPoint>& projected);

// Why a fit failed, naming the fit, the solver's termination and the first
// control point (1-based, with its names) whose values are not finite;
// nothing when the fit is ok(). projected carries the geodetic names. For a
// fit to some of the control points, positions[k] is the place (from 0) in
// the whole lists of pair k of projected and gauss, so that the point is
// named by its own number; empty when the fit took every pair.
template <typename Fit>
std::optional<Message> FitFailure(FitModel model, const Fit& fit,
                                  const std::vector<ControlPoint>& projected,
                                  const std::vector<ControlPoint>& gauss,
                                  const std::vector<std::size_t>& positions = {});

// After a similarity fit: |Scale - 1| above 1000 ppm, with the likely causes;
// and a local list that fits at least 100 times better with its easting and
// northing swapped.
std::vector<Message> SimilarityWarnings(const SimilarityParameters& fitted,
                                        const std::vector<ControlPoint>& projected,
                                        const std::vector<ControlPoint>& gauss);

// The failure text of a solve and its finiteness, used by FitFailure.
std::optional<Message> FailureText(FitModel model, const SolverOutcome& solver, bool finite,
                                   const std::vector<ControlPoint>& projected,
                                   const std::vector<ControlPoint>& gauss,
                                   const std::vector<std::size_t>& positions = {});

// The failure of a fit solved in closed form (the rigid fit, the height
// shift), which fails only when a pair it takes is not finite: names the fit
// and that pair as FitFailure does; nothing when every pair is finite.
std::optional<Message> ClosedFormFailure(FitModel model, const std::vector<ControlPoint>& projected,
                                         const std::vector<ControlPoint>& gauss,
                                         const std::vector<std::size_t>& positions = {});

template <typename Fit>
std::optional<Message> FitFailure(FitModel model, const Fit& fit,
                                  const std::vector<ControlPoint>& projected,
                                  const std::vector<ControlPoint>& gauss,
                                  const std::vector<std::size_t>& positions) {
  if (fit.ok()) return std::nullopt;
  return FailureText(model, fit.solver, fit.finite, projected, gauss, positions);
}

}  // namespace quorvin

#endif  // QUORVIN_CALIBRATION_FITMESSAGES_H_
