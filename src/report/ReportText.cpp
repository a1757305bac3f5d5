#include "report/ReportText.h"

#include <cmath>

#include "results/ParameterText.h"

namespace quorvin {

namespace {

// "RMS R m, largest L m at "NAME"", or "none available".
std::string StatisticsText(const CalibrationReview& check,
                           const ResidualStatistics& s) {
  if (s.count == 0) return "none available";
  return "RMS " + Decimal(s.rms, 4) + " m, largest " + Decimal(s.largest, 4) +
         " m at " + JsonQuoted(PointLabel(check, s.largestPoint));
}

void AppendComponent(const CalibrationReview& check, const char* label,
                     const ComponentReview& c, std::string* text) {
  *text += std::string(label) +
           " residuals: " + StatisticsText(check, c.fittedStatistics) + "\n";
  *text += std::string(label) +
           " checks: " + StatisticsText(check, c.checkStatistics) +
           ", tolerance " + Decimal(c.tolerance, 4) + " m\n";
}

void AppendSuspects(const CalibrationReview& check, const char* label,
                    const ComponentReview& c, std::string* text) {
  for (const Suspect& s : c.suspects) {
    *text += std::string(label) +
             " suspect: " + JsonQuoted(PointLabel(check, s.point)) +
             ", check residual " + Decimal(s.check.size, 4) + " m in round " +
             std::to_string(s.round) + "\n";
  }
}

std::string ModelNeeds(std::size_t minimum) {
  return std::to_string(minimum) + (minimum == 1 ? " point" : " points");
}

}  // namespace

std::string Decimal(double value, int decimals) {
  if (!std::isfinite(value)) return "n/a";
  // A value that rounds to zero prints without a sign.
  std::string text = PrintfText("%.*f", decimals, value);
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

std::string DegreesMinutesSeconds(double degrees) {
  if (!std::isfinite(degrees)) return "n/a";
  // Whole thousandths of an arc second, so that rounding carries into the
  // minutes and degrees (59.9996" becomes 1'00.000").
  const double thousandths = std::round(std::fabs(degrees) * 3600.0 * 1000.0);
  if (thousandths > 9e15) return Decimal(degrees, 6) + "\xc2\xb0";
  const long long t = static_cast<long long>(thousandths);
  const long long d = t / 3600000;
  const long long m = (t / 60000) % 60;
  const long long s = (t / 1000) % 60;
  const long long f = t % 1000;
  return PrintfText("%s%lld\xc2\xb0%02lld'%02lld.%03lld\"",
                    (degrees < 0 && t != 0) ? "-" : "", d, m, s, f);
}

double ScalePpm(double scale) { return (scale - 1.0) * 1e6; }

std::string PointLabel(const CalibrationReview& check, std::size_t point) {
  const std::string& name = check.names[point];
  const std::string& local = check.gaussNames[point];
  if (!check.listsPair || local == name) return name;
  return name + " / " + local;
}

std::vector<std::string> CheckNotes(const CalibrationReview& check) {
  std::vector<std::string> notes;
  const ReviewSettings& selected = check.selected;
  const bool anySelected =
      selected.fits.similarity || selected.fits.height.has_value();
  if (!anySelected) {
    notes.push_back(
        "no fit selected: planefitdefine=TGO selects the horizontal fit, "
        "altfitdefine=TGO or surface a height fit");
  } else if (!check.listsPair) {
    notes.push_back("no fit ran: the lists hold " +
                    std::to_string(check.lonlatCount) + " geodetic and " +
                    std::to_string(check.gaussCount) +
                    " local points; the fits pair them by position and need "
                    "the same number, at least one");
  }
  const struct {
    const char* label;
    const ComponentReview& component;
  } components[] = {{"horizontal", check.horizontal}, {"height", check.height}};
  for (const auto& c : components) {
    if (!c.component.ran) continue;
    if (c.component.reachedSuspectLimit) {
      notes.push_back(std::string(c.label) + " suspect search stopped after " +
                      std::to_string(kMaxSuspects) +
                      " suspects: so many points exceed the tolerance that "
                      "the model or the tolerance does not suit them");
    } else if (c.component.ranOutOfPoints && c.component.suspects.empty()) {
      notes.push_back(std::string(c.label) +
                      " checks unavailable: a check refit needs " +
                      ModelNeeds(c.component.minimumPoints) +
                      " besides the point left out");
    } else if (c.component.ranOutOfPoints) {
      notes.push_back(std::string(c.label) +
                      " suspect search stopped: a further check refit would "
                      "keep fewer than " +
                      ModelNeeds(c.component.minimumPoints));
    }
  }
  return notes;
}

std::vector<std::string> FitFailures(const CalibrationReview& check) {
  std::vector<std::string> failures;
  for (const ComponentReview* c : {&check.horizontal, &check.height}) {
    if (c->ran && c->failure) failures.push_back(*c->failure);
  }
  return failures;
}

bool AnyFitFailed(const CalibrationReview& check) {
  return !FitFailures(check).empty();
}

std::vector<UnusablePoint> UnusablePoints(const CalibrationReview& check) {
  std::vector<UnusablePoint> points;
  const auto unusable = [&](const ComponentReview& c, std::size_t i) {
    return c.ran && i < c.usable.size() && !c.usable[i];
  };
  for (std::size_t i = 0; i < check.pointCount; ++i) {
    const bool h = unusable(check.horizontal, i);
    const bool v = unusable(check.height, i);
    if (!h && !v) continue;
    points.push_back({i, h && v ? "horizontal and height"
                         : h    ? "horizontal"
                                : "height"});
  }
  return points;
}

std::string SummaryText(const CalibrationReview& check,
                        const std::string& reportPath) {
  std::string text = "points: " + std::to_string(check.pointCount) + "\n";
  if (check.horizontal.ran) {
    text += "horizontal fit: scale " +
            Decimal(ScalePpm(check.similarity.Scale), 3) + " ppm, rotation " +
            DegreesMinutesSeconds(check.similarity.Rotate) + "\n";
    AppendComponent(check, "horizontal", check.horizontal, &text);
  }
  if (check.height.ran) {
    if (check.selected.fits.height == FitModel::kInclinedPlane) {
      text += "height fit: inclined plane, slope east " +
              Decimal(check.inclinedPlane.ppmE, 3) + " ppm, slope north " +
              Decimal(check.inclinedPlane.ppmN, 3) + " ppm\n";
    } else {
      const QuadraticSurfaceParameters& p = check.quadraticSurface;
      text += PrintfText(
          "height fit: quadratic surface, A %.9g, B %.9g, C %.9g, D %.9g, "
          "E %.9g, F %.9g, X0 %.4f, Y0 %.4f\n",
          p.A, p.B, p.C, p.D, p.E, p.F, p.X0, p.Y0);
    }
    AppendComponent(check, "height", check.height, &text);
  }
  AppendSuspects(check, "horizontal", check.horizontal, &text);
  AppendSuspects(check, "height", check.height, &text);
  if ((check.horizontal.ran || check.height.ran) &&
      check.horizontal.suspects.empty() && check.height.suspects.empty()) {
    text += "suspects: none\n";
  }
  for (const std::string& failure : FitFailures(check))
    text += "error: " + failure + "\n";
  for (const std::string& warning : check.warnings)
    text += "warning: " + warning + "\n";
  for (const UnusablePoint& u : UnusablePoints(check)) {
    text += "not usable: " + JsonQuoted(PointLabel(check, u.point)) + " (" +
            u.components +
            "): its values are not finite; left out of the checks\n";
  }
  for (const std::string& note : CheckNotes(check))
    text += "note: " + note + "\n";
  if (!reportPath.empty()) text += "report: " + reportPath + "\n";
  return text;
}

}  // namespace quorvin
