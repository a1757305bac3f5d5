// The fits' console lines and parameter texts, written by hand from their
// formats, and the cost functors evaluated at chosen parameter values.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "fitting/HorizonFit.h"
#include "fitting/SurfaceFit.h"
#include "fitting/VerticalFit.h"

using namespace quorvin;

namespace {

// RapidJSON reports text left over after the root value as a parse error, and by default also a
// bare nan or inf, so this holds only for one complete object. The error check comes first, so the
// root's type is asked only after a successful parse.
bool IsJsonObject(const std::string& text) {
  rapidjson::Document d;
  d.Parse(text.c_str());
  return !d.HasParseError() && d.IsObject();
}

// The arguments follow the order of the printed texts, offsets first. The cost functor takes
// Startx, Starty, Rotate, Offsetx, Offsety, Scale instead. All six are doubles, so a mix-up
// between the two orders compiles silently.
HorizonParameters Horizon(double offsetx, double offsety, double startx,
                          double starty, double scale, double rotate) {
  HorizonParameters p;
  p.Offsetx = offsetx;
  p.Offsety = offsety;
  p.Startx = startx;
  p.Starty = starty;
  p.Scale = scale;
  p.Rotate = rotate;
  return p;
}

// The leading space belongs to the horizontal pre line alone; the vertical and surface pre lines
// are expected without it.
TEST(HorizonText, PreLineBeginsWithOneSpace) {
  EXPECT_EQ(HorizonPreLine(Horizon(2, -1, 0, 0, 1, 0)),
            " pre:2.00000000,-1.00000000,0.00000000,0.00000000,1.00000000,"
            "0.00000000\n");
}

// The inputs carry more digits than are printed, so rounding shows: 1.0000473922 becomes
// 1.00004739 and -0.0024463829 becomes -0.00244638.
TEST(HorizonText, AfterLineHasNoSpaceAndEightDecimals) {
  EXPECT_EQ(
      HorizonAfterLine(Horizon(-499000.001579363, 12.5, 512345.678, 4312345.678,
                               1.0000473922, -0.0024463829)),
      "after:-499000.00157936,12.50000000,512345.67800000,4312345.67800000,"
      "1.00004739,-0.00244638\n");
}

// Offsets and start print with 10 decimals, Scale and Rotate with 18. The values are exact in
// binary, so even 18 decimals end in zeros rather than in a rounding tail.
TEST(HorizonText, PlaneParamText) {
  EXPECT_EQ(PlaneParamText(Horizon(2, -1, 0, 0, 1, 0.5), "TGO"),
            "{\"Offsetx\":2.0000000000,\"Offsety\":-1.0000000000,"
            "\"Startx\":0.0000000000,\"Starty\":0.0000000000,"
            "\"Scale\":1.000000000000000000,\"Rotate\":0.500000000000000000,"
            "\"planetype\":\"TGO\"}");
}

TEST(HorizonText, DeltaLine) {
  EXPECT_EQ(HorizonDeltaLine(-0.5, 0.25), "deltax:-0.500000,deltay:0.250000\n");
  // Both values round to zero at six decimals, but the negative one keeps its sign.
  EXPECT_EQ(HorizonDeltaLine(-1e-7, 1e-7),
            "deltax:-0.000000,deltay:0.000000\n");
}

// Here pre and after lines differ only in their prefix. The parameter text gives the two slopes 18
// decimals and the start and altbase 10, so the precision goes with the field and not with the
// size of the value.
TEST(VerticalText, LinesAndParamText) {
  VerticalParameters p;
  p.Startx = 0;
  p.Starty = 0;
  p.ppmE = 2.5;
  p.ppmN = -1.5;
  p.altbase = 10.5;
  EXPECT_EQ(VerticalPreLine(p),
            "pre:0.00000000,0.00000000,2.50000000,-1.50000000,10.50000000\n");
  EXPECT_EQ(VerticalAfterLine(p),
            "after:0.00000000,0.00000000,2.50000000,-1.50000000,10.50000000\n");
  EXPECT_EQ(InclinedPlaneParamText(p, "TGO"),
            "{\"Startx\":0.0000000000,\"Starty\":0.0000000000,"
            "\"ppmE\":2.500000000000000000,\"ppmN\":-1.500000000000000000,"
            "\"altbase\":10.5000000000,\"verticaltype\":\"TGO\"}");
  EXPECT_EQ(HeightDeltaLine(-0.0123456), "deltaz:-0.012346\n");
}

// X0 and Y0 are left unset, so the expected zeros also rely on the struct's defaults. The
// parameter text has six decimals and the after line eight; 1e-9 vanishes in both, and -1e-9
// leaves only its sign.
TEST(SurfaceText, TinyNegativeCoefficientReadsMinusZero) {
  SurfaceParameters p;
  p.A = 0.5;
  p.B = -0.5;
  p.C = 1e-9;
  p.D = -1e-9;
  p.E = 0;
  p.F = 2;
  EXPECT_EQ(SurfaceParamText(p, "surface"),
            "{\"A\":0.500000,\"B\":-0.500000,\"C\":0.000000,\"D\":-0.000000,"
            "\"E\":0.000000,\"F\":2.000000,\"X0\":0.000000,\"Y0\":0.000000,"
            "\"verticaltype\":\"surface\"}");
  EXPECT_EQ(SurfaceAfterLine(p),
            "after:0.50000000,-0.50000000,0.00000000,-0.00000000,0.00000000,"
            "2.00000000,0.00000000,0.00000000\n");
  EXPECT_EQ(SurfacePreLine(SurfaceParameters()),
            "pre:0.00000000,0.00000000,0.00000000,0.00000000,0.00000000,"
            "0.00000000,0.00000000,0.00000000\n");
}

// A non-finite value becomes null, whichever kind and wherever it stands, and
// the text stays a JSON object; a huge finite value keeps all its digits.
TEST(ParamText, NonFiniteValuesAreNullAndTheTextStaysJson) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Both signs of NaN are tried because formatted output may show the sign bit, as in -nan; each
  // must still end up as null.
  for (const double bad : {nan, -nan, inf, -inf}) {
    // One bad value falls among the 10-decimal fields and one among the 18-decimal ones, so both
    // number formats are covered while the neighbours must print unchanged.
    const std::string plane =
        PlaneParamText(Horizon(bad, 1, 2, 3, bad, 4), "TGO");
    EXPECT_EQ(
        plane,
        "{\"Offsetx\":null,\"Offsety\":1.0000000000,\"Startx\":2.0000000000,"
        "\"Starty\":3.0000000000,\"Scale\":null,"
        "\"Rotate\":4.000000000000000000,\"planetype\":\"TGO\"}");
    EXPECT_TRUE(IsJsonObject(plane));

    VerticalParameters v;
    v.ppmN = bad;
    v.altbase = bad;
    const std::string vertical = InclinedPlaneParamText(v, "TGO");
    EXPECT_EQ(vertical,
              "{\"Startx\":0.0000000000,\"Starty\":0.0000000000,"
              "\"ppmE\":0.000000000000000000,\"ppmN\":null,\"altbase\":null,"
              "\"verticaltype\":\"TGO\"}");

    // C stands in the middle of the list and Y0 is the last number before the selector, so a null
    // must keep the commas right in both places.
    SurfaceParameters s;
    s.C = bad;
    s.Y0 = bad;
    const std::string surface = SurfaceParamText(s, "surface");
    EXPECT_EQ(surface,
              "{\"A\":0.000000,\"B\":0.000000,\"C\":null,\"D\":0.000000,"
              "\"E\":0.000000,\"F\":0.000000,\"X0\":0.000000,\"Y0\":null,"
              "\"verticaltype\":\"surface\"}");
  }

