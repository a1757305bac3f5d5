/*
 * Turns the text of an EPSG code into the parameters of a Gauss-Kruger grid by querying PROJ's
 * database and refusing any grid the projector's parameters could not express.
 * LookUpGaussKrugerCrs runs a chain of checks, from the form of the text through deprecation, kind
 * of CRS, method, scale, units and prime meridian to the datum; the first that fails writes *error
 * and returns false. *crs is assigned only after the last check, so a refusal leaves it as it was.
 * Each look-up creates its own PROJ context, declared before the objects made from it so that they
 * are destroyed first.
 */
#include "crs/CrsLookup.h"

#include <proj.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "crs/ProjLibrary.h"
#include "geodesy/Ellipsoid.h"
#include "text/Terminal.h"
#include "text/Translate.h"

namespace quorvin {

namespace {

// The datums whose grids a code may name, with the ellipsoid Quorvin gives
// them by name.
struct KnownDatum {
  const char* code;       // EPSG code of the datum (or datum ensemble)
  const char* ellipsoid;  // Quorvin's name
};
// Matched by code, not by name. A datum that is not listed is refused even when its ellipsoid is
// identical, because the same ellipsoid placed on another datum gives different coordinates for
// the same point on the ground.
constexpr KnownDatum kKnownDatums[] = {
    {"1043", "CGCS2000"},  // China 2000
    {"6610", "XIAN80"},    // Xian 1980
    {"6214", "BJ54"},      // Beijing 1954
    {"6326", "WGS84"},     // World Geodetic System 1984 ensemble
};

// Quorvin's ellipsoid names, each once, for an ellipsoid of another datum.
constexpr const char* kEllipsoidNames[] = {"CGCS2000", "XIAN80", "BJ54", "WGS84"};

// EPSG's parameter codes of the transverse Mercator.
constexpr const char* kLatitudeOfOrigin = "8801";
constexpr const char* kLongitudeOfOrigin = "8802";
constexpr const char* kScaleFactor = "8805";
constexpr const char* kFalseEasting = "8806";
constexpr const char* kFalseNorthing = "8807";

constexpr double kDegree = 3.14159265358979323846 / 180;

// PROJ may return a null pointer for a name or code it does not have, and std::string must not be
// built from one.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

// Compares the axis to a micrometre and the flattening as f, not 1/f. WGS 84 and CGCS2000 share a
// = 6378137 m and differ in f by only about 1.6e-11, which the tolerance of 1e-15 still tells
// apart. The test for a positive value keeps the division from zero and rejects a sphere, for
// which PROJ reports 0.
bool SameEllipsoid(const EllipsoidConstants& ours, double a, double inverseFlattening) {
  return std::fabs(ours.a - a) <= 1e-6 && inverseFlattening > 0 &&
         std::fabs(ours.f - 1 / inverseFlattening) <= 1e-15;
}

// The phrases carry their article because they are set into the middle of the refusal "{crs} is
// {type}, not a projected grid".
Message TypeName(PJ_TYPE type) {
  switch (type) {
    case PJ_TYPE_GEOGRAPHIC_2D_CRS:
      return Msg("a geographic 2D CRS");
    case PJ_TYPE_GEOGRAPHIC_3D_CRS:
      return Msg("a geographic 3D CRS");
    case PJ_TYPE_GEOGRAPHIC_CRS:
      return Msg("a geographic CRS");
    case PJ_TYPE_GEOCENTRIC_CRS:
      return Msg("a geocentric CRS");
    case PJ_TYPE_GEODETIC_CRS:
      return Msg("a geodetic CRS");
    case PJ_TYPE_VERTICAL_CRS:
      return Msg("a vertical CRS");
    case PJ_TYPE_COMPOUND_CRS:
      return Msg("a compound CRS");
    case PJ_TYPE_ENGINEERING_CRS:
      return Msg("an engineering CRS");
    case PJ_TYPE_BOUND_CRS:
      return Msg("a bound CRS");
    case PJ_TYPE_TEMPORAL_CRS:
      return Msg("a temporal CRS");
    default:
      return Msg("no projected CRS");
  }
}

// A parameter of a conversion, in degrees (angles) or metres and unity
// (lengths, scales) as its unit category says.
struct Parameter {
  // To be tested before value is used: a missing parameter leaves value at 0, which is also a
  // perfectly good origin latitude or false northing.
  bool found = false;
  double value = 0.0;
  std::string unitName;
  bool metre = true;  // for a length: its unit is the metre
};

// Searches the conversion's parameters for the first one with the given EPSG code, so neither
// their order nor their names matter. The value comes back already converted to degrees, metres or
// unity.
Parameter FindParameter(PJ_CONTEXT* context, const PJ* conversion, const char* epsgCode) {
  Parameter parameter;
  const int count = Proj().proj_coordoperation_get_param_count(context, conversion);
  for (int i = 0; i < count; ++i) {
    const char* name = nullptr;
    const char* authority = nullptr;
    const char* code = nullptr;
    double value = 0;
    const char* valueText = nullptr;
    double factor = 1;
    const char* unitName = nullptr;
    const char* unitAuthority = nullptr;
    const char* unitCode = nullptr;
    const char* unitCategory = nullptr;
    if (!Proj().proj_coordoperation_get_param(context, conversion, i, &name, &authority, &code,
                                              &value, &valueText, &factor, &unitName,
                                              &unitAuthority, &unitCode, &unitCategory)) {
      // A parameter PROJ cannot describe is passed over. If it was the one sought, found stays
      // false and the look-up refuses the grid.
      continue;
    }
    if (Text(authority) != "EPSG" || Text(code) != epsgCode) continue;
    parameter.found = true;
    parameter.unitName = Text(unitName);
    const std::string category = Text(unitCategory);
    if (category == "angular") {
      // Degrees as they stand; another angular unit through radians.
      const bool degree =
          Text(unitAuthority) == "EPSG" && (Text(unitCode) == "9102" || Text(unitCode) == "9122");
      // A value in degrees is not sent through radians, so that 114 stays exactly 114 and is
      // written that way in flags. An angle of 50 grads, with a factor of about 0.015708, becomes
      // 0.785398 radians and then 45 degrees.
      parameter.value = degree ? value : value * factor / kDegree;
    } else {
      parameter.value = value * factor;
      // A length in another unit is converted and still marked here, so that the look-up can
      // refuse it. A scale is not linear and leaves the mark true.
      parameter.metre = category != "linear" || factor == 1.0;
    }
    return parameter;
  }
  return parameter;
}

}  // namespace

std::string ShortDecimal(double value) {
  // Room for the longest text written below: a sign, "0.", 340 decimals and the terminator, or the
  // 309 digits of the largest double with one decimal.
  char text[400];
  // Whole numbers are written directly, since %g would give 38500000 as 3.85e+07 and the fixed
  // form below would then add ".0". Below 1e15 a double holds each whole number exactly.
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    // Negative zero compares equal to 0 and is written as "0", not "-0".
    std::snprintf(text, sizeof text, "%.0f", value == 0 ? 0.0 : value);
    return text;
  }
  // Takes the first precision that reads back as the same double, hence the shortest text: 0.9996
  // rounds to 1 with up to three digits and is exact with four. Seventeen significant digits are
  // enough for any finite double.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  // %g turns to an exponent for small and large values. 0.00002 comes out as 2e-05 above, and the
  // loop here stops at five decimals with 0.00002.
  if (std::strchr(text, 'e') != nullptr) {
    // Far from 1: fixed decimals enough to read back.
    for (int decimals = 1; decimals <= 340; ++decimals) {
      std::snprintf(text, sizeof text, "%.*f", decimals, value);
      if (std::strtod(text, nullptr) == value) break;
    }
  }
  return text;
}

