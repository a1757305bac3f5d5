// Reading a result document back: what the writer wrote comes back bit for
// bit (-0 included), the numbers Debian's RapidJSON read wrongly or crashed
// on read right, and deep nesting, repeated keys and text that is not UTF-8
// are refused with the byte named.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "results/ParameterText.h"
#include "results/ResultDocument.h"
#include "results/ResultDocumentReader.h"

using namespace quorvin;

namespace {

// The tests search the finished document for pieces of this text, such as "Northoffset":0.000000,
// and replace them. A change of spelling or decimals here has to be carried into those searches.
const char kEllipsoid[] =
    "{\"centralMeridianLongitude\":116.000000,\"centralOriginLatitude\":0.000000,"
    "\"Eastoffset\":500000.000000,\"Northoffset\":0.000000,\"Ellipsoid\":\"CGCS2000\","
    "\"Projectalt\":0.000000}";

// Comparing bit patterns tells -0.0 from 0.0, which == treats as equal. The copy through memcpy
// reads the representation without breaking the aliasing rules.
std::uint64_t Bits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The two records cover the ends of the double range: the smallest subnormal, the largest
// magnitude, and a zero of each sign in deltaX. The second copies the first except for llaname,
// deltaX and deltaZ, so a search for a shared member such as "lat" finds record 1 first.
std::vector<OutputRecord> Records() {
  OutputRecord a;
  a.lon = 115.93063518;
  a.lat = 39.00590114;
  a.alt = -3.227;
  a.llaname = "name1";
  a.X = 493991.668;
  a.Y = 4319161.398;
  a.Z = 7.683;
  // The digit is a literal of its own because a hex escape takes in every hex digit after it, and
  // \xB91 would be read as one escape.
  a.gaussname =
      "\xE7\x82\xB9"
      "1";
  a.deltaX = -0.0;
  a.deltaY = -0.0007505295798182488;
  a.deltaZ = 5e-324;
  OutputRecord b = a;
  b.llaname = "name2";
  b.deltaX = 0.0;
  b.deltaZ = -1.7976931348623157e308;
  return {a, b};
}

// These values have few decimals, so a fixed-point text carries them without loss and the reading
// test can compare them with plain equality.
SimilarityParameters Similarity() {
  SimilarityParameters p;
  p.Startx = 494000.25;
  p.Starty = 4319000.5;
  p.Rotate = -0.0012345;
  p.Offsetx = 0.125;
  p.Offsety = -0.0625;
  p.Scale = 1.0000211;
  return p;
}

InclinedPlaneParameters Plane() {
  InclinedPlaneParameters p;
  p.Startx = 494000.25;
  p.Starty = 4319000.5;
  p.ppmE = 12.5;
  p.ppmN = -3.25;
  p.altbase = 10.91;
  return p;
}

// Both parameter texts are non-empty, so the records carry all three deltas and the document has
// both fit members. The refusal tests start from this accepted document and change one thing at a
// time.
std::string Document() {
  return BuildResultDocument(Records(), PlaneParamText(Similarity(), "TGO"),
                             InclinedPlaneParamText(Plane(), "TGO"), kEllipsoid);
}

// If the text is accepted by mistake, the expectation prints it and the test goes on, and the
// caller's comparison with the expected message then fails as well.
std::string Refusal(const std::string& text) {
  ResultDocumentContent content;
  std::string error;
  EXPECT_FALSE(ParseResultDocument(text, &content, &error)) << text;
  return error;
}

// Only the first occurrence is replaced, in the function's own copy. A search text that is not
// found fails the test by name, and the second check keeps replace from throwing on npos.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(ResultDocumentReader, ReadsWhatTheWriterWroteBitForBit) {
  const std::string text = Document();
  // This makes sure that the writer put the minus sign into the text, so a sign lost further down
  // can only be the reader's doing.
  ASSERT_NE(text.find("\"deltaX\":-0.0,"), std::string::npos) << text;
  ResultDocumentContent content;
  std::string error;
  ASSERT_TRUE(ParseResultDocument(text, &content, &error)) << error;
  EXPECT_TRUE(content.hasPlaneparam && content.hasVerticalparam);
  EXPECT_EQ(content.verticaltype, "TGO");
  EXPECT_EQ(content.Ellipsoid, "CGCS2000");
  EXPECT_EQ(content.centralMeridianLongitude, 116.0);
  EXPECT_EQ(content.Eastoffset, 500000.0);
  // The parameters as their texts carry them (10 and 18 decimals).
  EXPECT_EQ(content.planeparam.Scale, 1.0000211);
  EXPECT_EQ(content.planeparam.Rotate, -0.0012345);
  EXPECT_EQ(content.planeparam.Startx, 494000.25);
  EXPECT_EQ(content.inclinedPlane.ppmN, -3.25);
  EXPECT_EQ(content.inclinedPlane.altbase, 10.91);
  const std::vector<OutputRecord> written = Records();
  // The loop indexes both vectors with the same i, so a difference in length has to end the test
  // here.
  ASSERT_EQ(content.records.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(i);
    const OutputRecord& w = written[i];
    const OutputRecord& r = content.records[i];
    // The list holds the nine number members as pairs of written and read value, all of one pair
    // type as the braces require.
    for (const auto& pair :
         {std::make_pair(w.lon, r.lon), std::make_pair(w.lat, r.lat), std::make_pair(w.alt, r.alt),
          std::make_pair(w.X, r.X), std::make_pair(w.Y, r.Y), std::make_pair(w.Z, r.Z),
          std::make_pair(w.deltaX, r.deltaX), std::make_pair(w.deltaY, r.deltaY),
          std::make_pair(w.deltaZ, r.deltaZ)}) {
      EXPECT_EQ(Bits(pair.first), Bits(pair.second)) << pair.first << " " << pair.second;
    }
    EXPECT_EQ(r.llaname, w.llaname);
    EXPECT_EQ(r.gaussname, w.gaussname);
  }
  // The two records differ in the sign of deltaX, so a reader that gave every zero the same sign
  // would fail one of these two lines.
  EXPECT_TRUE(std::signbit(content.records[0].deltaX));
  EXPECT_FALSE(std::signbit(content.records[1].deltaX));
}

