// The precision of the fitted parameters against the textbook computation
// done independently here: the Jacobian of each model's equation with
// respect to its parameters at every fitted pair, by automatic
// differentiation of the templates of Models.h (ceres::Jet), the normal
// matrix A'A from it and its inverse by Eigen's SVD. The covariance the
// calibration gives comes instead from the one factorisation of the
// closed-form fit, in its own frame and terms, mapped to the parameters.
// Then the gradient of a point's value, the prepared quadratic forms, and
// fits whose precision is not determined.
#include <ceres/jet.h>
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <string>
#include <vector>

#include "fitting/LeaveOneOut.h"
#include "fitting/Models.h"
#include "fitting/Precision.h"

using namespace quorvin;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kJetSize = 6;
using Jet = ceres::Jet<double, kJetSize>;

// A site of n pairs in a box of width by depth metres turned by
// layoutDegrees, about (512 km, 4312 km), carried onto a local grid turned
// by rotationDegrees, scaled and shifted, heights by a plane and a gentle
// curvature, with deterministic noise of about noise metres.
struct SiteCase {
  const char* name;
  int n;
  double rotationDegrees;
  double scale;
  double noise;
  double width = 2000.0, depth = 1500.0, layoutDegrees = 0.0;
};

std::vector<ControlPair> MakePairs(const SiteCase& c) {
  std::vector<ControlPair> pairs;
  const double t = c.rotationDegrees * kPi / 180.0;
  const double l = c.layoutDegrees * kPi / 180.0;
  for (int i = 0; i < c.n; ++i) {
    const double u = std::fmod(i * 0.618033988749895 + 0.31, 1.0) - 0.5;
    const double v = std::fmod(i * 0.414213562373095 + 0.77, 1.0) - 0.5;
    const double w = std::fmod(i * 0.732050807568877 + 0.13, 1.0) - 0.5;
    const double x = c.width * u, y = c.depth * v;
    const double dx = x * std::cos(l) - y * std::sin(l);
    const double dy = x * std::sin(l) + y * std::cos(l);
    ControlPair p;
    p.projectedEast = 512345.678 + dx;
    p.projectedNorth = 4312345.678 + dy;
    p.projectedHeight = 20.0 + 30.0 * w;
    p.localEast = 3000.0 + c.scale * (dx * std::cos(t) + dy * std::sin(t)) + c.noise * 2 * w;
    p.localNorth = 7000.0 + c.scale * (dy * std::cos(t) - dx * std::sin(t)) - c.noise * 8 * u * v;
    p.localHeight = p.projectedHeight + 10.9 + 2e-5 * dx - 1.5e-5 * dy + 3e-9 * dx * dy +
                    c.noise * std::sin(7.0 * i);
    pairs.push_back(p);
  }
  return pairs;
}

const SiteCase kSites[] = {
    {"noisy_30deg", 12, 30.0, 1.00002, 0.01},
    {"feet_minus_120deg", 11, -120.0, 1 / 0.3048, 0.01},
    {"diagonal_strip", 14, 20.0, 1.00003, 0.006, 6000.0, 200.0, 45.0},
    {"seven_points", 7, 5.0, 0.99998, 0.004},
};

const FitModel kModels[] = {FitModel::kSimilarity, FitModel::kRigid, FitModel::kInclinedPlane,
                            FitModel::kHeightShift, FitModel::kQuadraticSurface};

// The model's value at (E, N) with geodetic height 0 as a function of its
// parameters (PrecisionParameters' order; the centre and the rigid fit's
// scale held), through the equations of Models.h: X, Y or H.
void ModelValue(const ModelParameters& p, const Jet* x, double E, double N, Jet out[2]) {
  switch (p.model) {
    case FitModel::kSimilarity:
    case FitModel::kRigid: {
      const SimilarityParameters& s = p.similarity;
      const bool rigid = p.model == FitModel::kRigid;
      const Jet scale = rigid ? Jet(1.0) : x[2];
      const Jet rotate = rigid ? x[2] : x[3];
      ApplySimilarity(Jet(s.Startx), Jet(s.Starty), rotate, x[0], x[1], scale, E, N, &out[0],
                      &out[1]);
      return;
    }
    case FitModel::kInclinedPlane: {
      const InclinedPlaneParameters& q = p.inclinedPlane;
      out[0] = ApplyInclinedPlane(Jet(q.Startx), Jet(q.Starty), x[1], x[2], x[0], E, N, 0.0);
      return;
    }
    case FitModel::kHeightShift:
      out[0] = ApplyHeightShift(x[0], 0.0);
      return;
    case FitModel::kQuadraticSurface: {
      const QuadraticSurfaceParameters& q = p.quadraticSurface;
      out[0] = ApplyQuadraticSurface(x[0], x[1], x[2], x[3], x[4], x[5], Jet(q.X0), Jet(q.Y0), E, N,
                                     0.0);
      return;
    }
  }
}