bool ParseEpsgCode(const std::string& text, int* code, std::string* error) {
  const std::size_t colon = text.find(':');
  // The colon at index 4 guarantees the four letters read below and keeps substr(5) in range; for
  // "EPSG:" it yields no digits, which is refused next.
  bool ok = colon == 4;
  if (ok) {
    for (std::size_t i = 0; i < 4; ++i) {
      // The cast is needed because toupper is undefined for a negative char, which a byte outside
      // ASCII can be.
      ok = ok && std::toupper(static_cast<unsigned char>(text[i])) == "EPSG"[i];
    }
  }
  const std::string digits = ok ? text.substr(5) : std::string();
  // Nine digits reach at most 999999999, which fits a 32-bit int, so atoi cannot overflow.
  // Refusing a leading zero also excludes code 0 and leaves one spelling for each number.
  ok = ok && !digits.empty() && digits.size() <= 9 && digits[0] != '0';
  // Checked in full because atoi stops at the first other character and would read "4526x" as
  // 4526.
  for (char c : digits) ok = ok && std::isdigit(static_cast<unsigned char>(c));
  if (!ok) {
    *error = Msg("\"{text}\" is not an EPSG code of the form EPSG:NNNN (EPSG:4526, say)")
                 .With("text", FromTerminal(text))
                 .Translated();
    return false;
  }
  *code = std::atoi(digits.c_str());
  return true;
}

