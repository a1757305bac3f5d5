// The workbench's C++ layer, natively: the design document read back
// exactly, the command line and the use list that reproduce a design, the
// zone table against the zone rules, and the session's operations against
// the programs themselves (quorvin-report's summary and --save file,
// quorvin-apply's output).
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/Calibrate.h"
#include "geodesy/EpsgCodes.h"
#include "report/ReportHtml.h"
#include "report/ReportText.h"
#include "report/workbench/WorkbenchDesign.h"
#include "report/workbench/WorkbenchPage.h"
#include "report/workbench/WorkbenchSession.h"
#include "report/workbench/WorkbenchView.h"
#include "support/RunProgram.h"

namespace quorvin {
namespace {

// Checks the workbench in three layers: the design document as JSON and as a command line, the
// table of zone grids, and a session driven by named operations with JSON requests. SampleDesign
// supplies one eight-point design to most of the tests, matching the flag file that the programs
// are given. The session tests send that design with "calibrate", follow it with operations that
// build on the session's state, and compare replies and session data with what the real programs
// print or save. A change in wording or number format on one side alone therefore fails here.
const std::string kReport = QUORVIN_REPORT_BINARY;
const std::string kApply = QUORVIN_APPLY_BINARY;
const std::string kFlagFile =
    std::string("--flagfile=") + QUORVIN_EXAMPLES + "/site-calibration.flags";

// The sample's design as quorvin-report reads it, through the document the
// page is opened with.
WorkbenchDesign SampleDesign() {
  WorkbenchDesign d;
  d.projection.ellipsoidName = "CGCS2000";
  d.projection.centralMeridian = 116;
  const char* names[] = {"name1", "name2", "GP03", "GP04", "GP05", "GP06", "GP07", "GP08"};
  const double lonlat[8][3] = {
      {115.93063518, 39.00590114, -3.227}, {115.93341690, 39.00694247, -3.639},
      {115.95163518, 39.01790114, -3.571}, {115.91263518, 39.03090114, -2.179},
      {115.96463518, 38.99990114, -3.924}, {115.90363518, 38.98690114, -4.625},
      {115.93963518, 39.03690114, -3.864}, {115.97063518, 39.02390114, -3.387}};
  const double local[8][3] = {{493991.668, 4319161.398, 7.683}, {494232.703, 4319276.821, 7.257},
                              {495811.376, 4320492.410, 7.355}, {492435.190, 4321938.140, 8.654},
                              {496936.464, 4318493.609, 7.054}, {491650.719, 4317054.235, 6.269},
                              {494773.524, 4322602.340, 7.008}, {497457.081, 4321157.800, 7.562}};
  // Both lists carry the same names in the same order, so pairing by position and by name give the
  // same pairs. A geodetic point holds longitude in x, latitude in y and height in z; a local one
  // holds east, north and height.
  for (int i = 0; i < 8; ++i) {
    d.geodetic.push_back(ControlPoint{lonlat[i][0], lonlat[i][1], lonlat[i][2], names[i]});
    d.local.push_back(ControlPoint{local[i][0], local[i][1], local[i][2], names[i]});
  }
  d.selected.similarity = true;
  d.selected.height = FitModel::kInclinedPlane;
  // The first word is the program's name and the flags follow it, the shape WorkbenchCommandLine
  // builds on.
  d.command = {"quorvin-report", kFlagFile};
  return d;
}

// A parse failure is recorded with EXPECT, since gtest's ASSERT macros cannot be used in a
// function that returns a value. The test goes on with the document as it is, and the message
// quotes at most the first 200 characters.
rapidjson::Document Json(const std::string& text) {
  rapidjson::Document document;
  document.Parse(text.c_str());
  EXPECT_FALSE(document.HasParseError()) << text.substr(0, 200);
  return document;
}

// Gives an empty string for a member that is absent or not a string, so a caller can compare
// without checking first. The value v must itself be an object, as HasMember requires.
std::string Member(const rapidjson::Value& v, const char* name) {
  return v.HasMember(name) && v[name].IsString() ? v[name].GetString() : std::string();
}

TEST(WorkbenchDesign, TheDocumentReadsBackBitForBit) {
  WorkbenchDesign d = SampleDesign();
  // JSON has no literal for NaN or infinity, so these two values test how the document carries
  // numbers that are not finite.
  d.geodetic[2].z = std::numeric_limits<double>::quiet_NaN();
  d.local[3].x = -std::numeric_limits<double>::infinity();
  // The name mixes quotes, UTF-8 bytes beyond ASCII and a closing script tag, each of which could
  // break JSON or a page that embeds it.
  d.local[0].name = "a \"quoted\" name, \xe7\x82\xb9 1 </script>";
  d.geodetic[0].y = 0.1 + 0.2;  // 0.30000000000000004
  d.local[1].z = -0.0;
  d.choices.use = "GP03:check,#2:none";
  d.choices.height_model = "surface";
  d.choices.htol = 0.015;
  d.given = {"use"};
  WorkbenchDesign back;
  std::string error;
  ASSERT_TRUE(ParseWorkbenchDesign(WorkbenchDesignJson(d), &back, &error)) << error;
  // Comparing the two texts covers every member that is written out; the checks below also catch a
  // value that is written and read wrongly in the same way.
  EXPECT_EQ(WorkbenchDesignJson(back), WorkbenchDesignJson(d));
  EXPECT_TRUE(std::isnan(back.geodetic[2].z));
  EXPECT_EQ(back.local[3].x, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(back.local[0].name, d.local[0].name);
  EXPECT_EQ(back.geodetic[0].y, 0.1 + 0.2);
  // The sign bit is tested because -0.0 == 0.0 holds, so an equality check would miss a lost sign.
  EXPECT_TRUE(std::signbit(back.local[1].z));
  EXPECT_EQ(back.choices.use, "GP03:check,#2:none");
  EXPECT_EQ(back.choices.htol, 0.015);
  EXPECT_EQ(back.given, std::vector<std::string>{"use"});
  EXPECT_EQ(back.command, d.command);
  EXPECT_EQ(back.selected.height, FitModel::kInclinedPlane);
}

TEST(WorkbenchDesign, ABadDocumentIsRefusedNamingTheMember) {
  const std::string good = WorkbenchDesignJson(SampleDesign());
  const struct {
    std::string from, to, error;
  } cases[] = {
      {"\"version\":1", "\"version\":2", "\"version\" is 2: this program reads version 1"},
      {"\"format\":\"quorvin-workbench-design\"", "\"format\":\"other\"",
       "\"format\" is \"other\", not \"quorvin-workbench-design\""},
      {"\"centralMeridian\":116", "\"centralMeridian\":\"x\"",
       "projection: \"centralMeridian\" is not a number"},
      {"\"x\":[115.93063518,", "\"x\":[115.93063518,true,",
       "geodetic: \"x\" is not a list of 8 numbers"},
      {"\"htol\":0.02", "\"htol\":null", "choices: \"htol\" is not a number"},
      {"\"height\":\"plane\"", "\"height\":\"curved\"",
       "selected: \"height\" is \"curved\", not plane, surface or \"\""},
  };
  // Each case swaps one piece of a good document, so the error can come from that member alone.
  // The inserted true, for instance, leaves "x" with nine entries, one of them not a number.
  for (const auto& c : cases) {
    std::string text = good;
    const std::size_t at = text.find(c.from);
    // The search needs the serializer's exact compact spelling. If spacing or number format
    // changes, the test stops here instead of parsing an unchanged document.
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    WorkbenchDesign d;
    std::string error;
    EXPECT_FALSE(ParseWorkbenchDesign(text, &d, &error));
    EXPECT_EQ(error, c.error);
  }
  WorkbenchDesign d;
  std::string error;
  EXPECT_FALSE(ParseWorkbenchDesign("{", &d, &error));
  // rfind with position 0 is a prefix test: the parser's own detail after the colon is left open.
  EXPECT_EQ(error.rfind("the design is not JSON: ", 0), 0u) << error;
}

TEST(WorkbenchDesign, ChoicesAreReadAsTheProgramsReadTheirFlags) {
  WorkbenchDesign d = SampleDesign();
  CalibrationDesign design;
  std::string error;
  const struct {
    void (*set)(DesignFlags*);
    std::string error;
  } cases[] = {
      {[](DesignFlags* f) { f->use = "GP03:chek"; },
       "--use: \"GP03:chek\": \"chek\" is not a use (both, horizontal, height, check, none)"},
      {[](DesignFlags* f) { f->horizontal_model = "affine"; }, ""},
      {[](DesignFlags* f) { f->pairing = "order"; },
       "--pairing: \"order\" is neither position nor name"},
      {[](DesignFlags* f) { f->local_unit = "yard"; },
       "--local-unit: \"yard\" is not metre, foot (0.3048 m) or us-foot (1200/3937 m)"},
      {[](DesignFlags* f) { f->htol = 0; }, "--htol: \"0\" is not a tolerance above 0 m"},
      {[](DesignFlags* f) { f->max_slope_ppm = std::nan(""); },
       "--max-slope-ppm: \"nan\" is not a limit above 0 ppm"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh copy, so one bad choice cannot carry over and hide the next
    // one's message.
    WorkbenchDesign changed = d;
    c.set(&changed.choices);
    EXPECT_FALSE(CalibrationDesignOf(changed, &design, &error));
    // An empty expected error means that the refusal is required but its wording is not pinned, as
    // for the "affine" model.
    if (!c.error.empty()) {
      EXPECT_EQ(error, c.error);
    }
  }
  ASSERT_TRUE(CalibrationDesignOf(d, &design, &error)) << error;
  EXPECT_EQ(design.method, FitMethod::kClosedForm);
  EXPECT_TRUE(design.review);
}

TEST(WorkbenchDesign, TheCommandLeavesOutTheChoicesAndWritesThemAgain) {
  // Choices go in each spelling gflags accepts: one dash or two, hyphens or underscores, and a
  // value after "=" or as the next word. Thus "--use" takes "GP03:check" with it and
  // "--max_scale_ppm" takes "20", while "--save" keeps "c.json". The second argument names a
  // further flag to drop.
  EXPECT_EQ(
      WithoutFlags(
          {"--flagfile=s.flags", "--use", "GP03:check", "-htol=0.01", "--height-model=plane",
           "--workbench", "--report=r.html", "--max_scale_ppm", "20", "--save", "c.json"},
          {"workbench"}),
      (std::vector<std::string>{"--flagfile=s.flags", "--report=r.html", "--save", "c.json"}));
  WorkbenchDesign d = SampleDesign();
  d.command = {"quorvin-report", "--flagfile=my site.flags"};
  d.choices.use = "GP03:check,#2:none";
  d.choices.vtol = 0.05;
  // A flag listed as given is written even when its value is empty, hence "--height-model=" in the
  // expected line.
  d.given = {"height_model"};
  EXPECT_EQ(WorkbenchCommandLine(d),
            "quorvin-report '--flagfile=my site.flags' --use=GP03:check,#2:none "
            "--height-model= --vtol=0.05");
  // Nothing can be escaped inside single quotes in a shell, so the quote is closed, an escaped one
  // added, and the quoting opened again.
  EXPECT_EQ(ShellWord("it's"), "'it'\\''s'");
  // Unquoted, an empty word would vanish from the command line.
  EXPECT_EQ(ShellWord(""), "''");
  // A shell takes "#" at the start of a word as a comment; further inside a word it is ordinary,
  // so "--use=GP03:check,#2:none" above needs no quotes.
  EXPECT_EQ(ShellWord("#1:none"), "'#1:none'");
  EXPECT_EQ(ShellWord("--use=P1:none"), "--use=P1:none");
}

TEST(WorkbenchDesign, TheUseListNamesAPointOnlyWhereTheNameIsItsAlone) {
  CalibrationDesign design;
  for (const char* name : {"A", "B", "B", "C,D", "#4", "E:check"}) {
    design.geodetic.push_back(ControlPoint{116, 39, 0, name});
    design.local.push_back(ControlPoint{0, 0, 0, name});
  }
  design.local[0].name = "E:check";  // names point 1 locally: "E:check" is two points' now
  design.projection.centralMeridian = 116;
  // All the points coincide, which is enough here: the test asks that the design is not refused,
  // not that a fit succeeds.
  const CalibrationResult result = Calibrate(design);
  ASSERT_FALSE(result.refusal);
  const std::vector<PointUse> use = {PointUse::kCheck,      PointUse::kNone,   PointUse::kBoth,
                                     PointUse::kHorizontal, PointUse::kHeight, PointUse::kNone};
  const std::string text = UseListText(result, use);
  // Point 1 is the one named. Points 2 and 3 share "B", "C,D" holds the list's separator, "#4"
  // reads as a point number, and "E:check" is also point 1's local name, so those go by number.
  // Point 3 is left out because its use is both.
  EXPECT_EQ(text, "A:check,#2:none,#4:horizontal,#5:height,#6:none");
  // The text gives the programs the same uses.
  design.use.clear();
  std::string error;
  ASSERT_TRUE(ParseUseList(text, &design.use, &error)) << error;
  // The whole vector is compared, so point 3, absent from the text, must come back as kBoth.
  EXPECT_EQ(Calibrate(design).use, use);
}

TEST(WorkbenchZones, EveryGridOfTheZoneRulesWithItsCode) {
  const std::vector<ZoneGrid> grids = ChineseZoneGrids();
  // Three datums, 6-degree zones 13-23 and 3-degree zones 25-45, each with
  // and without the zone number in the false easting.
  EXPECT_EQ(grids.size(), 3u * 2u * (11u + 21u));
  // One projection can match several codes, so the grid's own code has to be among the matches,
  // not the sole one.
  for (const ZoneGrid& g : grids) {
    const std::vector<EpsgMatch> matches = MatchEpsgCodes(g.projection);
    bool found = false;
    for (const EpsgMatch& m : matches) found = found || m.code == g.match.code;
    EXPECT_TRUE(found) << g.match.code;
  }
  const auto find = [&](int code) {
    for (const ZoneGrid& g : grids) {
      if (g.match.code == code) return g;
    }
    return ZoneGrid();
  };
  // Hand-checked against the registry's definitions.
  EXPECT_EQ(find(4526).projection.centralMeridian, 114);
  // Zone 38 stands in front of the usual 500000, and its meridian is 38 * 3 = 114 degrees.
  EXPECT_EQ(find(4526).projection.falseEasting, 38500000);
  EXPECT_EQ(find(4549).projection.centralMeridian, 120);
  // The same kind of 3-degree grid without the zone number: 120 is zone 40's meridian, and the
  // false easting stays plain.
  EXPECT_EQ(find(4549).projection.falseEasting, 500000);
  EXPECT_EQ(find(2383).projection.ellipsoidName, "XIAN80");
  EXPECT_EQ(find(21413).match.zone, 13);
  // A 6-degree zone's meridian is 6 * 13 - 3 = 75 degrees.
  EXPECT_EQ(find(21413).projection.centralMeridian, 75);
}

// gtest builds a new fixture for each test, so no session or directory is shared between tests.
// Within a test, the calls on session_ build on one another and their order matters.
class WorkbenchSessionTest : public ::testing::Test {
 protected:
  // Sends the whole sample design first and then, if given, a second request with the changed
  // choices alone, which relies on the session keeping the design. The reply returned is the last
  // one.
  std::string Calibrated(const std::string& choices = "") {
    const std::string design = WorkbenchDesignJson(SampleDesign());
    std::string reply = WorkbenchCall(&session_, "calibrate", "{\"design\":" + design + "}");
    if (!choices.empty()) reply = WorkbenchCall(&session_, "calibrate", choices);
    return reply;
  }
  // Its data member holds the file bytes that "save" and "apply" produce, apart from the JSON
  // reply.
  WorkbenchSession session_;
  TempDir dir_;
};

TEST_F(WorkbenchSessionTest, TheViewIsTheReportsOwnText) {
  const rapidjson::Document view = Json(Calibrated());
  const ProgramResult report =
      RunProgram(kReport, {kReport, kFlagFile, "--report=" + dir_.File("r.html")}, dir_.path());
  ASSERT_EQ(report.status, 0) << report.err;
  // The reply's summary ends before the line naming the report file, which the program adds once
  // the file is written, so the test appends it.
  EXPECT_EQ(Member(view, "summary") + "report: " + dir_.File("r.html") + "\n", report.out);
  const std::string page = ReadFile(dir_.File("r.html"));
  EXPECT_NE(page.find(Member(view["sections"], "gates")), std::string::npos);
  EXPECT_NE(page.find(Member(view["sections"], "summary")), std::string::npos);
  EXPECT_NE(page.find(Member(view, "tableHead")), std::string::npos);
  const rapidjson::Document rows =
      Json(WorkbenchCall(&session_, "rows", "{\"first\":6,\"count\":5}"));
  // "first" counts from 0: of eight points, a request for five rows from 6 gets the last two, 6
  // and 7.
  ASSERT_EQ(rows["rows"].Size(), 2u);
  EXPECT_NE(page.find(rows["rows"][0].GetString()), std::string::npos);
  EXPECT_EQ(view["pointCount"].GetInt(), 8);
  EXPECT_EQ(Member(view, "command"), "quorvin-report " + kFlagFile);
}

TEST_F(WorkbenchSessionTest, AChangedUseGivesTheProgramsFiguresAndFile) {
  Calibrated();
  const rapidjson::Document use =
      Json(WorkbenchCall(&session_, "setUse", "{\"point\":2,\"use\":\"check\"}"));
  // Point 2 counted from 0 is GP03. The reply carries the new use list as text, which the next
  // request passes on as a choice.
  ASSERT_EQ(Member(use, "use"), "GP03:check");
  const rapidjson::Document view =
      Json(WorkbenchCall(&session_, "calibrate", "{\"choices\":{\"use\":\"GP03:check\"}}"));
  const rapidjson::Document saved = Json(WorkbenchCall(&session_, "save", "{}"));
  ASSERT_TRUE(saved["ok"].GetBool());
  const ProgramResult report =
      RunProgram(kReport,
                 {kReport, kFlagFile, "--use=GP03:check", "--report=" + dir_.File("r.html"),
                  "--save=" + dir_.File("c.json")},
                 dir_.path());
  ASSERT_EQ(report.status, 0) << report.err;
  EXPECT_EQ(Member(view, "summary") + "report: " + dir_.File("r.html") +
                "\nsaved: " + dir_.File("c.json") + "\n",
            report.out);
  // The bytes must be identical, so a saved calibration does not depend on which of the two wrote
  // it.
  EXPECT_EQ(session_.data, ReadFile(dir_.File("c.json")));
  EXPECT_EQ(Member(view, "command"), "quorvin-report " + kFlagFile + " --use=GP03:check");
}

TEST_F(WorkbenchSessionTest, ApplyingGivesQuorvinApplysBytes) {
  // Choice keys in a request may be spelled with hyphens, as the flags are, while the field is
  // height_model.
  Calibrated("{\"choices\":{\"use\":\"GP08:check\",\"height-model\":\"shift\"}}");
  // The calibration has to reach c.json before the first "apply", which puts its own output in
  // session_.data.
  ASSERT_TRUE(Json(WorkbenchCall(&session_, "save", "{}"))["ok"].GetBool());
  { std::ofstream(dir_.File("c.json"), std::ios::binary) << session_.data; }
  // One file gathers a comment, a header, CRLF line ends, a blank line, a fifth column beyond
  // those named, an empty last field and a name whose bytes are not UTF-8. Binary mode keeps the
  // line ends as written.
  const std::string points =
      "# new points\r\nname,lon,lat,h,code\r\nN1,115.931,39.006,-3.2,a\r\n\r\n"
      "N2,115.9405,39.0011,-2.5,b\r\n\xb5\xe3 3,115.9111,39.0222,-4,\r\n";
  { std::ofstream(dir_.File("new.csv"), std::ios::binary) << points; }
  for (const std::string decimals : {"4", "full", "7"}) {
    const rapidjson::Document reply = Json(WorkbenchCall(
        &session_, "apply",
        "{\"name\":\"new.csv\",\"to\":\"local\",\"columns\":\"name,lon,lat,h\",\"decimals\":\"" +
            decimals + "\"}",
        points));
    ASSERT_TRUE(reply["ok"].GetBool()) << Member(reply, "error");
    const ProgramResult apply = RunProgram(
        kApply,
        {kApply, "--calibration=" + dir_.File("c.json"), "--input=" + dir_.File("new.csv"),
         "--columns=name,lon,lat,h", "--decimals=" + decimals},
        dir_.path());
    ASSERT_EQ(apply.status, 0) << apply.err;
    EXPECT_EQ(session_.data, apply.out) << decimals;
  }
  // A bad line is refused as quorvin-apply refuses it.
  for (const std::string& bad : {std::string("P1,116.1,39.0,1\nP2,116.2,x,1\n"),
                                 std::string("name,lon,lat,h\nP1,116.1,39.0\n")}) {
    { std::ofstream(dir_.File("bad.csv"), std::ios::binary) << bad; }
    // The request's name is the full path given to the program, because the message quotes the
    // name and the two texts are compared.
    const rapidjson::Document reply = Json(WorkbenchCall(
        &session_, "apply",
        "{\"name\":\"" + dir_.File("bad.csv") + "\",\"columns\":\"name,lon,lat,h\"}", bad));
    EXPECT_FALSE(reply["ok"].GetBool());
    const ProgramResult apply =
        RunProgram(kApply,
                   {kApply, "--calibration=" + dir_.File("c.json"),
                    "--input=" + dir_.File("bad.csv"), "--columns=name,lon,lat,h"},
                   dir_.path());
    EXPECT_EQ(apply.status, 1);
    // The message is searched for, not matched whole, so the program may print more around it; the
    // added line end makes it finish its line.
    EXPECT_NE(apply.err.find(Member(reply, "error") + "\n"), std::string::npos)
        << Member(reply, "error") << " / " << apply.err;
  }
}

TEST_F(WorkbenchSessionTest, RefusalsAndBadRequestsAreSaid) {
  // A design that is refused still yields a view, with the reason in "refusal"; a request that
  // cannot be carried out answers with "error".
  rapidjson::Document view = Json(Calibrated("{\"choices\":{\"use\":\"GP99:none\"}}"));
  EXPECT_EQ(Member(view, "refusal"),
            "--use: no point is named \"GP99\" (names are compared exactly, letter case "
            "included)");
  // After a refused calibration there is nothing to save, even though the sample was calibrated
  // just before it.
  EXPECT_FALSE(Json(WorkbenchCall(&session_, "save", "{}"))["ok"].GetBool());
  EXPECT_EQ(Member(Json(WorkbenchCall(&session_, "nothing", "{}")), "error"),
            "no operation \"nothing\"");
  EXPECT_EQ(Member(Json(WorkbenchCall(&session_, "rows", "[")), "error"),
            "the request is not a JSON object");
  view = Json(Calibrated("{\"choices\":{\"htol\":-1}}"));
  EXPECT_EQ(Member(view, "refusal"), "--htol: \"-1\" is not a tolerance above 0 m");
}

TEST_F(WorkbenchSessionTest, DroppedFilesMakeADesignOfTheirOwn) {
  const rapidjson::Document geodetic =
      Json(WorkbenchCall(&session_, "readPoints", "{\"name\":\"g.csv\",\"kind\":\"geodetic\"}",
                         "# GNSS\nA,116.01,39.01,1.5\nB,116.02,39.01,1.6\nC,116.015,39.02,1.4\n"));
  ASSERT_TRUE(geodetic["ok"].GetBool()) << Member(geodetic, "error");
  // Three fields for name, east and north leave no height, and the error gives the file, line and
  // field.
  const rapidjson::Document bad = Json(
      WorkbenchCall(&session_, "readPoints", "{\"name\":\"l.csv\",\"kind\":\"local\"}", "A,1,2\n"));
  EXPECT_EQ(Member(bad, "error"), "l.csv:1: height (field 4) is missing: the line has 3 fields");
  const rapidjson::Document empty = Json(WorkbenchCall(
      &session_, "readPoints", "{\"name\":\"e.csv\",\"kind\":\"local\"}", "# nothing\n"));
  EXPECT_EQ(Member(empty, "error"), "\"e.csv\" holds no points");
}

TEST(WorkbenchPage, TheReportsPagesDescribeTheFlag) {
  const std::string page = ReadFile(std::string(QUORVIN_SOURCE_DIR) + "/docs/man/quorvin-report.1");
  const std::string guide = ReadFile(std::string(QUORVIN_SOURCE_DIR) + "/docs/report.md");
  EXPECT_NE(page.find(".B \\-\\-workbench\n"), std::string::npos);
  EXPECT_NE(guide.find("`--workbench`"), std::string::npos);
}

TEST(WorkbenchPage, TheBuildSaysWhetherItCarriesThePage) {
  // A build without the page must give an empty string; the remaining checks need a page and are
  // skipped.
  if (!WorkbenchPageBuilt()) {
    EXPECT_TRUE(WorkbenchPageFor(SampleDesign()).empty());
    return;
  }
  WorkbenchDesign d = SampleDesign();
  d.local[0].name = "</script><b>";
  const std::string page = WorkbenchPageFor(d);
  EXPECT_EQ(page.find("</script><b>"), std::string::npos);
  // Only "<" is escaped, which is enough to keep a point's name from closing the script element
  // that holds the design.
  EXPECT_NE(page.find("\\u003c/script>\\u003cb>"), std::string::npos);
  EXPECT_LT(page.size(), 1500000u);
  // quorvin-report's page language opens the page in it.
  EXPECT_EQ(page.find("data-language="), std::string::npos);
  // The regional tag "zh-CN" is reduced to "zh" in the attribute, while lang stays "en".
  EXPECT_NE(WorkbenchPageFor(d, "zh-CN").find("<html lang=\"en\" data-language=\"zh\">"),
            std::string::npos);
  // Equal sizes apart from the attribute show that the language adds nothing else to the page.
  EXPECT_EQ(WorkbenchPageFor(d, "zh-CN").size(),
            page.size() + std::string(" data-language=\"zh\"").size());
}

}  // namespace
}  // namespace quorvin