// The parameters' values, in PrecisionParameters' order.
std::vector<double> Values(const ModelParameters& p) {
  std::vector<double> values;
  for (const PrecisionParameter& q : PrecisionParameters(p.model)) {
    for (const NamedValue& v : ParameterValues(p)) {
      if (std::string(v.name) == q.name) values.push_back(v.value);
    }
  }
  return values;
}

// The rows of the Jacobian of the model's value at (E, N).
Eigen::MatrixXd JacobianRows(const ModelParameters& p, double E, double N) {
  const std::vector<double> values = Values(p);
  const int n = static_cast<int>(values.size());
  std::vector<Jet> x(kJetSize);
  for (int k = 0; k < n; ++k) x[k] = Jet(values[k], k);
  Jet out[2];
  ModelValue(p, x.data(), E, N, out);
  const int rows = IsHorizontalModel(p.model) ? 2 : 1;
  Eigen::MatrixXd J(rows, n);
  for (int r = 0; r < rows; ++r) {
    for (int k = 0; k < n; ++k) J(r, k) = out[r].v[k];
  }
  return J;
}

// The oracle's cofactor: (A'A)^-1 of the stacked Jacobians at the pairs, the
// columns equilibrated before the SVD and scaled back after.
Eigen::MatrixXd OracleCofactor(const ModelParameters& p, const std::vector<ControlPair>& pairs) {
  Eigen::MatrixXd A;
  for (const ControlPair& pair : pairs) {
    const Eigen::MatrixXd rows = JacobianRows(p, pair.projectedEast, pair.projectedNorth);
    A.conservativeResize(A.rows() + rows.rows(), rows.cols());
    A.bottomRows(rows.rows()) = rows;
  }
  const Eigen::VectorXd norms = A.colwise().norm().cwiseInverse();
  const Eigen::MatrixXd scaled = A * norms.asDiagonal();
  const Eigen::JacobiSVD<Eigen::MatrixXd> svd(scaled, Eigen::ComputeThinU | Eigen::ComputeThinV);
  const Eigen::VectorXd inverse = svd.singularValues().array().square().inverse();
  const Eigen::MatrixXd q = svd.matrixV() * inverse.asDiagonal() * svd.matrixV().transpose();
  return norms.asDiagonal() * q * norms.asDiagonal();
}

ModelPrecision PrecisionFor(FitModel model, const std::vector<ControlPair>& pairs,
                            ModelParameters* parameters, double s0 = 0.004, std::size_t dof = 5) {
  const CheckFit fit = FitForChecks(model, pairs);
  *parameters = LeastSquaresParameters(fit);
  return PrecisionOf(*parameters, Parameters(fit), Cofactor(fit), s0, dof);
}

// Every entry of the calibration's cofactor against the oracle's, relative
// to the diagonal: |dQ_ij| <= tolerance sqrt(Q_ii Q_jj).
void ExpectCofactor(const ModelPrecision& precision, const Eigen::MatrixXd& oracle,
                    double tolerance, const std::string& what) {
  ASSERT_TRUE(precision.determined) << what;
  const std::size_t n = precision.size();
  ASSERT_EQ(static_cast<std::size_t>(oracle.rows()), n) << what;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const double scale = std::sqrt(oracle(i, i) * oracle(j, j));
      EXPECT_NEAR(precision.cofactor[i * n + j], oracle(i, j), tolerance * scale)
          << what << ": Q(" << PrecisionParameters(precision.model)[i].name << ", "
          << PrecisionParameters(precision.model)[j].name << ")";
    }
  }
}

