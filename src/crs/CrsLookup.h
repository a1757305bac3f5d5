// EPSG codes of Gauss–Krüger grids, resolved through PROJ's database into the
// projection parameters Quorvin takes: ellipsoid, central meridian, origin
// latitude, false easting and false northing.
//
// A code is accepted when it names a projected CRS that is a transverse
// Mercator with scale 1 on its central meridian, in metres, on one of the
// datums whose ellipsoid Quorvin knows by name: CGCS2000 (its own ellipsoid,
// Quorvin's CGCS2000), Xian 1980 (IAG 1975, XIAN80), Beijing 1954 (Krassowsky
// 1940, BJ54) and WGS 84 (WGS84). That takes in the 3- and 6-degree
// Gauss–Krüger grids of the three Chinese datums, with and without the zone
// number in front of the false easting (EPSG:4491–4554, 2327–2390, 2401–2442,
// 21413–21423, 21453–21463). Everything else is refused with the reason.
//
// EPSG defines these grids with the northing as first axis (X) and the
// easting second (Y); Quorvin's parameters and lists are easting first. The
// axis order changes no parameter: a false easting is the easting's offset
// whichever axis comes first.
//
// PROJ's shared library is loaded when a code is first looked up
// (ProjLibrary.h), so a program that links this pays nothing for PROJ at
// start-up, and a system without the library runs everything but the
// look-up (which then says that the library is missing).
#ifndef QUORVIN_CRS_CRSLOOKUP_H_
#define QUORVIN_CRS_CRSLOOKUP_H_

#include <string>

namespace quorvin {

// A Gauss–Krüger grid as EPSG registers it, in Quorvin's terms.
struct GaussKrugerCrs {
  int code = 0;                // EPSG code
  std::string name;            // EPSG's name, e.g. "CGCS2000 / 3-degree Gauss-Kruger zone 38"
  std::string datum;           // EPSG's datum name, e.g. "China 2000"
  std::string ellipsoid;       // Quorvin's name: CGCS2000, XIAN80, BJ54 or WGS84
  double centralMeridian = 0;  // degrees, east positive
  double originLatitude = 0;   // degrees, north positive
  double falseEasting = 0;     // m
  double falseNorthing = 0;    // m
  bool northingFirst = true;   // EPSG's first axis is the northing (X)
};

// Reads "EPSG:NNNN" (the authority in any letter case, no blanks) into
// *code. False, with *error (naming the text), for anything else.
bool ParseEpsgCode(const std::string& text, int* code, std::string* error);

// Resolves text ("EPSG:NNNN") through PROJ's database. True with *crs filled
// when the code is an accepted grid (see above). False, with *error, one
// sentence that names the code, EPSG's name for it and why it is refused:
// not of the form EPSG:NNNN, PROJ's library cannot be loaded, not in the
// database (or the database cannot be opened), deprecated (naming its
// replacement), not a projected CRS, not a
// transverse Mercator, a scale factor other than 1 (UTM's 0.9996, say), a
// unit other than the metre, a prime meridian other than Greenwich, or a
// datum outside the four (naming its ellipsoid, and the projection flags to
// give instead when that ellipsoid is one Quorvin knows).
bool LookUpGaussKrugerCrs(const std::string& text, GaussKrugerCrs* crs, std::string* error);

// A short decimal text of value, without exponent, that reads back as the
// same double (114, 38500000, 0.9996, 15.8082777777778): how parameters are
// written in messages and flag lines. value must be finite.
std::string ShortDecimal(double value);

// The version of the PROJ library in use, e.g. "9.1.1"; empty when it cannot
// be loaded.
std::string ProjLibraryVersion();

}  // namespace quorvin

#endif  // QUORVIN_CRS_CRSLOOKUP_H_
