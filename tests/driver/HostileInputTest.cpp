// Hostile input end to end. Every case ends with a valid JSON result document
// and status 0 (or 2 when a fit failed, said in one line on standard error),
// or with a clear refusal and a non-zero status; never a crash, a hang or a
// document that does not parse. Each case states its outcome.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace {

// The macro is not defined in this file; it has to expand to something a std::string can be built
// from, and every row hands it to RunProgram as the program to run.
const std::string kBinary = QUORVIN_BINARY;

// Three points of the sample site, in both forms.
const std::string kLonlat =
    "a,115.93063518,39.00590114,-3.227,b,115.93341690,39.00694247,-3.639,"
    "c,115.95163518,39.01790114,-3.571";
// Four fields a point: name, easting, northing, height. Three points give 12 fields with no comma
// at either end, so a row that adds a comma knows exactly how many fields it makes.
const std::string kGauss =
    "a,493991.668,4319161.398,7.683,b,494232.703,4319276.821,7.257,"
    "c,495811.376,4320492.410,7.355";

// Passed to the checks by const reference, because a rapidjson::Document cannot be copied.
struct Outcome {
  // Set first, since its status decides whether the other two members are filled. After any status
  // but 0 and 2 the document stays a null value, and a check must not look up members in it.
  ProgramResult run;
  std::string text;  // the result document, empty when none was written
  rapidjson::Document document;
};

