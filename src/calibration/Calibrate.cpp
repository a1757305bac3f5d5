/*
 * Turns a calibration design into a result: it pairs the geodetic and local points, projects the
 * geodetic ones, takes a geoid's undulations from their heights if one is given, and fits a
 * horizontal and a height model separately. Calibrate drives these steps, and their order matters,
 * since later steps read what earlier ones left in the CalibrationResult. For a component,
 * RunComponent calls FitComponent and hands its least-squares fit on to ReviewComponent, which
 * searches for suspects. Roles, masks and residuals are indexed by a point's place in the paired
 * lists. Fits work in metres; the gates are judged last, on figures given back in the local unit.
 */
#include "calibration/Calibrate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "calibration/Diagnosis.h"
#include "calibration/FitMessages.h"
#include "fitting/Diagnostics.h"
#include "text/NumberText.h"
#include "text/Quoting.h"
#include "text/TextEncoding.h"

namespace quorvin {

namespace {

// Stands for a figure that does not exist, such as s0 without degrees of freedom or the value of a
// gate that was not judged, so that it cannot be taken for a real zero.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ----------------------------------------------------------------- pairing

std::string Positions(const std::vector<std::size_t>& points) {
  std::string text;
  for (std::size_t k = 0; k < points.size(); ++k) {
    // The separator goes before the point, so the last one is told by k + 1 reaching the size:
    // indices {0, 2, 4} give "1, 3 and 5", and {0, 2} give "1 and 3".
    if (k > 0) text += k + 1 == points.size() ? " and " : ", ";
    text += std::to_string(points[k] + 1);
  }
  return text;
}

// Up to ten names, JSON-quoted, then how many more.
Message SomeNames(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t k = 0; k < names.size() && k < 10; ++k) {
    text += (k ? ", " : "") + JsonQuoted(names[k]);
  }
  // Ten names or fewer are listed in full. With 12, the text holds the first ten and the message
  // adds "2 more".
  if (names.size() <= 10) return Verbatim(text);
  return Msg("{names} and {more} more")
      .With("names", text)
      .With("more", std::to_string(names.size() - 10));
}

// Refuses a list with an unnamed point or a name twice; fills where. geodetic
// tells the list.
bool IndexNames(const std::vector<ControlPoint>& points, bool geodetic,
                std::map<std::string, std::size_t>* where, Message* error) {
  // The map is filled while the names are checked, so after a refusal it holds just the points
  // before the faulty one and must not be used.
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::string& name = points[i].name;
    if (name.empty()) {
      *error = (geodetic ? Msg("pairing by name: point {point} of the geodetic list has no name")
                         : Msg("pairing by name: point {point} of the local list has no name"))
                   .With("point", std::to_string(i + 1));
      return false;
    }
    // emplace leaves an existing entry alone, so on a repeat inserted.first still leads to the
    // earlier point. A name at indices 1 and 4 is reported as points 2 and 5.
    const auto inserted = where->emplace(name, i);
    if (!inserted.second) {
      *error = (geodetic ? Msg("pairing by name: the geodetic list holds {name} twice (points "
                               "{first} and {second})")
                         : Msg("pairing by name: the local list holds {name} twice (points "
                               "{first} and {second})"))
                   .With("name", JsonQuoted(name))
                   .With("first", std::to_string(inserted.first->second + 1))
                   .With("second", std::to_string(i + 1));
      return false;
    }
  }
  return true;
}

// Each geodetic point with the local point of the same name, in the
// geodetic list's order.
bool PairByName(const CalibrationDesign& design, CalibrationResult* result, Message* error) {
  // The geodetic list is indexed first, so when both lists are at fault the message is about the
  // geodetic one. Names are unique within a list once both calls succeed, which makes each partner
  // found below the sole one.
  std::map<std::string, std::size_t> geodeticAt, localAt;
  if (!IndexNames(design.geodetic, true, &geodeticAt, error) ||
      !IndexNames(design.local, false, &localAt, error)) {
    return false;
  }
  std::vector<std::string> geodeticAlone, localAlone;
  for (const ControlPoint& p : design.geodetic) {
    const auto partner = localAt.find(p.name);
    if (partner == localAt.end()) {
      geodeticAlone.push_back(p.name);
      continue;
    }
    // The two lists grow together, so that index i means the same pair in both. The fits, masks
    // and residuals rely on this.
    result->geodetic.push_back(p);
    result->local.push_back(design.local[partner->second]);
  }
  for (const ControlPoint& p : design.local) {
    if (geodeticAt.find(p.name) == geodeticAt.end()) localAlone.push_back(p.name);
  }
  // Tested before the warnings are written: lists without a common name are a refusal, while
  // points left over beside at least one pair only cause warnings.
  if (result->geodetic.empty()) {
    *error =
        Msg("pairing by name: no geodetic point has a local point of the same name "
            "(names are compared exactly, letter case included)");
    return false;
  }
  if (!geodeticAlone.empty()) {
    result->pairingWarnings.push_back(
        MsgN("pairing by name: {n} geodetic point has no local point of the same name and is "
             "left out: {names}",
             "pairing by name: {n} geodetic points have no local point of the same name and are "
             "left out: {names}",
             geodeticAlone.size())
            .With("names", SomeNames(geodeticAlone)));
  }
  if (!localAlone.empty()) {
    result->pairingWarnings.push_back(
        MsgN("pairing by name: {n} local point has no geodetic point of the same name and is "
             "left out: {names}",
             "pairing by name: {n} local points have no geodetic point of the same name and are "
             "left out: {names}",
             localAlone.size())
            .With("names", SomeNames(localAlone)));
  }
  return true;
}

