// What the input holds that both programs read without complaint is said on
// standard error, and nothing else changes: the lists are read as before
// (atof, groups of four, leftovers dropped), the run goes on, and only names
// that are not UTF-8 are mended so that the document, the console and the
// report page stay valid UTF-8. Each row gives the flags, the exact standard
// error (the same for both programs, which prepare a run the same way) and
// what the result document holds.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace {

const std::string kQuorvin = QUORVIN_BINARY;
// Gets the same flags as the program above, in a second run for every row. Like that one, its
// macro has to be defined outside this file.
const std::string kReport = QUORVIN_REPORT_BINARY;

// Name, longitude, latitude, height for each point. Rows add fields before or after this list to
// shift it or leave some over.
const std::string kLonlat =
    "a,115.93063518,39.00590114,-3.227,b,115.93341690,39.00694247,-3.639,"
    "c,115.95163518,39.01790114,-3.571";
// Pairs with the list above by position, so the two must keep the same number of points for a fit
// to run.
const std::string kGauss =
    "a,493991.668,4319161.398,7.683,b,494232.703,4319276.821,7.257,"
    "c,495811.376,4320492.410,7.355";

// The last two members have defaults, so a row gives them only when a program ends with something
// other than 0. The report's status comes first: a row that needs only Quorvin's must still write
// both.
struct WarningCase {
  const char* what;
  // Unlike a row's expected text, the order of these does not matter to the warnings: some rows
  // give the local list first, others the geodetic one.
  std::vector<std::string> flags;
  std::string err;  // the warnings, exactly
  // Checks of the result document (parsed with UTF-8 validation): member
  // path "records.N.key" or "ellipsoidparam.key" -> expected text of its
  // value, written as the document writes it.
  std::vector<std::pair<std::string, std::string>> values;
  // The report's status: 3 where the input makes a gate fail (a scale far
  // from 1), 0 otherwise.
  int reportStatus = 0;
  // Quorvin's status: 2 where a fit asked for cannot run.
  int status = 0;
};

// Supplies the prefix and the newline, so that a row can add up the lines of W and E into the
// whole standard error.
std::string E(const std::string& text) { return "error: " + text + "\n"; }

// Lets GoogleTest print a row by its description; it must stay in the namespace of WarningCase to
// be found.
void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.what; }

// One call stands for one line. The test later splits the text at newlines again, so a message
// must not hold one itself.
std::string W(const std::string& text) { return "warning: " + text + "\n"; }