TEST(ResultDocumentReader, TheTrapNumbersReadAsTheirNearestDouble) {
  // Each was read wrongly (Northoffset 1e-325 in full as -2.2e307, 0e-100
  // as 1.01e31) or crashed quorvin-apply (the 340 zeros); each is zero.
  const std::string crashed = "0." + std::string(340, '0') + "887209126591987712";
  // This is 1e-325, below half of the smallest subnormal 5e-324, so the nearest double is zero.
  const std::string wrongSign = "0." + std::string(324, '0') + "1";
  // The calls work from the inside out on one document. The deltaY and alt texts occur in both
  // records, and the first match puts the new number into record 1, which is records[0] below.
  const std::string text = Replaced(
      Replaced(Replaced(Document(), "\"Northoffset\":0.000000", "\"Northoffset\":" + wrongSign),
               "\"deltaY\":-0.0007505295798182488", "\"deltaY\":" + crashed),
      "\"alt\":-3.227", "\"alt\":0e-100");
  ResultDocumentContent content;
  std::string error;
  ASSERT_TRUE(ParseResultDocument(text, &content, &error)) << error;
  // The bit comparison also rejects a negative zero.
  EXPECT_EQ(Bits(content.Northoffset), Bits(0.0));
  EXPECT_EQ(Bits(content.records[0].deltaY), Bits(0.0));
  EXPECT_EQ(Bits(content.records[0].alt), Bits(0.0));
  // Too small a number reads as zero, but one too large is refused instead of becoming infinity.
  // The byte named is the start of the number, its minus sign.
  const std::string huge = Replaced(Document(), "\"alt\":-3.227", "\"alt\":-1e400");
  EXPECT_EQ(Refusal(huge), "not JSON: Number too big to be stored in double. (at byte " +
                               std::to_string(huge.find("-1e400")) + ")");
}

TEST(ResultDocumentReader, RefusesDeepNestingRepeatedKeysAndOtherEncodings) {
  const std::string document = Document();
  // The opening of this object takes bytes 0 to 9 and is level 1, so the first bracket, at byte
  // 10, is level 2. Level 128 opens at byte 136, and the bracket at byte 137 is the first one too
  // deep. The limit holds even though the member's name is not one the reader uses.
  std::string deep = "{\"unread\":";
  deep += std::string(110000, '[') + std::string(110000, ']') + "," + document.substr(1);
  EXPECT_EQ(Refusal(deep), "nested deeper than 128 levels at byte 137");
  const std::string twice =
      Replaced(document, "\"lat\":39.00590114,", "\"lat\":39.00590114,\"lat\":39,");
  // The first "lat" goes on with 39.0, so searching for "lat":39, with its comma finds the
  // inserted repeat, while the search for the bare key finds the original.
  EXPECT_EQ(Refusal(twice), "duplicate key \"lat\" at byte " +
                                std::to_string(twice.find("\"lat\":39,")) + " (first at byte " +
                                std::to_string(twice.find("\"lat\"")) + ") in /records/0");
  // The closing brace is dropped and a comma takes its place, so the repeated key starts exactly
  // at document.size().
  EXPECT_EQ(Refusal(document.substr(0, document.size() - 1) + ",\"ellipsoidparam\":{}}"),
            "duplicate key \"ellipsoidparam\" at byte " + std::to_string(document.size()) +
                " (first at byte " + std::to_string(document.find("\"ellipsoidparam\"")) +
                ") in the top-level object");
  // In UTF-8 the byte E9 opens a three-byte sequence, and the quote that follows cannot continue
  // it.
  const std::string latin1 = Replaced(document, "\"llaname\":\"name1\"", "\"llaname\":\"n\xE9\"");
  EXPECT_EQ(Refusal(latin1), "not JSON: Invalid encoding in string: not UTF-8. (at byte " +
                                 std::to_string(latin1.find('\xE9')) + ")");
  // The text is 13 bytes long, so byte 13 is its end, where the closing brace was due.
  EXPECT_EQ(Refusal("{\"records\":[]"),
            "not JSON: Missing a comma or '}' after an object member. (at byte 13)");
}

