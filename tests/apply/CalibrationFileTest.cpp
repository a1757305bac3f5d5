// The calibration file: written and read back bit for bit (every double,
// names that are not UTF-8, values that were not finite), its numbers in
// their shortest form, how a reader tells it from a result document, and
// the reader's refusals.
#include "calibration/CalibrationFile.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

using namespace quorvin;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The fixture for nearly all the tests below. They search its written text for exact pieces such
// as "Scale": 1 or "longitude": 110.5 and replace the first match, so a value changed here, or a
// point moved, has to be followed in those search texts and in the expected messages.
SavedCalibration Sample() {
  SavedCalibration s;
  s.version = "0.0.8";
  s.calibration.projection.ellipsoidName = "XIAN80";
  s.calibration.projection.centralMeridian = 111;
  s.calibration.projection.falseEasting = 37500000;
  s.calibration.projection.originLatitude = 0.1;
  s.calibration.projection.projectionHeight = 1234.5;
  // In order: Startx, Starty, Rotate, Offsetx, Offsety, Scale. The first five strain the number
  // writer with long fractions, a tiny exponent and a value just short of -180. Scale has to be
  // exactly 1 because the horizontal model below is rigid, and the reader refuses a rigid fit with
  // any other scale.
  s.calibration.similarity = SimilarityParameters{37490000.123456789, 4.3e6 + 1.0 / 3,
                                                  -179.99999999999997, 2.1131868348852887e-05,
                                                  -1e-300, 1.0};
  s.calibration.heightShift = HeightShiftParameters{10.906439732076306};
  SavedComponent h;
  h.model = FitModel::kRigid;
  h.chosen = true;
  h.tolerance = 0.02;
  h.fitPoints = 2;
  h.checkPoints = 1;
  h.residuals = {2, 0.001, 0.0015, 2};
  h.s0 = 0.0012;
  h.degreesOfFreedom = 1;
  // Positions count from 1: this is point b, the second in s.points, which carries the matching
  // suspect flag.
  h.suspects = {2};
  s.horizontal = h;
  // The height component starts as a copy, so the tolerance, point counts and residuals stay those
  // of the horizontal one; what is set below is what differs.
  SavedComponent v = h;
  v.model = FitModel::kHeightShift;
  v.chosen = false;
  // Not a number has no JSON form: the writer puts null, and the reader turns null back into NaN.
  v.s0 = kNaN;
  v.degreesOfFreedom = 0;
  v.suspects = {};
  s.height = v;
  SavedPoint a;
  a.geodeticName = "A\"\\\n\x01";
  // The literal is split because a hex escape takes every hex digit that follows it: unsplit, the
  // 1 would be read as part of \xe31.
  a.localName = "\xb5\xe3" "1";  // GBK bytes, no UTF-8
  a.geodetic = {110.5, 38.25, -3.227};
  a.local = {1000.5, 2000.25, 7.683};
  a.projected = {37456789.0123, 4234567.891, -3.227};
  a.horizontal.role = PointRole::kFit;
  // The first member says whether the residual exists; east, north and up follow. A horizontal
  // residual uses the first two numbers, a height residual the last.
  a.horizontal.residual = {true, -0.0002533147926442325, 1e-7, 0};
  a.horizontal.check = {true, 0.1, -0.2, 0};
  a.height.role = PointRole::kFit;
  a.height.residual = {true, 0, 0, 0.0035602694386209777};
  a.height.check = {true, 0, 0, -0.004};
  // A copy of a with valid UTF-8 names beyond ASCII, no usable height and a part in the horizontal
  // fit alone. Point c is copied from a again, not from b, so it does not inherit the suspect
  // flag.
  SavedPoint b = a;
  b.geodeticName = "h\xc3\xb6he";
  b.localName = "h\xc3\xb6he";
  b.geodetic.height = kNaN;
  b.use = PointUse::kHorizontal;
  b.height.role = PointRole::kUnused;
  b.height.check = SavedResidual();
  b.horizontal.suspect = true;
  SavedPoint c = a;
  c.use = PointUse::kCheck;
  c.horizontal.role = c.height.role = PointRole::kCheck;
  c.horizontal.checkWithoutSuspects = {true, 0.5, 0.25, 0};
  s.points = {a, b, c};
  // One failed gate with a position, and one that does not apply, whose NaN value has to survive
  // as null.
  s.gates = {{"horizontalChecks", GateVerdict::kFail, 0.05, 0.02, "m", 2, "1 point over"},
             {"scale", GateVerdict::kNotApplicable, kNaN, 100, "ppm", 0, "held at 1"}};
  return s;
}

