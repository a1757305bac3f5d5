// The predicted precision of carried points against a Monte Carlo of the
// same calibration: a site whose local coordinates are the true ones plus
// Gaussian noise of known standard deviation, calibrated 10,000 times with
// fresh noise (a fixed seed), and the spread of where each calibration
// carries a point compared with what the calibrations predict for it, at
// the centre, inside the control area, beyond it and far beyond, in both
// directions and for every model. Then the leave-one-out checks: a fit
// point's check residual standardised by its predicted variance, and a
// check point's residual by the calibration's predicted precision there
// plus its own noise, must have the variance their distributions give.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "calibration/Calibrate.h"
#include "calibration/Calibration.h"
#include "calibration/PointPrecision.h"
#include "geodesy/Ellipsoid.h"
#include "geodesy/GaussKruger.h"

using namespace quorvin;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kRefits = 10000;
// The predicted standard deviation must lie within 5 % of the empirical one;
// with 10,000 refits the empirical one is itself known to about 0.7 %.
constexpr double kAgreement = 0.05;

constexpr double kNoiseHorizontal = 0.006;  // m per coordinate
constexpr double kNoiseHeight = 0.009;      // m

// A true site: twenty projected points spread over 2.4 km by 1.8 km about
// (512 km, 4312 km) on CGCS2000 about 117 E, its local grid turned by 25
// degrees, scaled and shifted, heights 10.9 m above the geodetic ones,
// tilted and curved as far as the models fitted can follow: so that what
// the fits leave is the noise alone, whose standard deviation s0 estimates.
struct TrueSite {
  std::vector<ControlPoint> geodetic;
  std::vector<ControlPoint> local;  // without noise
};

constexpr double kCentreEast = 512000.0, kCentreNorth = 4312000.0;
constexpr int kPoints = 20;

struct ModelPair {
  const char* name;
  std::optional<FitModel> horizontal;
  std::optional<FitModel> height;
};
const ModelPair kModelPairs[] = {
    {"similarity and plane", FitModel::kSimilarity, FitModel::kInclinedPlane},
    {"rigid and surface", FitModel::kRigid, FitModel::kQuadraticSurface},
    {"height shift", std::nullopt, FitModel::kHeightShift},
};

TrueSite MakeTrueSite(const ModelPair& models) {
  const EllipsoidConstants e = SelectEllipsoid("CGCS2000");
  const GaussKrugerProjection grid(117, 500000, 0, e.a, e.f, 0);
  const double t = 25.0 * kPi / 180.0;
  const double k = models.horizontal == FitModel::kSimilarity ? 1.000015 : 1.0;
  const bool tilted = models.height != FitModel::kHeightShift;
  const bool curved = models.height == FitModel::kQuadraticSurface;
  TrueSite site;
  for (int i = 0; i < kPoints; ++i) {
    const double dx = 2400.0 * (std::fmod(i * 0.618033988749895 + 0.5, 1.0) - 0.5);
    const double dy = 1800.0 * (std::fmod(i * 0.414213562373095 + 0.5, 1.0) - 0.5);
    ControlPoint g;
    g.name = "P" + std::to_string(i + 1);
    grid.Inverse(kCentreEast + dx, kCentreNorth + dy, &g.x, &g.y);
    g.z = 30.0 + 0.004 * dx;
    ControlPoint l;
    l.name = g.name;
    l.x = 2000.0 + k * (dx * std::cos(t) + dy * std::sin(t));
    l.y = 8000.0 + k * (dy * std::cos(t) - dx * std::sin(t));
    l.z = g.z + 10.9 + (tilted ? 2e-5 * dx - 1.5e-5 * dy : 0.0) +
          (curved ? 4e-9 * dx * dy - 3e-9 * dx * dx : 0.0);
    site.geodetic.push_back(g);
    site.local.push_back(l);
  }
  return site;
}

// Where the points are carried, offsets from the site's centre (m).
struct Place {
  const char* name;
  double east, north;
};
const Place kPlaces[] = {
    {"centre", 0, 0}, {"inside", 700, -500}, {"beyond", 3000, 2200}, {"far beyond", -9000, 7000}};

CalibrationDesign DesignOf(const TrueSite& site, const ModelPair& models,
                           const std::vector<ControlPoint>& local) {
  CalibrationDesign design;
  design.projection.ellipsoidName = "CGCS2000";
  design.projection.centralMeridian = 117;
  design.projection.falseEasting = 500000;
  design.geodetic = site.geodetic;
  design.local = local;
  design.horizontal = ModelChoice{true, models.horizontal};
  design.height = ModelChoice{true, models.height};
  design.review = false;
  return design;
}

// Running sums of a value and its predicted variance. The values are taken
// from the first, so that their squares keep the millimetres of a
// coordinate of 4,000 km.
struct Tally {
  double first = 0, sum = 0, sumSquares = 0, predicted = 0;
  int count = 0;
  void Add(double given, double predictedSigma) {
    if (count == 0) first = given;
    const double value = given - first;
    sum += value;
    sumSquares += value * value;
    predicted += predictedSigma * predictedSigma;
    ++count;
  }
  double Empirical() const {
    const double mean = sum / count;
    return std::sqrt((sumSquares - count * mean * mean) / (count - 1));
  }
  // The root of the mean predicted variance: each calibration predicts with
  // its own s0, whose square is unbiased.
  double Predicted() const { return std::sqrt(predicted / count); }
};

