/*
 * Puts the verdicts and outcomes of fits into words, as messages whose named placeholders are
 * filled here. GeometryWarning judges only the layout of the points, whereas ClosedFormFailure and
 * FailureText explain a fit that went wrong and search for a pair that is not finite. Both name
 * that pair through PointText, so a point reads the same in either. SimilarityWarnings instead
 * looks at a finished fit and may return several messages. The functions share no state and change
 * none of their arguments.
 */
#include "calibration/FitMessages.h"

#include <cmath>

#include "geodesy/Ellipsoid.h"
#include "text/Format.h"
#include "text/Nearest.h"
#include "text/Quoting.h"

namespace quorvin {

namespace {

// The closing clause of GeometryWarning when there are too few positions. Two positions define a
// line, so a plane lacks only a point off it; with fewer there is no such line to name, and the
// advice asks for other positions.
Message TooFewAdvice(FitModel model, std::size_t positions) {
  switch (model) {
    case FitModel::kSimilarity:
    case FitModel::kRigid:
    case FitModel::kHeightShift:
      return Msg("add a control point at another position");
    case FitModel::kInclinedPlane:
      return positions == 2 ? Msg("add a control point off the line through them")
                            : Msg("add control points at other positions");
    case FitModel::kQuadraticSurface:
      return Msg("add control points, or fit the inclined plane (--altfitdefine=TGO)");
  }
  // Only a model without a case above gets here, and its advice is empty.
  return Message();
}

// "control point 3 "P3"", with the local name too when the two differ; the
// number is the pair's place in the whole lists (positions, when given).
Message PointText(std::size_t i, const std::vector<ControlPoint>& projected,
                  const std::vector<ControlPoint>& gauss,
                  const std::vector<std::size_t>& positions) {
  // positions counts from 0 and the number shown from 1: with positions {0, 2, 5}, pair 1 is
  // control point 3; with positions empty it is control point 2.
  const std::size_t number = (i < positions.size() ? positions[i] : i) + 1;
  // Beyond the end of projected there is no name to read, so the number stands alone.
  if (i >= projected.size()) {
    return Msg("control point {number}").With("number", std::to_string(number));
  }
  // The size test must come first, since gauss may be shorter than projected; the point is then
  // named by its projected name only.
  if (i < gauss.size() && gauss[i].name != projected[i].name) {
    return Msg("control point {number} {name} (local {local})")
        .With("number", std::to_string(number))
        .With("name", JsonQuoted(projected[i].name))
        .With("local", JsonQuoted(gauss[i].name));
  }
  return Msg("control point {number} {name}")
      .With("number", std::to_string(number))
      .With("name", JsonQuoted(projected[i].name));
}

}  // namespace

Message FitName(FitModel model) { return MsgText(FactsOf(model).fitName); }

Message UnrecognisedEllipsoidWarning(const std::string& name) {
  const std::vector<std::string> known = KnownEllipsoidNames();
  std::string names;
  // Stops before the last name, which the sentence itself joins with "and": from A, B and C come
  // names "A, B" and last "C".
  for (std::size_t k = 0; k + 1 < known.size(); ++k) names += (k == 0 ? "" : ", ") + known[k];
  // A value with more after it ("BJ54  # Krassovsky") is judged by its first
  // word too.
  std::string nearest = NearestName(name, known);
  // Tried only when the whole text is near no known name. "BJ54  # Krassovsky" is cut to "BJ54";
  // without a space, tab or # the cut leaves the name whole.
  if (nearest.empty()) nearest = NearestName(name.substr(0, name.find_first_of(" \t#")), known);
  Message m = nearest.empty()
                  ? Msg("unrecognised ellipsoid {name}, projecting on WGS 84 instead (the names "
                        "are {names} and {last})")
                  : Msg("unrecognised ellipsoid {name}, projecting on WGS 84 instead (the names "
                        "are {names} and {last}; did you mean {nearest}?)")
                        .With("nearest", nearest);
  return m.With("name", JsonQuoted(name)).With("names", names).With("last", known.back());
}

std::optional<Message> GeometryWarning(FitModel model, const std::vector<ControlPoint>& projected) {
  const Geometry g = JudgeGeometry(model, projected);
  // A position that is not finite fails the fit, and its failure names it.
  if (g.points < projected.size()) return std::nullopt;
  const Message fit = FitName(model);
  const Message undetermined = MsgText(FactsOf(model).undetermined);
  switch (g.verdict) {
    case Geometry::Verdict::kDetermined:
      return std::nullopt;
    case Geometry::Verdict::kTooFewPositions: {
      // When each point has a position of its own, counting points is enough. Otherwise some
      // coincide and both counts are given: 4 points at 2 positions read "its 4 control points lie
      // at only 2 positions".
      const Message has =
          g.positions == g.points
              ? MsgN("has only {n} control point", "has only {n} control points", g.positions)
              : MsgN("its {points} control points lie at only {n} position",
                     "its {points} control points lie at only {n} positions", g.positions)
                    .With("points", std::to_string(g.points));
      return Msg("the {fit} needs control points at {needed} distinct positions and {has}: "
                 "{undetermined} not determined by the data; {advice}")
          .With("fit", fit)
          .With("needed", std::to_string(g.needed))
          .With("has", has)
          .With("undetermined", undetermined)
          .With("advice", TooFewAdvice(model, g.positions));
    }
    case Geometry::Verdict::kOnOneLine:
      return Msg("the control points of the {fit} lie on one line (their spread across it is "
                 "{spread} % of their length): {undetermined} not determined across the line; "
                 "add a control point off the line")
          .With("fit", fit)
          .With("spread", PrintfText("%.2f", 100.0 * g.widthRatio))
          .With("undetermined", undetermined);
    // A conic is the set of places where some combination of the surface's six terms is zero. With
    // the points on one, any multiple of that combination can be added to the surface without
    // changing its heights there, so more points on the same curve do not help.
    case Geometry::Verdict::kOnConic:
      return Msg("the control points of the {fit} lie on or near a conic (a circle, an ellipse "
                 "or two lines) that its six terms cannot separate: the surface is not "
                 "determined by the data; add control points inside and outside that curve, or "
                 "fit the inclined plane (--altfitdefine=TGO)")
          .With("fit", fit);
  }
  return std::nullopt;
}

std::optional<Message> ClosedFormFailure(FitModel model, const std::vector<ControlPoint>& projected,
                                         const std::vector<ControlPoint>& gauss,
                                         const std::vector<std::size_t>& positions) {
  const std::size_t bad = FirstNonFinitePair(model, projected, gauss);
  // An index at or past the end means that no pair was found to be not finite.
  if (bad >= projected.size()) return std::nullopt;
  return Msg("the {fit} failed: {point} has values that are not finite")
      .With("fit", FitName(model))
      .With("point", PointText(bad, projected, gauss, positions));
}

// Returns a message even for a fit that succeeded, so FitFailure asks ok() before calling it. The
// causes are tried from the most specific to the least: a bad input pair, then a solver that did
// not converge, then fitted values that are not finite.
std::optional<Message> FailureText(FitModel model, const SolverOutcome& solver, bool finite,
                                   const std::vector<ControlPoint>& projected,
                                   const std::vector<ControlPoint>& gauss,
                                   const std::vector<std::size_t>& positions) {
  const std::size_t bad = FirstNonFinitePair(model, projected, gauss);
  Message text;
  if (bad < projected.size()) {
    text = Msg("the {fit} failed (solver termination: {termination}): {point} has values that "
               "are not finite")
               .With("point", PointText(bad, projected, gauss, positions));
  } else if (solver.termination == Termination::kNoConvergence) {
    text =
        Msg("the {fit} failed (solver termination: {termination}): the solver stopped "
            "before it converged");
  } else if (!finite) {
    text =
        Msg("the {fit} failed (solver termination: {termination}): its fitted values are "
            "not finite");
  } else {
    // None of the known causes applies, so the solver's termination is the only reason given.
    text = Msg("the {fit} failed (solver termination: {termination})");
  }
  // Every branch leaves {fit} and {termination} open, and they are filled here once for all.
  return text.With("fit", FitName(model)).With("termination", solver.terminationName);
}

std::vector<Message> SimilarityWarnings(const SimilarityParameters& fitted,
                                        const std::vector<ControlPoint>& projected,
                                        const std::vector<ControlPoint>& gauss) {
  std::vector<Message> warnings;
  // The sign is kept for the text, while the test takes the size: a scale of 0.9985 gives -1500
  // ppm and warns, 1.0004 gives 400 ppm and does not.
  const double ppm = (fitted.Scale - 1.0) * 1e6;
  if (std::fabs(ppm) > 1000.0) {
    warnings.push_back(
        Msg("the {fit}'s scale differs from 1 by {ppm} ppm (more than 1000 ppm); likely "
            "causes: a local list in northing,easting order, a local grid in feet against "
            "metres (quorvin-report and quorvin-apply take --local-unit=foot or us-foot), or a "
            "wrong central meridian")
            .With("fit", FitName(FitModel::kSimilarity))
            .With("ppm", PrintfText("%.1f", ppm)));
  }
  const AxisOrder order = CompareLocalAxisOrder(projected, gauss);
  // Asks for a swapped RMS of at most a hundredth of the other: 2.5 m against 0.02 m warns,
  // against 0.03 m does not. Without the test for rms above 0, two RMS values of 0 would pass as
  // well.
  if (order.rms > 0.0 && order.swappedRms * 100.0 <= order.rms) {
    warnings.push_back(
        Msg("the local list looks like northing,easting: with its easting and northing "
            "swapped the {fit} would leave residuals at least 100 times smaller (RMS {swapped} "
            "m instead of {rms} m); give the local points as name,easting,northing,height")
            .With("fit", FitName(FitModel::kSimilarity))
            .With("swapped", PrintfText("%.4f", order.swappedRms))
            .With("rms", PrintfText("%.4f", order.rms)));
  }
  return warnings;
}

}  // namespace quorvin
