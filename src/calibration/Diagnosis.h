// A diagnosis before blame: whether a component's fit fails as a whole
// rather than at a few points (the suspect search would take most of its
// points, or a similarity's scale is that of a foot), and which mistake of the
// design explains it. Each mistake a surveyor makes most is tried in closed
// form: the local easting and northing swapped, the geodetic longitude and
// latitude swapped, another central meridian (the site's own, its 3- and
// 6-degree zones'), a local grid in feet, another ellipsoid; the one that
// leaves the check residuals small is named. A diagnosed component has no
// suspects: its points are not to blame. Lengths are metres.
#ifndef QUORVIN_CALIBRATION_DIAGNOSIS_H_
#define QUORVIN_CALIBRATION_DIAGNOSIS_H_

#include <optional>
#include <string>
#include <vector>

#include "calibration/Calibration.h"
#include "fitting/Models.h"
#include "geodesy/GridProjector.h"
#include "points/ControlPoints.h"
#include "text/Translate.h"

namespace quorvin {

// What a component's points are fitted from: the geodetic points (longitude,
// latitude, height) and the local points in metres, paired by position, with
// the projection and unit they were given in.
struct DiagnosisInput {
  FitModel model = FitModel::kSimilarity;
  projectinfo projection;
  LocalUnit unit = LocalUnit::kMetre;
  const std::vector<ControlPoint>* geodetic = nullptr;
  const std::vector<ControlPoint>* local = nullptr;  // in metres
  std::vector<bool> fit;                             // the component's fit points
  double tolerance = 0.0;                            // m, of a check residual
  // The suspects the one-at-a-time search finds among the usable fit points,
  // and how many of those there are.
  std::size_t suspects = 0;
  std::size_t usable = 0;
  // The first round of that search, when the caller has it: every point's
  // check residual against the least-squares fit to the usable fit points
  // (projected with projection, paired with local), and that fit's scale
  // (the similarity's). When given, the design as it stands is judged by
  // these instead of being projected, fitted and checked again.
  const std::vector<Residual>* firstCheck = nullptr;
  double firstScale = 1.0;
};

// The sentence (a message, text/Translate.h) that says the component does
// not fit as a whole and what would make it fit (or that no tried change
// does), e.g.
//   the horizontal similarity fit does not fit as a whole (7 of its 8 points
//   would be suspects one after another, check residuals RMS 11.7696 m): with
//   --centralMeridianLongitude=116 its check residuals would be RMS 0.0031
//   m; the central meridian does not suit the local grid, not its points
// A fit fails as a whole when the search would take more than half of its
// usable fit points (three or more). Nothing when it fails only at a few
// points (or at none), or has fewer than three points to judge by.
std::optional<Message> Diagnose(const DiagnosisInput& input);

}  // namespace quorvin

#endif  // QUORVIN_CALIBRATION_DIAGNOSIS_H_
