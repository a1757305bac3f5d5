// EPSG codes through PROJ's database: every code of the three Chinese
// Gauss–Krüger families resolves to the zone its family's rule gives (the
// oracle: zone n of 6 degrees has central meridian 6n - 3, of 3 degrees 3n;
// the prefixed false easting is n * 1e6 + 500000), the codes between them and
// a table of other CRSs are refused with their reason, and the resolved grid
// sets, compares and writes the projection flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crs/CrsFlags.h"
#include "crs/CrsLookup.h"

using namespace quorvin;

namespace {

// One row is one run of consecutive codes, both ends included. A code's distance from first gives
// its zone, so a run must have no gaps and must start at the westernmost zone.
struct Family {
  int first, last;  // EPSG codes
  const char* ellipsoid;
  const char* datum;  // the start of EPSG's names
  int width;          // zone width, degrees
  bool prefixed;      // zone number in front of the false easting
};

// Runs of 6-degree zones hold 11 codes and runs of 3-degree zones hold 21. Each datum has four:
// either width, with and without the zone number in the easting.
const Family kFamilies[] = {
    {4491, 4501, "CGCS2000", "CGCS2000 / ", 6, true},
    {4502, 4512, "CGCS2000", "CGCS2000 / ", 6, false},
    {4513, 4533, "CGCS2000", "CGCS2000 / ", 3, true},
    {4534, 4554, "CGCS2000", "CGCS2000 / ", 3, false},
    {2327, 2337, "XIAN80", "Xian 1980 / ", 6, true},
    {2338, 2348, "XIAN80", "Xian 1980 / ", 6, false},
    {2349, 2369, "XIAN80", "Xian 1980 / ", 3, true},
    {2370, 2390, "XIAN80", "Xian 1980 / ", 3, false},
    {21413, 21423, "BJ54", "Beijing 1954 / ", 6, true},
    {21453, 21463, "BJ54", "Beijing 1954 / ", 6, false},
    {2401, 2421, "BJ54", "Beijing 1954 / ", 3, true},
    {2422, 2442, "BJ54", "Beijing 1954 / ", 3, false},
};

TEST(CrsLookup, EveryCodeOfTheThreeFamiliesIsItsZone) {
  int codes = 0;
  for (const Family& f : kFamilies) {
    for (int code = f.first; code <= f.last; ++code) {
      SCOPED_TRACE(code);
      const int index = code - f.first;
      // 6-degree zones 13-23 and 3-degree zones 25-45, or their meridians
      // from 75 E.
      const int zone = (f.width == 6 ? 13 : 25) + index;
      // Both ways of counting start at 75 E, since 6 * 13 - 3 = 75 and 3 * 25 = 75. EPSG:4526 is
      // 13 codes after 4513, so zone 38 with central meridian 3 * 38 = 114.
      const double meridian =
          f.prefixed ? (f.width == 6 ? 6.0 * zone - 3 : 3.0 * zone) : 75.0 + f.width * index;
      // Zone 38 gives 38 * 1e6 + 500000 = 38500000. These are whole numbers that a double holds
      // exactly, so the checks below can compare with EXPECT_EQ and need no tolerance.
      const double easting = f.prefixed ? zone * 1e6 + 500000 : 500000;
      GaussKrugerCrs crs;
      std::string error;
      // A refusal ends the whole test here, because the checks that follow read the fields of crs.
      ASSERT_TRUE(LookUpGaussKrugerCrs("EPSG:" + std::to_string(code), &crs, &error)) << error;
      EXPECT_EQ(crs.code, code);
      // With a start position of 0, rfind can match only at the very beginning, so this asks
      // whether the name starts with the datum's text.
      EXPECT_EQ(crs.name.rfind(f.datum, 0), 0u) << crs.name;
      EXPECT_NE(crs.name.find("Gauss-Kruger"), std::string::npos) << crs.name;
      EXPECT_EQ(crs.ellipsoid, f.ellipsoid);
      EXPECT_EQ(crs.centralMeridian, meridian);
      EXPECT_EQ(crs.originLatitude, 0);
      EXPECT_EQ(crs.falseEasting, easting);
      EXPECT_EQ(crs.falseNorthing, 0);
      EXPECT_TRUE(crs.northingFirst);
      ++codes;
    }
  }
  // Six runs of 11 and six of 21 make 66 + 126 = 192. The count catches a row that was dropped or
  // shortened, which the loops alone would pass over silently.
  EXPECT_EQ(codes, 192);
}

// The codes inside the families' ranges that are other systems.
TEST(CrsLookup, TheCodesBetweenTheFamiliesAreRefused) {
  // The gaps are 2391 to 2400, after Xian 1980's last run and before Beijing 1954's 3-degree one,
  // and 21424 to 21452, between Beijing 1954's two 6-degree runs.
  std::vector<int> codes;
  for (int code = 2391; code <= 2400; ++code) codes.push_back(code);
  for (int code = 21424; code <= 21452; ++code) codes.push_back(code);
  for (int code : codes) {
    SCOPED_TRACE(code);
    GaussKrugerCrs crs;
    std::string error;
    EXPECT_FALSE(LookUpGaussKrugerCrs("EPSG:" + std::to_string(code), &crs, &error));
    // The space after the number makes the match cover the whole code. It also tells these
    // refusals from those for malformed text, which open with a quotation mark.
    EXPECT_EQ(error.rfind("EPSG:" + std::to_string(code) + " ", 0), 0u) << error;
  }
}

TEST(CrsLookup, RefusesWhatIsNoGaussKrugerGridWithTheReason) {
  // The first rows are well-formed codes refused for what they name or because the database has no
  // such CRS. From "4526" on, the text itself is malformed: no authority, no digits, a leading
  // zero, a space or another authority. Those messages quote the input, so that a stray space
  // shows.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"EPSG:32650",
       "EPSG:32650 (WGS 84 / UTM zone 50N) has the scale factor 0.9996 on its central meridian; "
       "Quorvin's Gauss-Kruger grids have scale 1 there"},
      {"EPSG:4490",
       "EPSG:4490 (China Geodetic Coordinate System 2000) is a geographic 2D CRS, not a "
       "projected grid"},
      {"EPSG:4479",
       "EPSG:4479 (China Geodetic Coordinate System 2000) is a geocentric CRS, not "
       "a projected grid"},
      {"EPSG:3857",
       "EPSG:3857 (WGS 84 / Pseudo-Mercator) uses the Popular Visualisation Pseudo Mercator "
       "projection; Quorvin projects with the transverse Mercator (Gauss-Kruger) only"},
      {"EPSG:2391",
       "EPSG:2391 (KKJ / Finland zone 1) is on the datum Kartastokoordinaattijarjestelma (1966), "
       "not on CGCS2000, Xian 1980, Beijing 1954 or WGS 84, and its ellipsoid, International "
       "1924 (a = 6378388 m, 1/f = 297), is none that Quorvin knows"},
      {"EPSG:2398",
       "EPSG:2398 (Pulkovo 1942(83) / 3-degree Gauss-Kruger zone 4) is on the datum Pulkovo "
       "1942(83), not on CGCS2000, Xian 1980, Beijing 1954 or WGS 84; its ellipsoid, Krassowsky "
       "1940, has the axis and flattening of Quorvin's BJ54, so if this grid is what you mean, "
       "give its projection flags instead: --ellipsoid=BJ54 --centralMeridianLongitude=12 "
       "--centralOriginLatitude=0 --xoffset=4500000 --yoffset=0"},
      {"EPSG:21473",
       "EPSG:21473 (Beijing 1954 / Gauss-Kruger 13N) is deprecated in EPSG's register; it is "
       "replaced by EPSG:21453 (Beijing 1954 / Gauss-Kruger CM 75E)"},
      {"EPSG:99999", "EPSG:99999 is not a CRS in PROJ's database (PROJ 9.1.1)"},
      {"EPSG:7030", "EPSG:7030 is not a CRS in PROJ's database (PROJ 9.1.1)"},  // an ellipsoid
      {"4526", "\"4526\" is not an EPSG code of the form EPSG:NNNN (EPSG:4526, say)"},
      {"EPSG:", "\"EPSG:\" is not an EPSG code of the form EPSG:NNNN (EPSG:4526, say)"},
      {"EPSG:04526", "\"EPSG:04526\" is not an EPSG code of the form EPSG:NNNN (EPSG:4526, say)"},
      {"EPSG: 4526", "\"EPSG: 4526\" is not an EPSG code of the form EPSG:NNNN (EPSG:4526, say)"},
      {"ESRI:102100", "\"ESRI:102100\" is not an EPSG code of the form EPSG:NNNN (EPSG:4526, say)"},
      {"EPSG:4526 ", "\"EPSG:4526 \" is not an EPSG code of the form EPSG:NNNN (EPSG:4526, say)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    GaussKrugerCrs crs;
    std::string error;
    EXPECT_FALSE(LookUpGaussKrugerCrs(c.text, &crs, &error));
    std::string expected = c.error;
    // The version in the message is the library's.
    const std::size_t at = expected.find("(PROJ 9.1.1)");
    // 12 is the length of "(PROJ 9.1.1)", both brackets included. Rows without that text are
    // compared as they stand.
    if (at != std::string::npos) expected.replace(at, 12, "(PROJ " + ProjLibraryVersion() + ")");
    // The whole message is compared, including the names that come from PROJ's database, so a
    // changed name there fails this test too.
    EXPECT_EQ(error, expected);
  }
}

