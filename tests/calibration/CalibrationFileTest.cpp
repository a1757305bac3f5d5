// The calibration file: its design read back bit for bit (every double,
// names that are not UTF-8, values that were not finite) so that the design
// calibrates to the same text again, its numbers in their shortest form, how
// a reader tells it from a result document, the reader's refusals, and every
// edit of a stored value found by the rebuild.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "CalibrationSites.h"
#include "calibration/CalibrationFile.h"
#include "fitting/Precision.h"
#include "text/Json.h"
#include "text/NumberText.h"

using namespace quorvin;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A rigid fit and a height shift over three odd points: a name with quotes
// and control characters, GBK bytes that are not UTF-8, a height that is not
// finite, a horizontal-only and a check point, on a zone-prefixed Xian 1980
// grid with an origin latitude and a projection height.
CalibrationDesign OddDesign() {
  CalibrationDesign design;
  design.projection.ellipsoidName = "XIAN80";
  design.projection.centralMeridian = 111;
  design.projection.falseEasting = 37500000;
  design.projection.originLatitude = 0.1;
  design.projection.projectionHeight = 1234.5;
  design.geodetic = {{110.5, 38.25, -3.227, "A\"\\\n\x01"},
                     {110.5000001, 38.2600000001, kNaN, "h\xc3\xb6he"},
                     {110.51, 38.255, -1e-300, "C"}};
  design.local = {{1000.5, 2000.25, 7.683,
                   "\xb5\xe3"
                   "1"},
                  {1000.4999999999999, 3110.5, -0.0, "h\xc3\xb6he"},
                  {1870.125, 2555.75, 9.5, "C"}};
  UseEntry horizontal;
  horizontal.byPosition = true;
  horizontal.position = 2;
  horizontal.use = PointUse::kHorizontal;
  UseEntry check = horizontal;
  check.position = 3;
  check.use = PointUse::kCheck;
  design.use = {horizontal, check};
  design.horizontal = ModelChoice{true, FitModel::kRigid};
  design.height = ModelChoice{true, FitModel::kHeightShift};
  design.htol = 0.025;
  design.vtol = 0.035;
  design.gates.maxScalePpm = 55.5;
  design.gates.maxSlopePpm = 66.25;
  return design;
}

void ExpectSame(double a, double b, const char* what) {
  if (std::isnan(a)) {
    EXPECT_TRUE(std::isnan(b)) << what;
  } else {
    EXPECT_EQ(a, b) << what;
    EXPECT_EQ(std::signbit(a), std::signbit(b)) << what;
  }
}

TEST(CalibrationFile, TheDesignReadsBackBitForBitAndCalibratesToTheSameText) {
  const CalibrationDesign design = OddDesign();
  const CalibrationResult result = Calibrate(design);
  ASSERT_TRUE(result.horizontal.ran && result.height.ran);
  const std::string text = CalibrationFileText(result, "quorvin-report", "0.0.8");

  CalibrationFileContent read;
  std::string error;
  ASSERT_TRUE(ParseCalibrationFile(text, &read, &error)) << error << "\n" << text;
  EXPECT_EQ(read.program, "quorvin-report");
  EXPECT_EQ(read.version, "0.0.8");
  const projectinfo& p = read.design.projection;
  EXPECT_EQ(p.ellipsoidName, "XIAN80");
  EXPECT_EQ(p.centralMeridian, 111);
  EXPECT_EQ(p.falseEasting, 37500000);
  EXPECT_EQ(p.originLatitude, 0.1);
  EXPECT_EQ(p.projectionHeight, 1234.5);
  ASSERT_EQ(read.design.geodetic.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read.design.geodetic[i].name, design.geodetic[i].name);
    EXPECT_EQ(read.design.local[i].name, design.local[i].name);
    ExpectSame(read.design.geodetic[i].x, design.geodetic[i].x, "longitude");
    ExpectSame(read.design.geodetic[i].y, design.geodetic[i].y, "latitude");
    ExpectSame(read.design.geodetic[i].z, design.geodetic[i].z, "height");
    ExpectSame(read.design.local[i].x, design.local[i].x, "easting");
    ExpectSame(read.design.local[i].y, design.local[i].y, "northing");
    ExpectSame(read.design.local[i].z, design.local[i].z, "local height");
  }
  EXPECT_TRUE(read.design.horizontal.given);
  EXPECT_EQ(read.design.horizontal.model, FitModel::kRigid);
  EXPECT_EQ(read.design.height.model, FitModel::kHeightShift);
  EXPECT_EQ(read.design.htol, 0.025);
  EXPECT_EQ(read.design.vtol, 0.035);
  EXPECT_EQ(read.design.gates.maxScalePpm, 55.5);
  EXPECT_EQ(read.design.gates.maxSlopePpm, 66.25);

  // Calibrated again, the design gives the file to the byte, and the rebuild
  // finds nothing to refuse.
  const CalibrationResult again = Calibrate(read.design);
  EXPECT_EQ(again.use, result.use);
  EXPECT_EQ(CalibrationFileText(again, "quorvin-report", "0.0.8"), text);
  EXPECT_FALSE(RebuiltFileDifference(text, CalibrationFileText(again, "other", "9")));

  // The readable names, the hex bytes beside the one that is not UTF-8, the
  // shortest numbers, and the file a JSON reader of UTF-8 text can take.
  EXPECT_NE(text.find("\"name\": \"A\\\"\\\\\\n\\u0001\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"name\": \"\xef\xbf\xbd\xef\xbf\xbd"
                      "1\", \"nameHex\": \"b5e331\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"name\": \"h\xc3\xb6he\", \"easting\""), std::string::npos);
  EXPECT_EQ(text.find("nameHex\": \"68"), std::string::npos);
  for (const char* number :
       {"\"falseEasting\": 37500000,", "\"originLatitude\": 0.1,", "\"height\": -1e-300}",
        "\"height\": -0}", "\"easting\": 1000.4999999999999,", "\"height\": null}",
        "\"model\": \"rigid\"", "\"Scale\": 1\n", "\"limit\": 55.5,"}) {
    EXPECT_NE(text.find(number), std::string::npos) << number << "\n" << text;
  }
  EXPECT_TRUE(LooksLikeCalibrationFile(text));
  EXPECT_EQ(text.back(), '\n');
}

