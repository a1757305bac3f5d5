// The replay of the solver's iterations against the solver library itself:
// over many sites, small and large, clean and with gross errors, rotated,
// scaled, in feet, with swapped axes, on a line, on one spot, and with
// iteration limits that stop the solve early, every fit gives the same start,
// fitted values, residuals, costs, iteration counts, report line and end to
// the bit, whichever takes the steps. The cases cover rejected steps and
// solves that reach the iteration limit; a solve the replay cannot take (a
// value that is not finite) goes to the library, with the same outcome.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "SyntheticSites.h"
#include "fitting/Fits.h"

using namespace quorvin;

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <typename Parameters>
bool SameParameters(const Parameters& a, const Parameters& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

template <typename Fit>
void ExpectSameFit(const Fit& replay, const Fit& library, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_TRUE(SameParameters(replay.start, library.start));
  EXPECT_TRUE(SameParameters(replay.fitted, library.fitted));
  EXPECT_EQ(replay.solver.termination, library.solver.termination);
  EXPECT_EQ(replay.solver.terminationName, library.solver.terminationName);
  EXPECT_EQ(replay.solver.iterations, library.solver.iterations);
  EXPECT_EQ(replay.solver.rejectedSteps, library.solver.rejectedSteps);
  EXPECT_TRUE(SameBits(replay.solver.initialCost, library.solver.initialCost))
      << replay.solver.initialCost << " " << library.solver.initialCost;
  EXPECT_TRUE(SameBits(replay.solver.finalCost, library.solver.finalCost))
      << replay.solver.finalCost << " " << library.solver.finalCost;
  EXPECT_EQ(replay.solver.briefReport, library.solver.briefReport);
  EXPECT_EQ(replay.finite, library.finite);
  EXPECT_EQ(replay.polished, library.polished);
  ASSERT_EQ(replay.residuals.size(), library.residuals.size());
  EXPECT_EQ(std::memcmp(replay.residuals.data(), library.residuals.data(),
                        replay.residuals.size() * sizeof replay.residuals[0]),
            0);
  EXPECT_FALSE(library.solver.replayed);
}

// What the cases exercised, over all fits.
struct Coverage {
  int fits = 0;
  int replayed = 0;
  int withRejectedSteps = 0;
  int stoppedAtTheLimit = 0;
};

void CompareAll(const std::vector<ControlPoint>& projected, const std::vector<ControlPoint>& gauss,
                int limitCut, const std::string& what, Coverage* coverage) {
  const auto limit = [limitCut](int own) { return limitCut > 0 ? limitCut : own; };
  const SimilarityFit s1 =
      FitSimilarity(projected, gauss, limit(kSimilarityIterationLimit), SolverEngine::kReplay);
  const SimilarityFit s2 =
      FitSimilarity(projected, gauss, limit(kSimilarityIterationLimit), SolverEngine::kLibrary);
  ExpectSameFit(s1, s2, what + ", similarity");
  const InclinedPlaneFit p1 = FitInclinedPlane(
      projected, gauss, limit(kInclinedPlaneIterationLimit), SolverEngine::kReplay);
  const InclinedPlaneFit p2 = FitInclinedPlane(
      projected, gauss, limit(kInclinedPlaneIterationLimit), SolverEngine::kLibrary);
  ExpectSameFit(p1, p2, what + ", inclined plane");
  const QuadraticSurfaceFit q1 = FitQuadraticSurface(
      projected, gauss, limit(kQuadraticSurfaceIterationLimit), SolverEngine::kReplay);
  const QuadraticSurfaceFit q2 = FitQuadraticSurface(
      projected, gauss, limit(kQuadraticSurfaceIterationLimit), SolverEngine::kLibrary);
  ExpectSameFit(q1, q2, what + ", quadratic surface");
  for (const SolverOutcome* o : {&s1.solver, &p1.solver, &q1.solver}) {
    ++coverage->fits;
    coverage->replayed += o->replayed;
    coverage->withRejectedSteps += o->rejectedSteps > 0;
    coverage->stoppedAtTheLimit += o->termination == Termination::kNoConvergence;
  }
}

TEST(SolverReplay, TheSameFitsToTheBitAsTheSolverLibrary) {
  std::mt19937 random(20260101);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Coverage coverage;
  const int sizes[] = {1, 2, 3, 4, 5, 6, 8, 12, 30, 100, 400, 2000};
  const double spreads[] = {0.5, 20, 800, 5000, 40000};
  int caseNumber = 0;
  for (int n : sizes) {
    for (double spread : spreads) {
      for (int variant = 0; variant < 6; ++variant) {
        ++caseNumber;
        SiteGrid grid;
        grid.name = "replay";
        grid.rotateDegrees = -180.0 + 360.0 * unit(random);
        grid.scale = variant == 3 ? 1.0 / 0.3048 : 1.0 + (unit(random) - 0.5) * 2e-4;
        grid.originEast = 1e5 * unit(random);
        grid.originNorth = 1e6 * unit(random);
        grid.spread = spread;
        Site site = MakeSite(grid, n, 1000u + static_cast<unsigned>(caseNumber));
        std::string what = "case " + std::to_string(caseNumber) + ", " + std::to_string(n) +
                           " points over " + std::to_string(spread) + " m";
        switch (variant) {
          case 1:  // gross errors at a few points
            for (int i = 0; i < n; i += 7) {
              site.gauss[i].x += 0.5 + i % 3;
              site.gauss[i].z -= 0.3 * (1 + i % 5);
            }
            what += ", gross errors";
            break;
          case 2:  // the local list's axes swapped
            for (ControlPoint& p : site.gauss) std::swap(p.x, p.y);
            what += ", axes swapped";
            break;
          case 3:
            what += ", local grid in feet";
            break;
          case 4:  // all on a line
            for (std::size_t i = 0; i < site.projected.size(); ++i) {
              site.projected[i].y =
                  site.projected[0].y + 0.37 * (site.projected[i].x - site.projected[0].x);
            }
            what += ", on a line";
            break;
          case 5:  // heights far off, a strong curvature
            for (std::size_t i = 0; i < site.gauss.size(); ++i) {
              const double de = site.projected[i].x - site.projected[0].x;
              site.gauss[i].z += 120.0 + 3e-6 * de * de;
            }
            what += ", heights far off";
            break;
          default:
            break;
        }
        CompareAll(site.projected, site.gauss, 0, what, &coverage);
        if (caseNumber % 4 == 0) {
          CompareAll(site.projected, site.gauss, 1 + caseNumber % 3, what + ", stopped early",
                     &coverage);
        }
      }
    }
  }
  // Every site on one spot, and a pair counted twice.
  {
    Site site = MakeSite({"spot", 10, 1.0, 0, 0, 100}, 5, 77);
    for (ControlPoint& p : site.projected) p = site.projected[0];
    CompareAll(site.projected, site.gauss, 0, "every point on one spot", &coverage);
    site = MakeSite({"twice", 10, 1.0, 0, 0, 100}, 5, 78);
    site.projected.push_back(site.projected[1]);
    site.gauss.push_back(site.gauss[1]);
    CompareAll(site.projected, site.gauss, 0, "a pair twice", &coverage);
  }
  // The replay takes nearly every solve, rejected steps and stopped solves
  // among them; the comparison above covers those paths.
  EXPECT_GE(coverage.replayed, coverage.fits * 9 / 10);
  EXPECT_GE(coverage.withRejectedSteps, 20);
  EXPECT_GE(coverage.stoppedAtTheLimit, 20);
  std::printf("%d fits, %d replayed, %d with rejected steps, %d stopped at the limit\n",
              coverage.fits, coverage.replayed, coverage.withRejectedSteps,
              coverage.stoppedAtTheLimit);
}

// A value that is not finite leaves the replayed paths: the library solves,
// and the outcome is the library's own.
TEST(SolverReplay, NonFiniteValuesGoToTheLibrary) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double bad : {nan, 1e308, std::numeric_limits<double>::infinity()}) {
    Site site = MakeSite({"bad", 30, 1.00001, 500, 900, 2000}, 6, 5);
    site.projected[2].x = bad;
    site.gauss[3].z = bad;
    Coverage coverage;
    CompareAll(site.projected, site.gauss, 0, "a value " + std::to_string(bad), &coverage);
    EXPECT_LT(coverage.replayed, coverage.fits);
  }
}

}  // namespace