TEST(Precision, CofactorIsTheInverseNormalMatrixOfTheParameters) {
  for (const SiteCase& site : kSites) {
    const std::vector<ControlPair> pairs = MakePairs(site);
    for (FitModel model : kModels) {
      const std::string what = std::string(site.name) + " " + FactsOf(model).shownName;
      ModelParameters p;
      const ModelPrecision precision = PrecisionFor(model, pairs, &p);
      ExpectCofactor(precision, OracleCofactor(p, pairs), 1e-9, what);
    }
  }
}

// The solver writes its parameters about a centre of its own: the same fit
// about another centre has the covariance of its own parameters.
TEST(Precision, CofactorFollowsTheParametersCentre) {
  const std::vector<ControlPair> pairs = MakePairs(kSites[0]);
  for (FitModel model : kModels) {
    const std::string what = FactsOf(model).shownName;
    const CheckFit fit = FitForChecks(model, pairs);
    const ModelParameters p = Recentred(LeastSquaresParameters(fit), 493991.67, 4319161.39);
    const ModelPrecision precision = PrecisionOf(p, Parameters(fit), Cofactor(fit), 0.004, 5);
    ExpectCofactor(precision, OracleCofactor(p, pairs), 1e-8, what + " recentred");
  }
}

TEST(Precision, CovarianceSigmaAndCorrelation) {
  const std::vector<ControlPair> pairs = MakePairs(kSites[2]);
  ModelParameters p;
  const ModelPrecision precision = PrecisionFor(FitModel::kInclinedPlane, pairs, &p, 0.005, 11);
  ASSERT_TRUE(precision.Predicts());
  const std::size_t n = precision.size();
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_DOUBLE_EQ(precision.Covariance(i, i), 0.005 * 0.005 * precision.cofactor[i * n + i]);
    EXPECT_DOUBLE_EQ(precision.Sigma(i), std::sqrt(precision.Covariance(i, i)));
    EXPECT_DOUBLE_EQ(precision.Correlation(i, i), 1.0);
    for (std::size_t j = 0; j < n; ++j) {
      EXPECT_NEAR(precision.Correlation(i, j),
                  precision.Covariance(i, j) / (precision.Sigma(i) * precision.Sigma(j)), 1e-12);
    }
  }
  // A strip along the diagonal: the two slopes are strongly correlated,
  // the shift at the centre not at all.
  EXPECT_GT(std::fabs(precision.Correlation(1, 2)), 0.9);
  EXPECT_LT(std::fabs(precision.Correlation(0, 1)), 1e-9);
}

// The gradient against the Jacobian of the equations, at the centre, inside
// and far outside the site.
TEST(Precision, GradientIsTheEquationsDerivative) {
  const std::vector<ControlPair> pairs = MakePairs(kSites[1]);
  const double where[][2] = {{512345.678, 4312345.678},
                             {511500.0, 4313000.0},
                             {530000.0, 4290000.0},
                             {400000.0, 4400000.0}};
  for (FitModel model : kModels) {
    ModelParameters p;
    PrecisionFor(model, pairs, &p);
    for (const auto& at : where) {
      double rows[2][kMaxPrecisionParameters];
      ParameterGradient(p, at[0], at[1], rows);
      const Eigen::MatrixXd J = JacobianRows(p, at[0], at[1]);
      for (int r = 0; r < J.rows(); ++r) {
        for (int k = 0; k < J.cols(); ++k) {
          EXPECT_NEAR(rows[r][k], J(r, k), 1e-12 * (1.0 + std::fabs(J(r, k))))
              << FactsOf(model).shownName << " row " << r << " parameter " << k;
        }
      }
    }
  }
}