// The use of every point: kBoth, except the entries'. A name entry matches
// the points whose geodetic or local name it equals (a local name is missing
// when the lists do not pair).
bool ResolveUse(const std::vector<UseEntry>& entries, const CalibrationResult& result,
                std::vector<PointUse>* use, Message* error) {
  // Positions in entries count the points of result, so after pairing by name they count the pairs
  // and not the points of the list as given.
  const std::size_t n = result.geodetic.size();
  // Worked out in a local vector and moved to *use at the end, so that a refusal leaves *use as it
  // was.
  std::vector<PointUse> resolved(n, PointUse::kBoth);
  // Remembers which entry settled a point, both to catch a second one and to quote the two. The
  // pointers lead into entries, which is not changed during the loop.
  std::vector<const UseEntry*> givenBy(n, nullptr);
  for (const UseEntry& e : entries) {
    std::size_t point = 0;
    if (e.byPosition) {
      if (e.position > n) {
        *error =
            MsgN("--use: {entry}: there is {n} point", "--use: {entry}: there are {n} points", n)
                .With("entry", JsonQuoted(e.text));
        return false;
      }
      // Positions count from 1 and must be at least that: position 3 is index 2.
      point = e.position - 1;
    } else {
      // Names given in --use are compared with the names as mended.
      const std::string name = RepairedUtf8(e.name);
      // The matches are gathered in full instead of stopping at the first, so that an ambiguous
      // name is refused with the positions it could mean.
      std::vector<std::size_t> matches;
      for (std::size_t i = 0; i < n; ++i) {
        // A point whose geodetic and local names both match is counted once. The local list is
        // looked at only if the lists pair, since otherwise it may be shorter than n.
        if (result.geodetic[i].name == name || (result.listsPair && result.local[i].name == name)) {
          matches.push_back(i);
        }
      }
      if (matches.empty()) {
        *error = Msg("--use: no point is named {name} (names are compared exactly, letter case "
                     "included)")
                     .With("name", JsonQuoted(name));
        return false;
      }
      if (matches.size() > 1) {
        *error = Msg("--use: {name} names {count} points ({positions}); give the one you mean "
                     "by its position, as #{first}")
                     .With("name", JsonQuoted(name))
                     .With("count", std::to_string(matches.size()))
                     .With("positions", Positions(matches))
                     .With("first", std::to_string(matches[0] + 1));
        return false;
      }
      point = matches[0];
    }
    // A second entry is refused even if it asks for the same use. This also catches one point
    // given once by name and once by position, because both forms have become an index by now.
    if (givenBy[point] != nullptr) {
      *error = Msg("--use: point {point} ({name}) is given twice: {first} and {second}")
                   .With("point", std::to_string(point + 1))
                   .With("name", JsonQuoted(result.geodetic[point].name))
                   .With("first", JsonQuoted(givenBy[point]->text))
                   .With("second", JsonQuoted(e.text));
      return false;
    }
    givenBy[point] = &e;
    resolved[point] = e.use;
  }
  *use = std::move(resolved);
  return true;
}

// -------------------------------------------------------------------- fits

Residual HorizontalResidual(const ControlPoint& projected, const ControlPoint& local,
                            const SimilarityParameters& p) {
  double X, Y;
  ApplySimilarity(p, projected.x, projected.y, &X, &Y);
  Residual r;
  r.available = true;
  // Residuals are local minus fitted: a local easting of 100.02 against a fitted 100.00 gives
  // +0.02. HeightResidual keeps the same sign, and ChangeBetween depends on it.
  r.east = local.x - X;
  r.north = local.y - Y;
  r.size = std::hypot(r.east, r.north);
  return r;
}

// The sign stays in up, while size is its absolute value, so that heights are ranked and compared
// with a tolerance just as horizontal distances are.
Residual HeightResidual(double local, double fitted) {
  Residual r;
  r.available = true;
  r.up = local - fitted;
  r.size = std::fabs(r.up);
  return r;
}

// Every point's residual under a component's model.
std::vector<Residual> ResidualsUnder(const CalibrationResult& result, const ModelParameters& p) {
  // Points that took no part in the fit get a residual too, which keeps the vector in step with
  // the point lists and gives check points their figures. The lists must pair, and result.local
  // must be in metres here.
  const std::size_t n = result.projected.size();
  std::vector<Residual> residuals;
  residuals.reserve(n);
  const bool horizontal = IsHorizontalModel(p.model);
  for (std::size_t i = 0; i < n; ++i) {
    const ControlPoint& q = result.projected[i];
    // The height model is evaluated at the projected position and height; with a geoid, q.z is
    // already the height above it.
    residuals.push_back(
        horizontal ? HorizontalResidual(q, result.local[i], p.similarity)
                   : HeightResidual(result.local[i].z, ApplyHeightModel(p, q.x, q.y, q.z)));
  }
  return residuals;
}

// One list of uses gives two lists of roles, one for each component, so a point can be fitted in
// one and left out of the other.
std::vector<PointRole> RolesOf(const std::vector<PointUse>& use, bool horizontal) {
  std::vector<PointRole> roles(use.size());
  for (std::size_t i = 0; i < use.size(); ++i) roles[i] = RoleIn(use[i], horizontal);
  return roles;
}

// The mask is as long as roles and is indexed by point. Masks of different roles never overlap,
// since a point has one role in a component.
std::vector<bool> WithRole(const std::vector<PointRole>& roles, PointRole role) {
  std::vector<bool> mask(roles.size());
  for (std::size_t i = 0; i < roles.size(); ++i) mask[i] = roles[i] == role;
  return mask;
}

// The points of result that a mask marks, in its order, with their places.
struct Subset {
  // Entry k of the three vectors belongs to one point. positions[k] is its index in the full
  // lists, which lets a failure message name the point by its place there and not by its place in
  // the subset.
  std::vector<ControlPoint> projected, local;
  std::vector<std::size_t> positions;
};

// The mask must not be longer than the point lists. A mask of {true, false, true} gives two points
// with positions {0, 2}.
Subset SubsetOf(const CalibrationResult& result, const std::vector<bool>& mask) {
  Subset s;
  const std::size_t count = static_cast<std::size_t>(std::count(mask.begin(), mask.end(), true));
  s.projected.reserve(count);
  s.local.reserve(count);
  s.positions.reserve(count);
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (!mask[i]) continue;
    s.projected.push_back(result.projected[i]);
    s.local.push_back(result.local[i]);
    s.positions.push_back(i);
  }
  return s;
}