// Plain equality is not enough for a bit-for-bit claim: NaN differs from itself, and 0.0 equals
// -0.0. So NaN is matched by kind, and other values by value and by sign. A NaN in b alone still
// fails, since it equals nothing.
void ExpectSame(double a, double b, const char* what) {
  if (std::isnan(a)) {
    EXPECT_TRUE(std::isnan(b)) << what;
  } else {
    EXPECT_EQ(a, b) << what;
    EXPECT_EQ(std::signbit(a), std::signbit(b)) << what;
  }
}

void ExpectSame(const SavedResidual& a, const SavedResidual& b) {
  EXPECT_EQ(a.available, b.available);
  // The numbers of a residual that is not available carry no meaning, so they are not compared.
  if (!a.available) return;
  ExpectSame(a.east, b.east, "east");
  ExpectSame(a.north, b.north, "north");
  ExpectSame(a.up, b.up, "up");
}

// Sample() goes to text and back, and the result is compared member by member. The text itself is
// then searched, because a writer and reader that share a mistake would still agree with each
// other.
TEST(CalibrationFile, ReadsBackBitForBit) {
  const SavedCalibration s = Sample();
  const std::string text = CalibrationFileText(s);
  SavedCalibration r;
  std::string error;
  // Fatal on purpose, like the other ASSERT lines here: what follows dereferences optionals and
  // indexes vectors that a failed parse may leave empty.
  ASSERT_TRUE(ParseCalibrationFile(text, &r, &error)) << error << "\n" << text;
  // Sample() sets no program name, so this one does not come from the fixture.
  EXPECT_EQ(r.program, "quorvin-report");
  EXPECT_EQ(r.version, "0.0.8");
  const projectinfo& p = r.calibration.projection;
  EXPECT_EQ(p.ellipsoidName, "XIAN80");
  EXPECT_EQ(p.centralMeridian, 111);
  EXPECT_EQ(p.falseEasting, 37500000);
  EXPECT_EQ(p.originLatitude, 0.1);
  EXPECT_EQ(p.projectionHeight, 1234.5);
  ASSERT_TRUE(r.calibration.similarity);
  const SimilarityParameters& a = *s.calibration.similarity;
  const SimilarityParameters& b = *r.calibration.similarity;
  ExpectSame(a.Startx, b.Startx, "Startx");
  ExpectSame(a.Starty, b.Starty, "Starty");
  ExpectSame(a.Rotate, b.Rotate, "Rotate");
  ExpectSame(a.Offsetx, b.Offsetx, "Offsetx");
  ExpectSame(a.Offsety, b.Offsety, "Offsety");
  EXPECT_EQ(b.Scale, 1.0);
  ASSERT_TRUE(r.calibration.heightShift);
  // The reader has to fill the one height model the file names and leave the other two empty.
  EXPECT_FALSE(r.calibration.inclinedPlane || r.calibration.quadraticSurface);
  EXPECT_EQ(r.calibration.heightShift->shift, 10.906439732076306);
  ASSERT_TRUE(r.horizontal && r.height);
  EXPECT_EQ(r.horizontal->model, FitModel::kRigid);
  EXPECT_TRUE(r.horizontal->chosen);
  EXPECT_EQ(r.horizontal->suspects, std::vector<std::size_t>{2});
  EXPECT_EQ(r.height->model, FitModel::kHeightShift);
  EXPECT_TRUE(std::isnan(r.height->s0));
  ASSERT_EQ(r.points.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const SavedPoint& x = s.points[i];
    const SavedPoint& y = r.points[i];
    EXPECT_EQ(y.geodeticName, x.geodeticName);
    EXPECT_EQ(y.localName, x.localName);
    ExpectSame(x.geodetic.longitude, y.geodetic.longitude, "longitude");
    ExpectSame(x.geodetic.latitude, y.geodetic.latitude, "latitude");
    ExpectSame(x.geodetic.height, y.geodetic.height, "height");
    ExpectSame(x.local.easting, y.local.easting, "easting");
    ExpectSame(x.projected.northing, y.projected.northing, "projected northing");
    EXPECT_EQ(y.use, x.use);
    EXPECT_EQ(y.horizontal.role, x.horizontal.role);
    EXPECT_EQ(y.height.role, x.height.role);
    EXPECT_EQ(y.horizontal.suspect, x.horizontal.suspect);
    ExpectSame(x.horizontal.residual, y.horizontal.residual);
    ExpectSame(x.horizontal.check, y.horizontal.check);
    ExpectSame(x.horizontal.checkWithoutSuspects, y.horizontal.checkWithoutSuspects);
    ExpectSame(x.height.residual, y.height.residual);
    ExpectSame(x.height.check, y.height.check);
  }
  ASSERT_EQ(r.gates.size(), 2u);
  EXPECT_EQ(r.gates[0].verdict, GateVerdict::kFail);
  EXPECT_EQ(r.gates[0].position, 2u);
  EXPECT_EQ(r.gates[0].note, "1 point over");
  EXPECT_TRUE(std::isnan(r.gates[1].value));
  EXPECT_FALSE(r.Pass());

  // The readable names, the hex bytes beside the one that is not UTF-8, the
  // shortest numbers, and the file a JSON reader of UTF-8 text can take.
  EXPECT_NE(text.find("\"name\": \"A\\\"\\\\\\n\\u0001\""), std::string::npos) << text;
  // Each byte that is not UTF-8 shows as U+FFFD (ef bf bd) in the readable name, while nameHex
  // holds all the bytes: b5, e3 and 31 for the digit 1. The readable name alone could not give the
  // bytes back.
  EXPECT_NE(text.find("\"name\": \"\xef\xbf\xbd\xef\xbf\xbd" "1\", \"nameHex\": \"b5e331\""),
            std::string::npos)
      << text;
  // With "easting" straight after the name there is no nameHex between them. The next check looks
  // for the same thing from the other side: 68 is the letter h, the first byte of this name in
  // hex.
  EXPECT_NE(text.find("\"name\": \"h\xc3\xb6he\", \"easting\""), std::string::npos);
  EXPECT_EQ(text.find("nameHex\": \"68"), std::string::npos);
  // The comma or brace after each number is part of the search: without it, 0.1 would also be
  // found in 0.10000000000000001, and the test would not notice a longer form.
  for (const char* number :
       {"\"falseEasting\": 37500000,", "\"originLatitude\": 0.1,",
        "\"Rotate\": -179.99999999999997,", "\"Offsetx\": 2.1131868348852887e-05,",
        "\"Offsety\": -1e-300,", "\"north\": 1e-07}", "\"height\": null}", "\"s0\": null,",
        "\"Starty\": 4300000.333333333,"}) {
    EXPECT_NE(text.find(number), std::string::npos) << number << "\n" << text;
  }
  EXPECT_TRUE(LooksLikeCalibrationFile(text));
  EXPECT_EQ(text.back(), '\n');
}

