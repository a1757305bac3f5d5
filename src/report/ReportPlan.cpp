#include "report/ReportPlan.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "calibration/ControlArea.h"
#include "calibration/PointPrecision.h"
#include "report/Contours.h"
#include "report/ReportHtml.h"
#include "report/ReportText.h"
#include "text/Format.h"
#include "text/NumberText.h"
#include "text/Translate.h"

namespace quorvin {

namespace {

// Where point i is drawn: at its local grid point when the lists pair, else
// at its projected one.
double PlotEast(const CalibrationResult& check, std::size_t i) {
  return check.listsPair ? check.local[i].x : check.projected[i].x;
}
double PlotNorth(const CalibrationResult& check, std::size_t i) {
  return check.listsPair ? check.local[i].y : check.projected[i].y;
}

// Fill colour of a height residual: white at zero, towards red for a local
// height above the fitted one and blue below, full at the tolerance.
std::string HeightColour(double up, double tolerance) {
  if (!std::isfinite(up)) return "#999999";
  const double t = std::max(-1.0, std::min(1.0, up / tolerance));
  const double to[3] = {t > 0 ? 178.0 : 33.0, t > 0 ? 24.0 : 102.0, t > 0 ? 43.0 : 172.0};
  const double a = std::fabs(t);
  int rgb[3];
  for (int k = 0; k < 3; ++k) {
    rgb[k] = static_cast<int>(std::lround(247.0 + (to[k] - 247.0) * a));
  }
  // "#%02x%02x%02x": each channel is 0 to 255 here.
  static const char kHex[] = "0123456789abcdef";
  std::string colour = "#";
  for (int k = 0; k < 3; ++k) {
    colour += kHex[(rgb[k] >> 4) & 15];
    colour += kHex[rgb[k] & 15];
  }
  return colour;
}

// A label's box on the plan, px, with its text position and anchor.
struct LabelBox {
  double left, top, right, bottom;
  double x, y;
  bool anchorEnd;
};

bool Overlap(const LabelBox& a, const LabelBox& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Labels beside each marker at (x, y): above right, below right, above left
// or below left, the first that overlaps no label placed before and no other
// marker. The boxes are looked up in a grid of cells, so that a candidate is
// compared only with the boxes near it; the search is still done only for
// plans of up to kPlacedLabels points: beyond, the plan is too dense for
// names to be read, and only the suspects are labelled (above right).
constexpr std::size_t kPlacedLabels = 2000;

// The boxes (labels placed and markers) by the cells of a grid they touch.
class BoxGrid {
 public:
  static constexpr double kCell = 48.0;  // px

  void Add(const LabelBox& box, std::size_t index) {
    ForCells(box, [&](std::vector<std::size_t>& cell) { cell.push_back(index); });
  }

  // Calls f with the index of every box added that shares a cell with box
  // (each such box at least once; every box that overlaps box among them).
  template <typename F>
  void Near(const LabelBox& box, F f) {
    ForCells(box, [&](std::vector<std::size_t>& cell) {
      for (std::size_t index : cell) f(index);
    });
  }

 private:
  template <typename F>
  void ForCells(const LabelBox& box, F f) {
    const long long left = Cell(box.left), right = Cell(box.right);
    const long long top = Cell(box.top), bottom = Cell(box.bottom);
    for (long long cx = left; cx <= right; ++cx) {
      for (long long cy = top; cy <= bottom; ++cy) f(cells_[Key(cx, cy)]);
    }
  }
  static long long Cell(double v) {
    return static_cast<long long>(std::floor(std::max(-1e9, std::min(1e9, v)) / kCell));
  }
  static long long Key(long long cx, long long cy) { return cx * 4000003LL + cy; }
  std::unordered_map<long long, std::vector<std::size_t>> cells_;
};

std::vector<LabelBox> PlaceLabels(const std::vector<double>& xs, const std::vector<double>& ys,
                                  const std::vector<std::size_t>& characters) {
  const double kCharacter = 6.8, kHeight = 12.0, kGap = 10.0;
  const std::size_t n = xs.size();
  std::vector<LabelBox> placed;
  placed.reserve(n);
  const bool search = n <= kPlacedLabels;
  // Markers and labels in one grid: markers are 0..n-1, label k is n + k.
  std::vector<LabelBox> markers;
  BoxGrid grid;
  if (search) {
    markers.reserve(n);
    for (std::size_t j = 0; j < n; ++j) {
      markers.push_back(LabelBox{xs[j] - 7, ys[j] - 7, xs[j] + 7, ys[j] + 7, 0, 0, false});
      grid.Add(markers.back(), j);
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const double width = kCharacter * static_cast<double>(characters[i]);
    const double x = xs[i], y = ys[i];
    const LabelBox candidates[] = {
        {x + kGap, y - kGap - kHeight, x + kGap + width, y - kGap, x + kGap, y - kGap, false},
        {x + kGap, y + kGap, x + kGap + width, y + kGap + kHeight, x + kGap, y + kGap + kHeight,
         false},
        {x - kGap - width, y - kGap - kHeight, x - kGap, y - kGap, x - kGap, y - kGap, true},
        {x - kGap - width, y + kGap, x - kGap, y + kGap + kHeight, x - kGap, y + kGap + kHeight,
         true},
    };
    LabelBox chosen = candidates[0];
    if (search) {
      for (const LabelBox& candidate : candidates) {
        bool clear = true;
        grid.Near(candidate, [&](std::size_t index) {
          if (!clear) return;
          if (index < n) {
            if (index != i && Overlap(candidate, markers[index])) clear = false;
          } else if (Overlap(candidate, placed[index - n])) {
            clear = false;
          }
        });
        if (clear) {
          chosen = candidate;
          break;
        }
      }
      grid.Add(chosen, n + placed.size());
    }
    placed.push_back(chosen);
  }
  return placed;
}

// Roughly how many characters an escaped label shows: one per UTF-8
// character (a character reference counts by its letters, a little wide).
std::size_t ShownLength(const std::string& shown) {
  std::size_t count = 0;
  for (char c : shown) {
    if ((static_cast<unsigned char>(c) & 0xc0u) != 0x80u) ++count;
  }
  return count;
}

// ---------------------------------------------------------------------------
// The plan: local grid east to the right, north up, one scale for both axes.

// Where the plan draws: the points' bounds fitted into the drawing area, and
// the ground-to-pixel mapping.
struct PlanFrame {
  static constexpr double kWidth = 820.0;   // px
  static constexpr double kMargin = 70.0;   // px around the plotted area
  static constexpr double kLegend = 100.0;  // px below it, scales and legends
  static constexpr double kPlotWidth = kWidth - 2 * kMargin;
  static constexpr double kPlotHeight = 560.0;  // px, at most

  double centreE = 0, centreN = 0;  // m, drawn at the plot's centre
  double scale = 1;                 // px per m
  double extent = 0;                // m, the larger of the two spans
  double plotHeight = 0;            // px
  double height = 0;                // px, of the whole drawing
  std::size_t drawable = 0;         // points with finite coordinates
  // Per point: drawn at the frame's edge, as it lies far from the points
  // that set the frame.
  std::vector<bool> far;

  double X(double e) const { return kWidth / 2 + (e - centreE) * scale; }
  double Y(double n) const { return kMargin + plotHeight / 2 - (n - centreN) * scale; }
  double LegendTop() const { return kMargin + plotHeight + kMargin * 0.5; }
  // The plotted area, px: what arrows and points stay inside.
  double Left() const { return kMargin / 2; }
  double Right() const { return kWidth - kMargin / 2; }
  double Top() const { return kMargin / 2; }
  double Bottom() const { return kMargin + plotHeight + kMargin / 4; }
};

bool Drawable(const CalibrationResult& check, std::size_t i) {
  return std::isfinite(PlotEast(check, i)) && std::isfinite(PlotNorth(check, i));
}

struct Bounds {
  double minE = std::numeric_limits<double>::infinity();
  double maxE = -std::numeric_limits<double>::infinity();
  double minN = std::numeric_limits<double>::infinity();
  double maxN = -std::numeric_limits<double>::infinity();
  std::size_t count = 0;
  void Add(double e, double n) {
    minE = std::min(minE, e);
    maxE = std::max(maxE, e);
    minN = std::min(minN, n);
    maxN = std::max(maxN, n);
    ++count;
  }
  bool Holds(double e, double n, double margin) const {
    return e >= minE - margin && e <= maxE + margin && n >= minN - margin && n <= maxN + margin;
  }
};

// The frame of the drawable points. The points the horizontal fit fits or
// checks set it (every point when it did not run), with the others that lie
// within the larger of its spans (and 100 m) of them; the rest, a height-only
// bench mark entered at 0,0 say, are drawn at its edge. With exaggeration
// above 0 the frame holds the tips of the points' residual arrows as well. A
// single point (or points on one spot) gets a 100 m square.
PlanFrame FramePoints(const CalibrationResult& check, double exaggeration = 0) {
  PlanFrame f;
  const std::size_t n = check.pointCount();
  f.far.assign(n, false);
  const auto sets = [&](std::size_t i) {
    return !check.horizontal.ran || check.horizontal.role[i] != PointRole::kUnused;
  };
  Bounds core;
  for (std::size_t i = 0; i < n; ++i) {
    if (Drawable(check, i) && sets(i)) core.Add(PlotEast(check, i), PlotNorth(check, i));
  }
  const double reach =
      core.count == 0 ? 0.0 : std::max({core.maxE - core.minE, core.maxN - core.minN, 100.0});
  Bounds all;
  for (std::size_t i = 0; i < n; ++i) {
    if (!Drawable(check, i)) continue;
    ++f.drawable;
    const double e = PlotEast(check, i), nn = PlotNorth(check, i);
    if (core.count == 0 || sets(i) || core.Holds(e, nn, reach)) {
      all.Add(e, nn);
      const Residual& r = check.horizontal.ran ? check.horizontal.fitted[i] : Residual();
      if (exaggeration > 0 && r.available && std::isfinite(r.east) && std::isfinite(r.north)) {
        all.Add(e + r.east * exaggeration, nn + r.north * exaggeration);
      }
    } else {
      f.far[i] = true;
    }
  }
  if (f.drawable == 0) return f;
  double spanE = all.maxE - all.minE, spanN = all.maxN - all.minN;
  if (!(std::max(spanE, spanN) > 0.0) || !std::isfinite(spanE) || !std::isfinite(spanN)) {
    spanE = spanN = 100.0;
  }
  f.scale = std::min(spanE > 0 ? PlanFrame::kPlotWidth / spanE : PlanFrame::kPlotWidth,
                     spanN > 0 ? PlanFrame::kPlotHeight / spanN : PlanFrame::kPlotHeight);
  f.plotHeight = std::max(160.0, spanN * f.scale);
  f.extent = std::max(spanE, spanN);
  f.height = f.plotHeight + 2 * PlanFrame::kMargin + PlanFrame::kLegend;
  f.centreE = (all.minE + all.maxE) / 2;
  f.centreN = (all.minN + all.maxN) / 2;
  return f;
}

// Where point i is drawn, px: its place, or for a far point the frame's edge
// on the way from the centre to it.
void Place(const CalibrationResult& check, const PlanFrame& f, std::size_t i, double* x,
           double* y) {
  *x = f.X(PlotEast(check, i));
  *y = f.Y(PlotNorth(check, i));
  if (!f.far[i]) return;
  const double cx = PlanFrame::kWidth / 2, cy = f.Y(f.centreN);
  const double dx = *x - cx, dy = *y - cy;
  const double halfW = PlanFrame::kPlotWidth / 2, halfH = f.plotHeight / 2;
  const double t =
      std::min(dx != 0 ? halfW / std::fabs(dx) : 1e300, dy != 0 ? halfH / std::fabs(dy) : 1e300);
  *x = cx + dx * std::min(t, 1.0);
  *y = cy + dy * std::min(t, 1.0);
}

// How much the residual arrows are exaggerated: a 1-2-5 number that makes the
// longest arrow about a sixth of the plan's smaller side (1 when there is no
// horizontal residual). Every point's arrow counts, check points' too.
double ArrowExaggeration(const CalibrationResult& check, const PlanFrame& f) {
  const ResidualStatistics s = Summarise(check.horizontal.fitted);
  if (!check.horizontal.ran || s.count == 0 || !(s.largest > 0)) return 1.0;
  const double wanted = std::min(PlanFrame::kPlotWidth, f.plotHeight) / 6 / (s.largest * f.scale);
  return std::max(1.0, RoundDownTo125(wanted));
}

// The exaggeration, or a smaller 1-2-5 number where an arrow would leave the
// plotted area (below 1 only where residuals are so large that their own
// length would).
double KeptInside(const CalibrationResult& check, const PlanFrame& f, double exaggeration) {
  if (!check.horizontal.ran) return exaggeration;
  double most = exaggeration;
  for (std::size_t i = 0; i < check.pointCount(); ++i) {
    if (!Drawable(check, i)) continue;
    const Residual& r = check.horizontal.fitted[i];
    if (!r.available || !std::isfinite(r.east) || !std::isfinite(r.north)) continue;
    double x, y;
    Place(check, f, i, &x, &y);
    const double dx = r.east * f.scale, dy = -r.north * f.scale;
    const auto room = [](double from, double step, double low, double high) {
      if (step > 0) return (high - from) / step;
      if (step < 0) return (low - from) / step;
      return 1e300;
    };
    most = std::min({most, room(x, dx, f.Left(), f.Right()), room(y, dy, f.Top(), f.Bottom())});
  }
  return most >= exaggeration ? exaggeration : most > 0 ? RoundDownTo125(most) : exaggeration;
}

// Point i as drawn at (x, y) px (see PlanMark).
PlanMark MarkOf(const CalibrationResult& check, std::size_t i, double x, double y,
                const LabelBox& label, bool labelled, double exaggeration, double scale,
                const std::string& distance, bool suspect) {
  const bool h = check.horizontal.ran;
  const bool v = check.height.ran;
  PlanMark m;
  m.point = i;
  m.x = x;
  m.y = y;
  m.heightCircle = v;
  if (v) m.fill = HeightColour(check.height.fitted[i].up, check.height.tolerance);
  m.suspect = suspect;
  m.use = i < check.use.size() ? check.use[i] : PointUse::kBoth;
  if (h) {
    const Residual& r = check.horizontal.fitted[i];
    const double dx = r.east * exaggeration * scale;
    const double dy = -r.north * exaggeration * scale;
    if (std::isfinite(dx) && std::isfinite(dy) && std::hypot(dx, dy) >= 1.0) {
      m.arrow = true;
      m.arrowX = x + dx;
      m.arrowY = y + dy;
    }
  }
  m.labelled = labelled || m.suspect || !distance.empty();
  m.label = PointLabel(check, i) + distance;
  m.labelX = label.x;
  m.labelY = label.y;
  m.labelAnchorEnd = label.anchorEnd;
  return m;
}

// A far point's distance from the frame's centre, after its label.
std::string FarDistance(const CalibrationResult& check, const PlanFrame& f, std::size_t i,
                        const Catalogue& words) {
  const double d = std::hypot(PlotEast(check, i) - f.centreE, PlotNorth(check, i) - f.centreN);
  std::string distance;
  if (check.calibration.unit != LocalUnit::kMetre) {
    distance = PrintfText("%.0f %s", d, LocalUnitSymbol(check.calibration.unit));
  } else {
    distance = d >= 10000 ? PrintfText("%.1f km", d / 1000) : PrintfText("%.0f m", d);
  }
  return Msg(" ({distance} away)").With("distance", distance).In(words);
}

// Every drawable point, its label placed where it overlaps nothing.
std::vector<PlanMark> PlanMarks(const CalibrationResult& check, const PlanFrame& f,
                                double exaggeration, const Catalogue& words) {
  std::vector<std::size_t> drawn;
  std::vector<double> xs, ys;
  std::vector<std::size_t> characters;
  std::vector<std::string> distances;
  for (std::size_t i = 0; i < check.pointCount(); ++i) {
    if (!Drawable(check, i)) continue;
    drawn.push_back(i);
    double x, y;
    Place(check, f, i, &x, &y);
    xs.push_back(x);
    ys.push_back(y);
    distances.push_back(f.far[i] ? FarDistance(check, f, i, words) : std::string());
    characters.push_back(ShownLength(HtmlText(PointLabel(check, i)) + distances.back()));
  }
  const std::vector<LabelBox> labels = PlaceLabels(xs, ys, characters);
  const std::vector<bool> suspect = SuspectPoints(check);
  std::vector<PlanMark> marks;
  marks.reserve(drawn.size());
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    marks.push_back(MarkOf(check, drawn[k], xs[k], ys[k], labels[k], drawn.size() <= kPlacedLabels,
                           exaggeration, f.scale, distances[k], suspect[drawn[k]]));
  }
  return marks;
}

// A residual's length as the legends show it: millimetres in a grid in
// metres, the unit itself in one in feet.
std::string SmallLength(const CalibrationResult& check, double value) {
  if (check.calibration.unit == LocalUnit::kMetre) return PrintfText("%g mm", value * 1000);
  return PrintfText("%g ", value) + LocalUnitSymbol(check.calibration.unit);
}

// A drawing coordinate, "%.1f".
void AppendPx(double value, std::string* out) { AppendPrintfFixed(value, 1, out); }
std::string Px(double value) {
  std::string text;
  AppendPx(value, &text);
  return text;
}

// ------------------------------------------------------------------- SVG

std::string PlanHeader(const PlanDrawing& d, const Catalogue& words) {
  std::string svg = PrintfText(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" "
      "height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" role=\"img\" aria-label=\"",
      d.width, d.height, d.width, d.height);
  svg += Msg("Plan of the control points").In(words) + "\">\n";
  svg +=
      "<defs><marker id=\"head\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" "
      "markerWidth=\"7\" markerHeight=\"7\" orient=\"auto\"><path d=\"M0,0 "
      "L10,5 L0,10 z\" fill=\"#333333\"/></marker></defs>\n";
  svg += PrintfText(
      "<rect x=\"0.5\" y=\"0.5\" width=\"%.0f\" height=\"%.0f\" "
      "fill=\"#ffffff\" stroke=\"#cccccc\"/>\n",
      d.width - 1, d.height - 1);
  svg +=
      "<g class=\"north\"><line x1=\"30\" y1=\"55\" x2=\"30\" y2=\"20\" "
      "stroke=\"#333333\" stroke-width=\"2\" marker-end=\"url(#head)\"/>"
      "<text x=\"30\" y=\"70\" text-anchor=\"middle\">" +
      MsgC("north arrow", "N").In(words) + "</text></g>\n";
  return svg;
}

// One point: its marker (a height circle coloured by its residual when a
// height fit ran), a red ring when it is a suspect, its exaggerated
// horizontal residual arrow, and its label.
void AppendPlanPointSvg(const PlanMark& m, std::string* svg) {
  const auto put = [svg](const char* text) { *svg += text; };
  const auto px = [svg](double value) { AppendPx(value, svg); };
  const auto centre = [&](const char* x, const char* y) {
    put(x);
    px(m.x);
    put(y);
    px(m.y);
  };
  put("<g class=\"point\">");
  if (m.heightCircle) {
    centre("<circle cx=\"", "\" cy=\"");
    put("\" r=\"7\" fill=\"");
    *svg += m.fill;
    put("\" stroke=\"#333333\"/>");
  } else {
    centre("<circle cx=\"", "\" cy=\"");
    put("\" r=\"3.5\" fill=\"#333333\"/>");
  }
  if (m.suspect) {
    centre("<circle cx=\"", "\" cy=\"");
    put("\" r=\"13\" fill=\"none\" stroke=\"#d00000\" stroke-width=\"3\"/>");
  }
  if (m.use == PointUse::kCheck) {
    put("<rect class=\"check\" x=\"");
    px(m.x - 10);
    put("\" y=\"");
    px(m.y - 10);
    put("\" width=\"20\" height=\"20\" fill=\"none\" stroke=\"#006000\" "
        "stroke-width=\"2\"/>");
  } else if (m.use == PointUse::kNone) {
    centre("<circle class=\"unused\" cx=\"", "\" cy=\"");
    put("\" r=\"10\" fill=\"none\" stroke=\"#888888\" stroke-width=\"1.5\" "
        "stroke-dasharray=\"3 2\"/>");
  }
  if (m.arrow) {
    centre("<line x1=\"", "\" y1=\"");
    put("\" x2=\"");
    px(m.arrowX);
    put("\" y2=\"");
    px(m.arrowY);
    put("\" stroke=\"#333333\" stroke-width=\"1.5\" marker-end=\"url(#head)\"/>");
  }
  if (m.labelled) {
    put("<text x=\"");
    px(m.labelX);
    put("\" y=\"");
    px(m.labelY);
    put("\"");
    if (m.labelAnchorEnd) put(" text-anchor=\"end\"");
    if (m.suspect) put(" class=\"suspect\"");
    put(">");
    AppendHtmlText(m.label, svg);
    put("</text>");
  }
  put("</g>\n");
}

std::string ScaleBarSvg(const PlanDrawing& d) {
  return "<g class=\"scale\"><line x1=\"" + Px(d.scaleBar.x1) + "\" y1=\"" + Px(d.scaleBar.y) +
         "\" x2=\"" + Px(d.scaleBar.x2) + "\" y2=\"" + Px(d.scaleBar.y) +
         "\" stroke=\"#000000\" stroke-width=\"4\"/><text x=\"" + Px(d.scaleBar.x1) + "\" y=\"" +
         Px(d.scaleBar.y + 20) + "\">" + d.scaleBar.text + "</text></g>\n";
}

std::string ArrowLegendSvg(const PlanDrawing& d) {
  return "<g class=\"scale\"><line x1=\"" + Px(d.arrowLegend.x1) + "\" y1=\"" +
         Px(d.arrowLegend.y) + "\" x2=\"" + Px(d.arrowLegend.x2) + "\" y2=\"" +
         Px(d.arrowLegend.y) +
         "\" stroke=\"#333333\" stroke-width=\"1.5\" "
         "marker-end=\"url(#head)\"/><text x=\"" +
         Px(d.arrowLegend.x1) + "\" y=\"" + Px(d.arrowLegend.y + 20) + "\">" + d.arrowLegend.text +
         "</text></g>\n";
}

std::string HeightLegendSvg(const PlanDrawing& d) {
  std::string svg = "<g class=\"legend\">";
  for (const PlanLegendCircle& c : d.heightCircles) {
    svg += "<circle cx=\"" + Px(c.x) + "\" cy=\"" + Px(c.y) + "\" r=\"7\" fill=\"" + c.fill +
           "\" stroke=\"#333333\"/>";
    svg += "<text x=\"" + Px(c.x) + "\" y=\"" + Px(c.y + 22) + "\" text-anchor=\"middle\">" +
           c.text + "</text>";
  }
  return svg + "<text x=\"" + Px(d.heightCaption.x) + "\" y=\"" + Px(d.heightCaption.y) + "\">" +
         d.heightCaption.text + "</text></g>\n";
}

std::string UseLegendSvg(const PlanDrawing& d) {
  const double x = d.useLegend.x, y = d.useLegend.y;
  return "<g class=\"legend\"><rect x=\"" + Px(x) + "\" y=\"" + Px(y - 10) +
         "\" width=\"14\" height=\"14\" fill=\"none\" stroke=\"#006000\" "
         "stroke-width=\"2\"/><text x=\"" +
         Px(x + 22) + "\" y=\"" + Px(y + 2) + "\">" + d.useLegend.text + "</text><circle cx=\"" +
         Px(x + 237) + "\" cy=\"" + Px(y - 3) +
         "\" r=\"7\" fill=\"none\" stroke=\"#888888\" stroke-width=\"1.5\" "
         "stroke-dasharray=\"3 2\"/><text x=\"" +
         Px(x + 252) + "\" y=\"" + Px(y + 2) + "\">" + d.useLegendNone + "</text></g>\n";
}

// ---------------------------------------------------------------------------
// The precision map: local grid east to the right, north up.

// A figure of the calibration's precision at a local grid point (in the
// local unit), in the local unit.
using PrecisionFigure = std::function<double(double east, double north)>;

// The square the map shows, in the local unit: centred on the fitted points'
// bounds, three times their larger span (at least 100 m) across.
struct MapFrame {
  static constexpr double kPanel = 370.0;  // px, each panel's side
  static constexpr double kTop = 34.0;     // px above the panels, their titles
  static constexpr double kBelow = 46.0;   // px below them, the scale bars
  static constexpr double kLeft[2] = {30.0, 430.0};

  double centreE = 0, centreN = 0;
  double span = 0;   // the fitted points' larger span
  double side = 0;   // the map's
  double scale = 1;  // px per unit

  double West() const { return centreE - side / 2; }
  double South() const { return centreN - side / 2; }
  double X(int panel, double e) const { return kLeft[panel] + (e - West()) * scale; }
  double Y(double n) const { return kTop + (centreN + side / 2 - n) * scale; }
};

std::string Pt(double x, double y) { return Px(x) + "," + Px(y); }

// A length of the precision as the map writes it: millimetres in a grid in
// metres, else the grid's unit.
std::string MapLength(LocalUnit unit, double value) {
  if (unit == LocalUnit::kMetre) {
    return value >= 1 ? PrintfText("%.3g m", value) : PrintfText("%.3g mm", value * 1000);
  }
  return PrintfText("%.3g ", value) + LocalUnitSymbol(unit);
}

// A distance on the ground, as the map's notes give it.
std::string GroundDistance(LocalUnit unit, double value) {
  if (unit != LocalUnit::kMetre) return PrintfText("%.0f ", value) + LocalUnitSymbol(unit);
  return value >= 10000  ? PrintfText("%.1f km", value / 1000)
         : value >= 1000 ? PrintfText("%.2f km", value / 1000)
                         : PrintfText("%.0f m", value);
}

// The distance from (e, n) at which figure first reaches tolerance, over
// 72 bearings, searched out to `reach`: by steps growing by a quarter, then
// halving the last one. Infinite when it reaches it nowhere within reach;
// 0 when it exceeds it at (e, n) already.
double NearestReach(const PrecisionFigure& figure, double e, double n, double start, double reach,
                    double tolerance) {
  if (!(figure(e, n) < tolerance)) return 0.0;
  double nearest = std::numeric_limits<double>::infinity();
  for (int k = 0; k < 72; ++k) {
    const double angle = k * 3.141592653589793 / 36;
    const double ce = std::cos(angle), cn = std::sin(angle);
    const auto at = [&](double r) { return figure(e + r * ce, n + r * cn); };
    double inside = 0.0;
    for (double r = start; r <= reach && r < nearest; r *= 1.25) {
      if (!(at(r) < tolerance)) {
        double outside = r;
        for (int halving = 0; halving < 40; ++halving) {
          const double middle = (inside + outside) / 2;
          (at(middle) < tolerance ? inside : outside) = middle;
        }
        nearest = std::min(nearest, outside);
        break;
      }
      inside = r;
    }
  }
  return nearest;
}

// One component's panel of the map, and the note under the map.
struct MapPanel {
  std::string title;
  bool horizontal = true;  // the horizontal figure, else the height's
  PrecisionFigure figure;
  double tolerance = 0;
};

std::string PathOf(const std::vector<ContourPoint>& points, const MapFrame& f, int panel,
                   bool close) {
  std::string d;
  for (std::size_t k = 0; k < points.size(); ++k) {
    d += (k == 0 ? "M" : "L") + Pt(f.X(panel, points[k].x), f.Y(points[k].y));
  }
  return close ? d + "Z" : d;
}

// A line's length in px, and the point at fraction t of it.
double LineLength(const ContourLine& line, const MapFrame& f) {
  double length = 0;
  for (std::size_t k = 1; k < line.points.size(); ++k) {
    length += std::hypot(line.points[k].x - line.points[k - 1].x,
                         line.points[k].y - line.points[k - 1].y) *
              f.scale;
  }
  return length;
}

ContourPoint PointAlong(const ContourLine& line, const MapFrame& f, double t) {
  double left = t * LineLength(line, f);
  for (std::size_t k = 1; k < line.points.size(); ++k) {
    const ContourPoint& a = line.points[k - 1];
    const ContourPoint& b = line.points[k];
    const double step = std::hypot(b.x - a.x, b.y - a.y) * f.scale;
    if (step >= left && step > 0) {
      const double u = left / step;
      return {a.x + u * (b.x - a.x), a.y + u * (b.y - a.y)};
    }
    left -= step;
  }
  return line.points.back();
}

// The map's grid of kMapNodes x kMapNodes nodes over its square, without
// values.
ContourGrid MapGrid(const MapFrame& f) {
  ContourGrid grid;
  grid.columns = grid.rows = kMapNodes;
  grid.x0 = f.West();
  grid.y0 = f.South();
  grid.dx = grid.dy = f.side / (kMapNodes - 1);
  return grid;
}

// One panel from its figure's values at the map grid's nodes.
std::string Panel(const CalibrationResult& check, const MapFrame& f, int panel, const MapPanel& p,
                  const ContourGrid& grid, const std::vector<PlanePoint>& points,
                  const ControlArea& area) {
  const LocalUnit unit = check.calibration.unit;
  double low = std::numeric_limits<double>::infinity(), high = -low;
  for (const double v : grid.values) {
    if (std::isfinite(v)) {
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  const double left = MapFrame::kLeft[panel], top = MapFrame::kTop;
  const std::string id = PrintfText("precision-panel-%d", panel);
  std::string svg = "<g class=\"precision-panel\">";
  svg += "<text x=\"" + Px(left) + "\" y=\"" + Px(top - 10) + "\" class=\"title\">" +
         HtmlText(p.title) + "</text>";
  svg += "<clipPath id=\"" + id + "\"><rect x=\"" + Px(left) + "\" y=\"" + Px(top) + "\" width=\"" +
         Px(MapFrame::kPanel) + "\" height=\"" + Px(MapFrame::kPanel) +
         "\"/></clipPath><g clip-path=\"url(#" + id + ")\">";
  svg += "<rect x=\"" + Px(left) + "\" y=\"" + Px(top) + "\" width=\"" + Px(MapFrame::kPanel) +
         "\" height=\"" + Px(MapFrame::kPanel) + "\" fill=\"#ffffff\"/>";
  // Beyond the tolerance, shaded.
  if (std::isfinite(high) && high >= p.tolerance) {
    std::string d;
    for (const std::vector<ContourPoint>& polygon : RegionAbove(grid, p.tolerance)) {
      d += PathOf(polygon, f, panel, true);
    }
    svg += "<path class=\"beyond\" d=\"" + d + "\" fill=\"#f4c4c0\" stroke=\"none\"/>";
  }
  // The contours, the tolerance's in red; labels where they fit.
  std::vector<double> levels = ContourLevels(low, high, 7);
  levels.erase(std::remove_if(levels.begin(), levels.end(),
                              [&](double v) { return std::fabs(v / p.tolerance - 1) < 0.05; }),
               levels.end());
  std::vector<std::pair<double, bool>> drawn;
  for (double v : levels) drawn.push_back({v, false});
  if (low < p.tolerance && p.tolerance < high) drawn.push_back({p.tolerance, true});
  std::vector<LabelBox> labels;
  std::string text;
  for (const auto& [level, isTolerance] : drawn) {
    const std::vector<ContourLine> lines = ContourLines(grid, level);
    std::string d;
    const ContourLine* longest = nullptr;
    double longestLength = 0;
    for (const ContourLine& line : lines) {
      d += PathOf(line.points, f, panel, false);
      const double length = LineLength(line, f);
      if (length > longestLength) {
        longestLength = length;
        longest = &line;
      }
    }
    if (d.empty()) continue;
    svg += std::string("<path class=\"") + (isTolerance ? "tolerance" : "contour") + "\" d=\"" + d +
           "\" fill=\"none\" stroke=\"" + (isTolerance ? "#c00000" : "#2f5f9f") +
           "\" stroke-width=\"" + (isTolerance ? "2" : "1") + "\"/>";
    if (longest == nullptr || longestLength < 60) continue;
    const std::string label = MapLength(unit, level);
    const double width = 6.6 * static_cast<double>(label.size()) + 4, height = 13;
    for (double t : {0.5, 0.3, 0.7, 0.15, 0.85}) {
      const ContourPoint at = PointAlong(*longest, f, t);
      const double x = f.X(panel, at.x), y = f.Y(at.y);
      const LabelBox box{x - width / 2, y - height / 2, x + width / 2, y + height / 2, x, y, false};
      if (box.left < left + 2 || box.right > left + MapFrame::kPanel - 2 || box.top < top + 2 ||
          box.bottom > top + MapFrame::kPanel - 2) {
        continue;
      }
      if (std::any_of(labels.begin(), labels.end(),
                      [&](const LabelBox& other) { return Overlap(box, other); })) {
        continue;
      }
      labels.push_back(box);
      text += "<text x=\"" + Px(x) + "\" y=\"" + Px(y + 4) + "\" text-anchor=\"middle\" class=\"" +
              (isTolerance ? "level tolerance" : "level") + "\">" + HtmlText(label) + "</text>";
      break;
    }
  }
  // The control area and its points.
  const std::vector<PlanePoint>& hull = area.hull();
  if (hull.size() >= 2) {
    std::vector<ContourPoint> outline;
    for (const PlanePoint& q : hull) outline.push_back({q.east, q.north});
    svg += "<path class=\"area\" d=\"" + PathOf(outline, f, panel, hull.size() > 2) +
           "\" fill=\"none\" stroke=\"#333333\" stroke-width=\"1.2\" stroke-dasharray=\"5 3\"/>";
  }
  if (points.size() <= kPlanDots) {
    for (const PlanePoint& q : points) {
      svg += "<circle cx=\"" + Px(f.X(panel, q.east)) + "\" cy=\"" + Px(f.Y(q.north)) +
             "\" r=\"2\" fill=\"#333333\"/>";
    }
  }
  svg += text + "</g>";
  svg += "<rect x=\"" + Px(left) + "\" y=\"" + Px(top) + "\" width=\"" + Px(MapFrame::kPanel) +
         "\" height=\"" + Px(MapFrame::kPanel) + "\" fill=\"none\" stroke=\"#999999\"/>";
  // A scale bar under the panel, a quarter of its side.
  const double bar = RoundDownTo125(f.side / 4);
  const double y = top + MapFrame::kPanel + 18;
  svg += "<line x1=\"" + Px(left) + "\" y1=\"" + Px(y) + "\" x2=\"" + Px(left + bar * f.scale) +
         "\" y2=\"" + Px(y) + "\" stroke=\"#000000\" stroke-width=\"3\"/><text x=\"" +
         Px(left + bar * f.scale + 8) + "\" y=\"" + Px(y + 4) + "\">" + PrintfText("%g", bar) +
         " " + LocalUnitSymbol(unit) + "</text>";
  return svg + "</g>\n";
}

}  // namespace

std::string PrecisionMapHtml(const CalibrationResult& check, const Catalogue& words) {
  if (!check.listsPair || (!check.horizontal.ran && !check.height.ran)) return "";
  const LocalUnit unit = check.calibration.unit;
  // The fitted points, where the plan draws them.
  std::vector<PlanePoint> points;
  Bounds bounds;
  for (std::size_t i = 0; i < check.pointCount(); ++i) {
    const bool fitted = (check.horizontal.ran && check.horizontal.role[i] == PointRole::kFit) ||
                        (check.height.ran && check.height.role[i] == PointRole::kFit);
    if (!fitted || !Drawable(check, i)) continue;
    points.push_back({PlotEast(check, i), PlotNorth(check, i)});
    bounds.Add(points.back().east, points.back().north);
  }
  if (points.empty()) return "";
  MapFrame f;
  f.span =
      std::max({bounds.maxE - bounds.minE, bounds.maxN - bounds.minN, 100.0 / MetresPer(unit)});
  f.side = 3 * f.span;
  f.centreE = (bounds.minE + bounds.maxE) / 2;
  f.centreN = (bounds.minN + bounds.maxN) / 2;
  f.scale = MapFrame::kPanel / f.side;
  const ControlArea area(points);

  const CalibrationTransform transform(check.calibration);
  const PointPrecision precision(check);
  const auto projected = [&transform](double e, double n) {
    return transform.LocalToProjected(GridPoint{e, n, 0.0});
  };
  std::vector<MapPanel> panels;
  std::vector<std::string> notes;
  const struct {
    const ComponentResult& c;
    Message name;
    Message title;
  } components[] = {{check.horizontal, MsgC("page", "Horizontal"),
                     Msg("Horizontal: predicted \xcf\x83 of a point's position")},
                    {check.height, MsgC("page", "Height"),
                     Msg("Height: predicted \xcf\x83 of a point's height")}};
  for (const auto& component : components) {
    const ComponentResult& c = component.c;
    if (!c.ran) continue;
    const bool horizontal = &c == &check.horizontal;
    const bool predicts = !c.failure && c.precision.Predicts();
    if (!predicts) {
      const Message why = c.failure ? Msg("the fit failed")
                          : !c.precision.determined
                              ? Msg("the control points do not determine every term of the fit")
                              : Msg("{n} degrees of freedom, so no s0 to predict with")
                                    .With("n", std::to_string(c.precision.degreesOfFreedom));
      notes.push_back(Msg("{component}: not drawn: {reason}")
                          .With("component", component.name)
                          .With("reason", why)
                          .In(words));
      continue;
    }
    MapPanel panel;
    panel.title = component.title.In(words);
    panel.horizontal = horizontal;
    panel.tolerance = c.tolerance;
    if (horizontal) {
      panel.figure = [&precision, &projected](double e, double n) {
        const GridPoint p = projected(e, n);
        return precision.ToLocal(p.easting, p.northing).Horizontal();
      };
    } else {
      panel.figure = [&precision, &projected](double e, double n) {
        const GridPoint p = projected(e, n);
        return precision.ToLocal(p.easting, p.northing).height;
      };
    }
    // What the map shows in words: at the centre, at the farthest control
    // point, and where the tolerance is reached.
    const double atCentre = panel.figure(f.centreE, f.centreN);
    double farthest = atCentre;
    for (const PlanePoint& q : points) farthest = std::max(farthest, panel.figure(q.east, q.north));
    const double reach =
        NearestReach(panel.figure, f.centreE, f.centreN, f.span / 64, 1000 * f.span, c.tolerance);
    const std::string tolerance = MapLength(unit, c.tolerance);
    Message where;
    if (reach == 0) {
      where = Msg("above the tolerance {tolerance} everywhere").With("tolerance", tolerance);
    } else if (!std::isfinite(reach)) {
      where = Msg("below the tolerance {tolerance} to {distance} from the centre and beyond")
                  .With("tolerance", tolerance)
                  .With("distance", GroundDistance(unit, 1000 * f.span));
    } else {
      where = (reach > f.side / 2 ? Msg("it reaches the tolerance {tolerance} {distance} from the "
                                        "centre at the nearest (beyond the map)")
                                  : Msg("it reaches the tolerance {tolerance} {distance} from the "
                                        "centre at the nearest"))
                  .With("tolerance", tolerance)
                  .With("distance", GroundDistance(unit, reach));
    }
    // With a geoid the height model is fitted above it and the grid is
    // taken as exact: its own error is not in the figures.
    Message note = !horizontal && check.design.geoid
                       ? Msg("{component}: {centre} at the centre of the control points, at most "
                             "{farthest} at a fitted point; {where}; of the height above the geoid "
                             "\"{grid}\", whose own error is not in it")
                             .With("grid", check.design.geoid->grid)
                       : Msg("{component}: {centre} at the centre of the control points, at most "
                             "{farthest} at a fitted point; {where}");
    notes.push_back(note.With("component", component.name)
                        .With("centre", MapLength(unit, atCentre))
                        .With("farthest", MapLength(unit, farthest))
                        .With("where", where)
                        .In(words));
    panels.push_back(std::move(panel));
  }
  std::string html;
  if (!panels.empty()) {
    const double height = MapFrame::kTop + MapFrame::kPanel + MapFrame::kBelow;
    html += PrintfText(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
        "viewBox=\"0 0 %.0f %.0f\" role=\"img\" aria-label=\"",
        PlanFrame::kWidth, height, PlanFrame::kWidth, height);
    html += Msg("Map of the predicted precision").In(words) + "\" class=\"precision\">\n";
    html += PrintfText(
        "<rect x=\"0.5\" y=\"0.5\" width=\"%.0f\" height=\"%.0f\" fill=\"#ffffff\" "
        "stroke=\"#cccccc\"/>\n",
        PlanFrame::kWidth - 1, height - 1);
    // Each node's standard deviations once, for every panel.
    ContourGrid grid = MapGrid(f);
    std::vector<PointSigma> sigmas;
    sigmas.reserve(static_cast<std::size_t>(kMapNodes) * kMapNodes);
    for (int j = 0; j < kMapNodes; ++j) {
      for (int i = 0; i < kMapNodes; ++i) {
        const GridPoint p = projected(grid.x0 + i * grid.dx, grid.y0 + j * grid.dy);
        sigmas.push_back(precision.ToLocal(p.easting, p.northing));
      }
    }
    for (std::size_t k = 0; k < panels.size(); ++k) {
      grid.values.clear();
      for (const PointSigma& sigma : sigmas) {
        grid.values.push_back(panels[k].horizontal ? sigma.Horizontal() : sigma.height);
      }
      html += Panel(check, f, static_cast<int>(k), panels[k], grid, points, area);
    }
    html += "</svg>\n";
  }
  html += "<ul class=\"precision\">\n";
  for (const std::string& note : notes) html += "<li>" + HtmlText(note) + "</li>\n";
  return html + "</ul>\n";
}

double RoundDownTo125(double value) {
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  const double leading = value / power;
  return (leading >= 5 ? 5 : leading >= 2 ? 2 : 1) * power;
}

PlanDrawing PlanLayout(const CalibrationResult& check, const Catalogue& words) {
  PlanDrawing d;
  // The frame of the points gives the arrows' exaggeration; the frame is then
  // widened to hold the arrows' tips too.
  const PlanFrame points = FramePoints(check);
  d.pointCount = check.pointCount();
  if (points.drawable == 0) return d;
  const double preferred = ArrowExaggeration(check, points);
  const PlanFrame frame = FramePoints(check, preferred);
  const double exaggeration = KeptInside(check, frame, preferred);
  d.drawable = frame.drawable;
  d.width = PlanFrame::kWidth;
  d.height = frame.height;
  d.exaggeration = exaggeration;
  d.marks = PlanMarks(check, frame, exaggeration, words);

  // A ground scale bar about a fifth of the plan's width, round in 1-2-5.
  const double top = frame.LegendTop();
  const double bar =
      RoundDownTo125(std::min(frame.extent, PlanFrame::kPlotWidth / frame.scale) / 5);
  d.scaleBar.x1 = PlanFrame::kMargin;
  d.scaleBar.x2 = PlanFrame::kMargin + bar * frame.scale;
  d.scaleBar.y = top;
  d.scaleBar.text =
      Msg("{length} on the ground")
          .With("length", PrintfText("%g", bar) + " " + LocalUnitSymbol(check.calibration.unit))
          .In(words);

  if (check.horizontal.ran) {
    // An arrow for a round residual near half the largest, with its length
    // and the exaggeration.
    const double largest = Summarise(check.horizontal.fitted).largest;
    const double sample =
        largest > 0 && std::isfinite(largest) ? RoundDownTo125(largest / 2) : 0.01;
    d.hasArrowLegend = true;
    d.arrowLegend.x1 = PlanFrame::kMargin + 230;
    d.arrowLegend.x2 = d.arrowLegend.x1 + sample * exaggeration * frame.scale;
    d.arrowLegend.y = top;
    d.arrowLegend.text = Msg("{length} horizontal residual, arrows exaggerated {factor}\xc3\x97")
                             .With("length", SmallLength(check, sample))
                             .With("factor", PrintfText("%g", exaggeration))
                             .In(words);
  }
  if (check.height.ran) {
    // Five circles from minus to plus the height tolerance.
    const double tolerance = check.height.tolerance;
    const bool metres = check.calibration.unit == LocalUnit::kMetre;
    const double x0 = PlanFrame::kMargin;
    const double y0 = top + 48;
    d.hasHeightLegend = true;
    for (int k = 0; k < 5; ++k) {
      const double up = tolerance * (k - 2) / 2.0;
      PlanLegendCircle c;
      c.x = x0 + 44 * k + 7;
      c.y = y0;
      c.fill = HeightColour(up, tolerance);
      c.text = k == 2 ? std::string("0") : PrintfText("%+g", up * (metres ? 1000 : 1));
      d.heightCircles.push_back(c);
    }
    d.heightCaption.x = x0 + 5 * 44 + 10;
    d.heightCaption.y = y0 + 4;
    d.heightCaption.text =
        Msg("height residual (local minus fitted), {unit}; full colour at the tolerance")
            .With("unit",
                  metres ? std::string("mm") : std::string(LocalUnitSymbol(check.calibration.unit)))
            .In(words);
  }
  if (std::any_of(check.use.begin(), check.use.end(),
                  [](PointUse u) { return u == PointUse::kCheck || u == PointUse::kNone; })) {
    d.hasUseLegend = true;
    d.useLegend.x = PlanFrame::kMargin;
    d.useLegend.y = top + 88;
    d.useLegend.text = Msg("check point (in no fit)").In(words);
    d.useLegendNone = Msg("not used").In(words);
  }
  if (d.drawable < d.pointCount) {
    d.undrawnNote = Msg("{count} point(s) with non-finite coordinates are not drawn.")
                        .With("count", std::to_string(d.pointCount - d.drawable))
                        .In(words);
  }
  return d;
}

void AppendPlanSvg(const CalibrationResult& check, PageText* page, const Catalogue& words) {
  const PlanDrawing d = PlanLayout(check, words);
  if (d.drawable == 0) {
    page->text() +=
        "<p>" + Msg("No control point has finite coordinates to draw.").In(words) + "</p>\n";
    return;
  }
  page->text() += PlanHeader(d, words);
  for (const PlanMark& m : d.marks) {
    AppendPlanPointSvg(m, &page->text());
    page->Piece();
  }
  std::string& svg = page->text();
  svg += ScaleBarSvg(d);
  if (d.hasArrowLegend) svg += ArrowLegendSvg(d);
  if (d.hasHeightLegend) svg += HeightLegendSvg(d);
  if (d.hasUseLegend) svg += UseLegendSvg(d);
  svg += "</svg>\n";
  if (!d.undrawnNote.empty()) svg += "<p>" + d.undrawnNote + "</p>\n";
}

std::string PlanSvg(const CalibrationResult& check, const Catalogue& words) {
  PageText page;
  AppendPlanSvg(check, &page, words);
  return std::move(page.text());
}

}  // namespace quorvin