// Estimates s0, the standard deviation of unit weight, as the root of the sum of squared residuals
// over the degrees of freedom. Five horizontal points and a model of 4 terms give 10 - 4 = 6
// degrees of freedom.
UnitWeight UnitWeightOf(FitModel model, const std::vector<Residual>& residuals,
                        const std::vector<bool>& fitted) {
  UnitWeight w;
  w.terms = FactsOf(model).terms;
  const std::size_t perPoint = IsHorizontalModel(model) ? 2 : 1;
  double sum = 0.0;
  for (std::size_t i = 0; i < residuals.size(); ++i) {
    const Residual& r = residuals[i];
    // A skipped point adds neither to the sum nor to the coordinates, so it does not make s0 look
    // smaller than it is.
    if (!fitted[i] || !r.available || !std::isfinite(r.size)) continue;
    // For a horizontal residual the squared size is east squared plus north squared, so this one
    // term covers both of the coordinates counted on the next line.
    sum += r.size * r.size;
    w.coordinates += perPoint;
  }
  const std::size_t terms = static_cast<std::size_t>(w.terms);
  // The counts are unsigned, so the comparison keeps the subtraction from wrapping round. Two
  // horizontal points under 4 terms leave 0 degrees of freedom, and s0 becomes NaN rather than a
  // seemingly perfect 0.
  w.degreesOfFreedom = w.coordinates > terms ? w.coordinates - terms : 0;
  w.s0 = w.degreesOfFreedom > 0 ? std::sqrt(sum / static_cast<double>(w.degreesOfFreedom)) : kNaN;
  return w;
}

// The solver's fit of model to the pairs (projected, local), its outcome in
// the component.
template <typename Fit, typename Set>
void TakeSolved(FitModel model, const Fit& fit, const std::vector<ControlPoint>& projected,
                const std::vector<ControlPoint>& local, const std::vector<std::size_t>& positions,
                const Set& set, ComponentResult* c) {
  // The model has to be set along with the values, since ResidualsUnder chooses its formula by it.
  // The set callback puts the solver's own parameter type into the matching member of
  // ModelParameters.
  c->start.model = model;
  c->parameters.model = model;
  set(fit.start, &c->start);
  set(fit.fitted, &c->parameters);
  c->solver = fit.solver;
  c->polished = fit.polished;
  c->failure = FitFailure(model, fit, projected, local, positions);
}

// Fits the component's model to its fit points (fitMask), by the method the
// design asks for. Returns the least-squares fit to the usable fit points
// (FitForChecks'), whatever the method.
CheckFit FitComponent(const CalibrationResult& result, const std::vector<ControlPair>& pairs,
                      const std::vector<bool>& fitMask, ComponentResult* c) {
  const FitModel model = c->model;
  // Relies on RunComponent having counted fitPoints before this call.
  const bool everyPoint = c->fitPoints == result.projected.size();
  // A fit to every point takes the lists as they are.
  Subset subset;
  // When every point is fitted, the subset and its positions stay empty and the references below
  // lead to the lists of result, which saves copying them. Otherwise they lead into subset, which
  // therefore has to live as long as they are used.
  if (!everyPoint) subset = SubsetOf(result, fitMask);
  const std::vector<ControlPoint>& projected = everyPoint ? result.projected : subset.projected;
  const std::vector<ControlPoint>& local = everyPoint ? result.local : subset.local;
  const std::vector<std::size_t>& positions = subset.positions;

  c->geometryWarning = GeometryWarning(model, projected);
#ifndef QUORVIN_WITHOUT_SOLVER
  // The solver is used for these three models alone. Another model takes the closed form even when
  // the design asks for the solver.
  const bool solved = result.design.method == FitMethod::kSolver &&
                      (model == FitModel::kSimilarity || model == FitModel::kInclinedPlane ||
                       model == FitModel::kQuadraticSurface);
#else
  // A build without the solver refuses designs that ask for it (Calibrate).
  const bool solved = false;
#endif
  bool determined = true;
  // Computed even when the solver gives the parameters: it tells whether the points determine
  // them, supplies the cofactor for the precision, and is where the suspect search starts.
  CheckFit leastSquares = FitForChecks(model, pairs, fitMask);
  const ModelParameters optimum = LeastSquaresParameters(leastSquares, &determined);
  // Either sign is enough to call the parameters undetermined: the least-squares computation
  // saying so, or a warning about how the fitted points lie.
  c->determined = determined && !c->geometryWarning;
  if (!solved) {
    c->parameters = optimum;
    // The parameters are kept even if a failure is reported here, so readers must look at failure
    // before they use them.
    c->failure = ClosedFormFailure(model, projected, local, positions);
  }
#ifndef QUORVIN_WITHOUT_SOLVER
  else if (model == FitModel::kSimilarity) {
    TakeSolved(
        model, FitSimilarity(projected, local), projected, local, positions,
        [](const SimilarityParameters& p, ModelParameters* m) { m->similarity = p; }, c);
  } else if (model == FitModel::kInclinedPlane) {
    TakeSolved(
        model, FitInclinedPlane(projected, local), projected, local, positions,
        [](const InclinedPlaneParameters& p, ModelParameters* m) { m->inclinedPlane = p; }, c);
  } else {
    TakeSolved(
        model, FitQuadraticSurface(projected, local), projected, local, positions,
        [](const QuadraticSurfaceParameters& p, ModelParameters* m) { m->quadraticSurface = p; },
        c);
  }
#endif
  if (model == FitModel::kSimilarity) {
    c->warnings = SimilarityWarnings(c->parameters.similarity, projected, local);
  }
  // Taken from the parameters just chosen, whether closed form or solver, so the residuals
  // describe the calibration that is given out. Check points and unused points are included.
  c->fitted = ResidualsUnder(result, c->parameters);

  // The precision of the parameters the fit gives, from the normal matrix of
  // the same least-squares problem and the s0 of its residuals.
  const UnitWeight w = UnitWeightOf(model, c->fitted, fitMask);
  // unitWeight is not stored here, as that is part of the review; the precision needs s0 and the
  // degrees of freedom even when no review is asked for.
  c->precision = PrecisionOf(c->parameters, Parameters(leastSquares), Cofactor(leastSquares), w.s0,
                             w.degreesOfFreedom);
  // Overrides what PrecisionOf concluded: with a failed or undetermined fit, figures computed from
  // the cofactor must not pass for a real precision.
  if (c->failure || !c->determined) c->precision.determined = false;
  return leastSquares;
}