  const std::string huge =
      PlaneParamText(Horizon(1e300, 0, 0, 0, -1e300, 0), "TGO");
  EXPECT_TRUE(IsJsonObject(huge));
  EXPECT_GT(huge.size(), 600u);  // 301 integer digits twice, not cut short
  EXPECT_EQ(huge.find("nan"), std::string::npos);
}

TEST(ParamText, SelectorTextIsAJsonString) {
  // The selector is the five characters T"G\O; in the JSON text the quote and the backslash each
  // gain a backslash. The closing brace in the search string also pins the selector as the last
  // member.
  const std::string text = PlaneParamText(Horizon(0, 0, 0, 0, 1, 0), "T\"G\\O");
  EXPECT_NE(text.find("\"planetype\":\"T\\\"G\\\\O\"}"), std::string::npos);
  EXPECT_TRUE(IsJsonObject(text));
}

// Scale 1, Rotate 90, the rest 0: (1, 0) goes to (0, -1), the easting being
// the floating-point cosine of 90 degrees, not exactly 0.
TEST(HorizonModel, QuarterTurnIsClockwise) {
  const HorizonParameters p = Horizon(0, 0, 0, 0, 1, 90);
  double fitted[2];
  TGOHorizonError(1, 0, 0, 0)
      .Fitted(&p.Startx, &p.Starty, &p.Rotate, &p.Offsetx, &p.Offsety, &p.Scale,
              fitted);
  // Exact equality holds only while the model converts degrees with the same order of operations,
  // multiplying by pi before dividing by 180. Another grouping could change the last bit. The
  // result is about 6e-17, hence the two looser checks that follow.
  EXPECT_EQ(fitted[0], std::cos(90 * 3.141592653589793 / 180));
  EXPECT_NE(fitted[0], 0.0);
  EXPECT_LT(std::fabs(fitted[0]), 1e-16);
  EXPECT_EQ(fitted[1], -1.0);

  // North turns to east.
  TGOHorizonError(0, 1, 0, 0)
      .Fitted(&p.Startx, &p.Starty, &p.Rotate, &p.Offsetx, &p.Offsety, &p.Scale,
              fitted);
  EXPECT_EQ(fitted[0], 1.0);
  EXPECT_LT(std::fabs(fitted[1]), 1e-16);
}