TEST(CrsLookup, TakesTheAuthorityInAnyCaseAndWgs84GridsOfScaleOne) {
  GaussKrugerCrs crs;
  std::string error;
  ASSERT_TRUE(LookUpGaussKrugerCrs("epsg:4526", &crs, &error)) << error;
  EXPECT_EQ(crs.name, "CGCS2000 / 3-degree Gauss-Kruger zone 38");
  EXPECT_EQ(crs.datum, "China 2000");
  // A WGS 84 transverse Mercator of scale 1, easting first.
  ASSERT_TRUE(LookUpGaussKrugerCrs("EPSG:3997", &crs, &error)) << error;
  EXPECT_EQ(crs.ellipsoid, "WGS84");
  // crs still holds the result for EPSG:4526, whose northing comes first, so this also shows that
  // a second lookup overwrites the flag.
  EXPECT_FALSE(crs.northingFirst);
  EXPECT_EQ(crs.falseEasting, 500000);
}

// EXPECT_TRUE is used because googletest's ASSERT macros work only in functions returning void.
// After a failed lookup the caller goes on with whatever crs holds, and the test is still marked
// as failed.
GaussKrugerCrs Zone38() {
  GaussKrugerCrs crs;
  std::string error;
  EXPECT_TRUE(LookUpGaussKrugerCrs("EPSG:4526", &crs, &error)) << error;
  return crs;
}