// ------------------------------------------------------------------ review

// How far the fitted values move from one fit to another, at every point.
ResidualStatistics ChangeBetween(const std::vector<Residual>& a, const std::vector<Residual>& b,
                                 bool horizontal) {
  std::vector<Residual> change(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    // A point without a residual in either fit keeps a default Residual and stays out of the
    // summary.
    if (!a[i].available || !b[i].available) continue;
    change[i].available = true;
    if (horizontal) {
      // The local coordinate cancels in the difference, leaving the movement of the fitted value
      // with its sign reversed. Residuals of 0.02 and then 0.05 give 0.03: the fitted value moved
      // by 0.03 in the negative direction.
      change[i].east = b[i].east - a[i].east;
      change[i].north = b[i].north - a[i].north;
      change[i].size = std::hypot(change[i].east, change[i].north);
    } else {
      change[i].up = b[i].up - a[i].up;
      change[i].size = std::fabs(change[i].up);
    }
  }
  return Summarise(change);
}

// The leave-one-out rounds of the suspect search of a component that ran,
// its statistics and its refit without the suspects. leastSquares is the
// least-squares fit to its usable fit points (FitComponent's), which the
// search starts from.
void ReviewComponent(const CalibrationResult& result, const std::vector<ControlPair>& pairs,
                     CheckFit leastSquares, ComponentResult* c) {
  const FitModel model = c->model;
  const std::vector<bool> fitMask = WithRole(c->role, PointRole::kFit);
  const std::vector<bool> checkMask = WithRole(c->role, PointRole::kCheck);
  // These two describe the calibration as fitted, suspects included. The figures without the
  // suspects go into the refit at the end.
  c->fittedStatistics = Summarise(c->fitted, fitMask);
  c->unitWeight = UnitWeightOf(model, c->fitted, fitMask);

  // The checks and the suspect search take only the usable fit points, so
  // that a point with a NaN cannot make good points look bad.
  const double leastSquaresScale = Parameters(leastSquares).scale;
  SuspectSearch search =
      SearchSuspects(std::move(leastSquares), pairs, c->tolerance, c->minimumPoints, kMaxSuspects);

  // A fit that fails as a whole is diagnosed, not blamed on its points: its
  // suspects are dropped.
  DiagnosisInput diagnosis;
  diagnosis.model = model;
  diagnosis.projection = result.design.projection;
  diagnosis.unit = result.design.unit;
  // A height fit over a geoid is diagnosed on the heights it fits.
  std::vector<ControlPoint> aboveGeoid;
  // A non-empty undulation list is the sign that a geoid was applied. The copy keeps longitude and
  // latitude and takes the height above the geoid from projected. The comparison run without the
  // geoid has an empty list and so is diagnosed on ellipsoidal heights.
  if (!IsHorizontalModel(model) && !result.undulation.empty()) {
    aboveGeoid = result.geodetic;
    for (std::size_t i = 0; i < aboveGeoid.size(); ++i) aboveGeoid[i].z = result.projected[i].z;
  }
  // The diagnosis input holds pointers, so aboveGeoid and search have to stay in place until
  // Diagnose returns.
  diagnosis.geodetic = aboveGeoid.empty() ? &result.geodetic : &aboveGeoid;
  diagnosis.local = &result.local;
  diagnosis.fit = fitMask;
  diagnosis.tolerance = c->tolerance;
  // The number the search found, taken before a diagnosis empties the list below.
  diagnosis.suspects = search.suspects.size();
  // The search's first round is the check of the fit the diagnosis judges:
  // the same pairs, fit points and fewest points of a refit.
  diagnosis.firstCheck = &search.firstCheck;
  diagnosis.firstScale = leastSquaresScale;
  // Counts the fit points whose values the model can use, which may be fewer than the points given
  // the fit role.
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (fitMask[i] && UsableFor(model, pairs[i])) ++diagnosis.usable;
  }
  c->diagnosis = Diagnose(diagnosis);
  if (c->diagnosis) {
    search.suspects.clear();
    // With no suspect taken out, the first round is also the last. The copy has to be made before
    // firstCheck is moved away below.
    search.finalCheck = search.firstCheck;
    search.ranOutOfPoints = false;
    search.reachedSuspectLimit = false;
  }
  c->firstCheck = std::move(search.firstCheck);
  c->finalCheck = std::move(search.finalCheck);
  c->suspects = std::move(search.suspects);
  c->ranOutOfPoints = search.ranOutOfPoints;
  c->reachedSuspectLimit = search.reachedSuspectLimit;
  // The search deals with fit points, so the entries of the other points are settled here, before
  // the statistics that read them.
  for (std::size_t i = 0; i < c->role.size(); ++i) {
    if (c->role[i] == PointRole::kCheck) {
      // A check point's check is its residual under the calibration itself.
      c->firstCheck[i] = c->fitted[i];
    } else if (c->role[i] == PointRole::kUnused) {
      // Blanked in both lists, because checkStatistics summarises finalCheck without a mask and
      // would otherwise be open to points the user left out.
      c->firstCheck[i] = Residual();
      c->finalCheck[i] = Residual();
    }
  }

  // The fit points less the suspects; check points are not in it, so they never enter the refit.
  std::vector<bool> nonSuspects = fitMask;
  for (const Suspect& s : c->suspects) nonSuspects[s.point] = false;
  // The fit points and the check points are summarised apart: a leave-one-out check at a fit point
  // and a plain residual at a check point are different measures.
  c->firstCheckStatistics = Summarise(c->firstCheck, fitMask);
  c->nonSuspectCheckStatistics = Summarise(c->finalCheck, nonSuspects);
  c->checkPointStatistics = Summarise(c->firstCheck, checkMask);
  c->checkStatistics = Summarise(c->finalCheck);

  // Without a single point left there is nothing to refit, and withoutSuspects stays empty.
  const bool anyLeft = std::find(nonSuspects.begin(), nonSuspects.end(), true) != nonSuspects.end();
  if (!c->suspects.empty() && anyLeft) {
    SuspectFreeRefit refit;
    // The refit is by least squares whatever method the design names, so with the solver the
    // change below can also hold a small difference between the methods.
    refit.parameters = LeastSquaresFit(model, pairs, nonSuspects);
    // The first point the refit takes that is not finite, named as
    // ClosedFormFailure names it among the points kept (without copying them).
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      if (nonSuspects[i] && !UsableFor(model, pairs[i])) {
        // One-element lists are passed together with the index i, so that the message names the
        // point by its place in the full lists.
        refit.failure = ClosedFormFailure(model, {result.projected[i]}, {result.local[i]}, {i});
        break;
      }
    }
    refit.residuals = ResidualsUnder(result, refit.parameters);
    refit.fittedStatistics = Summarise(refit.residuals, nonSuspects);
    refit.unitWeight = UnitWeightOf(model, refit.residuals, nonSuspects);
    // Shows what the suspects do to the calibration: the shift of the fitted values at the points,
    // suspects included.
    refit.change = ChangeBetween(c->fitted, refit.residuals, IsHorizontalModel(model));
    c->withoutSuspects = std::move(refit);
  }
}