// What counts is a top-level "format" member with the right value. The same string inside an array
// is not enough, and in the last case neither the "records" member before it nor the lack of all
// other members matters.
TEST(CalibrationFile, ToldApartFromOtherJson) {
  EXPECT_FALSE(LooksLikeCalibrationFile("{\"records\":[],\"ellipsoidparam\":{}}"));
  EXPECT_FALSE(LooksLikeCalibrationFile("{\"format\":\"other\"}"));
  EXPECT_FALSE(LooksLikeCalibrationFile("[\"quorvin-calibration\"]"));
  EXPECT_FALSE(LooksLikeCalibrationFile("not json"));
  EXPECT_TRUE(LooksLikeCalibrationFile("{\"records\":1,\"format\":\"quorvin-calibration\"}"));
}

TEST(CalibrationFile, RefusalsSayWhatAndWhere) {
  const std::string good = CalibrationFileText(Sample());
  // One edit of a good file: the text to find, what replaces it, and the whole message expected.
  struct Case {
    const char* from;
    const char* to;
    const char* error;
  };
  // Each edit breaks one rule, among them that a model must suit its component ("rigid" is refused
  // for the height) and that the semi-major axis must agree with the named ellipsoid. The 91 in
  // the last message depends on the length of everything written before that place, so a change to
  // the start of the file moves it.
  const Case cases[] = {
      {"\"formatVersion\": 1", "\"formatVersion\": 2",
       "\"formatVersion\" is 2: this program reads version 1"},
      {"\"model\": \"rigid\"", "\"model\": \"affine\"",
       "horizontal: \"model\" is \"affine\": not similarity or rigid"},
      {"\"model\": \"heightShift\"", "\"model\": \"rigid\"",
       "height: \"model\" is \"rigid\": not inclinedPlane, quadraticSurface or heightShift"},
      {"\"Scale\": 1", "\"Scale\": 1.00001",
       "horizontal: parameters: \"Scale\" of the rigid fit is not 1"},
      {"\"shift\": 10.906439732076306", "\"shift\": \"10.9\"",
       "height: parameters: \"shift\" is not a number"},
      {"\"semiMajorAxis\": 6378140", "\"semiMajorAxis\": 6378245",
       "projection: \"semiMajorAxis\" is 6378245, but ellipsoid \"XIAN80\" has 6378140"},
      {"\"position\": 2", "\"position\": 3", "point 2: \"position\" is 3"},
      {"\"use\": \"check\"", "\"use\": \"control\"",
       "point 3: \"use\" is \"control\": not both, horizontal, height, check or none"},
      {"\"role\": \"unused\"", "\"role\": \"spare\"",
       "point 2: height: \"role\" is \"spare\": not fit, check or unused"},
      {"\"longitude\": 110.5", "\"longitude\": \"110.5\"",
       "point 1: geodetic: \"longitude\" is not a number"},
      {"\"verdict\": \"fail\"", "\"verdict\": \"failed\"",
       "gate 1: \"verdict\" is \"failed\": not pass, fail or not applicable"},
      {"\"format\": \"quorvin-calibration\"", "\"format\": \"quorvin-calibration-2\"",
       "\"format\" is \"quorvin-calibration-2\", not \"quorvin-calibration\""},
      {"\"points\": [", "\"spots\": [", "no \"points\" member"},
      {"\"program\": \"quorvin-report\",", "\"program\": \"quorvin-report\"",
       "not JSON: Missing a comma or '}' after an object member. (at byte 91)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string text = good;
    // The first match decides which point the message names: all three points have longitude
    // 110.5, so the edit lands in point 1, while the role "unused" first occurs in point 2 and the
    // use "check" in point 3.
    const std::size_t at = text.find(c.from);
    // Has to stop the test: replace() at npos would throw.
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, std::string(c.from).size(), c.to);
    SavedCalibration r;
    std::string error;
    EXPECT_FALSE(ParseCalibrationFile(text, &r, &error));
    EXPECT_EQ(error, c.error);
  }
}

