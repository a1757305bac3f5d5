#include "fitting/Precision.h"

#include <cmath>
#include <limits>

namespace quorvin {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRadiansPerDegree = 3.141592653589793 / 180.0;

// The derivatives of a model's value with respect to its parameters, as
// linear functions of the monomials of the point's offset from the model's
// centre: basis[row][parameter][monomial], rows as ParameterGradient's.
struct GradientBasis {
  int rows = 1;
  int parameters = 0;
  int monomials = 1;
  double centreEast = 0.0, centreNorth = 0.0;
  double b[2][kMaxPrecisionParameters][6] = {};
};

// Monomials: 1, dE, dN for the similarity, the rigid fit and the plane; 1
// for the shift; 1, dE, dN, dE^2, dN^2, dE dN for the surface, where the
// surface's dX is dN and its dY dE.
GradientBasis BasisOf(const ModelParameters& p) {
  GradientBasis g;
  switch (p.model) {
    case FitModel::kSimilarity:
    case FitModel::kRigid: {
      // X = (Offsetx + Startx) + Scale (dx cos t + dy sin t)
      // Y = (Offsety + Starty) + Scale (dy cos t - dx sin t)
      const SimilarityParameters& s = p.similarity;
      const double t = SimilarityRadians(s.Rotate);
      const double c = std::cos(t), sn = std::sin(t), k = s.Scale;
      const double r = kRadiansPerDegree;
      const bool rigid = p.model == FitModel::kRigid;
      g.rows = 2;
      g.monomials = 3;
      g.parameters = rigid ? 3 : 4;
      g.centreEast = s.Startx;
      g.centreNorth = s.Starty;
      const int rotate = rigid ? 2 : 3;
      g.b[0][0][0] = 1.0;  // dX / dOffsetx
      g.b[1][1][0] = 1.0;  // dY / dOffsety
      if (!rigid) {
        g.b[0][2][1] = c;  // dX / dScale = dx c + dy s
        g.b[0][2][2] = sn;
        g.b[1][2][1] = -sn;  // dY / dScale = dy c - dx s
        g.b[1][2][2] = c;
      }
      g.b[0][rotate][1] = -k * sn * r;  // dX / dRotate = k (dy c - dx s) r
      g.b[0][rotate][2] = k * c * r;
      g.b[1][rotate][1] = -k * c * r;  // dY / dRotate = -k (dx c + dy s) r
      g.b[1][rotate][2] = -k * sn * r;
      break;
    }
    case FitModel::kInclinedPlane:
      // H = (h + altbase) + (ppmE dx / 1e6 + ppmN dy / 1e6)
      g.monomials = 3;
      g.parameters = 3;
      g.centreEast = p.inclinedPlane.Startx;
      g.centreNorth = p.inclinedPlane.Starty;
      g.b[0][0][0] = 1.0;
      g.b[0][1][1] = 1e-6;
      g.b[0][2][2] = 1e-6;
      break;
    case FitModel::kHeightShift:
      g.parameters = 1;
      g.b[0][0][0] = 1.0;
      break;
    case FitModel::kQuadraticSurface:
      // H = h + C dX^2 + D dY^2 + A dX + B dY + E dX dY + F
      g.monomials = 6;
      g.parameters = 6;
      g.centreEast = p.quadraticSurface.Y0;
      g.centreNorth = p.quadraticSurface.X0;
      g.b[0][0][2] = 1.0;  // A: dX = dN
      g.b[0][1][1] = 1.0;  // B: dY = dE
      g.b[0][2][4] = 1.0;  // C: dN^2
      g.b[0][3][3] = 1.0;  // D: dE^2
      g.b[0][4][5] = 1.0;  // E: dE dN
      g.b[0][5][0] = 1.0;  // F
      break;
  }
  return g;
}

int MonomialsAt(int count, double dE, double dN, double* m) {
  m[0] = 1.0;
  if (count == 1) return 1;
  m[1] = dE;
  m[2] = dN;
  if (count == 3) return 3;
  m[3] = dE * dE;
  m[4] = dN * dN;
  m[5] = dE * dN;
  return 6;
}

}  // namespace

const std::vector<PrecisionParameter>& PrecisionParameters(FitModel model) {
  static const std::vector<PrecisionParameter> kSimilarity = {
      {"Offsetx", "m"}, {"Offsety", "m"}, {"Scale", "1"}, {"Rotate", "degree"}};
  static const std::vector<PrecisionParameter> kRigid = {
      {"Offsetx", "m"}, {"Offsety", "m"}, {"Rotate", "degree"}};
  static const std::vector<PrecisionParameter> kPlane = {
      {"altbase", "m"}, {"ppmE", "ppm"}, {"ppmN", "ppm"}};
  static const std::vector<PrecisionParameter> kShift = {{"shift", "m"}};
  static const std::vector<PrecisionParameter> kSurface = {{"A", "1"},   {"B", "1"},   {"C", "1/m"},
                                                           {"D", "1/m"}, {"E", "1/m"}, {"F", "m"}};
  switch (model) {
    case FitModel::kSimilarity:
      return kSimilarity;
    case FitModel::kRigid:
      return kRigid;
    case FitModel::kInclinedPlane:
      return kPlane;
    case FitModel::kHeightShift:
      return kShift;
    case FitModel::kQuadraticSurface:
      return kSurface;
  }
  return kShift;
}