// ------------------------------------------------------------------- units

void Divide(Residual* r, double f) {
  // f is the number of metres in one unit, so dividing turns metres into units: with a foot of
  // 0.3048 m, 0.06096 m becomes 0.2 ft. A NaN stays NaN.
  r->east /= f;
  r->north /= f;
  r->up /= f;
  r->size /= f;
}

void Divide(std::vector<Residual>* residuals, double f) {
  for (Residual& r : *residuals) Divide(&r, f);
}

// count and largestPoint are not lengths and stay as they are.
void Divide(ResidualStatistics* s, double f) {
  s->rms /= f;
  s->largest /= f;
}

// A component computed in metres, given in unit (f metres each).
void ToUnit(double f, ComponentResult* c) {
  // Must run once per component, since a second call would divide again. It changes the tolerance,
  // residuals, checks and their statistics; the parameters stay as they were fitted, in metres.
  c->tolerance /= f;
  Divide(&c->fitted, f);
  Divide(&c->firstCheck, f);
  Divide(&c->finalCheck, f);
  for (Suspect& s : c->suspects) Divide(&s.check, f);
  // Statistics are converted separately from the residuals they came from, so a new member that
  // holds lengths has to be added to this list.
  for (ResidualStatistics* s :
       {&c->fittedStatistics, &c->firstCheckStatistics, &c->nonSuspectCheckStatistics,
        &c->checkPointStatistics, &c->checkStatistics}) {
    Divide(s, f);
  }
  // s0 is a length like the residuals it is computed from, whereas the degrees of freedom beside
  // it are a count.
  c->unitWeight.s0 /= f;
  if (c->withoutSuspects) {
    SuspectFreeRefit& r = *c->withoutSuspects;
    Divide(&r.residuals, f);
    Divide(&r.fittedStatistics, f);
    Divide(&r.change, f);
    r.unitWeight.s0 /= f;
  }
}

// The component of one model over the points' roles: fitted when the lists
// pair and a point is fitted, reviewed when the design asks.
ComponentResult RunComponent(const CalibrationResult& result, const std::vector<ControlPair>& pairs,
                             FitModel model, bool horizontal) {
  ComponentResult c;
  c.model = model;
  c.role = RolesOf(result.use, horizontal);
  // The tolerances are in the local unit; the fits and checks in metres.
  c.tolerance =
      (horizontal ? result.design.htol : result.design.vtol) * MetresPer(result.design.unit);
  c.minimumPoints = FactsOf(model).checkMinimum;
  const std::vector<bool> fitMask = WithRole(c.role, PointRole::kFit);
  // Set before FitComponent, which compares fitPoints with the number of points to decide whether
  // it needs a subset.
  c.fitPoints = static_cast<std::size_t>(std::count(fitMask.begin(), fitMask.end(), true));
  c.checkPoints =
      static_cast<std::size_t>(std::count(c.role.begin(), c.role.end(), PointRole::kCheck));
  // Roles, tolerance and counts are already filled in, but there are no residuals or parameters;
  // callers test ran before they use those.
  if (c.fitPoints == 0) return c;  // not run
  c.ran = true;
  c.usable.resize(pairs.size());
  // Noted for points of every role, not just the fitted ones.
  for (std::size_t i = 0; i < pairs.size(); ++i) c.usable[i] = UsableFor(model, pairs[i]);
  CheckFit leastSquares = FitComponent(result, pairs, fitMask, &c);
  // The fit is moved into the review, which uses it up; without a review it is simply dropped.
  if (result.design.review) ReviewComponent(result, pairs, std::move(leastSquares), &c);
  return c;
}

// ------------------------------------------------------------------- gates

