// Forward Gauss–Krüger (transverse Mercator, scale 1 on the central meridian)
// projection by the truncated power series in the longitude difference: terms
// up to the fifth power for the easting and the sixth for the northing, with
// the meridian arc expanded to the sixth power of the eccentricity.
//
// Accuracy against the exact transverse Mercator falls off with the distance
// from the central meridian and with the latitude; docs/accuracy.md tabulates
// it. No input is refused; non-finite input gives non-finite output.
//
// The grid coordinates are reproducible to the last bit: the series is
// evaluated in one fixed order and grouping, built without fused multiply-add,
// with the C library's sin, cos, tan and sqrt.
#ifndef QUORVIN_GEODESY_GAUSSKRUGER_H_
#define QUORVIN_GEODESY_GAUSSKRUGER_H_

namespace quorvin {

// Degrees to radians as the projection converts its angles. This 15-digit
// constant is one unit in the last place above the double nearest to pi/180;
// grid coordinates depend on it to the last bit.
constexpr double kGaussKrugerRho = 0.0174532925199433;

// Projects longitude L and latitude B (degrees) onto the grid of central
// meridian L0 (degrees) and origin latitude B0 (degrees), on the ellipsoid of
// semi-major axis a (m) and flattening f. The northing is measured from the
// equator, less the meridian arc to B0 when |B0| > 1e-6 degrees. Writes the
// easting (x + FE, m) and the northing (y + FN, m).
void GaussKrugerForward(double L, double B, double L0, double FE, double FN,
                        double a, double f, double B0, double* easting,
                        double* northing);

// The inverse is solved to this tolerance (m): the forward series of its
// result returns the easting and the northing to within it, or to within the
// spacing of doubles at the coordinate where that is coarser (1.9 nm for
// values of 8,388,608 m and more: northings beyond about 75.7 degrees of
// latitude, zone-prefixed eastings).
constexpr double kGaussKrugerInverseTolerance = 1e-9;

// Inverse of GaussKrugerForward with the same grid parameters: the longitude
// *L and latitude *B (degrees) whose forward series is (easting, northing).
// It inverts this series, not the exact transverse Mercator, so that a round
// trip through both is the identity to the tolerance above; the result agrees
// with an exact inverse to the accuracy of the series (docs/accuracy.md).
// Returns true when the tolerance is met, which it is at least within 6
// degrees of the central meridian and 84 degrees of latitude. Returns false,
// with the best point found, when it is not: non-finite input, a northing
// beyond the pole, or a point so far from the central meridian that the
// series no longer has an inverse there.
bool GaussKrugerInverse(double easting, double northing, double L0, double FE,
                        double FN, double a, double f, double B0, double* L,
                        double* B);

// One grid of the series, for projecting many points: GaussKrugerForward and
// GaussKrugerInverse with the grid's parameters fixed and the constants that
// depend only on them computed once. Forward gives the same bits as
// GaussKrugerForward. Immutable, so one projection can serve many threads.
class GaussKrugerProjection {
 public:
  // Central meridian L0 and origin latitude B0 (degrees), false easting FE
  // and northing FN (m), semi-major axis a (m) and flattening f.
  GaussKrugerProjection(double L0, double FE, double FN, double a, double f,
                        double B0);

  // As GaussKrugerForward(L, B, L0, FE, FN, a, f, B0, easting, northing).
  void Forward(double L, double B, double* easting, double* northing) const;

  // As GaussKrugerInverse(easting, northing, L0, FE, FN, a, f, B0, L, B).
  bool Inverse(double easting, double northing, double* L, double* B) const;

 private:
  static constexpr int kMaxIterations = 12;
  static constexpr int kPolishSteps = 3;      // units in the last place tried
  static constexpr double kPolishLimit = 64;  // resolutions away, at most

  // The series' derivatives at a point, for Newton's method.
  struct Derivatives {
    double xLambda, yLambda;  // m per radian of longitude
    double psiPhi;            // isometric latitude per radian of latitude
    double lambda, phi;       // the point in radians
  };
  // How close the series can come to a grid point near the solution (m).
  struct Resolution {
    double easting = kGaussKrugerInverseTolerance;
    double northing = kGaussKrugerInverseTolerance;
  };

  double MeridianArc(double phi) const;
  void Evaluate(double L, double B, double* easting, double* northing,
                Derivatives* derivatives) const;
  void StartingPoint(double easting, double northing, double* L,
                     double* B) const;
  Resolution ResolutionAt(double easting, double northing, double L, double B,
                          const Derivatives& d) const;
  void Polish(double easting, double northing, const Resolution& resolution,
              double* L, double* B, double* error) const;

  double L0_, FE_, FN_, a_, f_, B0_;
  double lambda0_;        // L0 in radians
  double e2_, ep2_;       // first and second eccentricity squared
  double m1_, m2_, m3_, m4_;  // meridian arc coefficients
  bool subtractOriginArc_;
  double originArc_;      // meridian arc to B0, or 0
  double f1_, f2_, f3_, f4_;  // footpoint latitude coefficients
};

}  // namespace quorvin

#endif  // QUORVIN_GEODESY_GAUSSKRUGER_H_