TEST(HorizonModel, CentreShiftAndScale) {
  // About the centre (10, 20): (12, 20) is 2 east of it, scaled by 1.5 and
  // shifted by (100, -50) it lands at (10 + 100 + 3, 20 - 50).
  const HorizonParameters p = Horizon(100, -50, 10, 20, 1.5, 0);
  // The constructor takes the projected easting and northing, then the local ones. The residual is
  // modelled minus local, so a model 0.25 short of the local easting gives a negative value.
  const TGOHorizonError f(12, 20, 113.25, -30);
  double residuals[2];
  ASSERT_TRUE(f(&p.Startx, &p.Starty, &p.Rotate, &p.Offsetx, &p.Offsety,
                &p.Scale, residuals));
  EXPECT_EQ(residuals[0], -0.25);  // modelled 113 against 113.25
  EXPECT_EQ(residuals[1], 0.0);
}

TEST(VerticalModel, OnePpmOfAMillionMetresIsOneMetre) {
  // With ppmN at 0 the large northing adds nothing. The easting adds 1000000 * 1 / 1e6 = 1, so the
  // modelled height is 7.25 + 2.5 + 1 = 10.75, which is also the residual since the local height
  // is 0.
  const double startx = 0, starty = 0, ppmE = 1, ppmN = 0, altbase = 2.5;
  const TGOVerticalError f(1000000, 4300000, 7.25, 0);
  EXPECT_EQ(f.Fitted(&startx, &starty, &ppmE, &ppmN, &altbase), 7.25 + 2.5 + 1);
  double residuals[2];
  ASSERT_TRUE(f(&startx, &starty, &ppmE, &ppmN, &altbase, residuals));
  EXPECT_EQ(residuals[0], residuals[1]);
  EXPECT_EQ(residuals[0], 10.75);

  const double flat = 0;
  EXPECT_EQ(f.Fitted(&startx, &starty, &flat, &flat, &altbase), 7.25 + 2.5);
}

// The point is given easting first, yet A, the first coefficient, multiplies the northing and B
// the easting. With X0 and Y0 at 0 the raw coordinates are the multipliers.
TEST(SurfaceModel, LinearTermFollowsTheNorthing) {
  const double one = 1, zero = 0;
  const SurfaceVerticalError f(500000, 4300000, 3.5, 0);
  EXPECT_EQ(f.Fitted(&one, &zero, &zero, &zero, &zero, &zero, &zero, &zero),
            3.5 + 4300000);
  EXPECT_EQ(f.Fitted(&zero, &one, &zero, &zero, &zero, &zero, &zero, &zero),
            3.5 + 500000);
  double residuals[2];
  ASSERT_TRUE(
      f(&zero, &zero, &zero, &zero, &zero, &zero, &zero, &zero, residuals));
  EXPECT_EQ(residuals[0], 3.5);  // all zero: the raw height difference
  EXPECT_EQ(residuals[1], 3.5);
}

// The coefficients are different powers of ten and dX and dY differ in size and sign, so
// exchanging two terms or the axes changes the sum. It comes to 7 + 900 + 4000 + 3 - 20 - 60000 +
// 0.5 = -55109.5.
TEST(SurfaceModel, EveryTermAboutTheOrigin) {
  // dX = 3 (northing), dY = -2 (easting).
  const double a = 1, b = 10, c = 100, d = 1000, e = 10000, f0 = 0.5;
  const double x0 = 4300000, y0 = 500002;
  const SurfaceVerticalError f(500000, 4300003, 7, 0);
  EXPECT_EQ(f.Fitted(&a, &b, &c, &d, &e, &f0, &x0, &y0),
            7 + 100 * 9 + 1000 * 4 + 1 * 3 + 10 * -2 + 10000 * 3 * -2 + 0.5);
}

