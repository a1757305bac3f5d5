// The result document, compared byte for byte with documents written out by
// hand from its format, and parsed back to show that it is valid JSON.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "results/ParameterText.h"
#include "results/ResultDocument.h"
#include "text/Quoting.h"

using namespace quorvin;

namespace {

// Parses text with RapidJSON's reader (no encoding validation: names are
// bytes). Empty on success, otherwise the reason and offset.
std::string JsonError(const std::string& text) {
  rapidjson::Reader reader;
  // The handler ignores every event, so the parse checks syntax only and builds nothing.
  rapidjson::BaseReaderHandler<> handler;
  // The stream reads from the string's own buffer up to the first zero byte, so text has to
  // outlive it.
  rapidjson::StringStream stream(text.c_str());
  const rapidjson::ParseResult result = reader.Parse(stream, handler);
  // A ParseResult converts to true when there was no error.
  if (result) return "";
  return std::string(rapidjson::GetParseError_En(result.Code())) + " at offset " +
         std::to_string(result.Offset());
}

// A macro makes GoogleTest report the line of the calling test, which a function would hide. The
// argument is evaluated twice, so the tests pass a variable that already holds the document.
#define EXPECT_VALID_JSON(text) EXPECT_EQ(JsonError(text), "") << (text)

// The arguments follow the order in which a record's members are written, so a call reads like the
// JSON expected from it.
OutputRecord Record(double lon, double lat, double alt, const std::string& llaname, double X,
                    double Y, double Z, const std::string& gaussname, double deltaX, double deltaY,
                    double deltaZ) {
  OutputRecord r;
  r.lon = lon;
  r.lat = lat;
  r.alt = alt;
  r.llaname = llaname;
  r.X = X;
  r.Y = Y;
  r.Z = Z;
  r.gaussname = gaussname;
  r.deltaX = deltaX;
  r.deltaY = deltaY;
  r.deltaZ = deltaZ;
  return r;
}

// This is a std::string so that + can join it to the raw literals of the expected documents, since
// two literals cannot be added.
const std::string kEllipsoid =
    R"({"centralMeridianLongitude":117.000000,"centralOriginLatitude":0.000000,)"
    R"("Eastoffset":500000.000000,"Northoffset":0.000000,"Ellipsoid":"WGS84",)"
    R"("Projectalt":0.000000})";
// BuildResultDocument does not look at the members of this text or the next one. That they are not
// empty is what marks a fit as having run.
const std::string kPlane =
    R"({"Offsetx":-12.345000,"Offsety":6.789000,"ppm":1.234567,"rotate":0.000100})";
const std::string kVertical = R"({"altbase":0.500000,"ppmE":1.000000,"ppmN":-2.000000})";

// Members that the test leaves unset are expected as 0.0 and an empty string, so it also pins the
// defaults of OutputRecord. Both parameter texts are empty, so no delta appears.
TEST(ResultDocument, MatchesTheSingleLineOfARunWithoutFits) {
  OutputRecord record;
  record.lon = 115.93063518;
  record.lat = 39.00590114;
  record.alt = -3.227;
  record.llaname = "name1";
  const std::string document = BuildResultDocument({record}, "", "", kEllipsoid);
  EXPECT_EQ(document, R"({"records":[{"lon":115.93063518,"lat":39.00590114,"alt":-3.227,)"
                      R"("llaname":"name1","X":0.0,"Y":0.0,"Z":0.0,"gaussname":""}],)"
                      R"("ellipsoidparam":{"centralMeridianLongitude":117.000000,)"
                      R"("centralOriginLatitude":0.000000,"Eastoffset":500000.000000,)"
                      R"("Northoffset":0.000000,"Ellipsoid":"WGS84","Projectalt":0.000000}})");
  EXPECT_VALID_JSON(document);
}

// The deltas and the fit parameter members follow the parameter texts, not
// the values: a delta of exactly 0.0 is written when its fit ran, and
// non-zero deltas are left out when it did not.
TEST(ResultDocument, EveryCombinationOfFits) {
  // Each record has one horizontal delta of exactly 0.0 and one that is not zero, so leaving out
  // zeros would show in either record.
  const std::vector<OutputRecord> records = {
      Record(116.25, 39.5, 10.5, "P1", 493991.668, 4319161.398, 7.683, "G1", 0.0, -0.0035, 0.012),
      Record(116.75, 40.0, -2.25, "P2", 500000.0, 4400000.5, 0.0, "G2", 0.125, 0.0, -0.5),
  };
  struct Case {
    std::string planeparam;
    std::string verticalparam;
    std::string expected;
  };
  // The two texts act independently: the plane text brings deltaX and deltaY into every record,
  // the vertical text brings deltaZ. The order is fixed as well, with deltas after gaussname and
  // then planeparam, verticalparam and ellipsoidparam at the end.
  const std::vector<Case> cases = {
      {"", "",
       R"({"records":[)"
       R"({"lon":116.25,"lat":39.5,"alt":10.5,"llaname":"P1","X":493991.668,)"
       R"("Y":4319161.398,"Z":7.683,"gaussname":"G1"},)"
       R"({"lon":116.75,"lat":40.0,"alt":-2.25,"llaname":"P2","X":500000.0,)"
       R"("Y":4400000.5,"Z":0.0,"gaussname":"G2"}],)"
       R"("ellipsoidparam":)" +
           kEllipsoid + "}"},
      {kPlane, "",
       R"({"records":[)"
       R"({"lon":116.25,"lat":39.5,"alt":10.5,"llaname":"P1","X":493991.668,)"
       R"("Y":4319161.398,"Z":7.683,"gaussname":"G1","deltaX":0.0,"deltaY":-0.0035},)"
       R"({"lon":116.75,"lat":40.0,"alt":-2.25,"llaname":"P2","X":500000.0,)"
       R"("Y":4400000.5,"Z":0.0,"gaussname":"G2","deltaX":0.125,"deltaY":0.0}],)"
       R"("planeparam":)" +
           kPlane + R"(,"ellipsoidparam":)" + kEllipsoid + "}"},
      {"", kVertical,
       R"({"records":[)"
       R"({"lon":116.25,"lat":39.5,"alt":10.5,"llaname":"P1","X":493991.668,)"
       R"("Y":4319161.398,"Z":7.683,"gaussname":"G1","deltaZ":0.012},)"
       R"({"lon":116.75,"lat":40.0,"alt":-2.25,"llaname":"P2","X":500000.0,)"
       R"("Y":4400000.5,"Z":0.0,"gaussname":"G2","deltaZ":-0.5}],)"
       R"("verticalparam":)" +
           kVertical + R"(,"ellipsoidparam":)" + kEllipsoid + "}"},
      {kPlane, kVertical,
       R"({"records":[)"
       R"({"lon":116.25,"lat":39.5,"alt":10.5,"llaname":"P1","X":493991.668,)"
       R"("Y":4319161.398,"Z":7.683,"gaussname":"G1",)"
       R"("deltaX":0.0,"deltaY":-0.0035,"deltaZ":0.012},)"
       R"({"lon":116.75,"lat":40.0,"alt":-2.25,"llaname":"P2","X":500000.0,)"
       R"("Y":4400000.5,"Z":0.0,"gaussname":"G2",)"
       R"("deltaX":0.125,"deltaY":0.0,"deltaZ":-0.5}],)"
       R"("planeparam":)" +
           kPlane + R"(,"verticalparam":)" + kVertical + R"(,"ellipsoidparam":)" + kEllipsoid +
           "}"},
  };
  for (const Case& c : cases) {
    const std::string document =
        BuildResultDocument(records, c.planeparam, c.verticalparam, kEllipsoid);
    EXPECT_EQ(document, c.expected);
    EXPECT_VALID_JSON(document);
  }
}

TEST(ResultDocument, NoRecordsGiveAnEmptyArray) {
  EXPECT_EQ(BuildResultDocument({}, "", "", kEllipsoid),
            R"({"records":[],"ellipsoidparam":)" + kEllipsoid + "}");
  // The fit members depend on their texts alone and are written even when there is no record to
  // carry a delta.
  const std::string both = BuildResultDocument({}, kPlane, kVertical, kEllipsoid);
  EXPECT_EQ(both, R"({"records":[],"planeparam":)" + kPlane + R"(,"verticalparam":)" + kVertical +
                      R"(,"ellipsoidparam":)" + kEllipsoid + "}");
  EXPECT_VALID_JSON(both);
}

// Parameter texts are neither parsed nor re-formatted nor escaped.
TEST(ResultDocument, ParameterTextsAreEmbeddedByteForByte) {
  // The text holds what a parse and rewrite would change: loose blanks, a line break, a tab and
  // 2e3. The bytes B5 E3 would be converted to UTF-8 in a name, as the name test below shows, but
  // here they must stay as they are.
  const std::string plane = "{ \"name\" : \"a\\\\b\xb5\xe3\",\n\t\"v\": [1, 2e3] }";
  const std::string vertical = R"({"altbase":null})";
  const std::string ellipsoid = R"({"Ellipsoid":"\u0001\""})";
  const std::string document = BuildResultDocument({}, plane, vertical, ellipsoid);
  EXPECT_EQ(document, "{\"records\":[],\"planeparam\":" + plane + ",\"verticalparam\":" + vertical +
                          ",\"ellipsoidparam\":" + ellipsoid + "}");
  // This passes although B5 E3 is not UTF-8, because JsonError does not validate the encoding.
  EXPECT_VALID_JSON(document);
}