TEST(CalibrationFile, ToldApartFromOtherJson) {
  EXPECT_FALSE(LooksLikeCalibrationFile("{\"records\":[],\"ellipsoidparam\":{}}"));
  EXPECT_FALSE(LooksLikeCalibrationFile("{\"format\":\"other\"}"));
  EXPECT_FALSE(LooksLikeCalibrationFile("[\"quorvin-calibration\"]"));
  EXPECT_FALSE(LooksLikeCalibrationFile("not json"));
  EXPECT_TRUE(LooksLikeCalibrationFile("{\"records\":1,\"format\":\"quorvin-calibration\"}"));
}

// A text with its first `from` replaced by `to`.
std::string Edited(const std::string& text, const std::string& from, const std::string& to) {
  std::string edited = text;
  const std::size_t at = edited.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) edited.replace(at, from.size(), to);
  return edited;
}

TEST(CalibrationFile, LayoutRefusalsSayWhatAndWhere) {
  const std::string good = CalibrationFileText(Calibrate(OddDesign()), "quorvin-report", "0.0.8");
  struct Case {
    const char* from;
    const char* to;
    const char* error;
  };
  const Case cases[] = {
      {"\"formatVersion\": 3", "\"formatVersion\": 4",
       "\"formatVersion\" is 4: this program reads versions 1 to 3"},
      {"\"model\": \"rigid\"", "\"model\": \"affine\"",
       "horizontal: \"model\" is \"affine\": not similarity or rigid"},
      {"\"model\": \"heightShift\"", "\"model\": \"rigid\"",
       "height: \"model\" is \"rigid\": not inclinedPlane, quadraticSurface or heightShift"},
      {"\"chosen\": true,\n    \"parameters\": {\n      \"shift\"",
       "\"chosen\": false,\n    \"parameters\": {\n      \"shift\"",
       "height: \"chosen\" is false, but no selector fits the height shift"},
      {"\"semiMajorAxis\": 6378140", "\"semiMajorAxis\": 6378245",
       "projection: \"semiMajorAxis\" is 6378245, but ellipsoid \"XIAN80\" has 6378140"},
      {"\"position\": 2", "\"position\": 3", "point 2: \"position\" is 3"},
      {"\"use\": \"check\"", "\"use\": \"control\"",
       "point 3: \"use\" is \"control\": not both, horizontal, height, check or none"},
      {"\"longitude\": 110.5,", "\"longitude\": \"110.5\",",
       "point 1: geodetic: \"longitude\" is not a number"},
      {"\"gate\": \"scale\"", "\"gate\": \"size\"", "gate 3: \"gate\" is \"size\", not \"scale\""},
      {"\"limit\": 55.5", "\"limit\": -55.5", "gate 3: \"limit\" is not a positive number"},
      {"\"format\": \"quorvin-calibration\"", "\"format\": \"quorvin-calibration-2\"",
       "\"format\" is \"quorvin-calibration-2\", not \"quorvin-calibration\""},
      {"\"points\": [", "\"spots\": [", "no \"points\" member"},
      {"\"program\": \"quorvin-report\",", "\"program\": \"quorvin-report\"",
       "not JSON: Missing a comma or '}' after an object member. (at byte 91)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    CalibrationFileContent read;
    std::string error;
    EXPECT_FALSE(ParseCalibrationFile(Edited(good, c.from, c.to), &read, &error));
    EXPECT_EQ(error, c.error);
  }
  // A file without points has nothing to rebuild its calibration from.
  const std::size_t open = good.find("\"points\": [");
  const std::size_t close = good.find("\n  ],", open);
  std::string empty = good;
  empty.replace(open, close + 5 - open, "\"points\": [],");
  CalibrationFileContent read;
  std::string error;
  EXPECT_FALSE(ParseCalibrationFile(empty, &read, &error)) << empty;
  EXPECT_EQ(error, "\"points\" is empty: a calibration file holds its control points");
}

// Numbers Debian's RapidJSON read wrongly (1e-325 written out in full as
// -2.2e307, 0e-100 as 1.01e31) or crashed on (the 340 zeros) read as their
// nearest double, zero; one beyond the largest double is refused.
TEST(CalibrationFile, TrapNumbersReadAsTheirNearestDouble) {
  const std::string good = CalibrationFileText(Calibrate(OddDesign()), "quorvin-report", "0.0.8");
  const std::string crashed = "0." + std::string(340, '0') + "887209126591987712";
  const std::string wrongSign = "0." + std::string(324, '0') + "1";
  const std::string text =
      Edited(Edited(Edited(good, "\"originLatitude\": 0.1", "\"originLatitude\": " + crashed),
                    "\"falseNorthing\": 0", "\"falseNorthing\": " + wrongSign),
             "\"height\": -1e-300", "\"height\": -0e-100");
  CalibrationFileContent read;
  std::string error;
  ASSERT_TRUE(ParseCalibrationFile(text, &read, &error)) << error;
  EXPECT_EQ(read.design.projection.originLatitude, 0.0);
  EXPECT_FALSE(std::signbit(read.design.projection.originLatitude));
  EXPECT_EQ(read.design.projection.falseNorthing, 0.0);
  EXPECT_EQ(read.design.geodetic[2].z, 0.0);
  EXPECT_TRUE(std::signbit(read.design.geodetic[2].z));
  const std::string huge = Edited(good, "\"height\": -1e-300", "\"height\": 1e309");
  EXPECT_FALSE(ParseCalibrationFile(huge, &read, &error));
  EXPECT_EQ(error, "not JSON: Number too big to be stored in double. (at byte " +
                       std::to_string(huge.find("1e309")) + ")");
}

// What the reader no longer lets through: a second member of one name (the
// first used to win), nesting that overflowed the stack, bytes that are not
// UTF-8, and file text that could break a message's line.
TEST(CalibrationFile, RepeatsDeepNestingAndOtherEncodingsAreRefused) {
  const std::string good = CalibrationFileText(Calibrate(OddDesign()), "quorvin-report", "0.0.8");
  CalibrationFileContent read;
  std::string error;
  const std::string version =
      Edited(good, "\"formatVersion\": 3,", "\"formatVersion\": 3, \"formatVersion\": 1,");
  EXPECT_FALSE(ParseCalibrationFile(version, &read, &error));
  EXPECT_EQ(error, "duplicate key \"formatVersion\" at byte " +
                       std::to_string(version.find("\"formatVersion\": 1")) + " (first at byte " +
                       std::to_string(version.find("\"formatVersion\"")) +
                       ") in the top-level object");
  EXPECT_TRUE(LooksLikeCalibrationFile(version));

  const std::string deep = Edited(
      good, "\"program\":",
      "\"unread\": " + std::string(110000, '[') + std::string(110000, ']') + ", \"program\":");
  EXPECT_FALSE(ParseCalibrationFile(deep, &read, &error));
  EXPECT_EQ(error, "nested deeper than 128 levels at byte " + std::to_string(deep.find('[') + 127));

  const std::string latin1 = Edited(good, "\"name\": \"h\xc3\xb6he\"", "\"name\": \"h\xf6he\"");
  EXPECT_FALSE(ParseCalibrationFile(latin1, &read, &error));
  EXPECT_EQ(error, "not JSON: Invalid encoding in string: not UTF-8. (at byte " +
                       std::to_string(latin1.find('\xf6')) + ")");

  EXPECT_FALSE(ParseCalibrationFile(
      Edited(good, "\"model\": \"rigid\"", "\"model\": \"rigid\\nline 2\""), &read, &error));
  EXPECT_EQ(error, "horizontal: \"model\" is \"rigid\\nline 2\": not similarity or rigid");
}

// What a careless or hostile edit of the sample's saved calibration changes
// is found: the design read from the edited file calibrates to values that
// differ from the ones it stores, and the difference is named.
TEST(CalibrationFile, EveryEditOfAStoredValueIsFoundByTheRebuild) {
  CalibrationDesign design = MakeDesign(GoodSite());
  design.selected.similarity = true;
  design.selected.height = FitModel::kInclinedPlane;
  design.vtol = 0.001;  // the height checks fail their gate
  const std::string good = CalibrationFileText(Calibrate(design), "quorvin-report", "0.0.8");
  const auto rebuilt = [](const std::string& text) -> std::optional<std::string> {
    CalibrationFileContent read;
    std::string error;
    if (!ParseCalibrationFile(text, &read, &error)) return "refused: " + error;
    return RebuiltFileDifference(
        text, CalibrationFileText(Calibrate(read.design), read.program, read.version));
  };
  EXPECT_FALSE(rebuilt(good));

  const std::size_t scale = good.find("\"Scale\": ");
  const std::string scaleText = good.substr(scale, good.find('\n', scale) - scale);
  struct Case {
    std::string from, to;
    const char* difference;  // the start of what the rebuild says
  };
  const Case cases[] = {
      {scaleText, "\"Scale\": 1.0001", "horizontal.parameters.Scale is 1.0001 in the file"},
      {"\"verdict\": \"fail\"", "\"verdict\": \"pass\"",
       "gates[2].verdict is \"pass\" in the file, the calibration gives \"fail\""},
      {"\"pass\": false", "\"pass\": true", "pass is true in the file"},
      {"\"use\": \"both\"", "\"use\": \"check\"", "horizontal.parameters.Startx is "},
      {"\"residual\": {\"east\": ", "\"residual\": null, \"x\": {\"east\": ",
       "points[1].horizontal.residual is null in the file"},
      {"\"epsg\": [", "\"epsg\": [4490, ", "projection.epsg[1] is 4490 in the file"},
      {"\"easting\": 20000.003", "\"easting\": 20000.013", "horizontal.parameters.Rotate is "},
      {"\"tolerance\": 0.02,", "\"tolerance\": 0.03,",
       "horizontal.tolerance is 0.03 in the file, the calibration gives 0.02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    const std::optional<std::string> difference = rebuilt(Edited(good, c.from, c.to));
    ASSERT_TRUE(difference);
    EXPECT_EQ(difference->rfind(c.difference, 0), 0u) << *difference;
  }
  // Every residual set null in the file: the first is named.
  std::string nulls = good;
  for (std::size_t at = nulls.find("\"residual\": {"); at != std::string::npos;
       at = nulls.find("\"residual\": {", at)) {
    nulls.replace(at, nulls.find('}', at) + 1 - at, "\"residual\": null");
  }
  const std::optional<std::string> difference = rebuilt(nulls);
  ASSERT_TRUE(difference);
  EXPECT_EQ(*difference,
            "points[1].horizontal.residual is null in the file, the calibration gives an object");
}

}  // namespace

namespace {

// The sample-like site of the rebuild test, with the similarity and the plane.
CalibrationDesign GoodDesign() {
  CalibrationDesign design = MakeDesign(GoodSite());
  design.selected.similarity = true;
  design.selected.height = FitModel::kInclinedPlane;
  return design;
}

std::optional<std::string> Rebuilt(const std::string& text) {
  CalibrationFileContent read;
  std::string error;
  if (!ParseCalibrationFile(text, &read, &error)) return "refused: " + error;
  return RebuiltFileDifference(text, CalibrationFileText(Calibrate(read.design), read.program,
                                                         read.version, read.formatVersion));
}

// Files of every version are read and rebuilt in their own layout: version
// 1 without the unit, 2 without the geoid and the precision, 3 with them all.
TEST(CalibrationFile, EveryVersionIsReadAndRebuiltInItsLayout) {
  const CalibrationResult result = Calibrate(GoodDesign());
  for (int version = 1; version <= kCalibrationFileVersion; ++version) {
    SCOPED_TRACE(version);
    const std::string text = CalibrationFileText(result, "quorvin-report", "0.0.8", version);
    CalibrationFileContent read;
    std::string error;
    ASSERT_TRUE(ParseCalibrationFile(text, &read, &error)) << error;
    EXPECT_EQ(read.formatVersion, version);
    EXPECT_EQ(text.find("\"localUnit\"") != std::string::npos, version >= 2);
    EXPECT_EQ(text.find("\"precision\"") != std::string::npos, version >= 3);
    EXPECT_EQ(text.find("\"geoid\": null") != std::string::npos, version >= 3);
    EXPECT_FALSE(Rebuilt(text));
  }
  EXPECT_EQ(kCalibrationFileVersion, 3);
}

// The precision member holds the calibration's own figures, to the bit, and
// an edit of it is found by the rebuild like that of any stored value.
TEST(CalibrationFile, ThePrecisionIsSavedAndChecked) {
  const CalibrationResult result = Calibrate(GoodDesign());
  const std::string text = CalibrationFileText(result, "quorvin-report", "0.0.8");
  JsonDocument document;
  std::string error;
  ASSERT_TRUE(document.Parse(text, &error)) << error;
  for (const char* key : {"horizontal", "height"}) {
    SCOPED_TRACE(key);
    const ComponentResult& c = std::string(key) == "horizontal" ? result.horizontal : result.height;
    ASSERT_TRUE(c.precision.Predicts());
    const JsonValue precision = document.Root().Find(key).Find("precision");
    ASSERT_TRUE(precision.IsObject());
    const std::vector<PrecisionParameter>& parameters = PrecisionParameters(c.model);
    ASSERT_EQ(precision.Find("sigma").Size(), parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      EXPECT_EQ(precision.Find("parameters").Element(i).Text(), parameters[i].name);
      EXPECT_EQ(precision.Find("units").Element(i).Text(), parameters[i].unit);
      EXPECT_EQ(precision.Find("sigma").Element(i).Number(), c.precision.Sigma(i));
      for (std::size_t j = 0; j < parameters.size(); ++j) {
        EXPECT_EQ(precision.Find("correlation").Element(i).Element(j).Number(),
                  c.precision.Correlation(i, j));
      }
    }
  }
  const std::size_t sigma = text.find("\"sigma\": [", text.find("\"height\": {"));
  const std::size_t first = sigma + std::string("\"sigma\": [").size();
  const std::string value = text.substr(first, text.find(',', first) - first);
  // Half as much again (the shift's sigma is millimetres; the comparison
  // allows a nanometre).
  const std::string more = ShortestDecimal(1.5 * std::stod(value));
  const std::optional<std::string> edited =
      Rebuilt(Edited(text, "\"sigma\": [" + value, "\"sigma\": [" + more));
  ASSERT_TRUE(edited);
  EXPECT_EQ(*edited, "height.precision.sigma[1] is " + more +
                         " in the file, the calibration gives " + value);
  const std::optional<std::string> dropped =
      Rebuilt(Edited(text, ",\n    \"precision\": {", ",\n    \"precision\": null, \"x\": {"));
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->rfind("horizontal.precision is null in the file", 0), 0u) << *dropped;
}

// Without degrees of freedom the standard deviations are null, the
// correlations still there; a fit its points do not determine has none.
TEST(CalibrationFile, PrecisionThatIsNotDetermined) {
  const std::vector<Planted> good = GoodSite();
  const std::vector<Planted> three(good.begin(), good.begin() + 3);
  Choices choices;
  choices.fits.similarity = true;
  choices.fits.height = FitModel::kInclinedPlane;
  const CalibrationResult exact = Analyse(three, choices);
  const std::string text = CalibrationFileText(exact, "quorvin-report", "0.0.8");
  const std::size_t height = text.find("\"height\": {");
  const std::size_t precision = text.find("\"precision\": {", height);
  ASSERT_NE(precision, std::string::npos);
  EXPECT_NE(text.find("\"sigma\": null,\n      \"correlation\": [\n        [1, ", precision),
            std::string::npos)
      << text.substr(precision, 300);
  EXPECT_FALSE(Rebuilt(text));

  // Two points of one position leave the similarity's scale and rotation free.
  std::vector<Planted> one = {good[0], good[0]};
  one[1].name = "P1bis";
  Choices horizontal;
  horizontal.fits.similarity = true;
  const std::string free = CalibrationFileText(Analyse(one, horizontal), "quorvin-report", "0.0.8");
  EXPECT_NE(free.find("\"precision\": null\n"), std::string::npos) << free;
}

}  // namespace