Gate CheckGate(GateKind kind, const ComponentResult& c, double tolerance) {
  Gate gate;
  gate.kind = kind;
  gate.limit = tolerance;
  // The early returns give a reason and leave the verdict at Gate's default, as NotApplicable
  // does.
  if (!c.ran) {
    gate.reason =
        kind == GateKind::kHorizontalChecks ? N_("no horizontal fit ran") : N_("no height fit ran");
    return gate;
  }
  // Fit points and check points are judged together. In firstCheck a fit point has its
  // leave-one-out check and a check point its residual under the calibration.
  std::vector<bool> judged(c.role.size());
  for (std::size_t i = 0; i < c.role.size(); ++i) judged[i] = c.role[i] != PointRole::kUnused;
  const ResidualStatistics s = Summarise(c.firstCheck, judged);
  if (s.count == 0) {
    gate.reason = N_("no check residual is available");
    return gate;
  }
  for (std::size_t i = 0; i < c.firstCheck.size(); ++i) {
    const Residual& r = c.firstCheck[i];
    // The same conditions as in Summarise, so the number over and the largest value speak of the
    // same points. A size equal to the tolerance is not over: with 0.02, sizes of 0.02 and 0.03
    // give one over, a failed gate and a value of 0.03.
    if (judged[i] && r.available && std::isfinite(r.size) && r.size > tolerance) ++gate.over;
  }
  gate.value = s.largest;
  gate.hasPoint = true;
  gate.point = s.largestPoint;
  gate.verdict = gate.over > 0 ? GateVerdict::kFail : GateVerdict::kPass;
  return gate;
}

Gate LimitGate(GateKind kind, double value, double limit) {
  Gate gate;
  gate.kind = kind;
  gate.value = value;
  gate.limit = limit;
  // The limit itself passes. A NaN value compares false and so fails.
  gate.verdict = value <= limit ? GateVerdict::kPass : GateVerdict::kFail;
  return gate;
}

// The verdict is not set here, so this relies on a new Gate starting out as not applicable.
Gate NotApplicable(GateKind kind, double limit, const char* reason) {
  Gate gate;
  gate.kind = kind;
  gate.limit = limit;
  gate.value = kNaN;
  gate.reason = reason;
  return gate;
}

// Every point's undulation, read from the grid and taken from its projected
// height (which becomes h - N). False, with *error naming the first point
// the grid does not cover.
bool TakeUndulations(const GeoidModel& geoid, CalibrationResult* result, Message* error) {
  if (geoid.reader == nullptr) {
    *error = Msg("--geoid: the grid {grid} was not opened").With("grid", GeoidTitle(geoid));
    return false;
  }
  const std::size_t n = result->geodetic.size();
  // Starts as NaN so that a point skipped below is not taken to have an undulation of 0.
  // ReviewComponent also reads a filled list as the sign that a geoid was applied.
  result->undulation.assign(n, kNaN);
  for (std::size_t i = 0; i < n; ++i) {
    const ControlPoint& g = result->geodetic[i];
    if (!std::isfinite(g.x) || !std::isfinite(g.y)) continue;  // the fits say why
    double undulation = 0.0;
    if (!geoid.reader->Undulation(g.x, g.y, &undulation)) {
      *error = Msg("--geoid: the grid {grid} does not cover point {point} ({name}, longitude "
                   "{longitude}, latitude {latitude}): give a grid that covers every control "
                   "point, or leave the point out")
                   .With("grid", GeoidTitle(geoid))
                   .With("point", std::to_string(i + 1))
                   .With("name", JsonQuoted(g.name))
                   .With("longitude", ShortestDecimal(g.x))
                   .With("latitude", ShortestDecimal(g.y));
      return false;
    }
    result->undulation[i] = undulation;
    // An ellipsoidal height of 35.2 over an undulation of 12.5 becomes 22.7. Only projected
    // changes; geodetic keeps the height as given. Since the value is overwritten, this must run
    // once per result.
    result->projected[i].z = g.z - undulation;
  }
  return true;
}

}  // namespace

std::optional<FitModel> HorizontalModel(const CalibrationDesign& design) {
  // A model the design names outright goes before the selected one. An empty return means that no
  // horizontal component is wanted, and Calibrate then skips it.
  if (design.horizontal.given) return design.horizontal.model;
  if (design.selected.similarity) return FitModel::kSimilarity;
  return std::nullopt;
}

std::optional<FitModel> HeightModel(const CalibrationDesign& design) {
  // The same precedence as in HorizontalModel.
  if (design.height.given) return design.height.model;
  return design.selected.height;
}

ResidualStatistics Summarise(const std::vector<Residual>& residuals,
                             const std::vector<bool>& include) {
  ResidualStatistics statistics;
  double sumOfSquares = 0.0;
  for (std::size_t i = 0; i < residuals.size(); ++i) {
    // An empty mask takes every point, and a mask shorter than the residuals leaves out the points
    // beyond its end.
    if (!include.empty() && (i >= include.size() || !include[i])) continue;
    const Residual& r = residuals[i];
    if (!r.available || !std::isfinite(r.size)) continue;
    // The test on count lets the first size in even when it is 0, so largestPoint is set whenever
    // count is above 0. Of equal sizes the earliest point is kept.
    if (statistics.count == 0 || r.size > statistics.largest) {
      statistics.largest = r.size;
      statistics.largestPoint = i;
    }
    sumOfSquares += r.size * r.size;
    ++statistics.count;
  }
  if (statistics.count > 0) {
    // Sizes of 3 and 4 give the root of 25 / 2, about 3.54. For horizontal residuals the size is a
    // distance, so this is the rms per point and not per coordinate. Without a usable residual the
    // defaults stay, and callers go by count.
    statistics.rms = std::sqrt(sumOfSquares / static_cast<double>(statistics.count));
  }
  return statistics;
}

// ParseGateVerdictName compares with these texts, so changing one also changes what can be read
// back.
const char* GateVerdictName(GateVerdict verdict) {
  switch (verdict) {
    case GateVerdict::kPass:
      return "pass";
    case GateVerdict::kFail:
      return "fail";
    case GateVerdict::kNotApplicable:
      return "not applicable";
  }
  return "";
}

// Trying the names that GateVerdictName writes keeps writing and reading in step; a new verdict
// has to be added to this list. On false, *verdict is left alone.
bool ParseGateVerdictName(const std::string& text, GateVerdict* verdict) {
  for (GateVerdict v : {GateVerdict::kPass, GateVerdict::kFail, GateVerdict::kNotApplicable}) {
    if (text == GateVerdictName(v)) {
      *verdict = v;
      return true;
    }
  }
  return false;
}

