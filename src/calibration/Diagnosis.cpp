/*
 * Judges one component's fit by its check residuals and, when it fails as a whole, works out which
 * single change to the design would mend it. Diagnose first reduces the design as it stands to a
 * few figures, from the caller's first round of checks or by running them itself. Two tests follow
 * in order: a similarity whose scale is a foot's, then the share of suspects. Only after the
 * second are candidate designs built, each a full copy with one change, and put through the same
 * projection, fit and checks. The candidate with the smallest RMS is named if it passes strict
 * limits; otherwise the size of the original RMS decides the advice.
 */
#include "calibration/Diagnosis.h"

#include <cmath>
#include <functional>
#include <limits>

#include "calibration/FitMessages.h"
#include "fitting/LeaveOneOut.h"
#include "geodesy/Ellipsoid.h"
#include "text/Format.h"

namespace quorvin {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The first round of checks of a fit, in short.
struct Figures {
  std::size_t checked = 0;  // fit points with a check residual
  std::size_t over = 0;     // of them beyond the tolerance
  double rms = kNaN;        // m, of their check residuals
  double scale = 1.0;       // the similarity's
  // Most of the checks are within the tolerance.
  bool Fits() const { return checked > 0 && 2 * over < checked; }
};

// The figures of a round of checks; fit tells the fitted points (a fitted
// point's check is unavailable when it is not usable).
Figures FiguresOf(FitModel model, const std::vector<Residual>& checks, const std::vector<bool>& fit,
                  double scale, double tolerance) {
  Figures figures;
  double sum = 0.0;
  for (std::size_t i = 0; i < checks.size(); ++i) {
    // A point past the end of fit counts as not fitted. Non-finite sizes are left out because one
    // would spoil the sum for all the others.
    if (!(i < fit.size() && fit[i]) || !checks[i].available || !std::isfinite(checks[i].size))
      continue;
    ++figures.checked;
    sum += checks[i].size * checks[i].size;
    if (checks[i].size > tolerance) ++figures.over;
  }
  // With nothing checked the RMS stays NaN instead of dividing by zero.
  if (figures.checked > 0) figures.rms = std::sqrt(sum / static_cast<double>(figures.checked));
  if (model == FitModel::kSimilarity) figures.scale = scale;
  return figures;
}

// Runs the whole chain for one design: project the geodetic points, pair them with the local ones
// by position, fit, then take the check residuals. Diagnose uses it for every candidate, so their
// figures compare directly with those of the design as it stands.
Figures Evaluate(FitModel model, const projectinfo& projection,
                 const std::vector<ControlPoint>& geodetic, const std::vector<ControlPoint>& local,
                 const std::vector<bool>& fit, double tolerance) {
  GridProjector projector;
  projector.info = projection;
  const std::vector<ControlPair> pairs = PairsOf(ProjectPoints(geodetic, projector), local);
  const CheckFit f = FitForChecks(model, pairs, fit);
  const std::vector<Residual> checks = CheckResiduals(f, pairs, FactsOf(model).checkMinimum);
  std::vector<bool> fitted(checks.size());
  // Which points count is asked of the fit itself, not copied from the caller's flags.
  for (std::size_t i = 0; i < checks.size(); ++i) fitted[i] = f.InFit(i);
  return FiguresOf(model, checks, fitted,
                   model == FitModel::kSimilarity ? Parameters(f).scale : 1.0, tolerance);
}

// A change of the design to try, with what it would mean.
struct Change {
  Message with;    // "--centralMeridianLongitude=116", after "with"
  Message reason;  // "the central meridian does not suit the local grid, not its points"
  projectinfo projection;
  std::vector<ControlPoint> geodetic;
  std::vector<ControlPoint> local;
};

std::string Number(double value) { return PrintfText("%.10g", value); }

// The names are the values printed after --local-unit= in the messages.
const struct {
  LocalUnit unit;
  const char* name;
} kFeet[] = {{LocalUnit::kFoot, "foot"}, {LocalUnit::kUsFoot, "us-foot"}};

// What the surveyor may have done wrong, each undone.
std::vector<Change> Changes(const DiagnosisInput& in) {
  const std::vector<ControlPoint>& geodetic = *in.geodetic;
  const std::vector<ControlPoint>& local = *in.local;
  std::vector<Change> changes;
  const auto change = [&](Message with, Message reason) {
    Change c;
    c.with = std::move(with);
    c.reason = std::move(reason);
    c.projection = in.projection;
    c.geodetic = geodetic;
    c.local = local;
    return c;
  };
  if (IsHorizontalModel(in.model)) {
    Change swapLocal = change(Msg("the local easting and northing swapped"),
                              Msg("give the local points as name,easting,northing,height"));
    // Swapping the axes mirrors the grid, which no turn, shift or positive scale can undo, so such
    // a mistake shows in the residuals.
    for (ControlPoint& p : swapLocal.local) std::swap(p.x, p.y);
    changes.push_back(std::move(swapLocal));
    Change swapGeodetic = change(Msg("the geodetic longitude and latitude swapped"),
                                 Msg("give the geodetic points as name,longitude,latitude,height"));
    for (ControlPoint& p : swapGeodetic.geodetic) std::swap(p.x, p.y);
    changes.push_back(std::move(swapGeodetic));

    // The site's own meridian and those of its 3- and 6-degree zones.
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < geodetic.size(); ++i) {
      if (in.fit[i] && std::isfinite(geodetic[i].x)) {
        sum += geodetic[i].x;
        ++count;
      }
    }
    if (count > 0) {
      const double mean = sum / static_cast<double>(count);
      // A mean longitude of 113.2 gives 113, 114 and 111. A mean of 116.4 gives 116, 117 and 117,
      // and the repeat is skipped below.
      std::vector<double> meridians = {std::round(mean), 3 * std::round(mean / 3),
                                       6 * std::round((mean + 3) / 6) - 3};
      for (std::size_t k = 0; k < meridians.size(); ++k) {
        const double m = meridians[k];
        // The projection's own meridian is skipped too, as it would change nothing. The candidates
        // are whole degrees, so comparing them with each other exactly is enough.
        bool seen = std::fabs(m - in.projection.centralMeridian) < 1e-9;
        for (std::size_t j = 0; j < k; ++j) seen = seen || meridians[j] == m;
        if (seen) continue;
        Change c = change(Verbatim("--centralMeridianLongitude=" + Number(m)),
                          Msg("the central meridian does not suit the local grid, not its points"));
        c.projection.centralMeridian = m;
        changes.push_back(std::move(c));
      }
    }
    for (const char* name : {"CGCS2000", "XIAN80", "BJ54", "WGS84"}) {
      const EllipsoidConstants e = SelectEllipsoid(name);
      const EllipsoidConstants now = SelectEllipsoid(in.projection.ellipsoidName);
      // Compared by constants, not by name, so another name for the same ellipsoid is not tried.
      if (e.a == now.a && e.f == now.f) continue;
      Change c = change(Verbatim(std::string("--ellipsoid=") + name),
                        Msg("the local grid was made on another ellipsoid than the projection's"));
      c.projection.ellipsoidName = name;
      changes.push_back(std::move(c));
    }
  }
  // A local grid in feet read as metres (or the other way round).
  for (const auto& feet : kFeet) {
    if (feet.unit == in.unit) continue;
    // The local points are already in metres by in.unit, so the ratio reads the original numbers
    // again in the other unit: 1000 taken as metres becomes 304.8 m as feet.
    const double f = MetresPer(feet.unit) / MetresPer(in.unit);
    Change c = change(Verbatim(std::string("--local-unit=") + feet.name),
                      feet.unit == LocalUnit::kFoot ? Msg("the local grid is in feet")
                                                    : Msg("the local grid is in US survey feet"));
    for (ControlPoint& p : c.local) {
      if (IsHorizontalModel(in.model)) {
        p.x *= f;
        p.y *= f;
      } else {
        p.z *= f;
      }
    }
    changes.push_back(std::move(c));
  }
  return changes;
}

}  // namespace

