// The fits' console lines and parameter texts, written by hand from their
// formats.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "driver/FitConsole.h"
#include "results/ParameterText.h"

using namespace quorvin;

namespace {

// Compares the text made by the console and parameter functions with strings written out in full,
// without running a fit or the program. Each test fills a parameter struct by hand, formats it and
// checks field order, number of decimals, spacing and line end. The later tests cover values that
// JSON cannot hold, very large numbers and selector text that needs escaping. This helper tells
// whether a text parses as one JSON object, which a comparison of strings alone does not show.
bool IsJsonObject(const std::string& text) {
  rapidjson::Document d;
  d.Parse(text.c_str());
  return !d.HasParseError() && d.IsObject();
}

// Takes the values in the order in which the lines and the JSON text print them, so a call reads
// like its expected string.
SimilarityParameters Horizon(double offsetx, double offsety, double startx, double starty,
                             double scale, double rotate) {
  SimilarityParameters p;
  p.Offsetx = offsetx;
  p.Offsety = offsety;
  p.Startx = startx;
  p.Starty = starty;
  p.Scale = scale;
  p.Rotate = rotate;
  return p;
}

TEST(SimilarityText, PreLineBeginsWithOneSpace) {
  EXPECT_EQ(SimilarityPreLine(Horizon(2, -1, 0, 0, 1, 0)),
            " pre:2.00000000,-1.00000000,0.00000000,0.00000000,1.00000000,"
            "0.00000000\n");
}

TEST(SimilarityText, AfterLineHasNoSpaceAndEightDecimals) {
  // Three of the values have more than eight decimals and show the rounding: 1.0000473922 becomes
  // 1.00004739 and -0.0024463829 becomes -0.00244638. The others are padded with zeros.
  EXPECT_EQ(SimilarityAfterLine(Horizon(-499000.001579363, 12.5, 512345.678, 4312345.678,
                                        1.0000473922, -0.0024463829)),
            "after:-499000.00157936,12.50000000,512345.67800000,4312345.67800000,"
            "1.00004739,-0.00244638\n");
}

TEST(SimilarityText, PlaneParamText) {
  // Offsets and start point get ten decimals, scale and rotation eighteen. The inputs are exact in
  // binary, so the long tails are all zeros; a value such as 0.1 would show its binary remainder
  // there.
  EXPECT_EQ(PlaneParamText(Horizon(2, -1, 0, 0, 1, 0.5), "TGO"),
            "{\"Offsetx\":2.0000000000,\"Offsety\":-1.0000000000,"
            "\"Startx\":0.0000000000,\"Starty\":0.0000000000,"
            "\"Scale\":1.000000000000000000,\"Rotate\":0.500000000000000000,"
            "\"planetype\":\"TGO\"}");
}

TEST(SimilarityText, DeltaLine) {
  EXPECT_EQ(SimilarityDeltaLine({-0.5, 0.25}), "deltax:-0.500000,deltay:0.250000\n");
  // A value that rounds to zero keeps its sign, as printf does it, so -1e-7 prints as -0.000000.
  // Code that reads these lines must accept a minus sign before zero.
  EXPECT_EQ(SimilarityDeltaLine({-1e-7, 1e-7}), "deltax:-0.000000,deltay:0.000000\n");
}

TEST(InclinedPlaneText, LinesAndParamText) {
  // The plane's pre and after lines differ in their first word only. Unlike the similarity's pre
  // line, this one has no leading space.
  InclinedPlaneParameters p;
  p.Startx = 0;
  p.Starty = 0;
  p.ppmE = 2.5;
  p.ppmN = -1.5;
  p.altbase = 10.5;
  EXPECT_EQ(InclinedPlanePreLine(p),
            "pre:0.00000000,0.00000000,2.50000000,-1.50000000,10.50000000\n");
  EXPECT_EQ(InclinedPlaneAfterLine(p),
            "after:0.00000000,0.00000000,2.50000000,-1.50000000,10.50000000\n");
  EXPECT_EQ(InclinedPlaneParamText(p, "TGO"),
            "{\"Startx\":0.0000000000,\"Starty\":0.0000000000,"
            "\"ppmE\":2.500000000000000000,\"ppmN\":-1.500000000000000000,"
            "\"altbase\":10.5000000000,\"verticaltype\":\"TGO\"}");
  // Rounded to the nearest sixth decimal, not cut off: -0.0123456 gives -0.012346.
  EXPECT_EQ(HeightDeltaLine(-0.0123456), "deltaz:-0.012346\n");
}

TEST(QuadraticSurfaceText, TinyNegativeCoefficientReadsMinusZero) {
  // X0 and Y0 are left alone on purpose of the check: they must start at zero and still appear in
  // the text after F.
  QuadraticSurfaceParameters p;
  p.A = 0.5;
  p.B = -0.5;
  p.C = 1e-9;
  p.D = -1e-9;
  p.E = 0;
  p.F = 2;
  EXPECT_EQ(QuadraticSurfaceParamText(p, "surface"),
            "{\"A\":0.500000,\"B\":-0.500000,\"C\":0.000000,\"D\":-0.000000,"
            "\"E\":0.000000,\"F\":2.000000,\"X0\":0.000000,\"Y0\":0.000000,"
            "\"verticaltype\":\"surface\"}");
  // The console has eight decimals where the JSON text has six, but 1e-9 is below both, so C and D
  // print as zeros here too, D with its sign.
  EXPECT_EQ(QuadraticSurfaceAfterLine(p),
            "after:0.50000000,-0.50000000,0.00000000,-0.00000000,0.00000000,"
            "2.00000000,0.00000000,0.00000000\n");
  EXPECT_EQ(QuadraticSurfacePreLine(QuadraticSurfaceParameters()),
            "pre:0.00000000,0.00000000,0.00000000,0.00000000,0.00000000,"
            "0.00000000,0.00000000,0.00000000\n");
}

// A non-finite value becomes null, whichever kind and wherever it stands, and
// the text stays a JSON object; a huge finite value keeps all its digits.
TEST(ParamText, NonFiniteValuesAreNullAndTheTextStaysJson) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Both signs are tried because printf may write nan with a minus sign, and a check for one
  // spelling would miss the other.
  for (const double bad : {nan, -nan, inf, -inf}) {
    const std::string plane = PlaneParamText(Horizon(bad, 1, 2, 3, bad, 4), "TGO");
    EXPECT_EQ(plane,
              "{\"Offsetx\":null,\"Offsety\":1.0000000000,\"Startx\":2.0000000000,"
              "\"Starty\":3.0000000000,\"Scale\":null,"
              "\"Rotate\":4.000000000000000000,\"planetype\":\"TGO\"}");
    EXPECT_TRUE(IsJsonObject(plane));

    InclinedPlaneParameters v;
    // Two members are spoiled, one in the middle and the last number, so the commas around a null
    // are checked as well. The untouched members must print as zeros.
    v.ppmN = bad;
    v.altbase = bad;
    const std::string vertical = InclinedPlaneParamText(v, "TGO");
    EXPECT_EQ(vertical,
              "{\"Startx\":0.0000000000,\"Starty\":0.0000000000,"
              "\"ppmE\":0.000000000000000000,\"ppmN\":null,\"altbase\":null,"
              "\"verticaltype\":\"TGO\"}");

    QuadraticSurfaceParameters s;
    s.C = bad;
    s.Y0 = bad;
    const std::string surface = QuadraticSurfaceParamText(s, "surface");
    EXPECT_EQ(surface,
              "{\"A\":0.000000,\"B\":0.000000,\"C\":null,\"D\":0.000000,"
              "\"E\":0.000000,\"F\":0.000000,\"X0\":0.000000,\"Y0\":null,"
              "\"verticaltype\":\"surface\"}");
  }

  const std::string huge = PlaneParamText(Horizon(1e300, 0, 0, 0, -1e300, 0), "TGO");
  EXPECT_TRUE(IsJsonObject(huge));
  // 1e300 has 301 digits before the point, so the two large values alone bring 602. A formatter
  // with a fixed buffer of a few hundred characters would fail here.
  EXPECT_GT(huge.size(), 600u);  // 301 integer digits twice, not cut short
  EXPECT_EQ(huge.find("nan"), std::string::npos);
}

TEST(ParamText, SelectorTextIsAJsonString) {
  const std::string text = PlaneParamText(Horizon(0, 0, 0, 0, 1, 0), "T\"G\\O");
  // The selector is T"G\O. In JSON the quote and the backslash each get a backslash in front, and
  // the closing brace in the pattern shows that nothing follows the member.
  EXPECT_NE(text.find("\"planetype\":\"T\\\"G\\\\O\"}"), std::string::npos);
  EXPECT_TRUE(IsJsonObject(text));
}

}  // namespace
