// Leave-one-out checks of the calibration models without refitting: the
// least-squares fit of a model to some of a list of control pairs, every
// pair's residual under it, every pair's check residual (its residual under
// the fit to the other pairs) from the one factorisation, and the one-at-a-
// time search for suspect pairs, which takes each suspect out of the
// factorisation instead of refitting. A round of checks costs O(n p^2) for n
// pairs and p terms. Lengths are metres; a residual is the local value minus
// the fitted value, as in the result document.
//
// The models, for a pair of a projected point (E, N, h) and a local grid point
// (E', N', H'), with dE = E - E0, dN = N - N0 about a centre (E0, N0):
//   similarity         E' = tE + s (dE cos t + dN sin t)
//                      N' = tN + s (dN cos t - dE sin t)
//                      (rotation t clockwise positive, as the calibration's)
//   rigid              the similarity with s held at exactly 1
//   inclined plane     H' - h = c0 + cE dE + cN dN
//   height shift       H' - h = c0
//   quadratic surface  H' - h = A dX + B dY + C dX^2 + D dY^2 + E dX dY + F
//                      with dX = dN (northing) and dY = dE (easting)
// The similarity is linear in a = s cos t, b = s sin t and the shift; the
// height models are linear in their terms. The calibration's fits span the
// same families (their movable centres add no freedom), so their residuals
// over the same pairs are these, to the solver's convergence. The rigid fit
// is solved in closed form too (see LeaveOneOut.cpp for why it is the
// least-squares optimum).
//
// Terms that the fitted pairs cannot determine (one pair fixes only the
// similarity's shift; pairs on one line leave the plane's cross slope free)
// are held where the calibration's fits start them: scale 1, rotation 0,
// slopes and curvatures 0.
//
// A pair whose values the model reads are not all finite is never fitted,
// never checked and never a suspect: its residuals are unavailable.
#ifndef QUORVIN_FITTING_LEAVEONEOUT_H_
#define QUORVIN_FITTING_LEAVEONEOUT_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fitting/Fits.h"

namespace quorvin {

// A pair found suspect, with its check residual at the moment it was found:
// under the fit that left out it and the suspects found before it.
struct Suspect {
  std::size_t point = 0;  // index into the pair list
  int round = 0;          // 1 for the first found
  Residual check;
};

// The fitted model in the grid's units.
struct FittedModel {
  std::size_t count = 0;                       // pairs fitted
  bool determined = false;                     // every term was determined by the pairs (none
                                               // held at its start value)
  double centreEast = 0.0, centreNorth = 0.0;  // (E0, N0), m
  // Horizontal models: the local position fitted to the centre (tE, tN), m,
  // the scale and the rotation (degrees, clockwise positive).
  double east = 0.0, north = 0.0;
  double scale = 1.0, rotation = 0.0;
  // Height models, in the equations' order: c0; c0, cE, cN (m per m); or
  // A, B, C, D, E, F of the surface (C, D, E per metre).
  std::vector<double> terms;
};

// The result of SearchSuspects (below).
struct SuspectSearch;

// How SearchSuspects finds a round's worst pair. kBounded (the default, for
// every model but the rigid fit) computes a pair's check only where a bound
// on how far it can have grown since it was last computed exceeds the
// tolerance: at most O(n) a round, with a computed check for the gross
// errors not yet found and few others, and nothing for a pair that the
// removals so far cannot have brought near the tolerance. kEveryPair
// computes every pair's check in every round: O(n p^2) a round. Both give the same suspects, rounds
// and check residuals to the bit.
enum class SuspectSearchMethod { kBounded, kEveryPair };
struct TermCofactor;

// The result of FitForChecks below (a model fitted by least squares to some
// pairs of a list), kept as the triangular factor of its design matrix so
// that a pair can be taken out in O(p^2). Only the functions of this header
// read or change it.
class CheckFit {
 public:
  FitModel model() const { return state_.model; }
  std::size_t count() const { return state_.count; }  // pairs in the fit
  bool InFit(std::size_t i) const { return i < state_.inFit.size() && state_.inFit[i]; }