// The cost functions have the fixed sizes, and the values they return with
// derivatives are the functor's double values, bit for bit.
TEST(CostFunctions, SizesAndJetValuesMatchTheDoubleModel) {
  {
    std::unique_ptr<ceres::CostFunction> cost(
        TGOHorizonError::Create(512345.6, 4312345.6, 38512349.1, 4312340.2));
    EXPECT_EQ(cost->num_residuals(), 2);
    EXPECT_EQ(cost->parameter_block_sizes(), std::vector<int32_t>(6, 1));
    // The values stand in the functor's parameter order, so block 3 is Offsetx and block 4
    // Offsety; the Jacobian checks below index by it.
    const double v[6] = {512000, 4312000, 0.25, 38000003, -4.5, 1.00001};
    const double* blocks[6] = {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]};
    double residuals[2], plain[2], j[6][2];
    double* jacobians[6] = {j[0], j[1], j[2], j[3], j[4], j[5]};
    // Asking for Jacobians makes Ceres run the functor on its Jet type; without them it would use
    // plain doubles and the comparison would prove nothing. Each block holds one parameter, so
    // j[k][r] is the derivative of residual r by parameter k.
    ASSERT_TRUE(cost->Evaluate(blocks, residuals, jacobians));
    TGOHorizonError(512345.6, 4312345.6, 38512349.1, 4312340.2)(
        &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], plain);
    EXPECT_EQ(residuals[0], plain[0]);
    EXPECT_EQ(residuals[1], plain[1]);
    EXPECT_EQ(j[3][0], 1.0);  // d r0 / d Offsetx
    EXPECT_EQ(j[3][1], 0.0);
    EXPECT_EQ(j[4][1], 1.0);  // d r1 / d Offsety
  }
  {
    std::unique_ptr<ceres::CostFunction> cost(
        TGOVerticalError::Create(1500, -2500, 30.5, 42));
    EXPECT_EQ(cost->num_residuals(), 2);
    EXPECT_EQ(cost->parameter_block_sizes(), std::vector<int32_t>(5, 1));
    const double v[5] = {500, 500, 3, -2, 11.25};
    const double* blocks[5] = {&v[0], &v[1], &v[2], &v[3], &v[4]};
    double residuals[2], plain[2], j[5][2];
    double* jacobians[5] = {j[0], j[1], j[2], j[3], j[4]};
    ASSERT_TRUE(cost->Evaluate(blocks, residuals, jacobians));
    TGOVerticalError(1500, -2500, 30.5, 42)(&v[0], &v[1], &v[2], &v[3], &v[4],
                                            plain);
    EXPECT_EQ(residuals[0], plain[0]);
    EXPECT_EQ(residuals[1], plain[1]);
    // The slopes' derivatives are the distances from the start in millions of metres, here 0.001
    // and -0.003. One is read from the first residual and one from the second, as both carry the
    // same difference.
    EXPECT_DOUBLE_EQ(j[2][0], (1500 - 500) / 1e6);   // d r / d ppmE
    EXPECT_DOUBLE_EQ(j[3][1], (-2500 - 500) / 1e6);  // d r / d ppmN
    EXPECT_EQ(j[4][0], 1.0);                         // d r / d altbase
  }
  {
    std::unique_ptr<ceres::CostFunction> cost(
        SurfaceVerticalError::Create(1500, -2500, 30.5, 42));
    EXPECT_EQ(cost->num_residuals(), 2);
    EXPECT_EQ(cost->parameter_block_sizes(), std::vector<int32_t>(8, 1));
    const double v[8] = {1e-3, -2e-3, 1e-7, 2e-7, -3e-7, 11.25, -100, 200};
    const double* blocks[8] = {&v[0], &v[1], &v[2], &v[3],
                               &v[4], &v[5], &v[6], &v[7]};
    double residuals[2], plain[2], j[8][2];
    double* jacobians[8] = {j[0], j[1], j[2], j[3], j[4], j[5], j[6], j[7]};
    ASSERT_TRUE(cost->Evaluate(blocks, residuals, jacobians));
    SurfaceVerticalError(1500, -2500, 30.5, 42)(
        &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], plain);
    EXPECT_EQ(residuals[0], plain[0]);
    EXPECT_EQ(residuals[1], plain[1]);
    // X0 is -100 and is taken from the northing, Y0 is 200 and is taken from the easting: dX =
    // -2400 and dY = 1300. The expected derivatives are then 5760000 for C and -3120000 for E.
    const double dX = -2500 - -100, dY = 1500 - 200;
    EXPECT_DOUBLE_EQ(j[2][0], dX * dX);  // d r / d C
    EXPECT_DOUBLE_EQ(j[4][1], dX * dY);  // d r / d E
    EXPECT_EQ(j[5][0], 1.0);             // d r / d F
  }
}

}  // namespace