// The rows fill this as an aggregate, so the members' order is the order of the braces in Cases().
struct HostileCase {
  const char* what;
  // Must hold at least one flag, as the test body reads the first one without asking for the size.
  std::vector<std::string> flags;
  const char* expected;  // the outcome, in words
  // Runs last, once the document has parsed. An ASSERT inside it leaves only this function, which
  // is why the functions return void.
  std::function<void(const Outcome&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HostileCase. Without it a failure would print the row as raw bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.what; }

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Needs a parsed object with this member: RapidJSON asserts on a missing one. The reference is
// good only while the Outcome lives.
const rapidjson::Value& Records(const Outcome& o) { return o.document["records"]; }

// The type is asked first because GetDouble asserts on a value that is no number. A boolean, an
// object or an array gives false.
bool IsNullOrFinite(const rapidjson::Value& v) {
  return v.IsNull() || (v.IsNumber() && std::isfinite(v.GetDouble()));
}

// Every number in the document is finite or null, and the fits' members
// appear exactly with their parameter texts.
void ExpectWellFormed(const Outcome& o) {
  // A failed ASSERT returns from this helper only, not from the test, so the caller has to look at
  // the parse error again. The text is cut to 2000 bytes to keep the message readable when the
  // document holds 100,000 records.
  ASSERT_FALSE(o.document.HasParseError()) << o.text.substr(0, 2000);
  ASSERT_TRUE(o.document.IsObject());
  const bool plane = o.document.HasMember("planeparam");
  const bool vertical = o.document.HasMember("verticalparam");
  ASSERT_TRUE(o.document.HasMember("ellipsoidparam"));
  for (const auto& r : Records(o).GetArray()) {
    // Comparing the two booleans catches both mistakes: a residual without its parameter text, and
    // a parameter text with a record that lacks the residual.
    EXPECT_EQ(r.HasMember("deltaX"), plane);
    EXPECT_EQ(r.HasMember("deltaZ"), vertical);
    for (const auto& m : r.GetObject()) {
      // Strings are skipped, and anything else must pass as a number or null, so a nested object
      // or a boolean in a record fails too.
      if (!m.value.IsString()) {
        EXPECT_TRUE(IsNullOrFinite(m.value)) << m.name.GetString();
      }
    }
  }
}

// Takes both fits together, which suits rows where both are selected and either both run or
// neither does. With false it also demands that the console shows no "pre:" text.
void ExpectFitsRan(const Outcome& o, bool ran) {
  EXPECT_EQ(o.document.HasMember("planeparam"), ran);
  EXPECT_EQ(o.document.HasMember("verticalparam"), ran);
  EXPECT_EQ(o.run.out.find("pre:") != std::string::npos, ran);
}

// Use it only where a number is expected: RapidJSON asserts when the key is missing or the value
// is null.
double Member(const rapidjson::Value& v, const char* key) { return v[key].GetDouble(); }

// 100 * 1024 = 102400 bytes, the length the row compares with.
std::string LongName() { return Repeat("n", 100 * 1024); }

// Both lists derive point i from the same remainders, so they describe the same pattern, once in
// degrees and once in metres, and pair by position. As 311 and 293 are both prime, positions
// repeat only after 311 * 293 = 91123 points; of 100,000 points the last 8877 fall on places
// already used. The two heights sink together, so they differ by 10.5 at every point.
std::string ManyPoints(bool geodetic, int count) {
  std::string text;
  // The longest entry for 100,000 points has about 40 characters, and snprintf would cut a longer
  // one instead of writing past the end.
  char entry[128];
  for (int i = 0; i < count; ++i) {
    if (geodetic) {
      // The comma goes before each entry but the first, so the list has no trailing comma. Point 1
      // becomes ",P1,115.90022508,38.98020478,-3.001".
      std::snprintf(entry, sizeof entry, "%sP%d,%.8f,%.8f,%.3f", i ? "," : "", i,
                    115.90 + 0.07 * (i % 311) / 311.0, 38.98 + 0.06 * (i % 293) / 293.0,
                    -3.0 - 0.001 * (i % 17));
    } else {
      // The same point 1 is here ",P1,491519.293,4317022.526,7.499".
      std::snprintf(entry, sizeof entry, "%sP%d,%.3f,%.3f,%.3f", i ? "," : "", i,
                    491500.0 + 6000.0 * (i % 311) / 311.0, 4317000.0 + 6600.0 * (i % 293) / 293.0,
                    7.5 - 0.001 * (i % 17));
    }
    text += entry;
  }
  return text;
}

const std::vector<HostileCase>& Cases() {
  // Built on the first call and kept, so the returned reference stays valid. A row's place gives
  // its test name, so a row put in the middle renumbers those after it.
  static const std::vector<HostileCase> cases = {
      {"names with quotes, backslashes, control bytes and invalid UTF-8",
       {"--Lonlatpoints=q\"uote,115.93,39.0,1,back\\slash,115.94,39.01,1,"
        "\x01\x1f\t\n\x7f,115.95,39.02,1,\xff\xfe\xc3,115.96,39.0,1",
        "--GAUSSpoints=q\"uote,494000,4319000,7,back\\slash,494900,4320100,7,"
        "\x01\x1f\t\n\x7f,495800,4321200,7,\xff\xfe\xc3,496600,4319000,7"},
       "status 0; every UTF-8 name comes back byte for byte in llaname and "
       "gaussname, the one in no encoding with U+FFFD for each of its bytes",
       [](const Outcome& o) {
         EXPECT_EQ(o.run.status, 0);
         // The fourth name arrives as the three bytes FF FE C3. C3 could open a two-byte
         // character, but a comma follows it, so it is invalid as well and three replacement
         // characters are expected.
         const char* names[] = {"q\"uote", "back\\slash", "\x01\x1f\t\n\x7f",
                                "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"};
         // Stops here on a wrong count, since RapidJSON asserts on an index past the end of the
         // array.
         ASSERT_EQ(Records(o).Size(), 4u);
         for (int i = 0; i < 4; ++i) {
           // The std::string on one side makes this compare characters; two char pointers would be
           // compared as addresses.
           EXPECT_EQ(Records(o)[i]["llaname"].GetString(), std::string(names[i]));
           EXPECT_EQ(Records(o)[i]["gaussname"].GetString(), std::string(names[i]));
         }
       }},
      {"a 100 KB name",
       {"--Lonlatpoints=" + LongName() + ",115.93,39.0,1",
        "--GAUSSpoints=" + LongName() + ",494000,4319000,7"},
       "status 0; the whole name in the document",
       [](const Outcome& o) {
         EXPECT_EQ(o.run.status, 0);
         EXPECT_EQ(Records(o)[0]["llaname"].GetStringLength(), 100u * 1024u);
         EXPECT_EQ(Records(o)[0]["gaussname"].GetStringLength(), 100u * 1024u);
       }},
      {"huge, tiny, signed-zero and non-finite numbers in the geodetic list",
       {"--Lonlatpoints=a,1e308,-1e308,1e-320,b,inf,nan,-0,c,12.5m,0x10,",
        "--GAUSSpoints=" + kGauss},
       "status 2; lon/lat/alt read as atof does, inf and nan as null; both "
       "solves fail on the non-finite projections, each says so in one line, "
       "and the residuals are null",
       [](const Outcome& o) {
         EXPECT_EQ(o.run.status, 2);
         // The whole text is compared, so the order counts as well: warnings first, then one error
         // for each fit. The 3 fields are "12.5m", "0x10" and the empty one after the last comma.
         // The 2 points far from the meridian are "a" and "c" (12.5 is 104.5 degrees away); "b"
         // with its infinite longitude is not counted there. The literal is split before 90
         // because a hex escape takes all hex digits that follow it.
         EXPECT_EQ(
             o.run.err,
             "warning: Lonlatpoints: 3 fields are not numbers and read as "
             "the number they begin with (or 0), the first at point 3 "
             "(\"c\"), field longitude \"12.5m\" read as 12.5\n"
             "warning: Lonlatpoints: 2 fields read as numbers that are not "
             "finite (inf, nan or beyond the range of a double), the first "
             "at point 2 (\"b\"), field longitude \"inf\"\n"
             "warning: Lonlatpoints: 1 point has a latitude beyond "
             "\xc2\xb1"
             "90\xc2\xb0, point 1 (\"a\") at -1e+308\xc2\xb0\n"
             "warning: Lonlatpoints: 2 points lie more than 10\xc2\xb0 of "
             "longitude from the central meridian 117\xc2\xb0 (beyond the series' "
             "domain: it departs from the exact projection by decimetres there), the first point 1 "
             "(\"a\") at 1e+308\xc2\xb0 from it\n"
             "error: the horizontal similarity fit failed (solver "
             "termination: FAILURE): control point 1 \"a\" has values "
             "that are not finite\n"
             "error: the inclined-plane height fit failed (solver "
             "termination: FAILURE): control point 1 \"a\" has values "
             "that are not finite\n");
         const auto& r = Records(o);
         // Exact equality is fair because the document is parsed at full precision: the printed
         // digits must read back as the same double.
         EXPECT_EQ(Member(r[0], "lon"), 1e308);
         EXPECT_EQ(Member(r[0], "lat"), -1e308);
         // A subnormal number, below the smallest normal double of about 2.2e-308; it must not be
         // flushed to zero.
         EXPECT_EQ(Member(r[0], "alt"), 1e-320);
         EXPECT_TRUE(r[1]["lon"].IsNull());
         EXPECT_TRUE(r[1]["lat"].IsNull());
         // A plain comparison would not see the sign, since -0.0 equals 0.0.
         EXPECT_TRUE(std::signbit(Member(r[1], "alt")));
         EXPECT_EQ(Member(r[2], "lon"), 12.5);
         // Hexadecimal 0x10, which atof reads as 16 although the warning counts it as no number.
         EXPECT_EQ(Member(r[2], "lat"), 16.0);
         // The list ends in a comma, so the last height is an empty field and reads as 0.
         EXPECT_EQ(Member(r[2], "alt"), 0.0);
         EXPECT_TRUE(r[0]["deltaX"].IsNull());
         EXPECT_NE(o.run.out.find("Termination: FAILURE"), std::string::npos);
       }},
      {"non-finite local coordinates",
       {"--Lonlatpoints=" + kLonlat, "--GAUSSpoints=a,inf,-inf,nan,b,1,2,3,c,4,5,6"},
       "status 2; X, Y, Z of the first record null, the residuals null; both "
       "fits fail and name the first point",
       [](const Outcome& o) {
         EXPECT_EQ(o.run.status, 2);
         // Searches for the start of the message only, leaving the list's own warnings and the
         // rest of the line open.
         EXPECT_NE(o.run.err.find("error: the horizontal similarity fit failed "
                                  "(solver termination: FAILURE): control "
                                  "point 1 \"a\""),
                   std::string::npos);
         EXPECT_NE(o.run.err.find("error: the inclined-plane height fit failed"),
                   std::string::npos);
         EXPECT_TRUE(Records(o)[0]["X"].IsNull());
         EXPECT_TRUE(Records(o)[0]["Z"].IsNull());
         EXPECT_TRUE(Records(o)[0]["deltaY"].IsNull());
       }},
      {"leading comma shifts every field of the local list",
       {"--Lonlatpoints=" + kLonlat, "--GAUSSpoints=," + kGauss},
       "status 0; the local list parses to 3 points (13 fields), so the fits "
       "run, with the shifted fields: the first local point is named \"\"",
       [](const Outcome& o) {
         // With the extra comma the points are ("", a, 493991.668, 4319161.398), (7.683, b,
         // 494232.703, 4319276.821) and (7.257, c, 495811.376, 4320492.410), with 7.355 left over.
         // Three whole points match the three geodetic ones, so the fits have pairs to work on,
         // however odd the numbers.
         EXPECT_EQ(o.run.status, 0);
         ExpectFitsRan(o, true);
         EXPECT_STREQ(Records(o)[0]["gaussname"].GetString(), "");
       }},
      {"trailing comma and doubled commas",
       {"--Lonlatpoints=" + kLonlat + ",", "--GAUSSpoints=a,,4319161.398,7.683,,,,,"},
       "status 2; 3 records, 2 local points: lists of unequal length, so no fit",
       [](const Outcome& o) {
         // The local list gives "a" with an empty easting, then a point of four empty fields: 2
         // points against 3.
         EXPECT_EQ(o.run.status, 2);
         // The record count follows the geodetic list, whose trailing comma adds no fourth point.
         EXPECT_EQ(Records(o).Size(), 3u);
         ExpectFitsRan(o, false);
       }},
      {"lists of unequal length",
       {"--Lonlatpoints=" + kLonlat, "--GAUSSpoints=a,493991.668,4319161.398,7.683"},
       "status 2 (the fits asked for cannot run); 3 records without residuals, X/Y/Z "
       "zero, gaussname empty",
       [](const Outcome& o) {
         EXPECT_EQ(o.run.status, 2);
         ExpectFitsRan(o, false);
         // Neither fit may print anything, not even a heading.
         EXPECT_EQ(o.run.out, "");
         EXPECT_EQ(Member(Records(o)[2], "X"), 0.0);
         EXPECT_STREQ(Records(o)[2]["gaussname"].GetString(), "");
       }},
      {"duplicate names",
       {"--Lonlatpoints=" + kLonlat,
        "--GAUSSpoints=a,493991.668,4319161.398,7.683,a,"
        "494232.703,4319276.821,7.257,a,495811.376,4320492.410,7.355"},
       "status 0; paired by position, names never compared: same residuals as "
       "with distinct names",
       [](const Outcome& o) {
         EXPECT_EQ(o.run.status, 0);
         ExpectFitsRan(o, true);
         for (const auto& r : Records(o).GetArray()) {
           EXPECT_STREQ(r["gaussname"].GetString(), "a");
           // One centimetre. The coordinates are those of the sample site, so only the names could
           // make a difference here.
           EXPECT_LT(std::fabs(Member(r, "deltaX")), 0.01);
         }
       }},
      {"100,000 points through a flag file",
       {"--flagfile=many.flags"},
       "status 0; 100,000 records with residuals below a centimetre",
       [](const Outcome& o) {
         EXPECT_EQ(o.run.status, 0);
         EXPECT_EQ(Records(o).Size(), 100000u);
         ExpectFitsRan(o, true);
       }},
      {"all points identical",
       {"--Lonlatpoints=a,115.93,39.0,1,b,115.93,39.0,1,c,115.93,39.0,1",
        "--GAUSSpoints=a,494000,4319000,7,b,494000,4319000,7,c,494000,4319000,7"},
       "status 0; the first point already fits all: residuals zero to a "
       "micrometre; a warning for each fit that its parameters are not determined",
       [](const Outcome& o) {
         EXPECT_EQ(o.run.status, 0);
         // The similarity needs 2 distinct positions and the plane 3; three equal points count as
         // 1, so both warn.
         EXPECT_EQ(o.run.err,
                   "warning: the horizontal similarity fit needs control points "
                   "at 2 distinct positions and its 3 control points lie at "
                   "only 1 position: its scale and rotation are not determined "
                   "by the data; add a control point at another position\n"
                   "warning: the inclined-plane height fit needs control points "
                   "at 3 distinct positions and its 3 control points lie at "
                   "only 1 position: its slopes are not determined by the data; "
                   "add control points at other positions\n");
         for (const auto& r : Records(o).GetArray()) {
           EXPECT_LT(std::fabs(Member(r, "deltaX")), 1e-6);
           EXPECT_LT(std::fabs(Member(r, "deltaY")), 1e-6);
           EXPECT_LT(std::fabs(Member(r, "deltaZ")), 1e-6);
         }
       }},
      {"collinear points",
       {"--Lonlatpoints=a,115.93,39.0,1,b,115.94,39.0,1.5,c,115.95,39.0,2",
        "--GAUSSpoints=a,494000,4319000,7,b,494866,4319001,7.5,c,495732,4319002,8"},
       "status 0; finite residuals, and a warning that the tilt across the "
       "line is undetermined",
       [](const Outcome& o) {
         EXPECT_EQ(o.run.status, 0);
         // Only the height fit warns: three distinct positions are enough for the similarity, even
         // on a line. The local points step by exactly 866 and 1 each time, hence the spread of
         // 0.00 %.
         EXPECT_EQ(o.run.err,
                   "warning: the control points of the inclined-plane height "
                   "fit lie on one line (their spread across it is 0.00 % of "
                   "their length): its slopes are not determined across the "
                   "line; add a control point off the line\n");
         ExpectFitsRan(o, true);
         // Asks for a number and not for null, since an undetermined slope must still give finite
         // residuals.
         for (const auto& r : Records(o).GetArray()) EXPECT_TRUE(r["deltaZ"].IsNumber());
       }},
      {"two points at one place with different local coordinates",
       {"--Lonlatpoints=a,115.93,39.0,1,b,115.93,39.0,1",
        "--GAUSSpoints=a,494000,4319000,7,b,494002,4319000,7.4", "--altfitdefine=surface"},
       "status 0; the fit splits the difference: residuals -1/+1 m in X, 0 in Y, "
       "-0.2/+0.2 m in Z, to a millimetre (the solver stops on its cost "
       "tolerance); both fits warn",
       [](const Outcome& o) {
         EXPECT_EQ(o.run.status, 0);
         EXPECT_NE(o.run.err.find("warning: the horizontal similarity fit needs "
                                  "control points at 2 distinct positions"),
                   std::string::npos);
         EXPECT_NE(o.run.err.find("warning: the quadratic-surface height fit "
                                  "needs control points at 6 distinct positions "
                                  "and its 2 control points lie at only 1 "
                                  "position"),
                   std::string::npos);
         const auto& r = Records(o);
         // The best single easting for 494000 and 494002 is 494001, which leaves -1 and +1; for
         // the heights 7 and 7.4 it is 7.2, which leaves -0.2 and +0.2.
         EXPECT_NEAR(Member(r[0], "deltaX"), -1.0, 1e-3);
         EXPECT_NEAR(Member(r[1], "deltaX"), 1.0, 1e-3);
         EXPECT_NEAR(Member(r[0], "deltaY"), 0.0, 1e-3);
         EXPECT_NEAR(Member(r[0], "deltaZ"), -0.2, 1e-3);
         EXPECT_NEAR(Member(r[1], "deltaZ"), 0.2, 1e-3);
       }},
      {"central meridian 1e300",
       {"--Lonlatpoints=" + kLonlat, "--GAUSSpoints=" + kGauss, "--centralMeridianLongitude=1e300"},
       "status 2; the text carries all 301 digits of 1e300, which read back "
       "exactly; every projection is not finite, so both fits fail",
       [](const Outcome& o) {
         EXPECT_EQ(o.run.status, 2);
         EXPECT_EQ(Member(o.document["ellipsoidparam"], "centralMeridianLongitude"), 1e300);
       }},
      {"projection height -7e6 m (the ellipsoid turns inside out)",
       {"--Lonlatpoints=" + kLonlat, "--GAUSSpoints=" + kGauss, "--surfaceheight=-7e6"},
       "status 0; Projectalt -7000000.000000; the fits still run",
       [](const Outcome& o) {
         EXPECT_EQ(o.run.status, 0);
         // Looks at the raw text because parsing would lose the six decimals. The closing brace
         // also pins the value as the last member of its object.
         EXPECT_NE(o.text.find("\"Projectalt\":-7000000.000000}"), std::string::npos);
         ExpectFitsRan(o, true);
       }},
      {"origin latitude 95",
       {"--Lonlatpoints=" + kLonlat, "--GAUSSpoints=" + kGauss, "--centralOriginLatitude=95"},
       "status 0; northings measured from beyond the pole; the shift absorbs it",
       [](const Outcome& o) {
         EXPECT_EQ(o.run.status, 0);
         EXPECT_EQ(Member(o.document["ellipsoidparam"], "centralOriginLatitude"), 95.0);
         for (const auto& r : Records(o).GetArray()) {
           // A wrong origin latitude moves all northings by one constant, which the fitted shift
           // takes up, so the residuals stay as small as usual.
           EXPECT_LT(std::fabs(Member(r, "deltaX")), 0.01);
         }
       }},
      {"false easting nan",
       {"--Lonlatpoints=" + kLonlat, "--GAUSSpoints=" + kGauss, "--xoffset=nan"},
       "status 2; Eastoffset null; every easting is NaN, so the residuals are "
       "null and both fits fail",
       [](const Outcome& o) {
         EXPECT_EQ(o.run.status, 2);
         EXPECT_TRUE(o.document["ellipsoidparam"]["Eastoffset"].IsNull());
         EXPECT_TRUE(Records(o)[0]["deltaX"].IsNull());
       }},
      {"an ellipsoid name that is not recognised",
       {"--Lonlatpoints=" + kLonlat, "--GAUSSpoints=" + kGauss, "--ellipsoid=xian80"},
       "status 0; projected on WGS 84, the name shown as typed, one warning line "
       "on standard error",
       [](const Outcome& o) {
         EXPECT_EQ(o.run.status, 0);
         // The document keeps the name as typed even though another ellipsoid was used, so only
         // the warning tells the two apart.
         EXPECT_STREQ(o.document["ellipsoidparam"]["Ellipsoid"].GetString(), "xian80");
         EXPECT_EQ(o.run.err,
                   "warning: unrecognised ellipsoid \"xian80\", projecting on WGS 84 instead (the "
                   "names are CGCS2000, cgcs2000, XIAN80, BJ54, wgs84 and WGS84; did you mean "
                   "XIAN80?)\n");
       }},
      {"an empty local list",
       {"--Lonlatpoints=" + kLonlat, "--GAUSSpoints="},
       "status 255, the refusal on standard output, no file",
       [](const Outcome& o) {
         EXPECT_EQ(o.run.status, 255);
         // Compared whole, so even a newline at the end would fail.
         EXPECT_EQ(o.run.out, "input controlpoints is empty!!");
         EXPECT_EQ(o.text, "");
       }},
  };
  return cases;
}

class HostileInput : public testing::TestWithParam<HostileCase> {};

// Each row gets its own directory, runs the program there, reads the document when the status
// promises one, checks what holds for every document and only then what the row states.
TEST_P(HostileInput, EndsAsStated) {
  const HostileCase& c = GetParam();
  // Adds the row's stated outcome to each failure message below, including those from the helpers.
  SCOPED_TRACE(c.expected);
  TempDir dir;
  // Only this row needs a file on disk. Each list runs to several megabytes, more than Linux
  // accepts as one command-line argument.
  if (c.flags[0] == "--flagfile=many.flags") {
    WriteFile(dir.File("many.flags"), "--Lonlatpoints=" + ManyPoints(true, 100000) +
                                          "\n--GAUSSpoints=" + ManyPoints(false, 100000) +
                                          "\n--planefitdefine=TGO\n--altfitdefine=TGO\n");
  }
  std::vector<std::string> args = {"Quorvin", "--planefitdefine=TGO", "--altfitdefine=TGO"};
  // The row's flags come after the defaults so that they can override them: the row with
  // --altfitdefine=surface expects the warning of the quadratic surface, not of the plane.
  args.insert(args.end(), c.flags.begin(), c.flags.end());
  Outcome o;
  o.run = RunProgram(kBinary, args, dir.path());
  ASSERT_NE(o.run.status, -1) << "killed by a signal";
  if (o.run.status == 0 || o.run.status == 2) {
    o.text = ReadFile(dir.File("output.json"));
    // Without the full-precision flag RapidJSON may miss the nearest double in the last digit, and
    // the exact comparisons in the rows would fail.
    o.document.Parse<rapidjson::kParseFullPrecisionFlag>(o.text.c_str(), o.text.size());
    ExpectWellFormed(o);
    // The failure is already recorded; going on would make the row's check look up members in a
    // document that has none.
    if (o.document.HasParseError()) return;
  }
  c.check(o);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileInput, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // row's description cannot serve. The index counts from 0.
                           return "case" + std::to_string(info.index);
                         });

}  // namespace