std::string ProjLibraryVersion() {
  if (!Proj().loaded) return "";
  const PJ_INFO info = Proj().proj_info();
  return std::to_string(info.major) + "." + std::to_string(info.minor) + "." +
         std::to_string(info.patch);
}

bool LookUpGaussKrugerCrs(const std::string& text, GaussKrugerCrs* crs, std::string* error) {
  int code = 0;
  if (!ParseEpsgCode(text, &code, error)) return false;
  // Rebuilt from the number, so that messages show EPSG:4526 even when epsg:4526 was typed.
  const std::string id = "EPSG:" + std::to_string(code);

  // Has to come before the first call into PROJ, whose functions are reached through the loaded
  // library.
  if (!Proj().loaded) {
    *error = Msg("cannot look up {id}: {failure}")
                 .With("id", id)
                 .With("failure", Proj().failure)
                 .Translated();
    return false;
  }
  ProjContext context(Proj().proj_context_create());
  if (!context) {
    *error = Msg("cannot start PROJ to look up {id}").With("id", id).Translated();
    return false;
  }
  std::string lastMessage;
  // The context keeps the address of lastMessage, so the string must stay in place while PROJ is
  // called. The test for "not found" below reads what was logged there.
  Proj().proj_log_func(context.get(), &lastMessage, KeepLastProjMessage);

  const std::string codeText = std::to_string(code);
  // The category confines the search to CRSs, because EPSG may use the same number for a datum, an
  // ellipsoid or an operation.
  ProjObject object(Proj().proj_create_from_database(context.get(), "EPSG", codeText.c_str(),
                                                     PJ_CATEGORY_CRS, 0, nullptr));
  if (!object) {
    // Separates an unknown code from a database that cannot be read, whose message is quoted
    // instead. A failure without any message counts as an unknown code.
    if (lastMessage.find("not found") != std::string::npos || lastMessage.empty()) {
      *error = Msg("{id} is not a CRS in PROJ's database (PROJ {version})")
                   .With("id", id)
                   .With("version", ProjLibraryVersion())
                   .Translated();
    } else {
      *error = Msg("cannot look up {id} in PROJ's database: {message}")
                   .With("id", id)
                   .With("message", lastMessage)
                   .Translated();
    }
    return false;
  }
  const std::string name = Text(Proj().proj_get_name(object.get()));
  const std::string described = id + " (" + name + ")";

  // A deprecated code is refused even when its grid could be used. This comes before the check of
  // the type, so a deprecated geographic CRS is reported as deprecated.
  if (Proj().proj_is_deprecated(object.get())) {
    std::string replacement;
    ProjObjectList list(Proj().proj_get_non_deprecated(context.get(), object.get()));
    const int count = list ? Proj().proj_list_get_count(list.get()) : 0;
    for (int i = 0; i < count; ++i) {
      ProjObject candidate(Proj().proj_list_get(context.get(), list.get(), i));
      if (!candidate) continue;
      const std::string one = Text(Proj().proj_get_id_auth_name(candidate.get(), 0)) + ":" +
                              Text(Proj().proj_get_id_code(candidate.get(), 0)) + " (" +
                              Text(Proj().proj_get_name(candidate.get())) + ")";
      // Joins the replacements one at a time: "A", then "A or B", then "A or B or C".
      replacement =
          replacement.empty()
              ? one
              : Msg("{some} or {one}").With("some", replacement).With("one", one).Translated();
    }
    *error = (replacement.empty()
                  ? Msg("{crs} is deprecated in EPSG's register")
                  : Msg("{crs} is deprecated in EPSG's register; it is replaced by {replacement}")
                        .With("replacement", replacement))
                 .With("crs", described)
                 .Translated();
    return false;
  }

  const PJ_TYPE type = Proj().proj_get_type(object.get());
  if (type != PJ_TYPE_PROJECTED_CRS) {
    *error = Msg("{crs} is {type}, not a projected grid")
                 .With("crs", described)
                 .With("type", TypeName(type))
                 .Translated();
    return false;
  }

  ProjObject conversion(Proj().proj_crs_get_coordoperation(context.get(), object.get()));
  const char* methodName = nullptr;
  const char* methodAuthority = nullptr;
  const char* methodCode = nullptr;
  // A null conversion ends the condition before PROJ is asked about it.
  if (!conversion ||
      !Proj().proj_coordoperation_get_method_info(context.get(), conversion.get(), &methodName,
                                                  &methodAuthority, &methodCode)) {
    *error = Msg("cannot read the projection of {crs} from PROJ's database")
                 .With("crs", described)
                 .Translated();
    return false;
  }
  // Compared by EPSG's method code, not by name. Variants such as the south-orientated transverse
  // Mercator have codes of their own and are refused here.
  if (Text(methodAuthority) != "EPSG" || Text(methodCode) != "9807") {
    *error = Msg("{crs} uses the {method} projection; Quorvin projects with the transverse "
                 "Mercator (Gauss-Kruger) only")
                 .With("crs", described)
                 .With("method", Text(methodName))
                 .Translated();
    return false;
  }

  const Parameter scale = FindParameter(context.get(), conversion.get(), kScaleFactor);
  const Parameter latitude = FindParameter(context.get(), conversion.get(), kLatitudeOfOrigin);
  const Parameter longitude = FindParameter(context.get(), conversion.get(), kLongitudeOfOrigin);
  const Parameter easting = FindParameter(context.get(), conversion.get(), kFalseEasting);
  const Parameter northing = FindParameter(context.get(), conversion.get(), kFalseNorthing);
  // All five must be present, since a default of 0 would otherwise pass for a real latitude or
  // offset.
  if (!scale.found || !latitude.found || !longitude.found || !easting.found || !northing.found) {
    *error = Msg("cannot read the transverse Mercator parameters of {crs} from PROJ's database")
                 .With("crs", described)
                 .Translated();
    return false;
  }
  // Written as a negated comparison so that a NaN is refused too. The tolerance only absorbs
  // rounding: UTM's 0.9996 is off by 4e-4.
  if (!(std::fabs(scale.value - 1) <= 1e-12)) {
    *error = Msg("{crs} has the scale factor {scale} on its central meridian; Quorvin's "
                 "Gauss-Kruger grids have scale 1 there")
                 .With("crs", described)
                 .With("scale", ShortDecimal(scale.value))
                 .Translated();
    return false;
  }

  // Every axis and offset in metres.
  ProjObject system(Proj().proj_crs_get_coordinate_system(context.get(), object.get()));
  // A coordinate system that cannot be read counts as having no axes and is refused by the next
  // test.
  const int axes = system ? Proj().proj_cs_get_axis_count(context.get(), system.get()) : 0;
  if (axes != 2) {
    *error = Msg("cannot read the axes of {crs} from PROJ's database")
                 .With("crs", described)
                 .Translated();
    return false;
  }
  bool northingFirst = false;
  for (int i = 0; i < axes; ++i) {
    const char* axisName = nullptr;
    const char* abbreviation = nullptr;
    const char* direction = nullptr;
    double factor = 1;
    const char* unitName = nullptr;
    const char* unitAuthority = nullptr;
    const char* unitCode = nullptr;
    Proj().proj_cs_get_axis_info(context.get(), system.get(), i, &axisName, &abbreviation,
                                 &direction, &factor, &unitName, &unitAuthority, &unitCode);
    // The factor converts the axis unit to metres, so a grid in international feet has 0.3048 and
    // is refused. The metre's own factor is exactly 1, which allows an exact comparison.
    if (factor != 1.0) {
      *error = Msg("{crs} counts its coordinates in {unit}; Quorvin's grids are in metres")
                   .With("crs", described)
                   .With("unit", Text(unitName))
                   .Translated();
      return false;
    }
    // Only recorded for the caller: the parameters keep their meaning and nothing is swapped.
    if (i == 0) northingFirst = Text(direction) == "north";
  }
  // FindParameter has already scaled both offsets to metres, but a grid defined in another unit is
  // refused all the same.
  if (!easting.metre || !northing.metre) {
    *error = Msg("{crs} gives its false offsets in {unit}; Quorvin's grids are in metres")
                 .With("crs", described)
                 .With("unit", easting.unitName)
                 .Translated();
    return false;
  }

  ProjObject primeMeridian(Proj().proj_get_prime_meridian(context.get(), object.get()));
  double meridianLongitude = 0, meridianFactor = 1;
  const char* meridianUnit = nullptr;
  if (!primeMeridian ||
      !Proj().proj_prime_meridian_get_parameters(
          context.get(), primeMeridian.get(), &meridianLongitude, &meridianFactor, &meridianUnit)) {
    *error = Msg("cannot read the prime meridian of {crs} from PROJ's database")
                 .With("crs", described)
                 .Translated();
    return false;
  }
  // A central meridian counted from Paris would lie about 2.34 degrees off if taken as counted
  // from Greenwich. Zero is zero in any angular unit, so the unit and factor need not be looked
  // at.
  if (meridianLongitude != 0) {
    *error = Msg("{crs} counts longitudes from the {meridian} meridian; Quorvin counts them "
                 "from Greenwich")
                 .With("crs", described)
                 .With("meridian", Text(Proj().proj_get_name(primeMeridian.get())))
                 .Translated();
    return false;
  }

  // The datum (or datum ensemble) and its ellipsoid.
  ProjObject datum(Proj().proj_crs_get_datum(context.get(), object.get()));
  // PROJ gives no single datum for a CRS defined on an ensemble, as WGS 84 is, so the ensemble
  // takes its place.
  if (!datum) datum.reset(Proj().proj_crs_get_datum_ensemble(context.get(), object.get()));
  ProjObject ellipsoid(Proj().proj_get_ellipsoid(context.get(), object.get()));
  double a = 0, b = 0, inverseFlattening = 0;
  int minorComputed = 0;
  if (!datum || !ellipsoid ||
      !Proj().proj_ellipsoid_get_parameters(context.get(), ellipsoid.get(), &a, &b, &minorComputed,
                                            &inverseFlattening)) {
    *error = Msg("cannot read the datum of {crs} from PROJ's database")
                 .With("crs", described)
                 .Translated();
    return false;
  }
  const std::string datumName = Text(Proj().proj_get_name(datum.get()));
  // A code from another authority is dropped, so that equal digits there cannot pass for an EPSG
  // datum.
  const std::string datumCode = Text(Proj().proj_get_id_auth_name(datum.get(), 0)) == "EPSG"
                                    ? Text(Proj().proj_get_id_code(datum.get(), 0))
                                    : std::string();
  const std::string ellipsoidName = Text(Proj().proj_get_name(ellipsoid.get()));

  const KnownDatum* known = nullptr;
  // Iterates by reference, because known must point into the table and stay valid after the loop.
  for (const KnownDatum& candidate : kKnownDatums) {
    if (datumCode == candidate.code) known = &candidate;
  }
  // The grid is refused in either case below; the ellipsoid is compared only to choose the
  // message. GRS 1980, with a = 6378137 m and 1/f = 298.257222101, matches CGCS2000, so a grid on
  // it is answered with the flags that would reproduce its projection.
  if (known == nullptr) {
    const char* sameEllipsoid = nullptr;
    for (const char* candidate : kEllipsoidNames) {
      if (SameEllipsoid(SelectEllipsoid(candidate), a, inverseFlattening)) {
        sameEllipsoid = candidate;
        break;
      }
    }
    if (sameEllipsoid != nullptr) {
      *error =
          Msg("{crs} is on the datum {datum}, not on CGCS2000, Xian 1980, Beijing 1954 or "
              "WGS 84; its ellipsoid, {ellipsoid}, has the axis and flattening of Quorvin's "
              "{same}, so if this grid is what you mean, give its projection flags "
              "instead: {flags}")
              .With("crs", described)
              .With("datum", datumName)
              .With("ellipsoid", ellipsoidName)
              .With("same", sameEllipsoid)
              .With("flags", std::string("--ellipsoid=") + sameEllipsoid +
                                 " --centralMeridianLongitude=" + ShortDecimal(longitude.value) +
                                 " --centralOriginLatitude=" + ShortDecimal(latitude.value) +
                                 " --xoffset=" + ShortDecimal(easting.value) +
                                 " --yoffset=" + ShortDecimal(northing.value))
              .Translated();
    } else {
      *error = Msg("{crs} is on the datum {datum}, not on CGCS2000, Xian 1980, Beijing 1954 or "
                   "WGS 84, and its ellipsoid, {ellipsoid} (a = {a} m, 1/f = {f}), is none that "
                   "Quorvin knows")
                   .With("crs", described)
                   .With("datum", datumName)
                   .With("ellipsoid", ellipsoidName)
                   .With("a", ShortDecimal(a))
                   .With("f", ShortDecimal(inverseFlattening))
                   .Translated();
    }
    return false;
  }
  // The datum's code alone is not enough: Quorvin projects with its own constants, so coordinates
  // would be shifted without notice if PROJ's database described a different ellipsoid.
  if (!SameEllipsoid(SelectEllipsoid(known->ellipsoid), a, inverseFlattening)) {
    *error = Msg("{crs}: PROJ's database gives its ellipsoid {ellipsoid} as a = {a} m, 1/f = "
                 "{f}, which is not {known} as Quorvin knows it")
                 .With("crs", described)
                 .With("ellipsoid", ellipsoidName)
                 .With("a", ShortDecimal(a))
                 .With("f", ShortDecimal(inverseFlattening))
                 .With("known", known->ellipsoid)
                 .Translated();
    return false;
  }

  GaussKrugerCrs result;
  result.code = code;
  result.name = name;
  result.datum = datumName;
  // Quorvin's name from the table, not PROJ's ellipsoidName, since this is the text
  // SelectEllipsoid takes.
  result.ellipsoid = known->ellipsoid;
  result.centralMeridian = longitude.value;
  result.originLatitude = latitude.value;
  result.falseEasting = easting.value;
  result.falseNorthing = northing.value;
  result.northingFirst = northingFirst;
  *crs = result;
  return true;
}

}  // namespace quorvin