// The writer writes -0.0 as -0; it reads back as -0.0, bit for bit.
TEST(CalibrationFile, NegativeZeroReadsBackNegative) {
  // Sets -0.0 in five places that are written in different ways: a parameter, a projection value,
  // a coordinate, an east residual inside an object, and a height check, which is written as a
  // bare number.
  SavedCalibration s = Sample();
  s.calibration.similarity->Offsetx = -0.0;
  s.calibration.projection.originLatitude = -0.0;
  s.points[0].geodetic.height = -0.0;
  s.points[0].horizontal.residual.east = -0.0;
  s.points[0].height.check.up = -0.0;
  const std::string text = CalibrationFileText(s);
  for (const char* written : {"\"Offsetx\": -0,", "\"originLatitude\": -0,",
                              "\"height\": -0}", "{\"east\": -0,", "\"check\": -0,"}) {
    EXPECT_NE(text.find(written), std::string::npos) << written << "\n" << text;
  }
  SavedCalibration r;
  std::string error;
  ASSERT_TRUE(ParseCalibrationFile(text, &r, &error)) << error;
  for (const double value :
       {r.calibration.similarity->Offsetx, r.calibration.projection.originLatitude,
        r.points[0].geodetic.height, r.points[0].horizontal.residual.east,
        r.points[0].height.check.up}) {
    // This holds for both zeros, so the sign bit is checked as well. The text is "-0" without a
    // decimal point, and a reader that took it for an integer would lose the sign.
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(std::signbit(value));
  }
}