std::optional<Message> Diagnose(const DiagnosisInput& in) {
  const double unit = MetresPer(in.unit);
  const std::string symbol = std::string(" ") + LocalUnitSymbol(in.unit);
  const auto length = [&](double metres) { return PrintfText("%.4f", metres / unit) + symbol; };
  const Figures base =
      in.firstCheck != nullptr
          ? FiguresOf(in.model, *in.firstCheck, in.fit, in.firstScale, in.tolerance)
          : Evaluate(in.model, in.projection, *in.geodetic, *in.local, in.fit, in.tolerance);
  // From here on base.rms rests on at least three residuals, so the comparisons below never meet
  // the NaN of an empty round.
  if (base.checked < 3) return std::nullopt;

  // A similarity at a foot's scale fits in feet, point by point, yet the
  // tolerances are then applied to feet.
  std::optional<Message> unitScale;
  if (in.model == FitModel::kSimilarity && std::fabs(base.scale - 1.0) > 0.01) {
    for (const auto& feet : kFeet) {
      // A grid in feet read as metres gives a scale near 3.2808, and 3.2808 * 0.3048 is about 1.
      // For the unit already in use f is 1, and the test above has ruled that match out.
      const double f = MetresPer(feet.unit) / MetresPer(in.unit);
      if (std::fabs(base.scale * f - 1.0) < 0.005) {
        unitScale = Msg("the {fit}'s scale is that of a foot ({ppm} ppm from 1): with "
                        "--local-unit={unit} the local grid is fitted in metres and its "
                        "residuals read in its unit")
                        .With("fit", FitName(in.model))
                        .With("ppm", PrintfText("%.3f", (base.scale - 1.0) * 1e6))
                        .With("unit", feet.name);
      }
    }
  }
  if (unitScale) return unitScale;
  // 3 suspects of 5 usable points go on (6 > 5); 3 of 6 do not.
  if (!(in.suspects >= 3 && 2 * in.suspects > in.usable)) return std::nullopt;

  const Message whole = Msg("the {fit} does not fit as a whole ({suspects} of its {usable} "
                            "points would be suspects one after another, check residuals RMS "
                            "{rms})")
                            .With("fit", FitName(in.model))
                            .With("suspects", std::to_string(in.suspects))
                            .With("usable", std::to_string(in.usable))
                            .With("rms", length(base.rms));
  const Change* best = nullptr;
  Figures bestFigures;
  // Kept in a named vector that must not grow or go away before the return, because best points
  // into it.
  std::vector<Change> changes = Changes(in);
  for (const Change& c : changes) {
    const Figures f = Evaluate(in.model, c.projection, c.geodetic, c.local, in.fit, in.tolerance);
    // Besides bringing most checks within the tolerance, a change must cut the RMS at least
    // tenfold: from 11.7696 m to 1.17696 m or less. One that merely trims the residuals is not
    // named.
    if (!f.Fits() || !(f.rms * 10 <= base.rms)) continue;
    if (best == nullptr || f.rms < bestFigures.rms) {
      best = &c;
      bestFigures = f;
    }
  }
  if (best == nullptr) {
    // Within ten tolerances the points agree, only not as closely as asked.
    if (base.rms <= 10 * in.tolerance) {
      return Msg("{whole}: no change tried (the central meridian, the order of the "
                 "coordinates, a local grid in feet, the ellipsoid) makes it fit; the tolerance "
                 "of {tolerance} or the model does not suit the points")
          .With("whole", whole)
          .With("tolerance", length(in.tolerance));
    }
    return Msg("{whole}: no change tried (the central meridian, the order of the coordinates, "
               "a local grid in feet, the ellipsoid) makes it fit; check the projection and "
               "the points' coordinates before their residuals")
        .With("whole", whole);
  }
  return Msg("{whole}: with {change} its check residuals would be RMS {rms}; {reason}")
      .With("whole", whole)
      .With("change", best->with)
      .With("rms", length(bestFigures.rms))
      .With("reason", best->reason);
}

}  // namespace quorvin