TEST(CrsFlags, SetsTheProjectionFlagsAndRefusesThoseThatDisagree) {
  const GaussKrugerCrs crs = Zone38();
  RunFlags flags;
  // The surface height is not among the values a CRS sets, so this one must come through
  // unchanged.
  flags.surfaceheight = 50;
  std::string error;
  // Flags at their defaults (not given) are simply set.
  ASSERT_TRUE(ApplyCrsToFlags(crs, {}, &flags, &error)) << error;
  EXPECT_EQ(flags.ellipsoid, "CGCS2000");
  EXPECT_EQ(flags.centralMeridianLongitude, 114);
  EXPECT_EQ(flags.centralOriginLatitude, 0);
  EXPECT_EQ(flags.xoffset, 38500000);
  EXPECT_EQ(flags.yoffset, 0);
  EXPECT_EQ(flags.surfaceheight, 50);

  // Given flags that agree: the other spelling of the ellipsoid too.
  RunFlags agreeing;
  agreeing.ellipsoid = "cgcs2000";
  agreeing.centralMeridianLongitude = 114;
  agreeing.xoffset = 38500000;
  // The set names the flags the user gave. Only these can disagree, while a flag left out of it is
  // overwritten whatever its value.
  EXPECT_TRUE(
      ApplyCrsToFlags(crs, {"ellipsoid", "centralMeridianLongitude", "xoffset"}, &agreeing, &error))
      << error;

  // Given flags that disagree, each named; nothing changed.
  RunFlags disagreeing;
  disagreeing.ellipsoid = "BJ54";
  disagreeing.centralMeridianLongitude = 114;
  const RunFlags before = disagreeing;
  // xoffset is named as given but still has its default of 500000, so a default given explicitly
  // counts as a disagreement. The central meridian agrees at 114 and is therefore missing from the
  // message.
  EXPECT_FALSE(ApplyCrsToFlags(crs, {"ellipsoid", "centralMeridianLongitude", "xoffset"},
                               &disagreeing, &error));
  EXPECT_EQ(error,
            "--crs=EPSG:4526 (CGCS2000 / 3-degree Gauss-Kruger zone 38) disagrees with "
            "--ellipsoid=BJ54 (the CRS: CGCS2000) and --xoffset=500000 (the CRS: 38500000) given "
            "with it; leave those projection flags out or make them agree");
  EXPECT_EQ(disagreeing.ellipsoid, before.ellipsoid);
  EXPECT_EQ(disagreeing.xoffset, before.xoffset);

  // An unknown ellipsoid name never agrees, even where it would project the
  // same (it projects on WGS 84).
  RunFlags unknown;
  unknown.ellipsoid = "GRS80";
  // Only the ellipsoid is named as given, so the refusal can come from nothing else, although the
  // meridian and offset are still at their defaults.
  EXPECT_FALSE(ApplyCrsToFlags(crs, {"ellipsoid"}, &unknown, &error));
}

