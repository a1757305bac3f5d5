// What can be told about a fit besides its own result: whether the control
// points' positions can determine a model at all, which pair first carries
// values that are not finite, and whether the local list looks as if its
// easting and northing were swapped. Positions are the projected eastings and
// northings (m); pairs are by position, as the fits take them.
#ifndef QUORVIN_FITTING_DIAGNOSTICS_H_
#define QUORVIN_FITTING_DIAGNOSTICS_H_

#include <cstddef>
#include <vector>

#include "fitting/Models.h"
#include "points/ControlPoints.h"

namespace quorvin {

// How well the control points' positions determine a model.
struct Geometry {
  enum class Verdict {
    kDetermined,
    kTooFewPositions,  // fewer distinct positions than the model needs
    kOnOneLine,        // spread across the best line under 1 % of its length
    kOnConic,          // the surface's six terms cannot be told apart
  };
  Verdict verdict = Verdict::kDetermined;
  std::size_t points = 0;     // points with a finite position
  std::size_t positions = 0;  // distinct positions (1 mm apart or more)
  std::size_t needed = 0;     // distinct positions the model needs: 2, 3, 6
  double widthRatio = 0.0;    // spread across / along the best line
};

// Judges the projected positions (non-finite ones are left out) for model:
//  - too few distinct positions (positions 1 mm apart or less count once);
//  - for the plane and the surface, positions on one line: the smaller
//    principal spread is under 1 % of the larger one;
//  - for the surface, positions on a conic or so nearly so that the normal
//    equations of its six terms (in coordinates centred and scaled on the
//    site) have a reciprocal condition number under 1e-6.
// The similarity is determined by any two distinct positions, also on a line.
Geometry JudgeGeometry(FitModel model, const std::vector<ControlPoint>& projected);

// The index of the first pair that is not usable for model (UsableFor in
// Models.h: a value the model reads is not finite), or pairs.size() when all
// are usable.
std::size_t FirstNonFinitePair(FitModel model, const std::vector<ControlPoint>& projected,
                               const std::vector<ControlPoint>& gauss);

// RMS residual length (m) of the least-squares similarity (closed form) from
// the projected onto the local points as given, and with the local easting
// and northing swapped. Both are NaN with fewer than three pairs or any
// non-finite value.
struct AxisOrder {
  double rms = 0.0;
  double swappedRms = 0.0;
};
AxisOrder CompareLocalAxisOrder(const std::vector<ControlPoint>& projected,
                                const std::vector<ControlPoint>& gauss);

}  // namespace quorvin

#endif  // QUORVIN_FITTING_DIAGNOSTICS_H_
