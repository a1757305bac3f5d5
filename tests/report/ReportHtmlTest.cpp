// The report page in-process: what the plan draws for planted residuals (the
// height colours at plus and minus the tolerance, labels of close points that
// do not overlap, the arrows' 1-2-5 exaggeration), how names are escaped, and
// what the precision map draws and says (its panels, labels in the grid's
// unit, the tolerance passed everywhere, a fit without degrees of freedom).
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "CalibrationSites.h"
#include "calibration/Calibrate.h"
#include "report/ReportHtml.h"
#include "report/ReportPlan.h"

using namespace quorvin;

namespace {

Choices Both(double htol, double vtol) {
  Choices settings;
  settings.fits.similarity = true;
  settings.fits.height = FitModel::kInclinedPlane;
  settings.htol = htol;
  settings.vtol = vtol;
  return settings;
}

// One drawn point: its marker's fill and the position, anchor and text of its
// label, from the page's <g class="point"> groups.
struct DrawnPoint {
  std::string fill;
  double x = 0, y = 0;  // the marker's centre, px
  double labelX = 0, labelY = 0;
  bool anchorEnd = false;
  std::string label;
};

std::vector<DrawnPoint> DrawnPoints(const std::string& html) {
  std::vector<DrawnPoint> points;
  const std::regex group(
      "<g class=\"point\"><circle cx=\"([-0-9.]+)\" cy=\"([-0-9.]+)\" r=\"[0-9.]+\" "
      "fill=\"(#[0-9a-f]{6})\"[^>]*/>.*?<text x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"( "
      "text-anchor=\"end\")?[^>]*>([^<]*)</text></g>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), group);
       it != std::sregex_iterator(); ++it) {
    DrawnPoint p;
    p.x = std::stod((*it)[1]);
    p.y = std::stod((*it)[2]);
    p.fill = (*it)[3];
    p.labelX = std::stod((*it)[4]);
    p.labelY = std::stod((*it)[5]);
    p.anchorEnd = (*it)[6].matched;
    p.label = (*it)[7];
    points.push_back(p);
  }
  return points;
}

// The square's heights fit to exactly the planted +-5 mm (see SquareSite):
// at a tolerance of 5 mm they are drawn in the scale's full red (local above
// fitted) and full blue (below), and the legend runs from blue to red.
TEST(Plan, HeightColoursAreFullAtTheTolerance) {
  const std::string html = ReportHtml(Analyse(SquareSite(), Both(0.02, 0.005)));
  const std::vector<DrawnPoint> points = DrawnPoints(html);
  ASSERT_EQ(points.size(), 4u);
  const char* red = "#b2182b";
  const char* blue = "#2166ac";
  EXPECT_EQ(points[0].fill, red);   // A, +5 mm
  EXPECT_EQ(points[1].fill, blue);  // B, -5 mm
  EXPECT_EQ(points[2].fill, red);   // C, +5 mm
  EXPECT_EQ(points[3].fill, blue);  // D, -5 mm
  const std::string::size_type legend = html.find("<g class=\"legend\">");
  ASSERT_NE(legend, std::string::npos);
  const std::string::size_type first = html.find(blue, legend);
  const std::string::size_type white = html.find("#f7f7f7", legend);
  const std::string::size_type last = html.find(red, legend);
  EXPECT_LT(first, white);
  EXPECT_LT(white, last);

  // Half the tolerance is half way from white.
  const std::string half = ReportHtml(Analyse(SquareSite(), Both(0.02, 0.010)));
  EXPECT_EQ(DrawnPoints(half)[0].fill, "#d58891");
}

// Two control points half a metre apart on a kilometre site: their labels go
// to different sides, so that no label covers another.
TEST(Plan, LabelsOfClosePointsDoNotOverlap) {
  std::vector<Planted> site = GoodSite();
  site.push_back({"P5-twin", 500.4, 500.3, 43, 0.001, -0.001, 0.001});
  const std::vector<DrawnPoint> points = DrawnPoints(ReportHtml(Analyse(site, Both(0.02, 0.03))));
  ASSERT_EQ(points.size(), site.size());
  // A label's box as the page estimates it: 6.8 px per character, 12 px high,
  // its baseline at y, starting at x or ending there.
  const auto box = [](const DrawnPoint& p) {
    const double width = 6.8 * static_cast<double>(p.label.size());
    const double left = p.anchorEnd ? p.labelX - width : p.labelX;
    return std::vector<double>{left, p.labelY - 12, left + width, p.labelY};
  };
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (std::size_t j = i + 1; j < points.size(); ++j) {
      const std::vector<double> a = box(points[i]), b = box(points[j]);
      const bool overlap = a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
      EXPECT_FALSE(overlap) << points[i].label << " and " << points[j].label;
    }
  }
  EXPECT_LT(std::hypot(points[4].x - points[8].x, points[4].y - points[8].y), 1.0);
}

// The arrows are exaggerated by a 1-2-5 factor that makes the longest about a
// sixth of the plan: between a fifteenth (rounded down by up to 2.5 times)
// and a sixth of its smaller side.
TEST(Plan, ArrowsAreExaggeratedByARoundFactor) {
  for (const std::vector<Planted>& site : {GoodSite(), SquareSite()}) {
    const std::string html = ReportHtml(Analyse(site, Both(0.02, 0.03)));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(html, m, std::regex("arrows exaggerated ([0-9]+)")));
    const double factor = std::stod(m[1]);
    const double leading = factor / std::pow(10.0, std::floor(std::log10(factor)));
    EXPECT_TRUE(leading == 1 || leading == 2 || leading == 5) << factor;

    double longest = 0;
    const std::regex arrow(
        "<line x1=\"([-0-9.]+)\" y1=\"([-0-9.]+)\" x2=\"([-0-9.]+)\" "
        "y2=\"([-0-9.]+)\" stroke=\"#333333\" stroke-width=\"1.5\"");
    const std::string points = html.substr(0, html.find("<g class=\"scale\">"));
    for (auto it = std::sregex_iterator(points.begin(), points.end(), arrow);
         it != std::sregex_iterator(); ++it) {
      longest = std::max(longest, std::hypot(std::stod((*it)[3]) - std::stod((*it)[1]),
                                             std::stod((*it)[4]) - std::stod((*it)[2])));
    }
    EXPECT_LE(longest, 560.0 / 6 + 1);
    EXPECT_GE(longest, 560.0 / 15 - 1);
  }
}

