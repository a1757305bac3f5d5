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

Figures Evaluate(FitModel model, const projectinfo& projection,
                 const std::vector<ControlPoint>& geodetic, const std::vector<ControlPoint>& local,
                 const std::vector<bool>& fit, double tolerance) {
  GridProjector projector;
  projector.info = projection;
  const std::vector<ControlPair> pairs = PairsOf(ProjectPoints(geodetic, projector), local);
  const CheckFit f = FitForChecks(model, pairs, fit);
  const std::vector<Residual> checks = CheckResiduals(f, pairs, FactsOf(model).checkMinimum);
  Figures figures;
  double sum = 0.0;
  for (std::size_t i = 0; i < checks.size(); ++i) {
    if (!f.InFit(i) || !checks[i].available || !std::isfinite(checks[i].size)) continue;
    ++figures.checked;
    sum += checks[i].size * checks[i].size;
    if (checks[i].size > tolerance) ++figures.over;
  }
  if (figures.checked > 0) figures.rms = std::sqrt(sum / static_cast<double>(figures.checked));
  if (model == FitModel::kSimilarity) figures.scale = Parameters(f).scale;
  return figures;
}

// A change of the design to try, with what it would mean.
struct Change {
  std::string with;    // "with --centralMeridianLongitude=116"
  std::string reason;  // "the central meridian does not suit the local grid, not its points"
  projectinfo projection;
  std::vector<ControlPoint> geodetic;
  std::vector<ControlPoint> local;
};

std::string Number(double value) { return PrintfText("%.10g", value); }

const struct {
  LocalUnit unit;
  const char* name;
} kFeet[] = {{LocalUnit::kFoot, "foot"}, {LocalUnit::kUsFoot, "us-foot"}};

// What the surveyor may have done wrong, each undone.
std::vector<Change> Changes(const DiagnosisInput& in) {
  const std::vector<ControlPoint>& geodetic = *in.geodetic;
  const std::vector<ControlPoint>& local = *in.local;
  std::vector<Change> changes;
  const auto change = [&](std::string with, std::string reason) {
    Change c;
    c.with = std::move(with);
    c.reason = std::move(reason);
    c.projection = in.projection;
    c.geodetic = geodetic;
    c.local = local;
    return c;
  };
  if (IsHorizontalModel(in.model)) {
    Change swapLocal = change("the local easting and northing swapped",
                              "give the local points as name,easting,northing,height");
    for (ControlPoint& p : swapLocal.local) std::swap(p.x, p.y);
    changes.push_back(std::move(swapLocal));
    Change swapGeodetic = change("the geodetic longitude and latitude swapped",
                                 "give the geodetic points as name,longitude,latitude,height");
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
      std::vector<double> meridians = {std::round(mean), 3 * std::round(mean / 3),
                                       6 * std::round((mean + 3) / 6) - 3};
      for (std::size_t k = 0; k < meridians.size(); ++k) {
        const double m = meridians[k];
        bool seen = std::fabs(m - in.projection.centralMeridian) < 1e-9;
        for (std::size_t j = 0; j < k; ++j) seen = seen || meridians[j] == m;
        if (seen) continue;
        Change c = change("--centralMeridianLongitude=" + Number(m),
                          "the central meridian does not suit the local grid, not its points");
        c.projection.centralMeridian = m;
        changes.push_back(std::move(c));
      }
    }
    for (const char* name : {"CGCS2000", "XIAN80", "BJ54", "WGS84"}) {
      const EllipsoidConstants e = SelectEllipsoid(name);
      const EllipsoidConstants now = SelectEllipsoid(in.projection.ellipsoidName);
      if (e.a == now.a && e.f == now.f) continue;
      Change c = change(std::string("--ellipsoid=") + name,
                        "the local grid was made on another ellipsoid than the projection's");
      c.projection.ellipsoidName = name;
      changes.push_back(std::move(c));
    }
  }
  // A local grid in feet read as metres (or the other way round).
  for (const auto& feet : kFeet) {
    if (feet.unit == in.unit) continue;
    const double f = MetresPer(feet.unit) / MetresPer(in.unit);
    Change c = change(std::string("--local-unit=") + feet.name,
                      "the local grid is in " +
                          std::string(feet.unit == LocalUnit::kFoot ? "feet" : "US survey feet"));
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

std::optional<std::string> Diagnose(const DiagnosisInput& in) {
  const double unit = MetresPer(in.unit);
  const std::string symbol = std::string(" ") + LocalUnitSymbol(in.unit);
  const auto length = [&](double metres) { return PrintfText("%.4f", metres / unit) + symbol; };
  const Figures base =
      Evaluate(in.model, in.projection, *in.geodetic, *in.local, in.fit, in.tolerance);
  if (base.checked < 3) return std::nullopt;

  // A similarity at a foot's scale fits in feet, point by point, yet the
  // tolerances are then applied to feet.
  std::optional<std::string> unitScale;
  if (in.model == FitModel::kSimilarity && std::fabs(base.scale - 1.0) > 0.01) {
    for (const auto& feet : kFeet) {
      const double f = MetresPer(feet.unit) / MetresPer(in.unit);
      if (std::fabs(base.scale * f - 1.0) < 0.005) {
        unitScale = "the " + FitName(in.model) + "'s scale is that of a foot (" +
                    PrintfText("%.3f", (base.scale - 1.0) * 1e6) +
                    " ppm from 1): with --local-unit=" + feet.name +
                    " the local grid is fitted in metres and its residuals read in its unit";
      }
    }
  }
  if (unitScale) return unitScale;
  if (!(in.suspects >= 3 && 2 * in.suspects > in.usable)) return std::nullopt;

  const std::string whole = "the " + FitName(in.model) + " does not fit as a whole (" +
                            std::to_string(in.suspects) + " of its " + std::to_string(in.usable) +
                            " points would be suspects one after another, check residuals RMS " +
                            length(base.rms) + ")";
  const Change* best = nullptr;
  Figures bestFigures;
  std::vector<Change> changes = Changes(in);
  for (const Change& c : changes) {
    const Figures f = Evaluate(in.model, c.projection, c.geodetic, c.local, in.fit, in.tolerance);
    if (!f.Fits() || !(f.rms * 10 <= base.rms)) continue;
    if (best == nullptr || f.rms < bestFigures.rms) {
      best = &c;
      bestFigures = f;
    }
  }
  if (best == nullptr) {
    const std::string tried =
        ": no change tried (the central meridian, the order of the coordinates, a local grid "
        "in feet, the ellipsoid) makes it fit; ";
    // Within ten tolerances the points agree, only not as closely as asked.
    if (base.rms <= 10 * in.tolerance) {
      return whole + tried + "the tolerance of " + length(in.tolerance) +
             " or the model does not suit the points";
    }
    return whole + tried + "check the projection and the points' coordinates before their "
                           "residuals";
  }
  return whole + ": with " + best->with + " its check residuals would be RMS " +
         length(bestFigures.rms) + "; " + best->reason;
}

}  // namespace quorvin