bool ModelPrecision::Predicts() const {
  return determined && degreesOfFreedom > 0 && std::isfinite(s0);
}

double ModelPrecision::Covariance(std::size_t i, std::size_t j) const {
  if (!Predicts() || i >= size() || j >= size()) return kNaN;
  return s0 * s0 * cofactor[i * size() + j];
}

double ModelPrecision::Sigma(std::size_t i) const { return std::sqrt(Covariance(i, i)); }

double ModelPrecision::Correlation(std::size_t i, std::size_t j) const {
  if (!determined || i >= size() || j >= size()) return kNaN;
  const std::size_t n = size();
  const double scale = std::sqrt(cofactor[i * n + i] * cofactor[j * n + j]);
  if (!(scale > 0.0)) return kNaN;
  // Rounding may carry a correlation of one a hair beyond it.
  const double r = cofactor[i * n + j] / scale;
  return r > 1.0 ? 1.0 : r < -1.0 ? -1.0 : r;
}

ModelPrecision PrecisionOf(const ModelParameters& parameters, const FittedModel& fitted,
                           const TermCofactor& terms, double s0, std::size_t degreesOfFreedom) {
  ModelPrecision precision;
  precision.model = parameters.model;
  precision.parameters = parameters;
  precision.s0 = degreesOfFreedom > 0 ? s0 : kNaN;
  precision.degreesOfFreedom = degreesOfFreedom;
  const int n = static_cast<int>(precision.size());
  if (!terms.determined || terms.size != n) return precision;
  for (const NamedValue& v : ParameterValues(parameters)) {
    if (!std::isfinite(v.value)) return precision;
  }

  // J: the parameters' derivatives with respect to the terms.
  double J[kMaxPrecisionParameters][kMaxPrecisionParameters] = {};
  const double E0 = fitted.centreEast, N0 = fitted.centreNorth;
  switch (parameters.model) {
    case FitModel::kSimilarity: {
      // Offsetx = tE + a dSx + b dSy - Startx, Offsety = tN + a dSy - b dSx
      // - Starty with dS the parameters' centre from the terms'; Scale =
      // hypot(a, b), Rotate = atan2(b, a) in degrees.
      const SimilarityParameters& s = parameters.similarity;
      const double dx = s.Startx - E0, dy = s.Starty - N0;
      const double t = SimilarityRadians(s.Rotate);
      const double k = s.Scale, a = k * std::cos(t), b = k * std::sin(t);
      const double d = 1.0 / kRadiansPerDegree;
      const double row[4][4] = {{1.0, 0.0, dx, dy},
                                {0.0, 1.0, dy, -dx},
                                {0.0, 0.0, a / k, b / k},
                                {0.0, 0.0, -b / (k * k) * d, a / (k * k) * d}};
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) J[i][j] = row[i][j];
      }
      break;
    }
    case FitModel::kRigid: {
      const SimilarityParameters& s = parameters.similarity;
      const double dx = s.Startx - E0, dy = s.Starty - N0;
      const double t = SimilarityRadians(s.Rotate);
      const double c = std::cos(t), sn = std::sin(t);
      const double row[3][3] = {{1.0, 0.0, -dx * sn + dy * c},
                                {0.0, 1.0, -dy * sn - dx * c},
                                {0.0, 0.0, 1.0 / kRadiansPerDegree}};
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) J[i][j] = row[i][j];
      }
      break;
    }
    case FitModel::kInclinedPlane: {
      const InclinedPlaneParameters& q = parameters.inclinedPlane;
      J[0][0] = 1.0;
      J[0][1] = q.Startx - E0;
      J[0][2] = q.Starty - N0;
      J[1][1] = 1e6;
      J[2][2] = 1e6;
      break;
    }
    case FitModel::kHeightShift:
      J[0][0] = 1.0;
      break;
    case FitModel::kQuadraticSurface: {
      // The terms about (X0, Y0) = (N0, E0) written about the parameters'
      // origin, u = X0 - N0, v = Y0 - E0 along (dX, dY) (Models.h's
      // Recentred): A' = A + 2 C u + E v, B' = B + 2 D v + E u, F' = the
      // rise at the new origin.
      const QuadraticSurfaceParameters& q = parameters.quadraticSurface;
      const double u = q.X0 - N0, v = q.Y0 - E0;
      const double row[6][6] = {{1.0, 0.0, 2.0 * u, 0.0, v, 0.0}, {0.0, 1.0, 0.0, 2.0 * v, u, 0.0},
                                {0.0, 0.0, 1.0, 0.0, 0.0, 0.0},   {0.0, 0.0, 0.0, 1.0, 0.0, 0.0},
                                {0.0, 0.0, 0.0, 0.0, 1.0, 0.0},   {u, v, u * u, v * v, u * v, 1.0}};
      for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) J[i][j] = row[i][j];
      }
      break;
    }
  }

  // Q = J Q_terms J'.
  double JQ[kMaxPrecisionParameters][kMaxPrecisionParameters] = {};
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double sum = 0.0;
      for (int k = 0; k < n; ++k) sum += J[i][k] * terms.q[static_cast<std::size_t>(k) * n + j];
      JQ[i][j] = sum;
    }
  }
  precision.cofactor.assign(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j) {
      double sum = 0.0;
      for (int k = 0; k < n; ++k) sum += JQ[i][k] * J[j][k];
      precision.cofactor[static_cast<std::size_t>(i) * n + j] = sum;
      precision.cofactor[static_cast<std::size_t>(j) * n + i] = sum;
    }
  }
  for (const double v : precision.cofactor) {
    if (!std::isfinite(v)) {
      precision.cofactor.clear();
      return precision;
    }
  }
  precision.determined = true;
  return precision;
}