// A text ends at its first zero byte, as a character buffer would; without
// any text the ellipsoid member still gets a value.
TEST(ResultDocument, ParameterTextsEndAtAZeroByte) {
  // The length is given because the constructor would otherwise stop at the zero byte itself, and
  // the test would no longer hand over any bytes behind it.
  const std::string truncated("{\"a\":1}\0{\"b\":2}", 14);
  // The plane text starts with a zero byte and so counts as empty, which leaves out planeparam.
  // The ellipsoid text keeps the seven bytes before its zero.
  EXPECT_EQ(BuildResultDocument({}, std::string("\0{}", 3), "", truncated),
            R"({"records":[],"ellipsoidparam":{"a":1}})");
  // An empty fit text drops its member, but ellipsoidparam stays in the document and gets null.
  const std::string withoutEllipsoid = BuildResultDocument({}, "", "", "");
  EXPECT_EQ(withoutEllipsoid, R"({"records":[],"ellipsoidparam":null})");
  EXPECT_VALID_JSON(withoutEllipsoid);
}

TEST(ResultDocument, NamesAreEscapedOnlyWhereJsonRequires) {
  struct Case {
    std::string name;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {"name1", R"("name1")"},
      {"", R"("")"},
      {" A  b ", R"(" A  b ")"},
      {"a\"b", R"("a\"b")"},
      {"back\\slash", R"("back\\slash")"},
      {"tab\there", R"("tab\there")"},
      {"\x01", R"("\u0001")"},
      {"\b\n\f\r", R"("\b\n\f\r")"},
      {"\x0b\x1f\x1e", R"("\u000B\u001F\u001E")"},
      {std::string("a\0b", 3), R"("a\u0000b")"},
      {"a/b", R"("a/b")"},
      {"\x7f", "\"\x7f\""},
      {"\xe7\x82\xb9"
       "1",
       "\"\xe7\x82\xb9"
       "1\""},  // UTF-8
      {"\xb5\xe3"
       "1",
       "\"\xe7\x82\xb9"
       "1\""},                                                       // GBK, read as GB18030
      {"\xff\xfe\xc3", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // no encoding: U+FFFD each
  };
  for (const Case& c : cases) {
    OutputRecord record;
    record.llaname = c.name;
    // The added letter makes the two names differ, so swapped members would show. In the last row
    // it also follows the stray byte C3 and must come through unharmed.
    record.gaussname = c.name + "g";
    // The closing quote is taken off, and the letter is added with a new one: "name1" becomes
    // "name1g".
    const std::string gaussQuoted = c.quoted.substr(0, c.quoted.size() - 1) + "g\"";
    const std::string document = BuildResultDocument({record}, "", "", "{}");
    EXPECT_EQ(document, R"({"records":[{"lon":0.0,"lat":0.0,"alt":0.0,"llaname":)" + c.quoted +
                            R"(,"X":0.0,"Y":0.0,"Z":0.0,"gaussname":)" + gaussQuoted +
                            R"(}],"ellipsoidparam":{}})");
    EXPECT_VALID_JSON(document);
    // Parameter texts quote names the same way.
    EXPECT_EQ(JsonQuoted(c.name), c.quoted);
  }
}

// Every number member, with each layout of the shortest round-trip digits,
// and null for the values JSON cannot hold.
TEST(ResultDocument, NumberLayouts) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    std::string text;
  };
  // The rows sit on both sides of each change of layout. 1.25e20 is written out in full and 1e21
  // takes an exponent; 0.000001 is written out and 1e-7 takes an exponent. A whole number gets .0
  // when written out but not with an exponent, and a positive exponent has no plus sign.
  const std::vector<Case> cases = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {117.0, "117.0"},
      {500000.0, "500000.0"},
      {1e20, "100000000000000000000.0"},
      {1.25e20, "125000000000000000000.0"},
      {1e21, "1e21"},
      {1.5e21, "1.5e21"},
      {1e300, "1e300"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {115.93063518, "115.93063518"},
      {-3.227, "-3.227"},
      {4319161.398, "4319161.398"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {0.000001, "0.000001"},
      {0.0000012, "0.0000012"},
      {-0.000001, "-0.000001"},
      {1e-7, "1e-7"},
      {-1e-7, "-1e-7"},
      {1.5e-7, "1.5e-7"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {5e-324, "5e-324"},
      {inf, "null"},
      {-inf, "null"},
      {std::nan(""), "null"},
  };
  // Each # stands for one number. The character occurs nowhere else in the template, so the loop
  // below can replace it blindly.
  const std::string kTemplate =
      R"({"records":[{"lon":#,"lat":#,"alt":#,"llaname":"","X":#,"Y":#,"Z":#,)"
      R"("gaussname":"","deltaX":#,"deltaY":#,"deltaZ":#}],)"
      R"("planeparam":{},"verticalparam":{},"ellipsoidparam":{}})";
  // These keys must match the nine places marked in the template, or a member would miss the check
  // of its value read back.
  const char* const kNumberMembers[] = {"lon", "lat",    "alt",    "X",     "Y",
                                        "Z",   "deltaX", "deltaY", "deltaZ"};
  for (const Case& c : cases) {
    const OutputRecord record = Record(c.value, c.value, c.value, "", c.value, c.value, c.value, "",
                                       c.value, c.value, c.value);
    std::string expected;
    for (const char ch : kTemplate) {
      if (ch == '#') {
        expected += c.text;
      } else {
        expected += ch;
      }
    }
    // An empty object is still a non-empty text, so both fits count as run and all three deltas
    // are written.
    const std::string document = BuildResultDocument({record}, "{}", "{}", "{}");
    EXPECT_EQ(document, expected) << c.text;
    EXPECT_VALID_JSON(document);

    // The digits read back as the very same double.
    rapidjson::Document parsed;
    // RapidJSON's default number parsing is fast but may miss the nearest double by a little. The
    // exact comparison below needs the full precision flag.
    parsed.Parse<rapidjson::kParseFullPrecisionFlag>(document.c_str());
    // A document that failed to parse must not be indexed, so the test ends here.
    ASSERT_FALSE(parsed.HasParseError()) << c.text;
    const rapidjson::Value& member = parsed["records"][0];
    for (const char* key : kNumberMembers) {
      if (std::isfinite(c.value)) {
        // GetDouble requires a number, so the type is asserted before the call.
        ASSERT_TRUE(member[key].IsNumber()) << key << " " << c.text;
        const double back = member[key].GetDouble();
        EXPECT_EQ(back, c.value) << key << " " << c.text;
        // The equality above holds between 0.0 and -0.0, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(back), std::signbit(c.value)) << key << " " << c.text;
      } else {
        // NaN is not equal even to itself, so for values that are not finite only the null is
        // checked.
        EXPECT_TRUE(member[key].IsNull()) << key << " " << c.text;
      }
    }
  }
}

// A long document outgrows the writer's first buffer without losing anything.
TEST(ResultDocument, ManyRecordsStayInOrder) {
  std::vector<OutputRecord> records;
  std::string expected = R"({"records":[)";
  // The index goes into lon, lat and llaname, so a record that is lost, repeated or out of place
  // changes the text. The minus is applied to the int, so the first latitude is 0.0 and not -0.0,
  // which agrees with std::to_string(-i) giving 0.
  for (int i = 0; i < 500; ++i) {
    records.push_back(Record(i, -i, 0.5, "P" + std::to_string(i), 0, 0, 0, "", 0, 0, 0));
    // The comma is written before every record but the first, so none is left over before the
    // closing bracket.
    if (i > 0) expected += ",";
    expected += R"({"lon":)" + std::to_string(i) + R"(.0,"lat":)" + std::to_string(-i) +
                R"(.0,"alt":0.5,"llaname":"P)" + std::to_string(i) +
                R"(","X":0.0,"Y":0.0,"Z":0.0,"gaussname":""})";
  }
  expected += R"(],"ellipsoidparam":{}})";
  const std::string document = BuildResultDocument(records, "", "", "{}");
  EXPECT_EQ(document, expected);
  EXPECT_VALID_JSON(document);
}

}  // namespace