// Expected texts follow from reading in groups of four. A header "name,lon,lat,h" becomes a point
// at longitude 0, which is -117 from the meridian 117, and pushes "a" to record 1. The comma in
// "b, north pillar" makes 115.9334169 a latitude and -3.639 the name of record 2, with -3.571 left
// over. The height 1,007.683 turns into height 1 and a point named 007.683, whose easting is then
// "b".
const std::vector<WarningCase>& Cases() {
  // Where a hex escape is followed by a digit or a letter from A to F, the literal is split, as in
  // "\xb1" "90"; written in one piece, the escape would swallow the 90 too. Text added to a row
  // needs the same care.
  static const std::vector<WarningCase> cases = {
      {"a header line in both lists",
       {"--GAUSSpoints=name,E,N,H," + kGauss, "--Lonlatpoints=name,lon,lat,h," + kLonlat},
       W("GAUSSpoints: 3 fields are not numbers and read as 0, the first at point 1 "
         "(\"name\"), field easting \"E\"") +
           W("Lonlatpoints: 3 fields are not numbers and read as 0, the first at point 1 "
             "(\"name\"), field longitude \"lon\"") +
           W("Lonlatpoints: 1 point lies more than 10\xc2\xb0 of longitude from the central "
             "meridian 117\xc2\xb0 (beyond the series' domain: it departs from the exact "
             "projection by decimetres there), point 1 "
             "(\"name\") at -117\xc2\xb0 from it"),
       {{"records.0.lon", "0.0"}, {"records.0.llaname", "name"}, {"records.1.llaname", "a"}}},
      {"units after numbers and a DMS longitude",
       {"--GAUSSpoints=a,493991.668,4319161.398,7.683m,b,494232.703,4319276.821,7.257m,"
        "c,495811.376,4320492.410,7.355",
        "--Lonlatpoints=a,115:55:50.29,39.00590114,-3.227,b,115.93341690,39.00694247,-3.639,"
        "c,115.95163518,39.01790114,-3.571",
        "--planefitdefine=TGO"},
       W("GAUSSpoints: 2 fields are not numbers and read as the number they begin with (or 0), "
         "the first at point 1 (\"a\"), field height \"7.683m\" read as 7.683") +
           W("Lonlatpoints: 1 field is not a number and reads as 115: point 1 (\"a\"), field "
             "longitude \"115:55:50.29\"") +
           // The point read 56' west of where it is drags the scale far from 1.
           W("the horizontal similarity fit's scale differs from 1 by -984222.5 ppm (more "
             "than 1000 ppm); likely causes: a local list in northing,easting order, a "
             "local grid in feet against metres (quorvin-report and quorvin-apply take "
             "--local-unit=foot or us-foot), or a wrong central meridian"),
       {{"records.0.lon", "115.0"}, {"records.0.Z", "7.683"}},
       3},
      {"a comma inside a name shifts every later field",
       {"--GAUSSpoints=" + kGauss,
        "--Lonlatpoints=a,115.93063518,39.00590114,-3.227,"
        "b, north pillar,115.93341690,39.00694247,-3.639,"
        "c,115.95163518,39.01790114,-3.571"},
       W("Lonlatpoints: 2 fields are not numbers and read as 0, the first at point 2 (\"b\"), "
         "field longitude \" north pillar\"") +
           W("Lonlatpoints: 1 field left over at the end was dropped (\"-3.571\"); a point takes "
             "four fields: name,longitude,latitude,height") +
           W("Lonlatpoints: 2 points have a latitude beyond \xc2\xb1"
             "90\xc2\xb0, the first "
             "point 2 (\"b\") at 115.9334169\xc2\xb0") +
           W("Lonlatpoints: 2 points lie more than 10\xc2\xb0 of longitude from the central "
             "meridian 117\xc2\xb0 (beyond the series' domain: it departs from the exact "
             "projection by decimetres there), the "
             "first point 2 (\"b\") at -117\xc2\xb0 from it"),
       {{"records.2.llaname", "-3.639"}}},
      {"one to three fields left over; a trailing comma is no leftover",
       {"--GAUSSpoints=" + kGauss + ",d,1", "--Lonlatpoints=" + kLonlat + ","},
       W("GAUSSpoints: 2 fields left over at the end were dropped (\"d\", \"1\"); a point takes "
         "four fields: name,easting,northing,height"),
       {{"records.2.llaname", "c"}}},
      {"a height written with a thousands separator shifts every later field",
       {"--GAUSSpoints=a,493991.668,4319161.398,1,007.683,b,494232.703,4319276.821,7.257,"
        "c,495811.376,4320492.410,7.355",
        "--Lonlatpoints=" + kLonlat},
       W("GAUSSpoints: 2 fields are not numbers and read as 0, the first at point 2 "
         "(\"007.683\"), field easting \"b\"") +
           W("GAUSSpoints: 1 field left over at the end was dropped (\"7.355\"); a point takes "
             "four fields: name,easting,northing,height") +
           W("GAUSSpoints: point 1 (\"a\"), field height \"1\" and the field after it read "
             "like one number with a thousands separator, \"1,007.683\": the fields after it "
             "are read out of place (write numbers without separators)"),
       {{"records.0.llaname", "a"}}},
      {"lists of unequal length when a fit is asked for",
       {"--GAUSSpoints=a,493991.668,4319161.398,7.683", "--Lonlatpoints=" + kLonlat,
        "--planefitdefine=TGO"},
       E("no fit runs: GAUSSpoints holds 1 point and Lonlatpoints 3, but the fits pair the "
         "points by position and need as many in both; the first without a partner is "
         "Lonlatpoints point 2 (\"b\")"),
       {{"records.2.gaussname", ""}},
       2,
       2},
      {"selectors that differ from TGO and surface only in letter case or blanks",
       {"--GAUSSpoints=" + kGauss, "--Lonlatpoints=" + kLonlat, "--planefitdefine=tgo",
        "--altfitdefine= Surface"},
       W("--planefitdefine=\"tgo\" selects no fit: TGO selects the horizontal similarity, "
         "spelled exactly so (letter case and blanks count)") +
           W("--altfitdefine=\" Surface\" selects no fit: surface selects the quadratic "
             "surface, spelled exactly so (letter case and blanks count)"),
       // No fit ran: the records are not paired with local points.
       {{"records.2.gaussname", ""}}},
      {"points where the series departs from the exact projection by more than 10 mm",
       {"--GAUSSpoints=" + kGauss, "--Lonlatpoints=a,123.5,39.0,1,b,110.2,39.1,1,c,116.9,39.0,1"},
       W("Lonlatpoints: 2 points lie more than 5.87\xc2\xb0 of longitude from the central "
         "meridian 117\xc2\xb0, where the series departs from the exact projection by more "
         "than 10 mm (docs/accuracy.md), the first point 1 (\"a\") at 6.5\xc2\xb0 from it"),
       {{"records.0.lon", "123.5"}}},
      {"lists of unequal length and no fit asked for: nothing to say",
       {"--GAUSSpoints=a,493991.668,4319161.398,7.683", "--Lonlatpoints=" + kLonlat},
       "",
       {{"records.2.gaussname", ""}}},
      {"lists without a complete point",
       {"--GAUSSpoints=points.csv", "--Lonlatpoints=points.csv", "--altfitdefine=surface"},
       W("GAUSSpoints: 1 field left over at the end was dropped (\"points.csv\"); a point "
         "takes four fields: name,easting,northing,height") +
           W("Lonlatpoints: 1 field left over at the end was dropped (\"points.csv\"); a point "
             "takes four fields: name,longitude,latitude,height") +
           E("no fit runs: neither list holds a complete point"),
       {},
       2,
       2},
      {"numbers that are not finite",
       {"--GAUSSpoints=" + kGauss,
        "--Lonlatpoints=a,inf,nan,-3.227,b,115.93341690,39.00694247,"
        "1e999,c,115.95163518,39.01790114,-3.571"},
       W("Lonlatpoints: 3 fields read as numbers that are not finite (inf, nan or beyond the "
         "range of a double), the first at point 1 (\"a\"), field longitude \"inf\""),
       {{"records.0.lon", "null"}, {"records.1.alt", "null"}}},
      {"geodetic points outside the projection's domain",
       {"--GAUSSpoints=" + kGauss, "--Lonlatpoints=a,130.5,39.0,1,b,115.9,95,1,c,103.25,-91.5,1"},
       W("Lonlatpoints: 2 points have a latitude beyond \xc2\xb1"
         "90\xc2\xb0, the first point 2 "
         "(\"b\") at 95\xc2\xb0") +
           W("Lonlatpoints: 2 points lie more than 10\xc2\xb0 of longitude from the central "
             "meridian 117\xc2\xb0 (beyond the series' domain: it departs from the exact "
             "projection by decimetres there), the "
             "first point 1 (\"a\") at 13.5\xc2\xb0 from it"),
       {{"records.1.lat", "95.0"}}},
      {"projection flags outside their domain",
       {"--GAUSSpoints=" + kGauss, "--Lonlatpoints=" + kLonlat, "--surfaceheight=-7e6",
        "--xoffset=nan", "--yoffset=-inf", "--centralOriginLatitude=95"},
       W("--xoffset is nan, not a finite number: no projected easting is finite, and the "
         "document shows null for it") +
           W("--yoffset is -inf, not a finite number: no projected northing is finite, and the "
             "document shows null for it") +
           W("--centralOriginLatitude=95 is beyond \xc2\xb1"
             "90\xc2\xb0: the northings count "
             "from a latitude that does not exist") +
           W("--surfaceheight=-7000000 is at or below minus the ellipsoid's semi-minor axis "
             "(-6356752.314 m): the enlarged ellipsoid has no size left, and the projected "
             "points mean nothing"),
       {{"ellipsoidparam.Eastoffset", "null"}, {"ellipsoidparam.Projectalt", "-7e+06"}}},
      {"a projection height that is not a number is not applied",
       {"--GAUSSpoints=" + kGauss, "--Lonlatpoints=" + kLonlat, "--surfaceheight=nan",
        "--centralMeridianLongitude=inf"},
       W("--centralMeridianLongitude is inf, not a finite number: no projected point is finite, "
         "and the document shows null for it") +
           W("--surfaceheight is nan, not a finite number: the ellipsoid is not enlarged, and "
             "the document shows null for it"),
       {{"ellipsoidparam.Projectalt", "null"}}},
      {"names in GBK and in no encoding",
       {"--GAUSSpoints=\xb5\xe3"
        "1,493991.668,4319161.398,7.683,\xff\xfe"
        "A,494232.703,"
        "4319276.821,7.257,c,495811.376,4320492.410,7.355",
        "--Lonlatpoints=\xb5\xe3"
        "1,115.93063518,39.00590114,-3.227,b,115.93341690,"
        "39.00694247,-3.639,\xd6\xd0\xd0\xc4,115.95163518,39.01790114,-3.571",
        "--planefitdefine=TGO", "--ellipsoid=\xcd\xd6\xc7\xf2"},
       W("unrecognised ellipsoid \"\xe6\xa4\xad\xe7\x90\x83\", projecting on WGS 84 instead "
         "(the names are CGCS2000, cgcs2000, XIAN80, BJ54, wgs84 and WGS84)") +
           W("4 point names are not valid UTF-8 and were converted (3 from GB18030, 1 with "
             "U+FFFD for each invalid byte), the first at GAUSSpoints point 1: \"\\xB5\\xE3\" "
             "\"1\" now reads \"\xe7\x82\xb9"
             "1\""),
       {{"records.0.llaname",
         "\xe7\x82\xb9"
         "1"},
        {"records.0.gaussname",
         "\xe7\x82\xb9"
         "1"},
        {"records.1.gaussname",
         "\xef\xbf\xbd\xef\xbf\xbd"
         "A"},
        {"records.2.llaname", "\xe4\xb8\xad\xe5\xbf\x83"},
        {"ellipsoidparam.Ellipsoid", "\xe6\xa4\xad\xe7\x90\x83"}},
       // Projected on WGS 84 about 117 E, the local grid's scale is 104 ppm
       // off: the scale gate fails.
       3},
  };
  return cases;
}

