/*
 * Turns one calibration into text for other tools, working from the values passed in. The PROJ
 * pipeline chains geoid, projection, height and similarity as separate steps, while the WKT folds
 * the projection height and the similarity into one affine over the unenlarged grid. Both take the
 * similarity's constants from the same helper, so a change there moves both exports together. The
 * ellipsoid is looked up in one table by its constants, not its spelling. GeoJSON and CSV walk the
 * same control point rows and show a missing number as null or as an empty field. A refused export
 * sets the error and leaves the text untouched.
 */
#include "apply/Exports.h"

#include <algorithm>
#include <cmath>

#include "geodesy/Ellipsoid.h"
#include "results/ParameterText.h"
#include "text/Quoting.h"
#include "text/TextEncoding.h"
#include "text/Translate.h"

namespace quorvin {

namespace {

// How a WKT or PROJ string names each ellipsoid the program knows, with its
// inverse flattening as registered (the program's flattening is the double
// of its reciprocal).
struct EllipsoidDefinition {
  // Handed to SelectEllipsoid so that DefinitionOf can compare constants; it is not written to an
  // export.
  const char* quorvinName;  // the first of the program's spellings
  // Kept as text so that +rf and ELLIPSOID carry these digits as they stand; inverting the
  // program's rounded flattening could print a neighbouring value.
  const char* inverseFlattening;
  const char* geographicName;  // EPSG's geographic 2D CRS
  // Written as the ID of the WKT's BASEGEOGCRS, and also what GeoJsonDatumCode tests to decide
  // whether the GeoJSON needs a "crs" member.
  int geographicCode;
  const char* datumName;
  const char* ellipsoidName;
  const char* shortName;  // in a projected CRS's name
};

// DefinitionOf falls back on index 3, so WGS84 has to stay the fourth row; a row inserted above it
// needs that index changed too.
constexpr EllipsoidDefinition kDefinitions[] = {
    {"CGCS2000", "298.257222101", "China Geodetic Coordinate System 2000", 4490, "China 2000",
     "CGCS2000", "CGCS2000"},
    {"XIAN80", "298.257", "Xian 1980", 4610, "Xian 1980", "IAG 1975", "Xian 1980"},
    {"BJ54", "298.3", "Beijing 1954", 4214, "Beijing 1954", "Krassowsky 1940", "Beijing 1954"},
    {"WGS84", "298.257223563", "WGS 84", 4326, "World Geodetic System 1984", "WGS 84", "WGS 84"},
};

// The definition of the ellipsoid a name selects (an unknown name projects
// on WGS 84, as the program does).
const EllipsoidDefinition& DefinitionOf(const std::string& name) {
  // Resolving the name to constants first lets every spelling that SelectEllipsoid accepts find
  // its row without being listed in the table.
  const EllipsoidConstants selected = SelectEllipsoid(name);
  for (const EllipsoidDefinition& d : kDefinitions) {
    const EllipsoidConstants e = SelectEllipsoid(d.quorvinName);
    // Exact comparison of doubles works because both sides come from SelectEllipsoid. Both
    // constants are needed: CGCS2000 and WGS 84 share the semi-major axis 6378137 m and differ
    // only in the flattening.
    if (e.a == selected.a && e.f == selected.f) return d;
  }
  return kDefinitions[3];
}

// JSON has no notation for NaN or infinity, so they become the word null, which the GeoJSON can
// hold as a value. NumberWithDecimals looks for that word so as not to pad it.
std::string Number(double value) {
  if (!std::isfinite(value)) return "null";
  std::string text;
  AppendShortest(value, &text);
  return text;
}

// The shortest text with at least `decimals` decimals.
std::string NumberWithDecimals(double value, int decimals) {
  std::string text = Number(value);
  if (text == "null") return text;
  const std::size_t point = text.find('.');
  // Counts the digits after the point to know how many zeros are missing: with 9 decimals asked,
  // 116.5 has 1 and gets 8 more, 116 has none and gets a point and 9. A longer number is never
  // cut, since the count of zeros stops at 0.
  const int have = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
  if (point == std::string::npos) text += '.';
  text.append(static_cast<std::size_t>(std::max(0, decimals - have)), '0');
  return text;
}

// degrees as "116E", "27.5W".
std::string MeridianText(double degrees) {
  return Number(std::fabs(degrees)) + (degrees < 0 ? "W" : "E");
}

std::string LatitudeText(double degrees) {
  return Number(std::fabs(degrees)) + (degrees < 0 ? "S" : "N");
}

// bytes with every byte that is not part of valid UTF-8 replaced by U+FFFD;
// *replaced set when one was.
std::string ValidUtf8(const std::string& bytes, bool* replaced) {
  // The flag is only ever set, never cleared, so a caller can pass the same one for many texts and
  // learn at the end whether any was changed. It has to start as false.
  if (IsValidUtf8(bytes)) return bytes;
  *replaced = true;
  return ReplaceInvalidUtf8(bytes);
}

// An empty text passes, which is why WktCrs tests for that separately. The walk goes sequence by
// sequence, so a continuation byte is not mistaken for a character of its own.
bool IsUtf8WithoutControls(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = Utf8SequenceLength(bytes, i);
    if (length == 0) return false;
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (length == 1 && (c < 0x20 || c == 0x7F)) return false;
    i += length;
  }
  return true;
}

// A WKT quoted text: double quotes doubled.
std::string WktQuoted(const std::string& text) {
  // WKT has no backslash escapes, so a quote inside the text is written twice: 5" pipe becomes
  // "5"" pipe".
  std::string quoted = "\"";
  for (char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

// The projection's name when it is no registered CRS.
std::string GridName(const projectinfo& p) {
  std::string name = std::string(DefinitionOf(p.ellipsoidName).shortName) + " / Gauss-Kruger CM " +
                     MeridianText(p.centralMeridian);
  // Only values that differ from the usual ones (origin latitude 0, false easting 500000, false
  // northing 0) are added, so a common grid keeps a short name and an unusual one can still be
  // told from it.
  if (p.originLatitude != 0) name += ", origin " + LatitudeText(p.originLatitude);
  if (p.falseEasting != 500000) name += ", false easting " + Number(p.falseEasting) + " m";
  if (p.falseNorthing != 0) name += ", false northing " + Number(p.falseNorthing) + " m";
  return name;
}

std::string CsvField(const std::string& text) {
  // The test for an empty text must come before front() and back(), which are undefined on an
  // empty string. An empty field is written as nothing, without quotes.
  if (text.find_first_of(",\"\r\n") == std::string::npos &&
      (text.empty() || (text.front() != ' ' && text.back() != ' '))) {
    return text;
  }
  std::string quoted = "\"";
  for (char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

}  // namespace

// The match is exact and case-sensitive. On failure *kind keeps its old value, so the caller must
// look at the result before using it.
bool ParseExportKind(const std::string& text, ExportKind* kind, std::string* error) {
  if (text == "proj") {
    *kind = ExportKind::kProj;
  } else if (text == "wkt") {
    *kind = ExportKind::kWkt;
  } else if (text == "geojson") {
    *kind = ExportKind::kGeoJson;
  } else if (text == "csv") {
    *kind = ExportKind::kCsv;
  } else {
    *error = Msg("{value} is none of proj, wkt, geojson and csv")
                 .With("value", JsonQuoted(text))
                 .Translated();
    return false;
  }
  return true;
}

// The similarity turns and scales about its start point and then shifts; PROJ's helmert works
// about the origin, so the start point is multiplied out into the constants. With Startx 500000,
// Offsetx 10, Scale 1.00001 and no rotation, x = 500010 - 500005 = 5, and E = 500000 gives 5 +
// 500005 = 500010, the start point plus its offset.
HelmertStep HelmertOf(const SimilarityParameters& p) {
  // The similarity's own angle, as ApplySimilarity computes it.
  const double theta = p.Rotate * 3.141592653589793 / 180.0;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  HelmertStep step;
  step.scale = p.Scale;
  step.thetaArcSeconds = p.Rotate * 3600;
  step.x = (p.Offsetx + p.Startx) - p.Scale * (c * p.Startx + s * p.Starty);
  step.y = (p.Offsety + p.Starty) - p.Scale * (c * p.Starty - s * p.Startx);
  return step;
}

PlaneStep PlaneStepOf(const InclinedPlaneParameters& p) {
  PlaneStep step;
  step.s31 = p.ppmE / 1000000.0;
  step.s32 = p.ppmN / 1000000.0;
  step.zoff = p.altbase - step.s31 * p.Startx - step.s32 * p.Starty;
  return step;
}

// A slash marks a name given as a path, for which the place where the grid was found is used. A
// bare file name is left for PROJ to find on its own search path.
std::string PipelineGridName(const GeoidModel& geoid) {
  return geoid.grid.find('/') == std::string::npos ? geoid.grid : geoid.path;
}

bool ProjPipeline(const Calibration& calibration, std::string* text, std::string* error) {
  // Refused before any step is built, because a pipeline without the height model would run in
  // PROJ and give wrong heights with no sign of it.
  if (calibration.quadraticSurface) {
    *error =
        Tr("the calibration's height model is the quadratic surface, which no PROJ operation "
           "applies (PROJ's affine and vertical offset steps are linear in position): export the "
           "calibration with the inclined plane (--altfitdefine=TGO) or without a height fit, "
           "or apply it with quorvin-apply");
    return false;
  }
  const projectinfo& p = calibration.projection;
  const EllipsoidDefinition& definition = DefinitionOf(p.ellipsoidName);
  // Only the axis grows with the projection height. The tmerc step below pairs it with the inverse
  // flattening of the unenlarged ellipsoid, so the shape stays the same.
  const double a = EnlargedSemiMajorAxis(SelectEllipsoid(p.ellipsoidName), p.projectionHeight);
  std::string s = "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad";
  if (calibration.geoid) {
    const std::string grid = PipelineGridName(*calibration.geoid);
    // A blank would end the parameter and a comma would begin a second grid in the +grids list, so
    // such a name is refused, not escaped.
    if (grid.find_first_of(" \t\n\r,=+") != std::string::npos) {
      *error = Msg("the geoid grid {grid} holds a blank, comma, '=' or '+', which a PROJ "
                   "pipeline cannot carry in +grids: put the grid in PROJ's search path "
                   "(PROJ_DATA) and give it by its name, or at a path without them")
                   .With("grid", JsonQuoted(grid))
                   .Translated();
      return false;
    }
    // The height above the geoid: vgridshift subtracts the undulation going
    // forward (+multiplier=-1), and adds it back in the inverse.
    s += " +step +proj=vgridshift +grids=" + grid + " +multiplier=-1";
  }
  // The geoid step has to stand before this one because vgridshift looks up its grid by longitude
  // and latitude, which the projection replaces with easting and northing.
  s += " +step +proj=tmerc +lat_0=" + Number(p.originLatitude) +
       " +lon_0=" + Number(p.centralMeridian) + " +k=1 +x_0=" + Number(p.falseEasting) +
       " +y_0=" + Number(p.falseNorthing) + " +a=" + Number(a) +
       " +rf=" + definition.inverseFlattening;
  // The height step stands between projection and similarity because the plane's slopes apply to
  // the projected easting and northing, not to site coordinates. When a calibration holds both a
  // plane and a shift, only the plane is written.
  if (calibration.inclinedPlane) {
    const PlaneStep plane = PlaneStepOf(*calibration.inclinedPlane);
    s += " +step +proj=affine +s31=" + Number(plane.s31) + " +s32=" + Number(plane.s32) +
         " +zoff=" + Number(plane.zoff);
  } else if (calibration.heightShift) {
    // The height shift is the plane without slopes.
    s += " +step +proj=affine +zoff=" + Number(calibration.heightShift->shift);
  }
  // Without a similarity no step is written, and the projected coordinates pass on as they are.
  if (calibration.similarity) {
    const HelmertStep helmert = HelmertOf(*calibration.similarity);
    s += " +step +proj=helmert +x=" + Number(helmert.x) + " +y=" + Number(helmert.y) +
         " +s=" + Number(helmert.scale) + " +theta=" + Number(helmert.thetaArcSeconds);
  }
  if (calibration.unit != LocalUnit::kMetre) {
    // The models give metres; the site grid is in feet.
    const std::string unit = calibration.unit == LocalUnit::kFoot ? "ft" : "us-ft";
    // This must come last, since the constants of the steps before it are in metres. The height is
    // converted along with the horizontal coordinates.
    s += " +step +proj=unitconvert +xy_in=m +xy_out=" + unit + " +z_in=m +z_out=" + unit;
  }
  *text = s + "\n";
  return true;
}

// Combines two maps into one: the enlargement about the false origin, then the similarity. With k
// = 1.0001, false easting 500000 and no similarity, A1 = 1.0001 and A0 = -50, so E = 500000 stays
// 500000 and E = 510000 becomes 510001.
AffineTerms HorizontalAffineOf(const Calibration& calibration) {
  const projectinfo& p = calibration.projection;
  const EllipsoidConstants ellipsoid = SelectEllipsoid(p.ellipsoidName);
  const double enlarged = EnlargedSemiMajorAxis(ellipsoid, p.projectionHeight);
  // The enlarged grid is the grid scaled by k about its false origin:
  // E' = FE + k (E - FE), N' = FN + k (N - FN).
  const double k = enlarged / ellipsoid.a;
  // Negative for a positive projection height. Subtracting the axes before dividing keeps the
  // rounding of k out of this small number, which is then multiplied by the large false offsets.
  const double shrink = (ellipsoid.a - enlarged) / ellipsoid.a;  // 1 - k
  const double FE = p.falseEasting, FN = p.falseNorthing;
  // The defaults (scale 1, no shift, c = 1, s = 0) are the identity, so a calibration without a
  // similarity yields the enlargement alone.
  HelmertStep h;
  double c = 1, s = 0;
  if (calibration.similarity) {
    h = HelmertOf(*calibration.similarity);
    const double theta = calibration.similarity->Rotate * 3.141592653589793 / 180.0;
    c = std::cos(theta);
    s = std::sin(theta);
  }
  AffineTerms t;
  t.A1 = h.scale * c * k;
  t.A2 = h.scale * s * k;
  t.B1 = -h.scale * s * k;
  t.B2 = h.scale * c * k;
  t.A0 = h.x + h.scale * (c * FE * shrink + s * FN * shrink);
  t.B0 = h.y + h.scale * (c * FN * shrink - s * FE * shrink);
  return t;
}

bool WktCrs(const Calibration& calibration, const WktNames& names, std::string* text,
            std::string* error) {
  if (names.site.empty() || !IsUtf8WithoutControls(names.site)) {
    *error = Msg("the site grid's name {name} is empty, not UTF-8 or holds a control character "
                 "(give one with --name)")
                 .With("name", JsonQuoted(names.site))
                 .Translated();
    return false;
  }
  const projectinfo& p = calibration.projection;
  const EllipsoidDefinition& d = DefinitionOf(p.ellipsoidName);
  // The registered ellipsoid, not the enlarged one, is written, so that the base CRS stays on its
  // published datum; the affine terms carry the enlargement.
  const EllipsoidConstants e = SelectEllipsoid(p.ellipsoidName);
  AffineTerms t = HorizontalAffineOf(calibration);
  // A site grid in feet: the affine gives its coordinates in its unit.
  const double f = MetresPer(calibration.unit);
  // All six terms are divided, not just the shifts, because the grid's easting and northing go in
  // as metres and feet must come out. An unscaled grid in feet therefore has A1 = 1 / 0.3048,
  // about 3.28084.
  for (double* term : {&t.A0, &t.A1, &t.A2, &t.B0, &t.B1, &t.B2}) *term /= f;
  const std::string local = calibration.unit == LocalUnit::kFoot ? "LENGTHUNIT[\"foot\",0.3048]"
                            : calibration.unit == LocalUnit::kUsFoot
                                ? "LENGTHUNIT[\"US survey foot\",0.304800609601219]"
                                : "LENGTHUNIT[\"metre\",1]";
  // A registered CRS is given by its name here; its code appears only in the remark, and
  // BASEPROJCRS gets no ID.
  const std::string baseName = names.baseName.empty() ? GridName(p) : names.baseName;
  const std::string conversionName = "Gauss-Kruger CM " + MeridianText(p.centralMeridian);
  const std::string degree = "ANGLEUNIT[\"degree\",0.0174532925199433]";
  const std::string metre = "LENGTHUNIT[\"metre\",1]";
  const std::string coefficient = "SCALEUNIT[\"coefficient\",1]";
  // Each parameter ends in a comma unless it is the last, and always in a line break. The caller
  // removes that final break with pop_back before closing the enclosing brackets.
  auto parameter = [](const std::string& indent, const char* name, double value,
                      const std::string& unit, int code, bool last) {
    return indent + "PARAMETER[\"" + name + "\"," + Number(value) + ",\n" + indent + "    " + unit +
           ",\n" + indent + "    ID[\"EPSG\"," + std::to_string(code) + "]]" + (last ? "" : ",") +
           "\n";
  };

  std::string remark = "Site grid of a Quorvin calibration";
  if (!names.version.empty()) remark += " (Quorvin " + names.version + ")";
  remark += ": the Gauss-Kruger grid";
  if (names.baseCode != 0) remark += " EPSG:" + std::to_string(names.baseCode);
  // A height of a micrometre or less is left out of the remark only; HorizontalAffineOf still
  // includes it in the terms.
  if (std::fabs(p.projectionHeight) > 1e-6) {
    remark += " with the ellipsoid enlarged by the projection height of " +
              Number(p.projectionHeight) + " m";
  }
  if (calibration.similarity) {
    remark += ", then the horizontal similarity (scale " + Number(calibration.similarity->Scale) +
              ", rotation " + Number(calibration.similarity->Rotate * 3600) +
              " arc-seconds clockwise)";
  }
  remark += ". The affine terms apply to the easting and the northing of the grid.";
  if (calibration.geoid) {
    // WKT2 names a geoid in a vertical CRS (GEOIDMODEL), but the site's
    // heights are those above the geoid changed by the fitted height model,
    // which no CRS definition carries: the CRS stays horizontal.
    remark += " Heights are not part of this CRS: they are the heights above the geoid of " +
              PipelineGridName(*calibration.geoid) + " (SHA-256 " + calibration.geoid->sha256 +
              ")" +
              (calibration.HasHeightModel() ? " with the calibration's height model applied" : "") +
              ", which the PROJ pipeline of the calibration (quorvin-apply --export=proj) "
              "applies.";
  } else if (calibration.HasHeightModel()) {
    remark +=
        " Heights are not part of this CRS; the PROJ pipeline of the calibration "
        "(quorvin-apply --export=proj) applies its height model.";
  }

  std::string s;
  // The brackets are balanced by hand across these lines: a closing run at a line's end may end
  // several nested elements, so a line added or removed must keep the count.
  s += "DERIVEDPROJCRS[" + WktQuoted(names.site) + ",\n";
  s += "    BASEPROJCRS[" + WktQuoted(baseName) + ",\n";
  s += "        BASEGEOGCRS[\"" + std::string(d.geographicName) + "\",\n";
  s += "            DATUM[\"" + std::string(d.datumName) + "\",\n";
  s += "                ELLIPSOID[\"" + std::string(d.ellipsoidName) + "\"," + Number(e.a) + "," +
       d.inverseFlattening + ",\n";
  // The unit text brings its own closing bracket; the two added here close ELLIPSOID and DATUM.
  s += "                    " + metre + "]],\n";
  s += "            PRIMEM[\"Greenwich\",0,\n";
  s += "                " + degree + "],\n";
  s += "            ID[\"EPSG\"," + std::to_string(d.geographicCode) + "]],\n";
  s += "        CONVERSION[" + WktQuoted(conversionName) + ",\n";
  s += "            METHOD[\"Transverse Mercator\",\n";
  s += "                ID[\"EPSG\",9807]],\n";
  const std::string in = "            ";
  s += parameter(in, "Latitude of natural origin", p.originLatitude, degree, 8801, false);
  s += parameter(in, "Longitude of natural origin", p.centralMeridian, degree, 8802, false);
  s += parameter(in, "Scale factor at natural origin", 1, "SCALEUNIT[\"unity\",1]", 8805, false);
  s += parameter(in, "False easting", p.falseEasting, metre, 8806, false);
  s += parameter(in, "False northing", p.falseNorthing, metre, 8807, true);
  // Drops the line break after the last parameter so that the brackets closing CONVERSION and
  // BASEPROJCRS follow on the same line.
  s.pop_back();
  s += "]],\n";
  s += "    DERIVINGCONVERSION[" + WktQuoted(names.site + " calibration") + ",\n";
  s += "        METHOD[\"Affine parametric transformation\",\n";
  s += "            ID[\"EPSG\",9624]],\n";
  const std::string in2 = "        ";
  s += parameter(in2, "A0", t.A0, local, 8623, false);
  s += parameter(in2, "A1", t.A1, coefficient, 8624, false);
  s += parameter(in2, "A2", t.A2, coefficient, 8625, false);
  s += parameter(in2, "B0", t.B0, local, 8639, false);
  s += parameter(in2, "B1", t.B1, coefficient, 8640, false);
  s += parameter(in2, "B2", t.B2, coefficient, 8641, true);
  s.pop_back();
  s += "],\n";
  s += "    CS[Cartesian,2],\n";
  s += "        AXIS[\"easting (E)\",east,\n";
  s += "            ORDER[1],\n";
  s += "            " + local + "],\n";
  s += "        AXIS[\"northing (N)\",north,\n";
  s += "            ORDER[2],\n";
  s += "            " + local + "],\n";
  s += "    REMARK[" + WktQuoted(remark) + "]]\n";
  *text = s;
  return true;
}

// An empty result means that the collection needs no "crs" member.
std::optional<int> GeoJsonDatumCode(const projectinfo& projection) {
  const EllipsoidDefinition& d = DefinitionOf(projection.ellipsoidName);
  // RFC 7946 coordinates are WGS 84's; CGCS2000's differ from them by
  // centimetres at most, as the GIS treat both.
  if (d.geographicCode == 4326 || d.geographicCode == 4490) return std::nullopt;
  return d.geographicCode;
}

std::string ControlPointsGeoJson(const std::vector<ControlPointRow>& rows, const std::string& name,
                                 const projectinfo& projection, bool* replaced) {
  // A local flag collects the replacements because the caller may pass a null pointer for
  // replaced.
  bool anyReplaced = false;
  auto quoted = [&anyReplaced](const std::string& bytes) {
    return JsonQuoted(ValidUtf8(bytes, &anyReplaced));
  };
  // The member pointer picks the component, so one helper serves east, north, size and up. Both an
  // unavailable residual and one that is not finite come out as null.
  auto value = [](const Residual& r, double Residual::*member) {
    return r.available ? Number(r.*member) : std::string("null");
  };
  std::string s = "{\"type\":\"FeatureCollection\",\"name\":" + quoted(name);
  if (const std::optional<int> code = GeoJsonDatumCode(projection)) {
    // Another datum names its geodetic CRS, as GDAL and QGIS read it, so
    // that its points are not taken for WGS 84 ones.
    s += ",\"crs\":{\"type\":\"name\",\"properties\":{\"name\":\"urn:ogc:def:crs:EPSG::" +
         std::to_string(*code) + "\"}}";
  }
  s += ",\"features\":[\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The feature's id is the row's position counted from 1, so it follows the order of rows and
    // is not tied to the point's name.
    const ControlPointRow& row = rows[i];
    const ControlPointRow& p = row;
    s += "{\"type\":\"Feature\",\"id\":" + std::to_string(i + 1) + ",\"geometry\":";
    // One bad coordinate is enough to drop the whole geometry, as a position cannot hold null. The
    // feature itself stays, with its properties, so the number of features equals the number of
    // rows.
    if (std::isfinite(p.geodetic.longitude) && std::isfinite(p.geodetic.latitude) &&
        std::isfinite(p.geodetic.height)) {
      s += "{\"type\":\"Point\",\"coordinates\":[" + NumberWithDecimals(p.geodetic.longitude, 9) +
           "," + NumberWithDecimals(p.geodetic.latitude, 9) + "," +
           NumberWithDecimals(p.geodetic.height, 9) + "]}";
    } else {
      s += "null";
    }
    s += ",\"properties\":{\"name\":" + quoted(p.name) + ",\"local_name\":" + quoted(p.localName) +
         ",\"easting\":" + Number(p.local.easting) + ",\"northing\":" + Number(p.local.northing) +
         ",\"height\":" + Number(p.local.height) + ",\"use\":" + quoted(UseText(p.use)) +
         ",\"residual_east\":" + value(row.horizontal, &Residual::east) +
         ",\"residual_north\":" + value(row.horizontal, &Residual::north) +
         ",\"residual_horizontal\":" + value(row.horizontal, &Residual::size) +
         ",\"residual_height\":" + value(row.height, &Residual::up) +
         ",\"check_east\":" + value(row.horizontalCheck, &Residual::east) +
         ",\"check_north\":" + value(row.horizontalCheck, &Residual::north) +
         ",\"check_horizontal\":" + value(row.horizontalCheck, &Residual::size) +
         ",\"check_height\":" + value(row.heightCheck, &Residual::up) + "}}";
    // JSON allows no comma after the last element. With no rows the loop writes nothing and the
    // array is still valid.
    s += i + 1 < rows.size() ? ",\n" : "\n";
  }
  s += "]}\n";
  if (replaced != nullptr) *replaced = anyReplaced;
  return s;
}

std::string ResidualCsv(const std::vector<ControlPointRow>& rows, const Decimals& decimals) {
  // A value that is not finite gives an empty field, not a word, so a spreadsheet column stays
  // numeric. The degrees flag matters only for fixed decimals: angles and lengths then get
  // separate counts.
  auto number = [&decimals](double value, bool degrees) {
    std::string text;
    if (!std::isfinite(value)) return text;
    if (decimals.shortest) {
      AppendShortest(value, &text);
    } else {
      AppendFixed(value, degrees ? decimals.degrees : decimals.metres, &text);
    }
    return text;
  };
  auto value = [&number](const Residual& r, double Residual::*member) {
    return r.available ? number(r.*member, false) : std::string();
  };
  // The header and the row below are matched by position alone, so a column added to one must be
  // added at the same place in the other.
  std::string s =
      "name,local_name,longitude,latitude,ellipsoidal_height,easting,northing,height,use,"
      "residual_east,residual_north,residual_horizontal,residual_height,"
      "check_east,check_north,check_horizontal,check_height\n";
  for (const ControlPointRow& row : rows) {
    const ControlPointRow& p = row;
    // Names keep their bytes here, whereas the GeoJSON replaces those that are not UTF-8; CsvField
    // only adds quotes.
    s += CsvField(p.name) + "," + CsvField(p.localName) + "," + number(p.geodetic.longitude, true) +
         "," + number(p.geodetic.latitude, true) + "," + number(p.geodetic.height, false) + "," +
         number(p.local.easting, false) + "," + number(p.local.northing, false) + "," +
         number(p.local.height, false) + "," + UseText(p.use) + "," +
         value(row.horizontal, &Residual::east) + "," + value(row.horizontal, &Residual::north) +
         "," + value(row.horizontal, &Residual::size) + "," + value(row.height, &Residual::up) +
         "," + value(row.horizontalCheck, &Residual::east) + "," +
         value(row.horizontalCheck, &Residual::north) + "," +
         value(row.horizontalCheck, &Residual::size) + "," + value(row.heightCheck, &Residual::up) +
         "\n";
  }
  return s;
}

}  // namespace quorvin