TEST(CrsFlags, ComparesAProjectionAndWritesFlagLines) {
  const GaussKrugerCrs crs = Zone38();
  projectinfo projection;
  projection.ellipsoidName = "CGCS2000";
  projection.centralMeridian = 114;
  projection.falseEasting = 38500000;
  projection.projectionHeight = 1500;  // no part of a CRS
  EXPECT_EQ(CrsDisagreement(crs, projection), "");
  // The difference is 1e-10 degree, a tenth of the tolerance.
  projection.centralMeridian = 114.0000000001;  // within 1e-9 degree
  EXPECT_EQ(CrsDisagreement(crs, projection), "");
  projection.centralMeridian = 116;
  projection.originLatitude = 30;
  projection.falseNorthing = 0.001;
  // The three differences are listed in one string, parted by commas. The ellipsoid and false
  // easting still agree and are left out, while a false northing only 1 mm off is reported.
  EXPECT_EQ(CrsDisagreement(crs, projection),
            "central meridian 116 (the CRS: 114), origin latitude 30 (the CRS: 0), false "
            "northing 0.001 (the CRS: 0)");

  // The heading starts with # and each flag has its own line. The false easting must appear as
  // 38500000 in full, not as 3.85e+07.
  EXPECT_EQ(CrsFlagLines(crs),
            "# EPSG:4526 (CGCS2000 / 3-degree Gauss-Kruger zone 38); EPSG lists the northing "
            "(X) first and the easting (Y) second, Quorvin's lists the easting first\n"
            "--ellipsoid=CGCS2000\n"
            "--centralMeridianLongitude=114\n"
            "--centralOriginLatitude=0\n"
            "--xoffset=38500000\n"
            "--yoffset=0\n");
}

TEST(CrsFlags, ShortDecimalsReadBack) {
  // The values cover zero, a negative, large whole numbers, a fraction of 17 significant digits
  // and 1e-7, which default stream formatting would write with an exponent.
  for (double value : {0.0, 114.0, 38500000.0, 10000000.0, 0.9996, 15.808277777777779, -27.5, 1e-7,
                       123456789012.5}) {
    const std::string text = ShortDecimal(value);
    EXPECT_EQ(text.find('e'), std::string::npos) << text;
    // Reading the text back must give the identical double, so shortening may drop only digits
    // that make no difference.
    EXPECT_EQ(std::stod(text), value) << text;
  }
  // Reading back alone would accept needless digits, so these two fix the exact text: no decimal
  // point on a whole number, and 0.9996 without the tail that 17 digits would show.
  EXPECT_EQ(ShortDecimal(10000000), "10000000");
  EXPECT_EQ(ShortDecimal(0.9996), "0.9996");
}

}  // namespace