// The value at "records.N.key" or "object.key", as text.
std::string ValueAt(const rapidjson::Document& document, const std::string& path) {
  // Moves one level down for each part of the path and ends on the value itself; nothing is
  // copied.
  const rapidjson::Value* value = &document;
  std::string::size_type start = 0;
  // With "records.0.lon" (13 characters) the parts start at 0, 8 and 10. The last finds no dot,
  // takes the end instead and sets start to 14, which ends the loop.
  while (start <= path.size()) {
    std::string::size_type dot = path.find('.', start);
    if (dot == std::string::npos) dot = path.size();
    const std::string part = path.substr(start, dot - start);
    if (value->IsArray()) {
      // The part must be a number, or stoul throws, and must lie inside the array, or RapidJSON
      // asserts.
      value = &(*value)[static_cast<rapidjson::SizeType>(std::stoul(part))];
    } else {
      // Gives a text no row expects, so a lost member shows as a plain mismatch instead of an
      // assertion inside RapidJSON.
      if (!value->HasMember(part.c_str())) return "(missing)";
      value = &(*value)[part.c_str()];
    }
    start = dot + 1;
  }
  if (value->IsString()) return value->GetString();
  if (value->IsNull()) return "null";
  if (value->IsNumber()) {
    // The shortest digits that read back as the same double.
    char text[64];
    // 17 significant digits are enough for any double, so the loop always ends on a text that
    // reads back the same. For 115 two digits give 1.2e+02, which is another number, and three
    // give 115. For -7000000 one digit is enough, which is why a row expects -7e+06.
    for (int digits = 1; digits <= 17; ++digits) {
      std::snprintf(text, sizeof text, "%.*g", digits, value->GetDouble());
      if (std::strtod(text, nullptr) == value->GetDouble()) break;
    }
    std::string shown = text;
    // Marks a whole number as a double: 95 becomes 95.0. The e spares texts with an exponent and
    // the n spares inf and nan.
    if (shown.find_first_of(".en") == std::string::npos) shown += ".0";
    return shown;
  }
  // Objects, arrays and booleans end here, which fails the row when its path stops too early.
  return "(other)";
}