// A height-only bench mark entered at 0,0 (its position never surveyed) is
// far from the site: it does not set the plan's frame, which stays the
// site's, and is drawn at the frame's edge with its distance; every arrow
// stays inside the plotted area, also of points at the site's edge.
TEST(Plan, AFarBenchMarkDoesNotSetTheFrameAndArrowsStayInside) {
  std::vector<Planted> site = GoodSite();
  site.push_back({"BM", -20000, -30000, 40, 0, 0, 0});
  CalibrationDesign design = MakeDesign(site, Both(0.02, 0.03));
  design.local.back().x = 0;
  design.local.back().y = 0;
  UseEntry height;
  height.byPosition = true;
  height.position = 9;
  height.use = PointUse::kHeight;
  height.text = "#9:height";
  design.use = {height};
  const std::string html = ReportHtml(Calibrate(design));
  const std::vector<DrawnPoint> points = DrawnPoints(html);
  ASSERT_EQ(points.size(), 9u);
  EXPECT_NE(points[8].label.find("BM ("), std::string::npos) << points[8].label;
  EXPECT_NE(points[8].label.find(" km away)"), std::string::npos) << points[8].label;
  // The site's points spread over the plot as without the bench mark.
  double minX = 1e9, maxX = -1e9;
  for (std::size_t i = 0; i < 8; ++i) {
    minX = std::min(minX, points[i].x);
    maxX = std::max(maxX, points[i].x);
  }
  EXPECT_GT(maxX - minX, 400.0);
  // The scale bar is a site's, not tens of kilometres.
  std::smatch bar;
  ASSERT_TRUE(std::regex_search(html, bar, std::regex("([0-9.]+) m on the ground")));
  EXPECT_LE(std::stod(bar[1]), 500.0);

  // Every arrow's tip inside the plotted area, on the sample-like site too.
  for (const std::string& page : {html, ReportHtml(Analyse(GoodSite(), Both(0.02, 0.03)))}) {
    const std::regex arrow(
        "<line x1=\"([-0-9.]+)\" y1=\"([-0-9.]+)\" x2=\"([-0-9.]+)\" "
        "y2=\"([-0-9.]+)\" stroke=\"#333333\" stroke-width=\"1.5\"");
    const std::string drawn = page.substr(0, page.find("<g class=\"scale\">"));
    std::smatch size;
    ASSERT_TRUE(
        std::regex_search(page, size, std::regex("width=\"([0-9]+)\" height=\"([0-9]+)\"")));
    const double width = std::stod(size[1]), height = std::stod(size[2]);
    for (auto it = std::sregex_iterator(drawn.begin(), drawn.end(), arrow);
         it != std::sregex_iterator(); ++it) {
      const double x = std::stod((*it)[3]), y = std::stod((*it)[4]);
      EXPECT_GE(x, 0.0);
      EXPECT_LE(x, width);
      EXPECT_GE(y, 0.0);
      EXPECT_LE(y, height - 100);
    }
  }
}

TEST(Page, NamesAreEscapedWherePointsAreShown) {
  std::vector<Planted> site = GoodSite();
  site[0].name = "a<b&\"c'";
  const std::string html = ReportHtml(Analyse(site, Both(0.02, 0.03)));
  EXPECT_EQ(html.find("a<b"), std::string::npos);
  EXPECT_NE(html.find(">a&lt;b&amp;&quot;c&#39;</text>"), std::string::npos);
  EXPECT_NE(html.find("<td>a&lt;b&amp;&quot;c&#39;</td>"), std::string::npos);
  EXPECT_EQ(HtmlText("x\x01\xff\xe4\xb8\xad"), "x\\x01\\xFF\xe4\xb8\xad");
}

