// Forward Gauss–Krüger projection: transverse Mercator with scale 1 on the
// central meridian, by the truncated power series in the longitude
// difference (terms up to the fifth power for the easting, the sixth for the
// northing) with the meridian arc expanded to the sixth power of the
// eccentricity. The series and its coefficients are those of J. P. Snyder,
// Map Projections: A Working Manual, USGS Professional Paper 1395 (1987),
// the transverse Mercator ellipsoidal forward equations, with k0 = 1.
//
// Accuracy, against the exact transverse Mercator (GeographicLib's
// TransverseMercatorExact) on the four ellipsoids the program knows, as
// docs/accuracy.md tabulates it:
//   - within 4 degrees of longitude of the central meridian every easting and
//     northing is within 1 mm, from the equator to 60 degrees of latitude
//     (0.70 mm easting at 4 degrees on the equator; the northing's error near
//     the meridian is that of the truncated arc, 0.14 mm at 40 degrees and
//     0.76 mm at 60);
//   - beyond, the easting error grows with about the seventh power of the
//     distance: 3.3 mm at 5 degrees and 11.5 mm at 6 degrees on the equator
//     (while at the edge of a 6-degree zone, 3 degrees out, the easting is
//     still within 0.1 mm);
//   - nothing is refused: the series keeps giving numbers far outside its
//     range (the poles, a whole hemisphere away) that are no projection at
//     all. Non-finite input gives non-finite output.
//
// The grid coordinates are reproducible to the last bit: the series is
// evaluated in one fixed order and grouping, compiled without fused
// multiply-add (-ffp-contract=off), with the C library's sin, cos, tan and
// sqrt. Result documents and stored calibrations compare grid coordinates
// bit for bit, and the tests pin bit patterns (GaussKrugerTest): a
// regrouping that changes a last bit is a change of every document written.
#ifndef QUORVIN_GEODESY_GAUSSKRUGER_H_
#define QUORVIN_GEODESY_GAUSSKRUGER_H_

namespace quorvin {

// Compatibility: degrees to radians as the projection has always converted
// its angles, which every stored grid coordinate depends on. This 15-digit
// constant is one unit in the last place above the double nearest to pi/180;
// grid coordinates depend on it to the last bit.
constexpr double kGaussKrugerRho = 0.0174532925199433;

// Projects longitude L and latitude B (degrees, east and north positive) onto
// the grid of central meridian L0 (degrees) and origin latitude B0 (degrees),
// on the ellipsoid of semi-major axis a (m) and flattening f. The northing is
// measured from the equator, less the meridian arc to B0 when |B0| > 1e-6
// degrees. Writes the easting (x + FE, m: FE on the central meridian,
// growing eastwards) and the northing (y + FN, m). Pure: no state, no
// allocation, no failure.
void GaussKrugerForward(double L, double B, double L0, double FE, double FN, double a, double f,
                        double B0, double* easting, double* northing);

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
bool GaussKrugerInverse(double easting, double northing, double L0, double FE, double FN, double a,
                        double f, double B0, double* L, double* B);

// One grid of the series, for projecting many points: GaussKrugerForward and
// GaussKrugerInverse with the grid's parameters fixed and the constants that
// depend only on them computed once. Forward gives the same bits as
// GaussKrugerForward. Immutable, so one projection can serve many threads.
class GaussKrugerProjection {
 public:
  // Central meridian L0 and origin latitude B0 (degrees), false easting FE
  // and northing FN (m), semi-major axis a (m) and flattening f.
  GaussKrugerProjection(double L0, double FE, double FN, double a, double f, double B0);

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
  void StartingPoint(double easting, double northing, double* L, double* B) const;
  Resolution ResolutionAt(double easting, double northing, double L, double B,
                          const Derivatives& d) const;
  void Polish(double easting, double northing, const Resolution& resolution, double* L, double* B,
              double* error) const;

  double L0_, FE_, FN_, a_;
  double lambda0_;            // L0 in radians
  double e2_, ep2_;           // first and second eccentricity squared
  double m1_, m2_, m3_, m4_;  // meridian arc coefficients
  bool subtractOriginArc_;
  double originArc_;          // meridian arc to B0, or 0
  double f1_, f2_, f3_, f4_;  // footpoint latitude coefficients
};

}  // namespace quorvin

#endif  // QUORVIN_GEODESY_GAUSSKRUGER_H_