  // The working state of the functions below.
  struct State {
    FitModel model = FitModel::kSimilarity;
    std::vector<bool> inFit;  // per pair of the list
    std::size_t count = 0;    // pairs in the fit

    // The frame: projected positions taken from their centre (E0, N0) and
    // divided by length (a power of two near the site's radius), targets
    // from their mean; every design column divided by its norm over the
    // pairs first fitted.
    double centreEast = 0.0, centreNorth = 0.0, length = 1.0;
    double targetEast = 0.0, targetNorth = 0.0, targetHeight = 0.0;
    std::vector<double> columnScale;  // per term

    // Linear models: the determined terms in column order, the upper
    // triangular factor R (kept x kept, row-major) with R'R the normal
    // matrix of those columns, and Q'y.
    std::vector<int> kept;
    std::vector<double> factor;
    std::vector<double> projectedTarget;

    // Rigid: sums over the fitted pairs of p = (E - E0, N - N0) and
    // q = (E' - tE0, N' - tN0): p, q, p.q, p x q (pN qE - pE qN), and p.p.
    double sumP[2] = {0.0, 0.0};
    double sumQ[2] = {0.0, 0.0};
    double sumDot = 0.0;
    double sumCross = 0.0;
    double sumSquares = 0.0;
  };

 private:
  State state_;