// Replaces the first match. A missing text is reported but not fatal, since ASSERT cannot be used
// in a function that returns a value; the text then comes back unchanged, and the caller's own
// checks are likely to fail too.
std::string Edited(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  std::string edited = text;
  if (at != std::string::npos) edited.replace(at, from.size(), to);
  return edited;
}

// Numbers Debian's RapidJSON read wrongly (1e-325 written out in full as
// -2.2e307, 0e-100 as 1.01e31) or crashed on (the 340 zeros) read as their
// nearest double, zero.
TEST(CalibrationFile, TrapNumbersReadAsTheirNearestDouble) {
  const std::string good = CalibrationFileText(Sample());
  // About 8.9e-341, and the next one is 1e-325. Both lie below half the smallest positive double
  // (about 4.9e-324), so zero is their nearest double.
  const std::string crashed = "0." + std::string(340, '0') + "887209126591987712";
  const std::string wrongSign = "0." + std::string(324, '0') + "1";
  const std::string text =
      Edited(Edited(Edited(good, "\"Offsetx\": 2.1131868348852887e-05", "\"Offsetx\": " + crashed),
                    "\"falseNorthing\": 0", "\"falseNorthing\": " + wrongSign),
             "\"Offsety\": -1e-300", "\"Offsety\": -0e-100");
  SavedCalibration r;
  std::string error;
  ASSERT_TRUE(ParseCalibrationFile(text, &r, &error)) << error;
  EXPECT_EQ(r.calibration.similarity->Offsetx, 0.0);
  EXPECT_FALSE(std::signbit(r.calibration.similarity->Offsetx));
  EXPECT_EQ(r.calibration.projection.falseNorthing, 0.0);
  EXPECT_EQ(r.calibration.similarity->Offsety, 0.0);
  // The minus of -0e-100 is kept, although the value is zero.
  EXPECT_TRUE(std::signbit(r.calibration.similarity->Offsety));
  // Beyond the largest double: refused, not infinity.
  const std::string huge = Edited(good, "\"Offsety\": -1e-300", "\"Offsety\": 1e309");
  // The largest double is about 1.8e308. The expected offset is looked up in the edited text, so
  // it follows changes to the layout; it counts from 0 and points at the first digit of the
  // number.
  EXPECT_FALSE(ParseCalibrationFile(huge, &r, &error));
  EXPECT_EQ(error, "not JSON: Number too big to be stored in double. (at byte " +
                       std::to_string(huge.find("1e309")) + ")");
}