// A value outside the enumeration gives an empty string.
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

// Whatever is not one of the two check gates falls to ppm, so a new kind with another unit needs a
// case of its own.
const char* GateUnit(GateKind kind) {
  return kind == GateKind::kHorizontalChecks || kind == GateKind::kHeightChecks ? "m" : "ppm";
}

// Builds the four gates in a fixed order, then goes over them three times, for a diagnosis, for
// undetermined figures and for a failed fit. Each pass may overwrite the verdict and reason of the
// one before, so the order of the passes decides which reason is shown. The components must
// already be in the local unit, like htol and vtol.
std::vector<Gate> JudgeGates(const CalibrationResult& result, const GateLimits& limits) {
  std::vector<Gate> gates;
  gates.push_back(CheckGate(GateKind::kHorizontalChecks, result.horizontal, result.design.htol));
  gates.push_back(CheckGate(GateKind::kHeightChecks, result.height, result.design.vtol));

  if (!result.horizontal.ran) {
    gates.push_back(
        NotApplicable(GateKind::kScale, limits.maxScalePpm, N_("no horizontal fit ran")));
  } else if (result.horizontal.model == FitModel::kRigid) {
    gates.push_back(NotApplicable(GateKind::kScale, limits.maxScalePpm,
                                  N_("the rigid fit holds the scale at 1")));
  } else {
    // The departure from 1 in parts per million, whichever way it goes: scales of 1.000025 and
    // 0.999975 both give 25.
    gates.push_back(LimitGate(GateKind::kScale,
                              std::fabs(result.horizontal.parameters.similarity.Scale - 1.0) * 1e6,
                              limits.maxScalePpm));
  }

  if (!result.height.ran) {
    gates.push_back(NotApplicable(GateKind::kSlope, limits.maxSlopePpm, N_("no height fit ran")));
  } else if (result.height.model == FitModel::kInclinedPlane) {
    const InclinedPlaneParameters& plane = result.height.parameters.inclinedPlane;
    // The two slopes are at right angles, so the steepest slope is their hypotenuse: 30 and 40 ppm
    // give 50.
    gates.push_back(
        LimitGate(GateKind::kSlope, std::hypot(plane.ppmE, plane.ppmN), limits.maxSlopePpm));
  } else if (result.height.model == FitModel::kQuadraticSurface) {
    gates.push_back(NotApplicable(GateKind::kSlope, limits.maxSlopePpm,
                                  N_("the quadratic surface has no single slope")));
  } else {
    gates.push_back(
        NotApplicable(GateKind::kSlope, limits.maxSlopePpm, N_("the height shift has no slope")));
  }
  // A fit that fails as a whole passes no check.
  for (Gate& gate : gates) {
    const bool check =
        gate.kind == GateKind::kHorizontalChecks || gate.kind == GateKind::kHeightChecks;
    // For the scale and slope gates this picks the height component, which does no harm because
    // check is false for them.
    const ComponentResult& c =
        gate.kind == GateKind::kHorizontalChecks ? result.horizontal : result.height;
    if (check && c.ran && c.diagnosis) {
      // The largest check and its point stay in the gate, but the number over is cleared, as the
      // blame lies with the whole fit and not with single points.
      gate.verdict = GateVerdict::kFail;
      gate.reason = N_("the fit does not fit as a whole: see the diagnosis");
      gate.over = 0;
    }
  }
  // A figure the points do not determine passes nothing.
  for (Gate& gate : gates) {
    const bool limit = gate.kind == GateKind::kScale || gate.kind == GateKind::kSlope;
    const ComponentResult& c = gate.kind == GateKind::kScale ? result.horizontal : result.height;
    // A gate that is not applicable keeps its reason: a rigid fit has no scale to determine, and a
    // component that did not run is not asked whether it is determined.
    if (limit && gate.verdict != GateVerdict::kNotApplicable && !c.determined) {
      gate.verdict = GateVerdict::kFail;
      gate.reason = N_("not determined by the control points");
      gate.value = kNaN;
    }
  }
  // A fit that failed passes nothing.
  for (Gate& gate : gates) {
    const bool horizontal =
        gate.kind == GateKind::kHorizontalChecks || gate.kind == GateKind::kScale;
    const ComponentResult& c = horizontal ? result.horizontal : result.height;
    // Runs last so that a failed fit outranks the other reasons. There is no exception for gates
    // that are not applicable: when a rigid fit fails, its scale gate fails as well.
    if (c.ran && c.failure) {
      gate.verdict = GateVerdict::kFail;
      gate.reason = N_("the fit failed");
      gate.hasPoint = false;
      gate.over = 0;
      gate.value = kNaN;
    }
  }
  return gates;
}

bool AnyGateFailed(const CalibrationResult& result) {
  for (const Gate& gate : result.gates) {
    // A gate that is not applicable does not count as failed. Without a review there are no gates,
    // and the answer is false.
    if (gate.verdict == GateVerdict::kFail) return true;
  }
  return false;
}

bool AnyFitFailed(const CalibrationResult& result) {
  // The comparison fit without the geoid is left out, as it does not enter the calibration.
  return (result.horizontal.ran && result.horizontal.failure) ||
         (result.height.ran && result.height.failure);
}

