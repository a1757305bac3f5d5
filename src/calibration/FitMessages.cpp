#include "calibration/FitMessages.h"

#include <cmath>

#include "geodesy/Ellipsoid.h"
#include "text/Format.h"
#include "text/Nearest.h"
#include "text/Quoting.h"

namespace quorvin {

namespace {

std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string TooFewAdvice(FitModel model, std::size_t positions) {
  switch (model) {
    case FitModel::kSimilarity:
    case FitModel::kRigid:
    case FitModel::kHeightShift:
      return "add a control point at another position";
    case FitModel::kInclinedPlane:
      return positions == 2 ? "add a control point off the line through them"
                            : "add control points at other positions";
    case FitModel::kQuadraticSurface:
      return "add control points, or fit the inclined plane "
             "(--altfitdefine=TGO)";
  }
  return "";
}

// "control point 3 "P3"", with the local name too when the two differ; the
// number is the pair's place in the whole lists (positions, when given).
std::string PointText(std::size_t i, const std::vector<ControlPoint>& projected,
                      const std::vector<ControlPoint>& gauss,
                      const std::vector<std::size_t>& positions) {
  const std::size_t number = (i < positions.size() ? positions[i] : i) + 1;
  std::string text = "control point " + std::to_string(number);
  if (i < projected.size()) text += " " + JsonQuoted(projected[i].name);
  if (i < gauss.size() && i < projected.size() &&
      gauss[i].name != projected[i].name) {
    text += " (local " + JsonQuoted(gauss[i].name) + ")";
  }
  return text;
}

}  // namespace

std::string FitName(FitModel model) { return FactsOf(model).fitName; }

std::string UnrecognisedEllipsoidWarning(const std::string& name) {
  const std::vector<std::string> known = KnownEllipsoidNames();
  std::string names;
  for (std::size_t k = 0; k < known.size(); ++k) {
    names += (k == 0 ? "" : k + 1 == known.size() ? " and " : ", ") + known[k];
  }
  std::string text = "unrecognised ellipsoid " + JsonQuoted(name) +
                     ", projecting on WGS 84 instead (the names are " + names;
  // A value with more after it ("BJ54  # Krassovsky") is judged by its first
  // word too.
  std::string nearest = NearestName(name, known);
  if (nearest.empty()) nearest = NearestName(name.substr(0, name.find_first_of(" \t#")), known);
  if (!nearest.empty()) text += "; did you mean " + nearest + "?";
  return text + ")";
}

std::optional<std::string> GeometryWarning(
    FitModel model, const std::vector<ControlPoint>& projected) {
  const Geometry g = JudgeGeometry(model, projected);
  // A position that is not finite fails the fit, and its failure names it.
  if (g.points < projected.size()) return std::nullopt;
  const std::string fit = FitName(model);
  switch (g.verdict) {
    case Geometry::Verdict::kDetermined:
      return std::nullopt;
    case Geometry::Verdict::kTooFewPositions: {
      const std::string has =
          g.positions == g.points
              ? "has only " +
                    Counted(g.positions, "control point", "control points")
              : "its " + std::to_string(g.points) +
                    " control points lie at only " +
                    Counted(g.positions, "position", "positions");
      return "the " + fit + " needs control points at " +
             std::to_string(g.needed) + " distinct positions and " + has +
             ": " + FactsOf(model).undetermined + " not determined by the data; " +
             TooFewAdvice(model, g.positions);
    }
    case Geometry::Verdict::kOnOneLine:
      return "the control points of the " + fit +
             " lie on one line (their spread across it is " +
             PrintfText("%.2f", 100.0 * g.widthRatio) +
             " % of their length): " + FactsOf(model).undetermined +
             " not determined across the line; add a control point off the "
             "line";
    case Geometry::Verdict::kOnConic:
      return "the control points of the " + fit +
             " lie on or near a conic (a circle, an ellipse or two lines) "
             "that its six terms cannot separate: the surface is not "
             "determined by the data; add control points inside and outside "
             "that curve, or fit the inclined plane (--altfitdefine=TGO)";
  }
  return std::nullopt;
}

std::optional<std::string> ClosedFormFailure(
    FitModel model, const std::vector<ControlPoint>& projected,
    const std::vector<ControlPoint>& gauss,
    const std::vector<std::size_t>& positions) {
  const std::size_t bad = FirstNonFinitePair(model, projected, gauss);
  if (bad >= projected.size()) return std::nullopt;
  return "the " + FitName(model) + " failed: " +
         PointText(bad, projected, gauss, positions) +
         " has values that are not finite";
}

std::optional<std::string> FailureText(
    FitModel model, const SolverOutcome& solver, bool finite,
    const std::vector<ControlPoint>& projected,
    const std::vector<ControlPoint>& gauss,
    const std::vector<std::size_t>& positions) {
  std::string text = "the " + FitName(model) + " failed (solver termination: " +
                     solver.terminationName + ")";
  const std::size_t bad = FirstNonFinitePair(model, projected, gauss);
  if (bad < projected.size()) {
    text += ": " + PointText(bad, projected, gauss, positions) +
            " has values that are not finite";
  } else if (solver.termination == Termination::kNoConvergence) {
    text += ": the solver stopped before it converged";
  } else if (!finite) {
    text += ": its fitted values are not finite";
  }
  return text;
}

std::vector<std::string> SimilarityWarnings(
    const SimilarityParameters& fitted,
    const std::vector<ControlPoint>& projected,
    const std::vector<ControlPoint>& gauss) {
  std::vector<std::string> warnings;
  const double ppm = (fitted.Scale - 1.0) * 1e6;
  if (std::fabs(ppm) > 1000.0) {
    warnings.push_back(
        "the " + FitName(FitModel::kSimilarity) + "'s scale differs from 1 by " +
        PrintfText("%.1f", ppm) +
        " ppm (more than 1000 ppm); likely causes: a local list in "
        "northing,easting order, a local grid in feet against metres "
        "(quorvin-report and quorvin-apply take --local-unit=foot or us-foot), "
        "or a wrong central meridian");
  }
  const AxisOrder order = CompareLocalAxisOrder(projected, gauss);
  if (order.rms > 0.0 && order.swappedRms * 100.0 <= order.rms) {
    warnings.push_back(
        "the local list looks like northing,easting: with its easting and "
        "northing swapped the " +
        FitName(FitModel::kSimilarity) +
        " would leave residuals at least 100 times smaller (RMS " +
        PrintfText("%.4f", order.swappedRms) + " m instead of " +
        PrintfText("%.4f", order.rms) +
        " m); give the local points as name,easting,northing,height");
  }
  return warnings;
}

}  // namespace quorvin
