/*
 * Holds the table of model facts and the non-template operations on the models, dispatched by the
 * model tag in ModelParameters. Control points enter through PairsOf, and UsableFor then tells
 * which pairs a given model can read. The inverses here undo the forward equations of the header,
 * and Recentred rewrites a model about another centre by evaluating those same equations there.
 * Access to parameters by name goes through one list of field pointers, so reading and setting
 * agree on names. Nothing here changes shared state; the table is constant.
 */
#include "fitting/Models.h"

#include <algorithm>

#include "text/Translate.h"

namespace quorvin {

namespace {

// The entries must stand in the enumeration's order, because FactsOf uses the enumerator's value
// as the index. A model inserted in only one of the two places would shift the facts of those
// after it.
const std::vector<ModelFacts> kModels = {
    {FitModel::kSimilarity, true, 4, 2, 1, "similarity", "similarity", N_("similarity"),
     N_("horizontal similarity fit"), N_("its scale and rotation are")},
    {FitModel::kRigid, true, 3, 2, 1, "rigid", "rigid", N_("rigid fit"), N_("horizontal rigid fit"),
     N_("its rotation is")},
    {FitModel::kInclinedPlane, false, 3, 3, 3, "inclinedPlane", "plane", N_("inclined plane"),
     N_("inclined-plane height fit"), N_("its slopes are")},
    {FitModel::kHeightShift, false, 1, 1, 1, "heightShift", "shift", N_("height shift"),
     N_("height-shift fit"), N_("its shift is")},
    {FitModel::kQuadraticSurface, false, 6, 6, 6, "quadraticSurface", "surface",
     N_("quadratic surface"), N_("quadratic-surface height fit"), N_("its six terms are")},
};

}  // namespace

// There is no range check, so model must be a real enumerator, not an integer cast from input.
const ModelFacts& FactsOf(FitModel model) { return kModels[static_cast<std::size_t>(model)]; }

const std::vector<ModelFacts>& AllModels() { return kModels; }

std::optional<FitModel> ModelBySavedName(const std::string& name, bool horizontal) {
  for (const ModelFacts& m : kModels) {
    // Both the kind and the exact, case-sensitive name must match: "inclinedPlane" asked for as a
    // horizontal model gives nothing.
    if (m.horizontal == horizontal && name == m.savedName) return m.model;
  }
  return std::nullopt;
}

std::vector<ControlPair> PairsOf(const std::vector<ControlPoint>& projected,
                                 const std::vector<ControlPoint>& gauss) {
  // No pair is dropped for bad values, so index i means the same point in both lists and in the
  // result; non-finite coordinates pass through for UsableFor to reject.
  std::vector<ControlPair> pairs(std::min(projected.size(), gauss.size()));
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    pairs[i] = ControlPair{projected[i].x, projected[i].y, projected[i].z,
                           gauss[i].x,     gauss[i].y,     gauss[i].z};
  }
  return pairs;
}

bool UsableFor(FitModel model, const ControlPair& pair) {
  const bool position = std::isfinite(pair.projectedEast) && std::isfinite(pair.projectedNorth);
  if (IsHorizontalModel(model)) {
    return position && std::isfinite(pair.localEast) && std::isfinite(pair.localNorth);
  }
  const bool heights = std::isfinite(pair.projectedHeight) && std::isfinite(pair.localHeight);
  // The shift's equation reads no position, so a pair with a NaN easting but finite heights still
  // counts here, though not for the plane or the surface.
  if (model == FitModel::kHeightShift) return heights;
  return heights && position;
}

double WrapDegrees(double angle) {
  if (!std::isfinite(angle) || (angle > -180.0 && angle <= 180.0)) return angle;
  double wrapped = std::fmod(angle, 360.0);  // exact, in (-360, 360)
  // One turn is enough after fmod. The <= sends -180 to 180, the closed end of the range; 540
  // leaves 180 and stays, and -190 becomes 170.
  if (wrapped <= -180.0) {
    wrapped += 360.0;
  } else if (wrapped > 180.0) {
    wrapped -= 360.0;
  }
  return wrapped;
}

void SimilarityInverseTurned(const SimilarityParameters& p, double c, double s, double X, double Y,
                             double* E, double* N) {
  // The forward turns (dE, dN) by the matrix [c s; -s c] and scales it; the
  // inverse scales back and turns by the transpose.
  const double u = (X - (p.Offsetx + p.Startx)) / p.Scale;
  const double v = (Y - (p.Offsety + p.Starty)) / p.Scale;
  *E = p.Startx + (u * c - v * s);
  *N = p.Starty + (u * s + v * c);
}

// Takes the cosine and sine anew on each call; for many points under one p, take them once and
// call SimilarityInverseTurned.
void SimilarityInverse(const SimilarityParameters& p, double X, double Y, double* E, double* N) {
  const double theta = SimilarityRadians(p.Rotate);
  SimilarityInverseTurned(p, std::cos(theta), std::sin(theta), X, Y, E, N);
}

// A horizontal model leaves the height as it is.
double ApplyHeightModel(const ModelParameters& p, double E, double N, double h) {
  switch (p.model) {
    case FitModel::kInclinedPlane:
      return ApplyInclinedPlane(p.inclinedPlane, E, N, h);
    case FitModel::kQuadraticSurface:
      return ApplyQuadraticSurface(p.quadraticSurface, E, N, h);
    case FitModel::kHeightShift:
      return ApplyHeightShift(p.heightShift, h);
    case FitModel::kSimilarity:
    case FitModel::kRigid:
      break;
  }
  return h;
}