// Whether text is valid UTF-8, as RapidJSON's validating parser judges the
// content of a JSON string.
bool IsUtf8(const std::string& text) {
  // The text is wrapped as one JSON string, so that the parser can fail only on its encoding; the
  // loop removes the other reasons.
  std::string quoted = "\"";
  // The bytes must be unsigned. Where char is signed, those from 0x80 up would be negative, count
  // as below 0x20 and turn into spaces, and invalid UTF-8 would pass.
  for (const unsigned char ch : text) {
    // A bare quote would end the string early, and a bare backslash would start an escape.
    if (ch == '"' || ch == '\\') quoted += '\\';
    // JSON forbids raw control characters in strings, and a page is full of newlines. A space
    // takes their place without changing whether the text is valid UTF-8.
    quoted += ch < 0x20 ? ' ' : static_cast<char>(ch);
  }
  quoted += "\"";
  rapidjson::Document probe;
  // Without this flag RapidJSON copies the bytes through unchecked, and the answer would be true
  // for broken text as well.
  probe.Parse<rapidjson::kParseValidateEncodingFlag>(quoted.c_str(), quoted.size());
  return !probe.HasParseError();
}

class InputWarnings : public testing::TestWithParam<WarningCase> {};

// Runs both programs on the same flags, each in its own directory. The first run is held against
// the exact standard error and the document, the second against the same warnings, its status and
// its page.
TEST_P(InputWarnings, AreSaidAndChangeNothingElse) {
  const WarningCase& c = GetParam();
  TempDir dir;
  // No fit is selected by default, so a row that wants one has to name it in its flags.
  std::vector<std::string> args = {"Quorvin"};
  args.insert(args.end(), c.flags.begin(), c.flags.end());
  const ProgramResult run = RunProgram(kQuorvin, args, dir.path());
  EXPECT_EQ(run.status, c.status);
  // Compared whole: a missing, extra or reordered line fails, and so does any output in the row
  // that expects none.
  EXPECT_EQ(run.err, c.err);
  // Read for every row, also for those with status 2, since a fit that cannot run must not keep
  // the document from being written.
  const std::string text = ReadFile(dir.File("output.json"));
  rapidjson::Document document;
  // Validation makes a name with broken bytes a parse error; full precision keeps the shortest
  // digits in ValueAt equal to what was written.
  document.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag>(
      text.c_str(), text.size());
  // Ends the test here, as the lookups below need an object to walk through.
  ASSERT_FALSE(document.HasParseError()) << text.substr(0, 500);
  // A row may leave this list empty, as the one without a complete point does, and is then checked
  // by status and text only.
  for (const auto& [path, expected] : c.values)
    EXPECT_EQ(ValueAt(document, path), expected) << path;

  // The report prepares the run the same way, says the same and shows the
  // same names.
  TempDir reportDir;
  // Only the program name changes; the flags stay as they were, which is what makes the two runs
  // comparable.
  args[0] = "quorvin-report";
  const ProgramResult report = RunProgram(kReport, args, reportDir.path());
  // Carries the console text into the message, as the status alone would not tell which gate
  // failed.
  EXPECT_EQ(report.status, c.reportStatus) << report.out;
  // The fits' warnings the report gives in its summary instead.
  std::string inputWarnings;
  // Splits the row's expected text back into its lines, to sort them by the stream the report
  // uses.
  std::istringstream lines(c.err);
  for (std::string line; std::getline(lines, line);) {
    // In the row with the DMS longitude the two lines about fields stay in the expected standard
    // error, and the third, about the scale, is looked for on standard output.
    if (line.find(" fit's scale differs") == std::string::npos) {
      // getline drops the newline, so it is put back for the exact comparison below.
      inputWarnings += line + "\n";
    } else {
      // Searched with its newline, so the line must end where the warning ends and cannot run on
      // with other text.
      EXPECT_NE(report.out.find(line + "\n"), std::string::npos) << report.out;
    }
  }
  // Also proves that the scale warning is not said a second time on standard error.
  EXPECT_EQ(report.err, inputWarnings);
  const std::string page = ReadFile(reportDir.File("report.html"));
  // The page is HTML and goes through no JSON parser, so its encoding needs a check of its own;
  // the same holds for the console texts.
  EXPECT_TRUE(IsUtf8(page)) << "the report page";
  EXPECT_TRUE(IsUtf8(report.out)) << report.out;
  EXPECT_TRUE(IsUtf8(run.out));
  for (const auto& [path, expected] : c.values) {
    // Only llaname and gaussname are looked for in the page; numbers may be shown there in another
    // form. An empty name is skipped because an empty text is found in any page and would prove
    // nothing.
    if (path.find("name") == std::string::npos || expected.empty()) continue;
    // Searches for the raw bytes. That works because the names in these rows hold no character
    // that HTML would need to escape; a row with an ampersand or an angle bracket would have to
    // allow for it.
    EXPECT_NE(page.find(expected), std::string::npos) << expected;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, InputWarnings, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<WarningCase>& info) {
                           // The description has blanks, which a test name may not have, so the
                           // row's index from 0 names the test. A new row is best added at the
                           // end, where it renumbers no other.
                           return "case" + std::to_string(info.index);
                         });

}  // namespace