TEST(Page, RoundDownTo125) {
  struct Case {
    double value, rounded;
  };
  for (const Case& c : {Case{1, 1}, Case{1.99, 1}, Case{2, 2}, Case{4.9, 2}, Case{5, 5},
                        Case{9.99, 5}, Case{10, 10}, Case{0.07, 0.05}, Case{3000, 2000}}) {
    EXPECT_DOUBLE_EQ(RoundDownTo125(c.value), c.rounded) << c.value;
  }
}

}  // namespace

namespace {

// The precision map's panels: their titles, and the labels of their contour
// lines (class "level"), in order.
std::vector<std::string> Matches(const std::string& html, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator();
       ++it) {
    found.push_back((*it)[1]);
  }
  return found;
}

// The good site's map: two panels, millimetre labels, the tolerance reached
// far beyond the control points; its contour appears only within the map.
TEST(PrecisionMap, PanelsLabelsAndNotes) {
  const CalibrationResult check = Analyse(GoodSite(), Both(0.02, 0.03));
  const std::string map = PrecisionMapHtml(check);
  EXPECT_EQ(Matches(map, "<text x=\"[0-9.]+\" y=\"[0-9.]+\" class=\"title\">([^<]*)</text>"),
            (std::vector<std::string>{"Horizontal: predicted \xcf\x83 of a point&#39;s position",
                                      "Height: predicted \xcf\x83 of a point&#39;s height"}));
  const std::vector<std::string> labels =
      Matches(map, "class=\"level(?: tolerance)?\">([^<]*)</text>");
  ASSERT_GE(labels.size(), 2u);
  for (const std::string& label : labels) {
    EXPECT_TRUE(std::regex_match(label, std::regex("[0-9.]+ mm"))) << label;
  }
  const std::vector<std::string> notes = Matches(map, "<li>([^<]*)</li>");
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].rfind("Horizontal: ", 0), 0u) << notes[0];
  EXPECT_NE(notes[0].find(" at the centre of the control points, at most "), std::string::npos);
  EXPECT_NE(notes[0].find("it reaches the tolerance 20 mm "), std::string::npos) << notes[0];
  EXPECT_EQ(notes[1].rfind("Height: ", 0), 0u) << notes[1];
  // Eight dots per panel, one for each fitted point.
  EXPECT_EQ(Matches(map, "(<circle [^>]*r=\"2\")").size(), 16u);
}

// A tolerance below the precision at the centre: everywhere shaded.
TEST(PrecisionMap, ATolerancePassedEverywhere) {
  const CalibrationResult check = Analyse(GoodSite(), Both(0.0001, 0.0001));
  const std::string map = PrecisionMapHtml(check);
  EXPECT_NE(map.find("above the tolerance 0.1 mm everywhere"), std::string::npos) << map;
  EXPECT_NE(map.find("<path class=\"beyond\""), std::string::npos);
  EXPECT_EQ(map.find("<path class=\"tolerance\""), std::string::npos);
}

// What cannot be predicted is said, not drawn: three heights fix the plane.
TEST(PrecisionMap, WithoutDegreesOfFreedomNothingIsDrawn) {
  const std::vector<Planted> good = GoodSite();
  const CalibrationResult check =
      Analyse(std::vector<Planted>(good.begin(), good.begin() + 3), Both(0.02, 0.03));
  const std::string map = PrecisionMapHtml(check);
  const std::vector<std::string> notes = Matches(map, "<li>([^<]*)</li>");
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[1], "Height: not drawn: 0 degrees of freedom, so no s0 to predict with");
  EXPECT_EQ(Matches(map, "(class=\"precision-panel\")").size(), 1u);
  const std::string page = ReportHtml(check);
  EXPECT_NE(page.find("<td>not determined</td>"), std::string::npos);
  EXPECT_NE(page.find("Height precision (\xcf\x83 of the parameters)</th><td>not determined "
                      "(0 degrees of freedom, so no s0)"),
            std::string::npos);
}

// In a grid in feet the map's figures are in feet, its scale bars too.
TEST(PrecisionMap, InTheGridsUnit) {
  CalibrationDesign design = MakeDesign(GoodSite(), Both(0.02 / 0.3048, 0.03 / 0.3048));
  for (ControlPoint& p : design.local) {
    p.x /= 0.3048;
    p.y /= 0.3048;
    p.z /= 0.3048;
  }
  design.unit = LocalUnit::kFoot;
  const std::string map = PrecisionMapHtml(Calibrate(design));
  const std::vector<std::string> labels =
      Matches(map, "class=\"level(?: tolerance)?\">([^<]*)</text>");
  ASSERT_FALSE(labels.empty());
  for (const std::string& label : labels) {
    EXPECT_TRUE(std::regex_match(label, std::regex("[0-9.]+ ft"))) << label;
  }
  EXPECT_NE(map.find(" ft</text>"), std::string::npos);
  EXPECT_NE(map.find("it reaches the tolerance 0.0656 ft "), std::string::npos) << map;
}

}  // namespace