TEST(ResultDocumentReader, RefusalsNameTheMemberAndTheRecord) {
  const std::string document = Document();
  EXPECT_EQ(Refusal("[]"), "not a JSON object");
  EXPECT_EQ(Refusal("{\"records\":[]}"), "no \"ellipsoidparam\" member");
  // Building the same parameter texts again gives the exact bytes embedded in the document, so a
  // whole member can be found and cut out or replaced.
  const std::string plane = PlaneParamText(Similarity(), "TGO");
  const std::string vertical = InclinedPlaneParamText(Plane(), "TGO");
  EXPECT_EQ(Refusal(Replaced(document, "\"verticalparam\":" + vertical, "\"verticalparam\":[]")),
            "\"verticalparam\" is not an object");
  // A fit type Quorvin does not write, a parameter missing, and residuals
  // whose fit's parameters were taken out.
  EXPECT_EQ(Refusal(Replaced(document, "\"planetype\":\"TGO\"", "\"planetype\":\"affine\"")),
            "planeparam: \"planetype\" is \"affine\": not TGO, the similarity Quorvin fits");
  // The type is compared with regard to case, so tgo is not taken for TGO.
  EXPECT_EQ(Refusal(Replaced(document, "\"verticaltype\":\"TGO\"", "\"verticaltype\":\"tgo\"")),
            "verticalparam: \"verticaltype\" is \"tgo\": not TGO (the inclined plane) or "
            "surface (the quadratic surface)");
  EXPECT_EQ(Refusal(Replaced(document, "\"Scale\":", "\"scale\":")),
            "planeparam: no \"Scale\" member");
  // The comma goes with the member, which keeps the text valid JSON. The deltas left in the
  // records are what gives the removal away. These messages count records from 1, while the path
  // in a repeated key message counts from 0.
  EXPECT_EQ(Refusal(Replaced(document, "\"planeparam\":" + plane + ",", "")),
            "record 1 carries \"deltaX\", but the document has no planeparam: the horizontal "
            "fit's parameters were removed");
  EXPECT_EQ(Refusal(Replaced(document, "\"verticalparam\":" + vertical + ",", "")),
            "record 1 carries \"deltaZ\", but the document has no verticalparam: the height "
            "fit's parameters were removed");
  EXPECT_EQ(Refusal(Replaced(document, "\"verticaltype\":\"TGO\"", "\"verticalkind\":\"TGO\"")),
            "verticalparam: no \"verticaltype\" member");
  // The formatted text prints null for a number that is not finite, and the reader does not take
  // it back as a number.
  EXPECT_EQ(Refusal(Replaced(document, "\"Eastoffset\":500000.000000", "\"Eastoffset\":null")),
            "ellipsoidparam: \"Eastoffset\" is not a number");
  EXPECT_EQ(Refusal(Replaced(document, "\"lat\":39.00590114", "\"lat\":\"39\"")),
            "record 1: \"lat\" is not a number");
  // This deltaZ value occurs only in the second record, so the message must name record 2. The
  // comma in front goes too, because deltaZ is the record's last member.
  EXPECT_EQ(Refusal(Replaced(document, ",\"deltaZ\":-1.7976931348623157e308", "")),
            "record 2: no \"deltaZ\" member");
  // The 7 is put before the real records and so becomes record 1.
  EXPECT_EQ(Refusal(Replaced(document, "\"records\":[", "\"records\":[7,")),
            "record 1: not an object");
  EXPECT_EQ(Refusal(Replaced(document, "\"records\":[", "\"rows\":[")), "no \"records\" member");
}

}  // namespace