void ExpectAgreement(const Tally& t, const std::string& what) {
  ASSERT_GT(t.Empirical(), 0.0) << what;
  EXPECT_NEAR(t.Predicted() / t.Empirical(), 1.0, kAgreement)
      << what << ": predicted " << t.Predicted() << ", empirical " << t.Empirical();
}

TEST(PrecisionMonteCarlo, PredictedSigmaIsTheSpreadOfRefits) {
  std::mt19937_64 random(20240611);
  std::normal_distribution<double> unit(0.0, 1.0);
  for (const ModelPair& models : kModelPairs) {
    const TrueSite site = MakeTrueSite(models);
    // Per place: easting, northing, height to the local grid; to geodetic
    // the projected easting, northing and the ellipsoidal height of the
    // local point the true calibration gives the place.
    std::vector<Tally> local(3 * std::size(kPlaces)), geodetic(3 * std::size(kPlaces));
    const CalibrationResult truth = Calibrate(DesignOf(site, models, site.local));
    ASSERT_TRUE(PrecisionUnavailable(truth).empty()) << PrecisionUnavailable(truth).English();
    const CalibrationTransform trueTransform(truth.calibration);
    std::vector<GridPoint> targets;
    for (const Place& place : kPlaces) {
      targets.push_back(trueTransform.ProjectedToLocal(
          GridPoint{kCentreEast + place.east, kCentreNorth + place.north, 25.0}));
    }
    for (int r = 0; r < kRefits; ++r) {
      std::vector<ControlPoint> noisy = site.local;
      for (ControlPoint& p : noisy) {
        p.x += kNoiseHorizontal * unit(random);
        p.y += kNoiseHorizontal * unit(random);
        p.z += kNoiseHeight * unit(random);
      }
      const CalibrationResult result = Calibrate(DesignOf(site, models, noisy));
      ASSERT_TRUE(PrecisionUnavailable(result).empty());
      const CalibrationTransform transform(result.calibration);
      const PointPrecision precision(result);
      for (std::size_t k = 0; k < std::size(kPlaces); ++k) {
        const double E = kCentreEast + kPlaces[k].east, N = kCentreNorth + kPlaces[k].north;
        const GridPoint to = transform.ProjectedToLocal(GridPoint{E, N, 25.0});
        const PointSigma s = precision.ToLocal(E, N);
        local[3 * k].Add(to.easting, s.east);
        local[3 * k + 1].Add(to.northing, s.north);
        local[3 * k + 2].Add(to.height, s.height);
        const GridPoint back = transform.LocalToProjected(targets[k]);
        const PointSigma b = precision.ToGeodetic(back.easting, back.northing);
        geodetic[3 * k].Add(back.easting, b.east);
        geodetic[3 * k + 1].Add(back.northing, b.north);
        geodetic[3 * k + 2].Add(back.height, b.height);
      }
    }
    const char* coordinates[3] = {"easting", "northing", "height"};
    for (std::size_t k = 0; k < std::size(kPlaces); ++k) {
      for (int c = 0; c < 3; ++c) {
        const bool fitted = c < 2 ? models.horizontal.has_value() : models.height.has_value();
        const std::string what =
            std::string(models.name) + ", " + kPlaces[k].name + ", " + coordinates[c];
        if (!fitted) {
          // Nothing fitted: the coordinate is the projection's, exact.
          EXPECT_EQ(local[3 * k + c].Predicted(), 0.0) << what;
          EXPECT_LT(local[3 * k + c].Empirical(), 1e-9) << what;
          continue;
        }
        ExpectAgreement(local[3 * k + c], what + " to local");
        ExpectAgreement(geodetic[3 * k + c], what + " to geodetic");
      }
    }
  }
}

// The same calibration in feet predicts the same spread, in feet.
TEST(PrecisionMonteCarlo, SigmaIsInTheLocalUnit) {
  const ModelPair models = kModelPairs[0];
  const TrueSite site = MakeTrueSite(models);
  std::vector<ControlPoint> noisy = site.local;
  for (std::size_t i = 0; i < noisy.size(); ++i) {
    noisy[i].x += 0.004 * std::sin(3.0 * i);
    noisy[i].y += 0.004 * std::cos(5.0 * i);
    noisy[i].z += 0.006 * std::sin(7.0 * i);
  }
  const CalibrationResult metres = Calibrate(DesignOf(site, models, noisy));
  std::vector<ControlPoint> feet = noisy;
  for (ControlPoint& p : feet) {
    p.x /= 0.3048;
    p.y /= 0.3048;
    p.z /= 0.3048;
  }
  CalibrationDesign design = DesignOf(site, models, feet);
  design.unit = LocalUnit::kFoot;
  const CalibrationResult inFeet = Calibrate(design);
  for (const Place& place : kPlaces) {
    const double E = kCentreEast + place.east, N = kCentreNorth + place.north;
    const PointSigma m = PointPrecision(metres).ToLocal(E, N);
    const PointSigma f = PointPrecision(inFeet).ToLocal(E, N);
    EXPECT_NEAR(f.east, m.east / 0.3048, 1e-9 * m.east) << place.name;
    EXPECT_NEAR(f.north, m.north / 0.3048, 1e-9 * m.north) << place.name;
    EXPECT_NEAR(f.height, m.height / 0.3048, 1e-9 * m.height) << place.name;
  }
}