// A second Offsetx or formatVersion was ignored (the first won): now the
// file is refused, naming both places.
TEST(CalibrationFile, RepeatedKeysAreRefused) {
  const std::string good = CalibrationFileText(Sample());
  // The second value differs from the first so that the search for "Offsetx": 1.0000 below finds
  // the second key, while a search for the bare key finds the first.
  const std::string offset =
      Edited(good, "\"Offsetx\": 2.1131868348852887e-05,",
             "\"Offsetx\": 2.1131868348852887e-05, \"Offsetx\": 1.000021131868348852887,");
  const std::string version =
      Edited(good, "\"formatVersion\": 1,", "\"formatVersion\": 1, \"formatVersion\": 2,");
  SavedCalibration r;
  std::string error;
  EXPECT_FALSE(ParseCalibrationFile(offset, &r, &error));
  EXPECT_EQ(error, "duplicate key \"Offsetx\" at byte " +
                       std::to_string(offset.find("\"Offsetx\": 1.0000")) + " (first at byte " +
                       std::to_string(offset.find("\"Offsetx\"")) + ") in /horizontal/parameters");
  // The first version, 1, is the one this program reads, and the second is not. The message has to
  // name the repeated key, not an unsupported version.
  EXPECT_FALSE(ParseCalibrationFile(version, &r, &error));
  EXPECT_EQ(error, "duplicate key \"formatVersion\" at byte " +
                       std::to_string(version.find("\"formatVersion\": 2")) +
                       " (first at byte " + std::to_string(version.find("\"formatVersion\"")) +
                       ") in the top-level object");
  // Still told a calibration file: the calibration reader's refusal is the
  // one quorvin-apply shows.
  EXPECT_TRUE(LooksLikeCalibrationFile(version));
}

TEST(CalibrationFile, DeepNestingAndOtherEncodingsAreRefused) {
  const std::string good = CalibrationFileText(Sample());
  // An unread member nested 110,000 deep (229 KB) overflowed the stack.
  const std::string deep = Edited(good, "\"program\":", "\"unread\": " + std::string(110000, '[') +
                                                           std::string(110000, ']') + ", \"program\":");
  SavedCalibration r;
  std::string error;
  EXPECT_FALSE(ParseCalibrationFile(deep, &r, &error));
  // The top-level object is level 1, so the first bracket opens level 2 and the 128th opens level
  // 129, the first one too deep. It stands 127 bytes after the first.
  EXPECT_EQ(error, "nested deeper than 128 levels at byte " +
                       std::to_string(deep.find('[') + 127));
  // Telling the file's kind must also survive the nesting, so that the refusal shown is the
  // calibration reader's.
  EXPECT_TRUE(LooksLikeCalibrationFile(deep));
  // A Latin-1 name: the file is UTF-8 (a name that is not is kept in hex).
  const std::string latin1 = Edited(good, "\"name\": \"h\xc3\xb6he\"", "\"name\": \"h\xf6he\"");
  // The edit puts the single byte f6 in place of the two UTF-8 bytes c3 b6, and the message points
  // at that byte.
  EXPECT_FALSE(ParseCalibrationFile(latin1, &r, &error));
  EXPECT_EQ(error, "not JSON: Invalid encoding in string: not UTF-8. (at byte " +
                       std::to_string(latin1.find('\xf6')) + ")");
}

// Texts of the file shown in a message are quoted as messages quote them:
// a line end or a control character cannot break the message's line.
TEST(CalibrationFile, FileTextsInMessagesAreQuoted) {
  const std::string good = CalibrationFileText(Sample());
  SavedCalibration r;
  std::string error;
  // The doubled backslash puts the JSON escape \n into the file, so the text parses and the model
  // name holds a real line feed. The message has to escape it again to stay on one line.
  EXPECT_FALSE(ParseCalibrationFile(
      Edited(good, "\"model\": \"rigid\"", "\"model\": \"rigid\\nline 2\""), &r, &error));
  EXPECT_EQ(error, "horizontal: \"model\" is \"rigid\\nline 2\": not similarity or rigid");
}

}  // namespace
