/*
 * Turns a finished review into the record that is saved as a calibration file. WhyNotSaved tells
 * whether a chosen fit is lacking, and SavedFromReview builds the record without asking it,
 * leaving out a component that did not run. The small helpers copy one residual, one set of
 * statistics, one component or one point's share of it. Points are counted from 0 in the review
 * but from 1 in the record, where position 0 means no point.
 */
#include "report/ReviewFile.h"

#include <algorithm>
#include <cmath>

#include "report/ReportText.h"

namespace quorvin {

namespace {

SavedResidual Saved(const Residual& r) {
  SavedResidual s;
  s.available = r.available;
  s.east = r.east;
  s.north = r.north;
  s.up = r.up;
  return s;
}

// Without counted values largestPoint names no point, so the position becomes 0; otherwise index 6
// is saved as 7.
SavedStatistics Saved(const ResidualStatistics& s) {
  SavedStatistics saved;
  saved.count = s.count;
  saved.rms = s.rms;
  saved.largest = s.largest;
  saved.largestPosition = s.count > 0 ? s.largestPoint + 1 : 0;
  return saved;
}

SavedComponent SavedOf(const ComponentReview& c, bool chosen) {
  SavedComponent s;
  s.model = c.model;
  s.chosen = chosen;
  s.tolerance = c.tolerance;
  s.fitPoints = c.fitPoints;
  s.checkPoints = c.checkPoints;
  s.residuals = Saved(c.fittedStatistics);
  s.s0 = c.unitWeight.s0;
  s.degreesOfFreedom = c.unitWeight.degreesOfFreedom;
  s.checks = Saved(c.firstCheckStatistics);
  s.checksWithoutSuspects = Saved(c.nonSuspectCheckStatistics);
  s.checkPointChecks = Saved(c.checkPointStatistics);
  for (const Suspect& suspect : c.suspects) s.suspects.push_back(suspect.point + 1);
  return s;
}

// Index i must be valid in role, fitted, firstCheck and finalCheck: none is checked here. Suspects
// are a list of indices, not a flag per point, hence the search.
SavedPointComponent SavedPointOf(const ComponentReview& c, std::size_t i) {
  SavedPointComponent p;
  p.role = c.role[i];
  p.suspect = std::any_of(c.suspects.begin(), c.suspects.end(),
                          [i](const Suspect& s) { return s.point == i; });
  p.residual = Saved(c.fitted[i]);
  p.check = Saved(c.firstCheck[i]);
  p.checkWithoutSuspects = Saved(c.finalCheck[i]);
  return p;
}

// The names written to the file, apart from the wording shown in reports; a kind without a case
// gives an empty name.
const char* GateKey(GateKind kind) {
  switch (kind) {
    case GateKind::kHorizontalChecks:
      return "horizontalChecks";
    case GateKind::kHeightChecks:
      return "heightChecks";
    case GateKind::kScale:
      return "scale";
    case GateKind::kSlope:
      return "slope";
  }
  return "";
}

}  // namespace

// A failed fit is reported first, and only the first failure, since its sentence says more than
// that a fit did not run.
std::optional<std::string> WhyNotSaved(const CalibrationReview& review) {
  const std::vector<std::string> failures = FitFailures(review);
  if (!failures.empty()) return failures.front();
  const struct {
    const char* label;
    std::optional<FitModel> model;
    const ComponentReview& c;
  } components[] = {{"horizontal", HorizontalModel(review.selected), review.horizontal},
                    {"height", HeightModel(review.selected), review.height}};
  for (const auto& component : components) {
    // A component with no model selected is not asked for, so its not having run is no obstacle.
    if (component.model && !component.c.ran) {
      return std::string("the ") + component.label + " fit did not run";
    }
  }
  return std::nullopt;
}

SavedCalibration SavedFromReview(const CalibrationReview& review, const PreparedRun& run,
                                 const std::string& program, const std::string& version) {
  SavedCalibration saved;
  saved.program = program;
  saved.version = version;
  saved.calibration.projection = review.projection;
  if (review.horizontal.ran) {
    // Copied whichever horizontal model ran; the model stored by SavedOf tells them apart.
    saved.calibration.similarity = review.similarity;
    saved.horizontal = SavedOf(review.horizontal, review.selected.horizontal.given);
  }
  if (review.height.ran) {
    switch (review.height.model) {
      case FitModel::kInclinedPlane:
        saved.calibration.inclinedPlane = review.inclinedPlane;
        break;
      case FitModel::kQuadraticSurface:
        saved.calibration.quadraticSurface = review.quadraticSurface;
        break;
      case FitModel::kHeightShift:
        saved.calibration.heightShift = review.heightShift;
        break;
      // Horizontal models have no height parameters to store.
      case FitModel::kSimilarity:
      case FitModel::kRigid:
        break;
    }
    saved.height = SavedOf(review.height, review.selected.height.given);
  }
  for (std::size_t i = 0; i < run.projected.size(); ++i) {
    SavedPoint p;
    p.geodeticName = run.lonlat[i].name;
    p.geodetic = GeodeticPoint{run.lonlat[i].x, run.lonlat[i].y, run.lonlat[i].z};
    // The local list may be shorter than the geodetic one; a point beyond its end keeps the
    // default local name and coordinates.
    if (i < run.gauss.size()) {
      p.localName = run.gauss[i].name;
      p.local = GridPoint{run.gauss[i].x, run.gauss[i].y, run.gauss[i].z};
    }
    p.projected = GridPoint{run.projected[i].x, run.projected[i].y, run.projected[i].z};
    // A point without an entry in the use list counts as used for both fits.
    p.use = i < review.use.size() ? review.use[i] : PointUse::kBoth;
    if (review.horizontal.ran) p.horizontal = SavedPointOf(review.horizontal, i);
    if (review.height.ran) p.height = SavedPointOf(review.height, i);
    saved.points.push_back(p);
  }
  for (const Gate& gate : review.gates) {
    SavedGate g;
    g.name = GateKey(gate.kind);
    g.verdict = gate.verdict;
    g.value = gate.value;
    g.limit = gate.limit;
    g.unit = gate.kind == GateKind::kHorizontalChecks || gate.kind == GateKind::kHeightChecks
                 ? "m"
                 : "ppm";
    g.position = gate.hasPoint ? gate.point + 1 : 0;
    g.note = gate.reason;
    // For a failure with points over the tolerance the count replaces the gate's reason: over = 2
    // gives "2 points over the tolerance".
    if (gate.verdict == GateVerdict::kFail && gate.over > 0) {
      g.note = std::to_string(gate.over) + (gate.over == 1 ? " point" : " points") +
               " over the tolerance";
    }
    saved.gates.push_back(g);
  }
  return saved;
}

}  // namespace quorvin
