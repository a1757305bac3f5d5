// The models of a site calibration: one table of what each model is (its
// names, its terms, how many positions determine it, how many points a check
// refit keeps, whether it fits the horizontal position or the height), each
// model's parameters and its equation, written once, forward and back.
//
// Lengths are metres, angles degrees. A grid point's first coordinate is its
// easting, the second its northing. "Projected" is on the projection's grid
// (false offsets included), "local" in the site grid; a model carries a
// projected point with its geodetic height h to a local point.
//
// Each equation is a template over the number type: the solver
// differentiates it, and every residual, refit check or application of a
// calibration evaluates the same expression in the same order of
// operations, so that their values agree to the last bit.
#ifndef QUORVIN_FITTING_MODELS_H_
#define QUORVIN_FITTING_MODELS_H_

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "points/ControlPoints.h"

namespace quorvin {

// The models, by the one name each goes by.
enum class FitModel {
  kSimilarity,        // horizontal: shift, scale and rotation
  kRigid,             // horizontal: shift and rotation, scale 1
  kInclinedPlane,     // height: shift and two slopes
  kHeightShift,       // height: a constant shift
  kQuadraticSurface,  // height: the six terms of a quadratic
};

// What each model is.
struct ModelFacts {
  FitModel model;
  bool horizontal;              // fits the horizontal position, else the height
  int terms;                    // unknowns of its least-squares problem
  std::size_t positionsNeeded;  // distinct positions that determine it
  std::size_t checkMinimum;     // fewest points a check refit keeps
  const char* savedName;        // in the calibration file: "inclinedPlane"
  const char* choiceName;       // --horizontal-model, --height-model: "plane"
  // English words, marked with N_ (text/Translate.h) to be translated where
  // they are shown:
  const char* shownName;     // in summaries and pages: "inclined plane"
  const char* fitName;       // in messages: "inclined-plane height fit"
  const char* undetermined;  // "its slopes are" (not determined by ...)
};

// The facts of model. Every model has an entry.
const ModelFacts& FactsOf(FitModel model);

// Every model, in the enumeration's order.
const std::vector<ModelFacts>& AllModels();

inline bool IsHorizontalModel(FitModel model) { return FactsOf(model).horizontal; }

// The model whose savedName (horizontal or height) is name; nothing for any
// other name.
std::optional<FitModel> ModelBySavedName(const std::string& name, bool horizontal);

// One control pair: a geodetic point projected to the grid, and the local
// grid point it is paired with, metres.
struct ControlPair {
  double projectedEast = 0.0;
  double projectedNorth = 0.0;
  double projectedHeight = 0.0;  // the geodetic height
  double localEast = 0.0;
  double localNorth = 0.0;
  double localHeight = 0.0;
};

// The pairs of two lists paired by position: projected[i] (projected
// easting, northing, geodetic height) with gauss[i] (local easting,
// northing, height); as many as the shorter list holds.
std::vector<ControlPair> PairsOf(const std::vector<ControlPoint>& projected,
                                 const std::vector<ControlPoint>& gauss);

// One pair's residual in one component, local minus fitted, m. Horizontal:
// east and north, size their length; height: up, size its magnitude.
struct Residual {
  bool available = false;
  double east = 0.0;
  double north = 0.0;
  double up = 0.0;
  double size = 0.0;
};

// Whether a pair can take part in a fit of model: every value of it that the
// model reads is finite (E, N, E', N' for the horizontal models, h and H' for
// the height shift, E, N, h and H' for the plane and the surface).
bool UsableFor(FitModel model, const ControlPair& pair);

// ---------------------------------------------------------------------------
// Horizontal similarity: shift, scale and rotation about a movable centre.
//   theta = Rotate * pi / 180   (degrees; positive turns clockwise, since x
//                                points east and y north)
//   X' = (Offsetx + Startx) + Scale * (dx cos theta + dy sin theta)
//   Y' = (Offsety + Starty) + Scale * (dy cos theta - dx sin theta)
// with dx = E - Startx, dy = N - Starty for a projected point (E, N). The
// rigid fit is the similarity with Scale exactly 1.
struct SimilarityParameters {
  double Startx = 0.0;   // centre easting, m
  double Starty = 0.0;   // centre northing, m
  double Rotate = 0.0;   // degrees, clockwise positive, in (-180, 180]
  double Offsetx = 0.0;  // shift east, m
  double Offsety = 0.0;  // shift north, m
  double Scale = 1.0;    // unitless, positive
};

// angle (degrees) wrapped into (-180, 180]; a non-finite angle is returned
// as it is.
double WrapDegrees(double angle);

// The similarity's angle in radians, converted as the equation converts it.
template <typename T>
T SimilarityRadians(const T& Rotate) {
  return Rotate * 3.141592653589793 / 180.0;
}

// The similarity's image of a projected point (E, N) with the cosine c and
// sine s of its angle already taken.
template <typename T>
void ApplySimilarityTurned(const T& Startx, const T& Starty, const T& Offsetx, const T& Offsety,
                           const T& Scale, const T& c, const T& s, double E, double N, T* X, T* Y) {
  const T dx = E - Startx;
  const T dy = N - Starty;
  *X = (Offsetx + Startx) + Scale * (dx * c + dy * s);
  *Y = (Offsety + Starty) + Scale * (dy * c - dx * s);
}

// The similarity's image of a projected point (E, N). T is double, or the
// solver's automatic-differentiation number.
template <typename T>
void ApplySimilarity(const T& Startx, const T& Starty, const T& Rotate, const T& Offsetx,
                     const T& Offsety, const T& Scale, double E, double N, T* X, T* Y) {
  using std::cos;
  using std::sin;
  const T theta = SimilarityRadians(Rotate);
  ApplySimilarityTurned(Startx, Starty, Offsetx, Offsety, Scale, T(cos(theta)), T(sin(theta)), E, N,
                        X, Y);
}

inline void ApplySimilarity(const SimilarityParameters& p, double E, double N, double* X,
                            double* Y) {
  ApplySimilarity(p.Startx, p.Starty, p.Rotate, p.Offsetx, p.Offsety, p.Scale, E, N, X, Y);
}

// The projected point (E, N) whose image is the local point (X, Y), with the
// cosine c and sine s of the angle already taken: the scale undone, then the
// turn by the transpose. Exact to rounding (well below a nanometre for
// site-sized coordinates).
void SimilarityInverseTurned(const SimilarityParameters& p, double c, double s, double X, double Y,
                             double* E, double* N);
void SimilarityInverse(const SimilarityParameters& p, double X, double Y, double* E, double* N);

// ---------------------------------------------------------------------------
// Inclined plane: a height shift plus a tilt along the easting and the
// northing about a movable point.
//   z' = (h + altbase) + (ppmE (E - Startx) / 1e6 + ppmN (N - Starty) / 1e6)
// for a projected point (E, N) with geodetic height h.
struct InclinedPlaneParameters {
  double Startx = 0.0;   // tilt point easting, m
  double Starty = 0.0;   // tilt point northing, m
  double ppmE = 0.0;     // m of height per 1e6 m of easting
  double ppmN = 0.0;     // m of height per 1e6 m of northing
  double altbase = 0.0;  // height shift at the tilt point, m
};

// The plane's rise above h at (E, N), without the shift.
template <typename T>
T InclinedPlaneTilt(const T& Startx, const T& Starty, const T& ppmE, const T& ppmN, double E,
                    double N) {
  const T e = ppmE * (E - Startx) / 1000000.0;
  const T n = ppmN * (N - Starty) / 1000000.0;
  return e + n;
}

template <typename T>
T ApplyInclinedPlane(const T& Startx, const T& Starty, const T& ppmE, const T& ppmN,
                     const T& altbase, double E, double N, double h) {
  return (h + altbase) + InclinedPlaneTilt(Startx, Starty, ppmE, ppmN, E, N);
}

inline double ApplyInclinedPlane(const InclinedPlaneParameters& p, double E, double N, double h) {
  return ApplyInclinedPlane(p.Startx, p.Starty, p.ppmE, p.ppmN, p.altbase, E, N, h);
}

// The geodetic height h whose local height at the projected point (E, N) is
// H.
inline double InclinedPlaneInverse(const InclinedPlaneParameters& p, double E, double N, double H) {
  return H - InclinedPlaneTilt(p.Startx, p.Starty, p.ppmE, p.ppmN, E, N) - p.altbase;
}

// ---------------------------------------------------------------------------
// Height shift: one constant added to every geodetic height.
//   z' = h + shift
struct HeightShiftParameters {
  double shift = 0.0;  // m
};

template <typename T>
T ApplyHeightShift(const T& shift, double h) {
  return h + shift;
}

inline double ApplyHeightShift(const HeightShiftParameters& p, double h) {
  return ApplyHeightShift(p.shift, h);
}

inline double HeightShiftInverse(const HeightShiftParameters& p, double H) { return H - p.shift; }

// ---------------------------------------------------------------------------
// Quadratic surface: a full second-degree surface about a movable origin.
// Compatibility: its X axis runs along the northing, its Y axis the easting:
//   dX = N - X0, dY = E - Y0
//   z' = h + C dX dX + D dY dY + A dX + B dY + E dX dY + F
// every product formed left to right, the summands added left to right.
struct QuadraticSurfaceParameters {
  double A = 0.0;   // per m of dX (unitless)
  double B = 0.0;   // per m of dY (unitless)
  double C = 0.0;   // per m^2 of dX, 1/m
  double D = 0.0;   // per m^2 of dY, 1/m
  double E = 0.0;   // per m^2 of dX dY, 1/m
  double F = 0.0;   // constant, m
  double X0 = 0.0;  // origin northing, m
  double Y0 = 0.0;  // origin easting, m
};

// The surface's rise above h at (easting, northing).
template <typename T>
T QuadraticSurfaceRise(const T& A, const T& B, const T& C, const T& D, const T& E, const T& F,
                       const T& X0, const T& Y0, double easting, double northing) {
  const T dX = northing - X0;
  const T dY = easting - Y0;
  return C * dX * dX + D * dY * dY + A * dX + B * dY + E * dX * dY + F;
}

template <typename T>
T ApplyQuadraticSurface(const T& A, const T& B, const T& C, const T& D, const T& E, const T& F,
                        const T& X0, const T& Y0, double easting, double northing, double h) {
  const T dX = northing - X0;
  const T dY = easting - Y0;
  return h + C * dX * dX + D * dY * dY + A * dX + B * dY + E * dX * dY + F;
}

inline double ApplyQuadraticSurface(const QuadraticSurfaceParameters& p, double easting,
                                    double northing, double h) {
  return ApplyQuadraticSurface(p.A, p.B, p.C, p.D, p.E, p.F, p.X0, p.Y0, easting, northing, h);
}

inline double QuadraticSurfaceInverse(const QuadraticSurfaceParameters& p, double easting,
                                      double northing, double H) {
  return H - QuadraticSurfaceRise(p.A, p.B, p.C, p.D, p.E, p.F, p.X0, p.Y0, easting, northing);
}

// ---------------------------------------------------------------------------
// One component's fitted model: which model, and its parameters (only those
// of model are meaningful; a rigid fit is a similarity with Scale 1).
struct ModelParameters {
  FitModel model = FitModel::kSimilarity;
  SimilarityParameters similarity;
  InclinedPlaneParameters inclinedPlane;
  QuadraticSurfaceParameters quadraticSurface;
  HeightShiftParameters heightShift;
};

// The local height of a projected point (E, N) with geodetic height h under
// a height model (inclined plane, height shift, quadratic surface).
double ApplyHeightModel(const ModelParameters& p, double E, double N, double h);

// The geodetic height whose local height at (E, N) is H under a height model.
double HeightModelInverse(const ModelParameters& p, double E, double N, double H);

// A model's parameters by name, in their order (the similarity's Startx,
// Starty, Rotate, Offsetx, Offsety, Scale; the plane's Startx, Starty, ppmE,
// ppmN, altbase; the shift's shift; the surface's A to F, X0, Y0): the names
// the calibration file writes them under.
struct NamedValue {
  const char* name;
  double value;
};
std::vector<NamedValue> ParameterValues(const ModelParameters& p);

// The same model written about another centre (east, north): the
// similarity's and the plane's Startx, Starty, the surface's origin Y0, X0.
// Its values at every point are those of p, to rounding.
ModelParameters Recentred(const ModelParameters& p, double east, double north);

// Sets the parameter of p.model called name; false for a name it has not.
bool SetParameterValue(ModelParameters* p, const std::string& name, double value);

}  // namespace quorvin

#endif  // QUORVIN_FITTING_MODELS_H_