// The prepared quadratic forms give g' C g.
TEST(Precision, FieldIsThePropagatedCovariance) {
  const std::vector<ControlPair> pairs = MakePairs(kSites[0]);
  const double where[][2] = {
      {512345.678, 4312345.678}, {513000.0, 4311000.0}, {525000.0, 4330000.0}};
  for (FitModel model : kModels) {
    ModelParameters p;
    const ModelPrecision precision = PrecisionFor(model, pairs, &p);
    const PrecisionField field(precision);
    const std::size_t n = precision.size();
    for (const auto& at : where) {
      double rows[2][kMaxPrecisionParameters];
      ParameterGradient(p, at[0], at[1], rows);
      double expected[2][2] = {{0, 0}, {0, 0}};
      for (int r = 0; r < 2; ++r) {
        for (int s = 0; s < 2; ++s) {
          for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
              expected[r][s] += rows[r][i] * precision.Covariance(i, j) * rows[s][j];
            }
          }
        }
      }
      const std::string what = FactsOf(model).shownName;
      if (IsHorizontalModel(model)) {
        double ee, en, nn;
        field.HorizontalCovariance(at[0], at[1], &ee, &en, &nn);
        EXPECT_NEAR(ee, expected[0][0], 1e-9 * expected[0][0]) << what;
        EXPECT_NEAR(nn, expected[1][1], 1e-9 * expected[1][1]) << what;
        EXPECT_NEAR(en, expected[0][1], 1e-9 * std::sqrt(expected[0][0] * expected[1][1])) << what;
      } else {
        EXPECT_NEAR(field.HeightVariance(at[0], at[1]), expected[0][0], 1e-9 * expected[0][0])
            << what;
      }
    }
  }
}

// The similarity's predicted covariance is a circle that grows with the
// distance from the centre: s0^2 (1/n + d^2 / sum d_i^2) per coordinate.
TEST(Precision, SimilarityClosedForm) {
  const std::vector<ControlPair> pairs = MakePairs(kSites[0]);
  ModelParameters p;
  const ModelPrecision precision = PrecisionFor(FitModel::kSimilarity, pairs, &p, 0.003, 20);
  double meanE = 0, meanN = 0;
  for (const ControlPair& q : pairs) {
    meanE += q.projectedEast / pairs.size();
    meanN += q.projectedNorth / pairs.size();
  }
  double spread = 0;
  for (const ControlPair& q : pairs) {
    spread += std::pow(q.projectedEast - meanE, 2) + std::pow(q.projectedNorth - meanN, 2);
  }
  const PrecisionField field(precision);
  for (const double d : {0.0, 700.0, 5000.0}) {
    double ee, en, nn;
    field.HorizontalCovariance(meanE + 0.6 * d, meanN - 0.8 * d, &ee, &en, &nn);
    const double expected = 0.003 * 0.003 * (1.0 / pairs.size() + d * d / spread);
    EXPECT_NEAR(ee, expected, 1e-9 * expected) << d;
    EXPECT_NEAR(nn, expected, 1e-9 * expected) << d;
    EXPECT_NEAR(en, 0.0, 1e-9 * expected) << d;
  }
}

// What cannot be determined is not: one position for the similarity, points
// on a line for the plane, five for the surface; without degrees of freedom
// the cofactor is known but no covariance.
TEST(Precision, UndeterminedFits) {
  const struct {
    FitModel model;
    int n;
    double depth;
  } cases[] = {{FitModel::kSimilarity, 1, 1500.0},
               {FitModel::kRigid, 1, 1500.0},
               {FitModel::kInclinedPlane, 6, 0.0},
               {FitModel::kQuadraticSurface, 5, 1500.0}};
  for (const auto& c : cases) {
    SiteCase site{"case", c.n, 10.0, 1.0, 0.004};
    site.depth = c.depth;
    ModelParameters p;
    const ModelPrecision precision = PrecisionFor(c.model, MakePairs(site), &p);
    EXPECT_FALSE(precision.determined) << FactsOf(c.model).shownName;
    EXPECT_FALSE(precision.Predicts());
    EXPECT_TRUE(std::isnan(precision.Sigma(0)));
    EXPECT_TRUE(std::isnan(precision.Correlation(0, 0)));
  }
  // Three points fix the plane: its cofactor exists, its s0 does not.
  ModelParameters p;
  const ModelPrecision exact = PrecisionFor(
      FitModel::kInclinedPlane, MakePairs({"three", 3, 0.0, 1.0, 0.0}), &p, std::nan(""), 0);
  EXPECT_TRUE(exact.determined);
  EXPECT_FALSE(exact.Predicts());
  EXPECT_TRUE(std::isnan(exact.Sigma(0)));
  EXPECT_TRUE(std::isnan(exact.Covariance(0, 1)));
  EXPECT_DOUBLE_EQ(exact.Correlation(1, 1), 1.0);
}

}  // namespace
