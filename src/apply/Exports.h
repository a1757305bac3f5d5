// A calibration in the formats of the tools surveyors and GIS users already
// have: a PROJ pipeline (cct, QGIS, GDAL, PDAL), a WKT2 CRS of the site grid
// (PROJ, pyproj, QGIS), and the control points with their residuals as
// GeoJSON (RFC 7946) and as CSV. Each is a pure function of the calibration
// value (and of its control points for the last two) that returns text;
// nothing is printed or written here.
//
// Coordinates: longitude and latitude in degrees, lengths in metres. The
// pipeline reads longitude, latitude, ellipsoidal height and writes easting,
// northing, height; the WKT CRS has the easting as first axis. Numbers are
// written as the shortest decimal text that reads back as the same double,
// so nothing is lost on the way.
#ifndef QUORVIN_APPLY_EXPORTS_H_
#define QUORVIN_APPLY_EXPORTS_H_

#include <optional>
#include <string>
#include <vector>

#include "apply/ControlPointTable.h"
#include "apply/CoordinateText.h"
#include "calibration/Calibration.h"

namespace quorvin {

enum class ExportKind { kProj, kWkt, kGeoJson, kCsv };

// Reads an --export value: proj, wkt, geojson or csv. False, with *error,
// for anything else.
bool ParseExportKind(const std::string& text, ExportKind* kind, std::string* error);

// The 2D Helmert step of the pipeline that is the calibration's similarity:
//   X = x + scale (cos t E + sin t N),  Y = y + scale (cos t N - sin t E)
// with t = rotation (the similarity's clockwise rotation, same sign), for a
// projected point (E, N): PROJ's helmert with +x, +y, +s (the scale factor
// itself, as PROJ reads +s beside +theta) and +theta in arc-seconds.
struct HelmertStep {
  double x = 0.0, y = 0.0;  // m
  double scale = 1.0;       // factor
  double thetaArcSeconds = 0.0;
};
HelmertStep HelmertOf(const SimilarityParameters& similarity);

// The affine step that is the inclined plane, evaluated at the projected
// point (E, N) as the plane is: Z = zoff + s31 E + s32 N + h.
struct PlaneStep {
  double s31 = 0.0, s32 = 0.0;  // m per m
  double zoff = 0.0;            // m
};
PlaneStep PlaneStepOf(const InclinedPlaneParameters& plane);

// The name a PROJ pipeline gives a geoid grid in +grids: the name as given
// when PROJ finds it by name, else the path it was found at.
std::string PipelineGridName(const GeoidModel& geoid);

// The PROJ pipeline that reproduces calibration, in one line:
//   +proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad
//   [+step +proj=vgridshift +grids +multiplier=-1]   the geoid: h - N
//   +step +proj=tmerc +lat_0 +lon_0 +k=1 +x_0 +y_0 +a +rf
//   [+step +proj=affine +s31 +s32 +zoff]      the inclined plane
//   [+step +proj=affine +zoff]                 or the height shift
//   [+step +proj=helmert +x +y +s +theta]     the similarity
// The ellipsoid is the calibration's, enlarged by the projection height as
// the program enlarges it (+a = a + h / sqrt(1 - e^2), +rf unchanged). PROJ's
// tmerc is the exact transverse Mercator, so the pipeline differs from the
// program by the series' error (docs/accuracy.md); its vgridshift reads the
// geoid's grid as the program reads it (crs/GeoidGrid.h). False, with
// *error, for a quadratic surface, which no PROJ operation applies, and for
// a geoid grid whose name a pipeline cannot carry (a blank, comma, '=' or
// '+' in it).
bool ProjPipeline(const Calibration& calibration, std::string* text, std::string* error);

// The EPSG:9624 affine parametric transformation from the Gauss–Krüger grid
// (unenlarged ellipsoid, false offsets included) to the site grid:
//   X = A0 + A1 E + A2 N,  Y = B0 + B1 E + B2 N
// It holds the enlargement by the projection height (which scales the grid
// about its false origin) and the similarity.
struct AffineTerms {
  double A0 = 0.0, A1 = 1.0, A2 = 0.0;
  double B0 = 0.0, B1 = 0.0, B2 = 1.0;
};
AffineTerms HorizontalAffineOf(const Calibration& calibration);

// How the WKT names what it defines.
struct WktNames {
  std::string site;  // the site grid's name (required)
  // The Gauss–Krüger grid's name and EPSG code, when the calibration's
  // projection is a registered CRS (--crs); otherwise both empty and the grid
  // is named from its parameters ("CGCS2000 / Gauss-Kruger CM 116E").
  std::string baseName;
  int baseCode = 0;
  std::string version;  // the program version, for the remark
};

// The WKT2:2019 DERIVEDPROJCRS of the site grid: its BASEPROJCRS is the
// calibration's Gauss–Krüger grid on the ellipsoid's datum (CGCS2000 on
// China Geodetic Coordinate System 2000, XIAN80 on Xian 1980, BJ54 on Beijing
// 1954, WGS84 on WGS 84), its deriving conversion the EPSG:9624 affine of
// HorizontalAffineOf, applied, as PROJ applies it, to the grid's easting and
// northing; its axes easting, northing in metres. The CRS is horizontal: a
// height model is left out (the pipeline carries it), and so is a geoid,
// which its remark names: WKT2 can name a geoid in a vertical CRS, but not
// the height model fitted over it. False, with *error,
// when names.site is empty, is not UTF-8 or holds a control character.
bool WktCrs(const Calibration& calibration, const WktNames& names, std::string* text,
            std::string* error);

// The control points as an RFC 7946 FeatureCollection, one Point feature a
// line: coordinates longitude, latitude and ellipsoidal height as measured,
// each with at least 9 decimals (and as many more as give the double back);
// geometry null for a point whose coordinates are not finite. Properties:
// name, local_name, easting, northing, height (local), use (UseText),
// residual_east, residual_north, residual_horizontal, residual_height,
// check_east, check_north, check_horizontal, check_height (null where
// unavailable). name becomes the collection's "name" member. Bytes of a name
// that are not UTF-8 are written as U+FFFD; *replaced (when given) tells
// whether any were. On a datum other than WGS 84 and CGCS2000 (whose
// coordinates RFC 7946 readers take as they are), the collection names its
// geodetic CRS in a "crs" member (GeoJsonDatumCode), as GDAL and QGIS read
// it: strict RFC 7946 readers take its coordinates for WGS 84 ones.
std::string ControlPointsGeoJson(const std::vector<ControlPointRow>& rows, const std::string& name,
                                 const projectinfo& projection, bool* replaced = nullptr);

// The EPSG code of the geodetic CRS the GeoJSON export names: Beijing 1954
// (4214) and Xian 1980 (4610); nothing for WGS 84 and CGCS2000.
std::optional<int> GeoJsonDatumCode(const projectinfo& projection);

// The residual table as CSV: a header row, then one line a point, lines
// ending in LF, a field with a comma, a quote, a line break or a blank at
// either end quoted as RFC 4180 quotes it. The columns are those of the
// GeoJSON properties, with longitude, latitude and ellipsoidal_height after
// the names; degrees and metres with the decimals given; empty fields where a
// value is unavailable.
std::string ResidualCsv(const std::vector<ControlPointRow>& rows, const Decimals& decimals);

}  // namespace quorvin

#endif  // QUORVIN_APPLY_EXPORTS_H_
