// The models' equations evaluated at chosen parameter values, and the same
// equations over the solver's automatic-differentiation numbers: their values
// are the plain double values bit for bit, and their derivatives are the
// model's own.
#include <ceres/jet.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fitting/Fits.h"

using namespace quorvin;

namespace {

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

// Scale 1, Rotate 90, the rest 0: (1, 0) goes to (0, -1), the easting being
// the floating-point cosine of 90 degrees, not exactly 0.
TEST(SimilarityModel, QuarterTurnIsClockwise) {
  const SimilarityParameters p = Horizon(0, 0, 0, 0, 1, 90);
  double X, Y;
  ApplySimilarity(p, 1, 0, &X, &Y);
  EXPECT_EQ(X, std::cos(90 * 3.141592653589793 / 180));
  EXPECT_NE(X, 0.0);
  EXPECT_LT(std::fabs(X), 1e-16);
  EXPECT_EQ(Y, -1.0);

  // North turns to east.
  ApplySimilarity(p, 0, 1, &X, &Y);
  EXPECT_EQ(X, 1.0);
  EXPECT_LT(std::fabs(Y), 1e-16);
}

TEST(SimilarityModel, CentreShiftAndScale) {
  // About the centre (10, 20): (12, 20) is 2 east of it, scaled by 1.5 and
  // shifted by (100, -50) it lands at (10 + 100 + 3, 20 - 50).
  double X, Y;
  ApplySimilarity(Horizon(100, -50, 10, 20, 1.5, 0), 12, 20, &X, &Y);
  EXPECT_EQ(X, 113.0);
  EXPECT_EQ(Y, -30.0);
}

TEST(InclinedPlaneModel, OnePpmOfAMillionMetresIsOneMetre) {
  InclinedPlaneParameters p;
  p.ppmE = 1;
  p.altbase = 2.5;
  EXPECT_EQ(ApplyInclinedPlane(p, 1000000, 4300000, 7.25), 7.25 + 2.5 + 1);
  p.ppmE = 0;
  EXPECT_EQ(ApplyInclinedPlane(p, 1000000, 4300000, 7.25), 7.25 + 2.5);
}

TEST(QuadraticSurfaceModel, LinearTermFollowsTheNorthing) {
  QuadraticSurfaceParameters p;
  EXPECT_EQ(ApplyQuadraticSurface(p, 500000, 4300000, 3.5), 3.5);
  p.A = 1;
  EXPECT_EQ(ApplyQuadraticSurface(p, 500000, 4300000, 3.5), 3.5 + 4300000);
  p.A = 0;
  p.B = 1;
  EXPECT_EQ(ApplyQuadraticSurface(p, 500000, 4300000, 3.5), 3.5 + 500000);
}

TEST(QuadraticSurfaceModel, EveryTermAboutTheOrigin) {
  // dX = 3 (northing), dY = -2 (easting).
  const QuadraticSurfaceParameters p{1, 10, 100, 1000, 10000, 0.5, 4300000, 500002};
  EXPECT_EQ(ApplyQuadraticSurface(p, 500000, 4300003, 7),
            7 + 100 * 9 + 1000 * 4 + 1 * 3 + 10 * -2 + 10000 * 3 * -2 + 0.5);
}

// The solver differentiates the same template: with its dual numbers the
// values are the double values bit for bit, and the derivatives are right.
template <int K>
ceres::Jet<double, K> Variable(double value, int k) {
  return ceres::Jet<double, K>(value, k);
}

TEST(ModelsOverDualNumbers, ValuesAreTheDoubleValuesAndDerivativesTheModels) {
  {
    using J = ceres::Jet<double, 6>;
    const double v[6] = {512000, 4312000, 0.25, 38000003, -4.5, 1.00001};
    J X, Y;
    ApplySimilarity(Variable<6>(v[0], 0), Variable<6>(v[1], 1), Variable<6>(v[2], 2),
                    Variable<6>(v[3], 3), Variable<6>(v[4], 4), Variable<6>(v[5], 5), 512345.6,
                    4312345.6, &X, &Y);
    double x, y;
    ApplySimilarity(v[0], v[1], v[2], v[3], v[4], v[5], 512345.6, 4312345.6, &x, &y);
    EXPECT_EQ(X.a, x);
    EXPECT_EQ(Y.a, y);
    EXPECT_EQ(X.v[3], 1.0);  // dX / dOffsetx
    EXPECT_EQ(X.v[4], 0.0);
    EXPECT_EQ(Y.v[4], 1.0);  // dY / dOffsety
  }
  {
    const double v[5] = {500, 500, 3, -2, 11.25};
    const ceres::Jet<double, 5> z =
        ApplyInclinedPlane(Variable<5>(v[0], 0), Variable<5>(v[1], 1), Variable<5>(v[2], 2),
                           Variable<5>(v[3], 3), Variable<5>(v[4], 4), 1500, -2500, 30.5);
    EXPECT_EQ(z.a, ApplyInclinedPlane(v[0], v[1], v[2], v[3], v[4], 1500, -2500, 30.5));
    EXPECT_DOUBLE_EQ(z.v[2], (1500 - 500) / 1e6);   // dz / dppmE
    EXPECT_DOUBLE_EQ(z.v[3], (-2500 - 500) / 1e6);  // dz / dppmN
    EXPECT_EQ(z.v[4], 1.0);                         // dz / daltbase
  }
  {
    const double v[8] = {1e-3, -2e-3, 1e-7, 2e-7, -3e-7, 11.25, -100, 200};
    ceres::Jet<double, 8> j[8];
    for (int k = 0; k < 8; ++k) j[k] = Variable<8>(v[k], k);
    const ceres::Jet<double, 8> z =
        ApplyQuadraticSurface(j[0], j[1], j[2], j[3], j[4], j[5], j[6], j[7], 1500, -2500, 30.5);
    EXPECT_EQ(z.a, ApplyQuadraticSurface(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], 1500,
                                         -2500, 30.5));
    const double dX = -2500 - -100, dY = 1500 - 200;
    EXPECT_DOUBLE_EQ(z.v[2], dX * dX);  // dz / dC
    EXPECT_DOUBLE_EQ(z.v[4], dX * dY);  // dz / dE
    EXPECT_EQ(z.v[5], 1.0);             // dz / dF
  }
}

TEST(WrapDegrees, IntoTheHalfOpenTurn) {
  struct Case {
    double in, out;
  };
  for (const Case& c : {Case{0, 0}, Case{180, 180}, Case{-180, 180}, Case{190, -170},
                        Case{-190, 170}, Case{540, 180}, Case{-540, 180}, Case{359.5, -0.5},
                        Case{-289530, -90}, Case{439110, -90}, Case{720, 0}}) {
    EXPECT_EQ(WrapDegrees(c.in), c.out) << c.in;
  }
  EXPECT_TRUE(std::isnan(WrapDegrees(std::nan(""))));
}

}  // namespace