CalibrationResult Calibrate(CalibrationDesign design) {
#ifdef QUORVIN_WITHOUT_SOLVER
  // Built without the solver (the workbench's WebAssembly, which cannot link
  // Ceres): only the closed form computes here.
  if (design.method == FitMethod::kSolver) {
    CalibrationResult refused;
    refused.refusal = MsgText(kNoSolverRefusal);
    return refused;
  }
#endif
  // The settings are copied one by one so that the point lists are not stored twice. RunComponent
  // reads its settings from result.design, so a new design field it needs has to be copied here
  // too.
  CalibrationResult result;
  result.design.projection = design.projection;
  result.design.pairing = design.pairing;
  result.design.use = design.use;
  result.design.selected = design.selected;
  result.design.horizontal = design.horizontal;
  result.design.height = design.height;
  result.design.unit = design.unit;
  result.design.htol = design.htol;
  result.design.vtol = design.vtol;
  result.design.gates = design.gates;
  result.design.method = design.method;
  result.design.review = design.review;
  result.design.geoid = design.geoid;
  // Counted before pairing, which may leave points out, and before the lists are moved away.
  result.geodeticCount = design.geodetic.size();
  result.localCount = design.local.size();

  Message refusal;
  if (design.pairing == Pairing::kName) {
    if (!PairByName(design, &result, &refusal)) {
      // A refusal goes out in a fresh result, so that nothing half done is returned with it. The
      // later refusals do the same.
      CalibrationResult refused;
      refused.refusal = refusal;
      return refused;
    }
  } else {
    // The design was taken by value, so its lists can be moved out. They must not be read from
    // design after this.
    result.geodetic = std::move(design.geodetic);
    result.local = std::move(design.local);
  }
  GridProjector projector;
  projector.info = design.projection;
  result.projected = ProjectPoints(result.geodetic, projector);
  // Lists taken in their given order may differ in length. That is no refusal here: the uses are
  // still resolved, but no component is run.
  result.listsPair = !result.projected.empty() && result.projected.size() == result.local.size();
  // Has to come after listsPair is set, since that tells ResolveUse whether it may look at the
  // local names.
  if (!ResolveUse(design.use, result, &result.use, &refusal)) {
    CalibrationResult refused;
    refused.refusal = refusal;
    return refused;
  }
  // The heights above the geoid, and the ellipsoidal heights kept for the
  // comparison.
  std::vector<ControlPoint> ellipsoidal;
  if (design.geoid) {
    // Copied before TakeUndulations overwrites the heights in projected.
    ellipsoidal = result.projected;
    if (!TakeUndulations(*design.geoid, &result, &refusal)) {
      CalibrationResult refused;
      refused.refusal = refusal;
      return refused;
    }
  }

  result.calibration.projection = design.projection;
  result.calibration.unit = design.unit;
  result.calibration.geoid = design.geoid;
  // Local points in feet are fitted in metres, and given back as they were.
  const double f = MetresPer(design.unit);
  std::vector<ControlPoint> givenLocal;
  if (design.unit != LocalUnit::kMetre) {
    // The local points are kept as given instead of being divided back later, since multiplying
    // and dividing by f could change their last digits.
    givenLocal = result.local;
    for (ControlPoint& p : result.local) {
      p.x *= f;
      p.y *= f;
      p.z *= f;
    }
  }
  if (result.listsPair) {
    // Built after the geoid and the change to metres, so the pairs hold the same values as
    // result.projected and result.local.
    const std::vector<ControlPair> pairs = PairsOf(result.projected, result.local);
    if (const std::optional<FitModel> model = HorizontalModel(design)) {
      result.horizontal = RunComponent(result, pairs, *model, true);
      if (result.horizontal.ran)
        result.calibration.similarity = result.horizontal.parameters.similarity;
    }
    if (const std::optional<FitModel> model = HeightModel(design)) {
      result.height = RunComponent(result, pairs, *model, false);
      // A component that did not run leaves its part of the calibration at the default.
      if (result.height.ran) SetHeightModel(result.height.parameters, &result.calibration);
      if (result.height.ran && design.geoid) {
        // The same fit to the ellipsoidal heights, for the comparison.
        CalibrationResult plain;
        // plain.undulation stays empty although the design names a geoid, which makes
        // ReviewComponent judge the ellipsoidal heights. The local points copied here are still in
        // metres, as the fit needs.
        plain.design = result.design;
        plain.geodetic = result.geodetic;
        plain.local = result.local;
        plain.projected = ellipsoidal;
        plain.use = result.use;
        const std::vector<ControlPair> plainPairs = PairsOf(plain.projected, plain.local);
        result.heightWithoutGeoid = RunComponent(plain, plainPairs, *model, false);
      }
    }
  }
  // Comes after the last fit, which needs metres, and before the gates, which compare with
  // tolerances in the local unit.
  if (design.unit != LocalUnit::kMetre) {
    result.local = std::move(givenLocal);
    if (result.horizontal.ran) ToUnit(f, &result.horizontal);
    if (result.height.ran) ToUnit(f, &result.height);
    if (result.heightWithoutGeoid.ran) ToUnit(f, &result.heightWithoutGeoid);
    // Set from the design to undo any rounding from the way through metres, and to correct
    // components that did not run, whose tolerance ToUnit has not converted.
    result.horizontal.tolerance = design.htol;
    result.height.tolerance = design.vtol;
    result.heightWithoutGeoid.tolerance = design.vtol;
  }
  // The gates rest on the checks that a review fills in, so without one there is nothing to judge.
  if (design.review) result.gates = JudgeGates(result, design.gates);
  return result;
}

std::vector<PlanePoint> FittedPositions(const CalibrationResult& result) {
  std::vector<PlanePoint> positions;
  for (std::size_t i = 0; i < result.pointCount(); ++i) {
    // ran is tested first because a component that was never started has no roles to index. A
    // point fitted in both components is added once.
    const bool fitted = (result.horizontal.ran && result.horizontal.role[i] == PointRole::kFit) ||
                        (result.height.ran && result.height.role[i] == PointRole::kFit);
    if (fitted) positions.push_back(PlanePoint{result.projected[i].x, result.projected[i].y});
  }
  return positions;
}

std::vector<bool> SuspectPoints(const CalibrationResult& result) {
  // Marks a point if either component suspects it. A component with a diagnosis adds none, as
  // ReviewComponent has emptied its list.
  std::vector<bool> suspect(result.pointCount(), false);
  for (const ComponentResult* c : {&result.horizontal, &result.height}) {
    if (!c->ran) continue;
    for (const Suspect& s : c->suspects) {
      if (s.point < suspect.size()) suspect[s.point] = true;
    }
  }
  return suspect;
}

}  // namespace quorvin