  friend CheckFit FitForChecks(FitModel model, const std::vector<ControlPair>& pairs,
                               const std::vector<bool>& use);
  friend bool LeaveOut(CheckFit* fit, const std::vector<ControlPair>& pairs, std::size_t point);
  friend std::vector<Residual> Residuals(const CheckFit& fit,
                                         const std::vector<ControlPair>& pairs);
  friend std::vector<Residual> CheckResiduals(const CheckFit& fit,
                                              const std::vector<ControlPair>& pairs,
                                              std::size_t minimumRefit);
  friend FittedModel Parameters(const CheckFit& fit);
  friend SuspectSearch SearchSuspects(CheckFit fit, const std::vector<ControlPair>& pairs,
                                      double tolerance, std::size_t minimumRefit,
                                      std::size_t maxSuspects, SuspectSearchMethod method);
  friend TermCofactor Cofactor(const CheckFit& fit);
};

// The least-squares fit of model to the pairs i with use[i] (every pair when
// use is empty) that are usable for it, in closed form, written as the
// model's parameters about the fitted pairs' centre (the similarity's and the
// plane's Startx, Starty, the surface's X0, Y0); the rigid fit with Scale
// exactly 1. Terms the pairs cannot determine are held where the solved fits
// start them: scale 1, rotation 0, slopes and curvatures 0. With no such
// pair, the parameters are the start values about (0, 0). *determined (when
// given) tells whether the pairs determined every term.
ModelParameters LeastSquaresFit(FitModel model, const std::vector<ControlPair>& pairs,
                                const std::vector<bool>& use = {}, bool* determined = nullptr);

// Fits model to the pairs i with use[i] (every pair when use is empty) that
// are usable for it. With no such pair the fit is empty (count 0) and every
// residual under it unavailable.
CheckFit FitForChecks(FitModel model, const std::vector<ControlPair>& pairs,
                      const std::vector<bool>& use = {});

// Takes pair point out of fit, as if it had been fitted without it; O(p^2)
// in general, a refactorisation of the remaining pairs (O(n p^2)) when the
// pair is one of the few that the others barely determine. Returns false
// (and changes nothing) when the pair is not in the fit.
bool LeaveOut(CheckFit* fit, const std::vector<ControlPair>& pairs, std::size_t point);

// Every pair's residual under fit, whether in the fit or not; unavailable
// for an unusable pair or an empty fit. pairs is the list fit was made from.
std::vector<Residual> Residuals(const CheckFit& fit, const std::vector<ControlPair>& pairs);

// Every pair's check residual: its residual under the fit to the other pairs
// of fit, with the closed form of leave-one-out for a linear model (the
// hat-matrix identity e_(i) = (I - H_ii)^-1 e_i, with H_ii the 2 x 2 block of
// a pair's east and north for the similarity). A pair outside the fit is
// checked against the fit itself. Unavailable for an unusable pair, and
// where the fit it would be checked against keeps fewer than minimumRefit
// pairs.
std::vector<Residual> CheckResiduals(const CheckFit& fit, const std::vector<ControlPair>& pairs,
                                     std::size_t minimumRefit);

// The model of fit in the grid's units.
FittedModel Parameters(const CheckFit& fit);

// The least-squares parameters of fit, as LeastSquaresFit gives them.
ModelParameters LeastSquaresParameters(const CheckFit& fit, bool* determined = nullptr);

// The cofactor matrix of a fit's terms: Q = N^-1, the inverse of the normal
// matrix A'A of its least-squares problem (unit weights), from the triangular
// factor the fit keeps (Q = R^-1 R^-T), in the grid's units, about the fit's
// centre (FittedModel's centreEast, centreNorth: the mean projected position
// of the fitted pairs). The terms, in this order:
//   similarity         tE, tN (m: the local position fitted to the centre),
//                      a = s cos t, b = s sin t (unitless)
//   rigid              tE, tN (m), t (radians, clockwise positive): the
//                      Gauss-Newton normal matrix at the fitted rotation,
//                      diag(n, n, sum |p - centre|^2), since about the centre
//                      the shift and the turn do not couple
//   inclined plane     c0 (m), cE, cN (m per m)
//   height shift       c0 (m)
//   quadratic surface  A, B (unitless), C, D, E (per m), F (m)
// q holds size x size values, row-major. A linear model is linear in these
// terms, so s0^2 Q is their covariance exactly; the rigid fit's is the
// linearisation at its optimum. Not determined (q empty) for an empty fit,
// or when the pairs leave a term undetermined (held at its start value).
struct TermCofactor {
  bool determined = false;
  int size = 0;
  std::vector<double> q;
};
TermCofactor Cofactor(const CheckFit& fit);

// The one-at-a-time search for suspects among the fitted pairs, and the
// check residuals it leaves.
struct SuspectSearch {
  std::vector<Residual> firstCheck;  // per pair, every other pair fitted
  std::vector<Residual> finalCheck;  // per pair, the suspects left out too
  std::vector<Suspect> suspects;     // in the order found
  bool ranOutOfPoints = false;       // the search ended with too few pairs left
                                     // for another round of checks
  bool reachedSuspectLimit = false;  // the search ended at maxSuspects
};

// Fits model to the pairs that use selects (true: fitted), then:
//  1. computes the check residual of every pair (CheckResiduals with
//     minimumRefit);
//  2. the fitted pair whose check residual is largest relative to tolerance
//     (the first such pair on a tie) is a suspect if its size exceeds
//     tolerance; it is left out of the fit from then on;
//  3. repeats until no fitted pair's check residual exceeds the tolerance,
//     or the fit keeps fewer than minimumRefit + 1 pairs (ranOutOfPoints),
//     or maxSuspects have been found (reachedSuspectLimit).
// Each round costs O(n p^2). firstCheck holds round 1's check residuals.
// finalCheck holds the check residuals against the fit without every
// suspect: that of the round that found none, or, at the suspect limit, of
// one more round. When the search ran out of pairs, only the pairs outside
// the fit (the suspects) have one, their residual under the fit to the
// rest, and only when it keeps at least minimumRefit pairs. A pair not
// fitted (use, or not usable) is never a suspect; a usable one is checked
// against the fit as it stands in each round. tolerance is positive, in
// metres.
SuspectSearch SearchSuspects(FitModel model, const std::vector<ControlPair>& pairs,
                             const std::vector<bool>& use, double tolerance,
                             std::size_t minimumRefit, std::size_t maxSuspects = SIZE_MAX,
                             SuspectSearchMethod method = SuspectSearchMethod::kBounded);

// The same search from fit, the fit FitForChecks(model, pairs, use) gave
// (for a caller that has made it already): the same result to the bit.
SuspectSearch SearchSuspects(CheckFit fit, const std::vector<ControlPair>& pairs, double tolerance,
                             std::size_t minimumRefit, std::size_t maxSuspects = SIZE_MAX,
                             SuspectSearchMethod method = SuspectSearchMethod::kBounded);

}  // namespace quorvin

#endif  // QUORVIN_FITTING_LEAVEONEOUT_H_