// The leave-one-out checks of noisy sites against the predicted precision.
// A fit point's check residual e has variance s^2 (I - H)^-1, and s^2 H is
// the calibration's predicted covariance C at the point, so
// e' (s0^2 I - C) e / s0^4 per coordinate is its internally studentised
// square, whose mean is exactly 1. A check point's residual has the
// variance of its own noise plus C, and is independent of s0: e' (s0^2 I +
// C)^-1 e per coordinate follows an F distribution with f denominator
// degrees of freedom, whose mean is f / (f - 2).
TEST(PrecisionMonteCarlo, ChecksAgreeWithThePredictedSigma) {
  std::mt19937_64 random(77);
  std::normal_distribution<double> unit(0.0, 1.0);
  constexpr int kSites = 3000;
  constexpr double kTolerance = 0.05;
  for (const ModelPair& models : kModelPairs) {
    const TrueSite site = MakeTrueSite(models);
    double fitSum[2] = {0, 0}, checkSum[2] = {0, 0};
    int fitCount[2] = {0, 0}, checkCount[2] = {0, 0};
    std::size_t dof[2] = {0, 0};
    for (int r = 0; r < kSites; ++r) {
      std::vector<ControlPoint> noisy = site.local;
      for (ControlPoint& p : noisy) {
        p.x += kNoiseHorizontal * unit(random);
        p.y += kNoiseHorizontal * unit(random);
        p.z += kNoiseHeight * unit(random);
      }
      CalibrationDesign design = DesignOf(site, models, noisy);
      design.review = true;
      // Four check points, inside the area and at its edge.
      for (std::size_t position : {1u, 4u, 9u, 15u}) {
        UseEntry entry;
        entry.byPosition = true;
        entry.position = position;
        entry.use = PointUse::kCheck;
        entry.text = "#" + std::to_string(position);
        design.use.push_back(entry);
      }
      design.htol = design.vtol = 1.0;  // no suspects
      const CalibrationResult result = Calibrate(design);
      const PointPrecision precision(result);
      const ComponentResult* components[2] = {&result.horizontal, &result.height};
      for (int c = 0; c < 2; ++c) {
        const ComponentResult& component = *components[c];
        if (!component.ran) continue;
        const double s0 = component.precision.s0;
        dof[c] = component.precision.degreesOfFreedom;
        for (std::size_t i = 0; i < result.pointCount(); ++i) {
          const PointSigma s = precision.ToLocal(result.projected[i].x, result.projected[i].y);
          const Residual& e = component.firstCheck[i];
          ASSERT_TRUE(e.available);
          const bool fit = component.role[i] == PointRole::kFit;
          if (c == 0) {
            // The 2 x 2 forms, with C = [[ee, en], [en, nn]].
            const double ee = s.east * s.east, nn = s.north * s.north, en = s.eastNorth;
            if (fit) {
              const double q = (s0 * s0 - ee) * e.east * e.east - 2.0 * en * e.east * e.north +
                               (s0 * s0 - nn) * e.north * e.north;
              fitSum[c] += q / std::pow(s0, 4) / 2.0;
              ++fitCount[c];
            } else {
              const double a = s0 * s0 + ee, b = en, d = s0 * s0 + nn;
              const double q =
                  (d * e.east * e.east - 2.0 * b * e.east * e.north + a * e.north * e.north) /
                  (a * d - b * b);
              checkSum[c] += q / 2.0;
              ++checkCount[c];
            }
          } else {
            const double v = s.height * s.height;
            if (fit) {
              fitSum[c] += e.up * e.up * (s0 * s0 - v) / std::pow(s0, 4);
              ++fitCount[c];
            } else {
              checkSum[c] += e.up * e.up / (s0 * s0 + v);
              ++checkCount[c];
            }
          }
        }
      }
    }
    const char* names[2] = {"horizontal", "height"};
    for (int c = 0; c < 2; ++c) {
      if (fitCount[c] == 0) continue;
      const std::string what = std::string(models.name) + ", " + names[c];
      EXPECT_NEAR(fitSum[c] / fitCount[c], 1.0, kTolerance) << what << ", fit points";
      const double f = static_cast<double>(dof[c]);
      EXPECT_NEAR(checkSum[c] / checkCount[c] / (f / (f - 2.0)), 1.0, kTolerance)
          << what << ", check points";
    }
  }
}

}  // namespace