void ParameterGradient(const ModelParameters& p, double E, double N,
                       double rows[2][kMaxPrecisionParameters]) {
  const GradientBasis g = BasisOf(p);
  double m[6];
  MonomialsAt(g.monomials, E - g.centreEast, N - g.centreNorth, m);
  for (int r = 0; r < 2; ++r) {
    for (int k = 0; k < kMaxPrecisionParameters; ++k) {
      double sum = 0.0;
      if (r < g.rows && k < g.parameters) {
        for (int j = 0; j < g.monomials; ++j) sum += g.b[r][k][j] * m[j];
      }
      rows[r][k] = sum;
    }
  }
}

PrecisionField::PrecisionField(const ModelPrecision& precision) {
  const GradientBasis g = BasisOf(precision.parameters);
  horizontal_ = g.rows == 2;
  count_ = g.monomials;
  centreEast_ = g.centreEast;
  centreNorth_ = g.centreNorth;
  const int n = g.parameters;
  // C = s0^2 Q; each form is B_r' C B_s over the monomials.
  double C[kMaxPrecisionParameters][kMaxPrecisionParameters];
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) C[i][j] = precision.Covariance(i, j);
  }
  const int pairs[3][2] = {{0, 0}, {0, 1}, {1, 1}};
  for (int f = 0; f < (horizontal_ ? 3 : 1); ++f) {
    const int r = pairs[f][0], s = pairs[f][1];
    for (int a = 0; a < count_; ++a) {
      for (int b = 0; b < count_; ++b) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
          if (g.b[r][i][a] == 0.0) continue;
          for (int j = 0; j < n; ++j) sum += g.b[r][i][a] * C[i][j] * g.b[s][j][b];
        }
        forms_[f][a * count_ + b] = sum;
      }
    }
    // The covariance's form is made symmetric, so that it is read the same
    // from either side.
    if (r != s) {
      for (int a = 0; a < count_; ++a) {
        for (int b = a + 1; b < count_; ++b) {
          const double mean = (forms_[f][a * count_ + b] + forms_[f][b * count_ + a]) / 2;
          forms_[f][a * count_ + b] = forms_[f][b * count_ + a] = mean;
        }
      }
    }
  }
}

int PrecisionField::Monomials(double E, double N, double* m) const {
  return MonomialsAt(count_, E - centreEast_, N - centreNorth_, m);
}

namespace {

// m' F m over n monomials; n fixed, so that the loops unroll (a carried
// point's precision is taken once per point of a file).
template <int n>
double FormOf(const double* form, const double* m) {
  double sum = 0.0;
  for (int a = 0; a < n; ++a) {
    double row = 0.0;
    for (int b = 0; b < n; ++b) row += form[a * n + b] * m[b];
    sum += m[a] * row;
  }
  return sum;
}

double Form(const double* form, const double* m, int n) {
  switch (n) {
    case 1:
      return form[0];
    case 3:
      return FormOf<3>(form, m);
    default:
      return FormOf<6>(form, m);
  }
}

}  // namespace

void PrecisionField::HorizontalCovariance(double E, double N, double* ee, double* en,
                                          double* nn) const {
  // The horizontal models' monomials are 1, dE, dN.
  const double m[3] = {1.0, E - centreEast_, N - centreNorth_};
  *ee = FormOf<3>(forms_[0], m);
  *en = FormOf<3>(forms_[1], m);
  *nn = FormOf<3>(forms_[2], m);
}

double PrecisionField::HeightVariance(double E, double N) const {
  double m[6];
  const int n = Monomials(E, N, m);
  return Form(forms_[0], m, n);
}

}  // namespace quorvin