// The rise depends on E and N but not on the height, so subtracting it inverts the model directly,
// without iteration.
double HeightModelInverse(const ModelParameters& p, double E, double N, double H) {
  switch (p.model) {
    case FitModel::kInclinedPlane:
      return InclinedPlaneInverse(p.inclinedPlane, E, N, H);
    case FitModel::kQuadraticSurface:
      return QuadraticSurfaceInverse(p.quadraticSurface, E, N, H);
    case FitModel::kHeightShift:
      return HeightShiftInverse(p.heightShift, H);
    case FitModel::kSimilarity:
    case FitModel::kRigid:
      break;
  }
  return H;
}

namespace {

// The parameters of p.model, by name, as pointers into p.
struct NamedField {
  const char* name;
  double* field;
};

// The order here is the order ParameterValues returns. The pointers are good only while *p lives,
// and p->model must be set first, since it picks the list.
std::vector<NamedField> Fields(ModelParameters* p) {
  switch (p->model) {
    case FitModel::kSimilarity:
    case FitModel::kRigid: {
      SimilarityParameters& s = p->similarity;
      return {{"Startx", &s.Startx},   {"Starty", &s.Starty},   {"Rotate", &s.Rotate},
              {"Offsetx", &s.Offsetx}, {"Offsety", &s.Offsety}, {"Scale", &s.Scale}};
    }
    case FitModel::kInclinedPlane: {
      InclinedPlaneParameters& s = p->inclinedPlane;
      return {{"Startx", &s.Startx},
              {"Starty", &s.Starty},
              {"ppmE", &s.ppmE},
              {"ppmN", &s.ppmN},
              {"altbase", &s.altbase}};
    }
    case FitModel::kHeightShift:
      return {{"shift", &p->heightShift.shift}};
    case FitModel::kQuadraticSurface: {
      QuadraticSurfaceParameters& s = p->quadraticSurface;
      return {{"A", &s.A}, {"B", &s.B}, {"C", &s.C},   {"D", &s.D},
              {"E", &s.E}, {"F", &s.F}, {"X0", &s.X0}, {"Y0", &s.Y0}};
    }
  }
  return {};
}

}  // namespace

std::vector<NamedValue> ParameterValues(const ModelParameters& p) {
  // Fields needs a mutable object to point into, so the values are read from a local copy and p
  // stays const.
  ModelParameters copy = p;
  std::vector<NamedValue> values;
  for (const NamedField& f : Fields(&copy)) values.push_back({f.name, *f.field});
  return values;
}

ModelParameters Recentred(const ModelParameters& p, double east, double north) {
  // Starting from a copy keeps what a change of centre does not affect: scale, rotation, slopes
  // and the second-degree terms.
  ModelParameters r = p;
  switch (p.model) {
    case FitModel::kSimilarity:
    case FitModel::kRigid: {
      // The image of the new centre fixes the shift; scale and rotation stay.
      double X, Y;
      ApplySimilarity(p.similarity, east, north, &X, &Y);
      r.similarity.Startx = east;
      r.similarity.Starty = north;
      // At the new centre dx and dy are zero, so the forward equation gives Offsetx + Startx,
      // which must equal X. With Scale 2, no rotation, centre (0, 0) and Offsetx 10, moving to (5,
      // 0) gives X = 20 and Offsetx = 15.
      r.similarity.Offsetx = X - east;
      r.similarity.Offsety = Y - north;
      break;
    }
    case FitModel::kInclinedPlane: {
      const InclinedPlaneParameters& q = p.inclinedPlane;
      r.inclinedPlane.Startx = east;
      r.inclinedPlane.Starty = north;
      // The shift takes up the tilt between the two points: with ppmE = 100, moving 1000 m east
      // adds 0.1 m.
      r.inclinedPlane.altbase =
          q.altbase + InclinedPlaneTilt(q.Startx, q.Starty, q.ppmE, q.ppmN, east, north);
      break;
    }
    case FitModel::kQuadraticSurface: {
      // With dX = dX' + u and dY = dY' + v about the old origin:
      //   C dX^2 + D dY^2 + A dX + B dY + E dX dY + F
      //   = C dX'^2 + D dY'^2 + (A + 2 C u + E v) dX' + (B + 2 D v + E u) dY'
      //     + E dX' dY' + (the rise at the new origin).
      const QuadraticSurfaceParameters& q = p.quadraticSurface;
      // u pairs with the northing and v with the easting, as the surface's X axis runs north;
      // swapping them would mix up the slopes.
      const double u = north - q.X0;
      const double v = east - q.Y0;
      // With C = 0.001, the other terms 0 and u = 10, A becomes 0.02 and F becomes 0.1.
      r.quadraticSurface.A = q.A + 2.0 * q.C * u + q.E * v;
      r.quadraticSurface.B = q.B + 2.0 * q.D * v + q.E * u;
      // Evaluated with the old terms and origin in q, not the partly updated r.
      r.quadraticSurface.F =
          QuadraticSurfaceRise(q.A, q.B, q.C, q.D, q.E, q.F, q.X0, q.Y0, east, north);
      r.quadraticSurface.X0 = north;
      r.quadraticSurface.Y0 = east;
      break;
    }
    case FitModel::kHeightShift:
      break;
  }
  return r;
}

// The value is stored as given, with no angle wrapping or range check; an unknown name leaves *p
// unchanged.
bool SetParameterValue(ModelParameters* p, const std::string& name, double value) {
  for (const NamedField& f : Fields(p)) {
    if (name == f.name) {
      *f.field = value;
      return true;
    }
  }
  return false;
}

}  // namespace quorvin
