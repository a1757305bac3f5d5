// quorvin-report end to end: the example's summary and report file, the same
// refusals and messages as the calibration program, and failed report writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace {

const std::string kReport = QUORVIN_REPORT_BINARY;
const std::string kFlagFile = "--flagfile=" QUORVIN_EXAMPLES "/site-calibration.flags";

ProgramResult RunReportProgram(const TempDir& dir, std::vector<std::string> flags,
                               rlim_t fileSizeLimit = RLIM_INFINITY) {
  ProgramLaunch launch;
  launch.program = kReport;
  launch.argv = flags;
  launch.argv.insert(launch.argv.begin(), kReport);
  launch.cwd = dir.path();
  launch.fileSizeLimit = fileSizeLimit;
  return RunProgram(launch);
}

// The example's summary, as the report's text lines lay it out. The slope
// gate's figure is hypot(20.533, -15.029) = 25.445 ppm.
const char kExampleSummary[] =
    "points: 8\n"
    "horizontal fit: scale -0.085 ppm, rotation 0\xc2\xb0"
    "00'00.076\"\n"
    "horizontal residuals: RMS 0.0030 m, largest 0.0045 m at \"GP07\"\n"
    "horizontal s0: 0.0024 m, 12 degrees of freedom\n"
    "horizontal precision: \xcf\x83 shift east 0.0009 m, \xcf\x83 shift north 0.0009 m, "
    "\xcf\x83 scale 0.330 ppm, \xcf\x83 rotation 0.068\"\n"
    "horizontal checks: RMS 0.0041 m, largest 0.0060 m at \"GP07\", tolerance "
    "0.0200 m\n"
    "height fit: inclined plane, slope east 20.533 ppm, slope north -15.029 "
    "ppm\n"
    "height residuals: RMS 0.0053 m, largest 0.0137 m at \"name2\"\n"
    "height s0: 0.0067 m, 5 degrees of freedom\n"
    "height precision: \xcf\x83 shift 0.0024 m, \xcf\x83 slope east 1.278 ppm, \xcf\x83 slope "
    "north 1.397 ppm\n"
    "height checks: RMS 0.0075 m, largest 0.0161 m at \"name2\", tolerance "
    "0.0300 m\n"
    "suspects: none\n"
    "gate horizontal checks: pass, largest 0.0060 m at \"GP07\", tolerance 0.0200 m\n"
    "gate height checks: pass, largest 0.0161 m at \"name2\", tolerance 0.0300 m\n"
    "gate scale: pass, 0.085 ppm from 1, limit 100 ppm\n"
    "gate slope: pass, 25.445 ppm, limit 100 ppm\n";

TEST(ReportProgram, TheExampleWritesItsReportInTheWorkingDirectory) {
  TempDir dir;
  // The flag file names no output; one given is read and not used.
  const ProgramResult r = RunReportProgram(dir, {kFlagFile, "--output=" + dir.File("output.json")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, std::string(kExampleSummary) + "report: report.html\n");
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"report.html"});
  const std::string html = ReadFile(dir.File("report.html"));
  EXPECT_EQ(html.compare(0, 15, "<!DOCTYPE html>"), 0);
  EXPECT_NE(html.find("<svg "), std::string::npos);
}

// The README shows the example's summary as an indented block; keep it true.
TEST(ReportProgram, TheReadmeShowsTheExamplesSummary) {
  std::string block;
  const std::string summary = std::string(kExampleSummary) + "report: report.html\n";
  for (std::size_t start = 0; start < summary.size();) {
    const std::size_t end = summary.find('\n', start) + 1;
    block += "    " + summary.substr(start, end - start);
    start = end;
  }
  EXPECT_NE(ReadFile(QUORVIN_EXAMPLES "/../README.md").find(block), std::string::npos)
      << "README.md lacks the block\n"
      << block;
}

TEST(ReportProgram, TolerancesDecideTheSuspects) {
  TempDir dir;
  // At 10 mm, name2's height check of 16.1 mm is the worst and the one
  // suspect; the height check gate fails, so the run ends with status 3
  // after the report.
  const ProgramResult r =
      RunReportProgram(dir, {kFlagFile, "--vtol=0.01", "--htol=0.5", "--report=r.html"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("gate height checks: fail, 2 points over the tolerance, "
                       "largest 0.0161 m at \"name2\", tolerance 0.0100 m\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("height suspect: \"name2\", check residual 0.0161 m in "
                       "round 1\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("horizontal suspect"), std::string::npos);
  EXPECT_NE(r.out.find("report: r.html\n"), std::string::npos);

  // At 1.5 mm, below the site's own misfit, most points would be suspects
  // one after another: the fit does not meet the tolerance as a whole, and
  // no point is blamed.
  const ProgramResult tight =
      RunReportProgram(dir, {kFlagFile, "--vtol=0.0015", "--htol=0.5", "--report=r.html"});
  EXPECT_EQ(tight.status, 3);
  EXPECT_NE(tight.out.find("points: 8\ndiagnosis: the inclined-plane height fit does not fit "
                           "as a whole (5 of its 8 points would be suspects one after another, "
                           "check residuals RMS 0.0075 m): no change tried (the central "
                           "meridian, the order of the coordinates, a local grid in feet, the "
                           "ellipsoid) makes it fit; the tolerance of 0.0015 m or the model "
                           "does not suit the points\n"),
            std::string::npos)
      << tight.out;
  EXPECT_EQ(tight.out.find("suspect:"), std::string::npos) << tight.out;
  EXPECT_NE(tight.out.find("gate height checks: fail: the fit does not fit as a whole: see the "
                           "diagnosis\n"),
            std::string::npos)
      << tight.out;
}

// The lines of the fenced block after the line marker in markdown, each with
// its line end; empty when there is none.
std::string FencedBlockAfter(const std::string& markdown, const std::string& marker) {
  const std::size_t at = markdown.find(marker + "\n```\n");
  if (at == std::string::npos) return "";
  const std::size_t from = at + marker.size() + 5;
  return markdown.substr(from, markdown.find("```\n", from) - from);
}

// README's "Designing a calibration" shows two report runs and the saved
// calibration applied: each block is what the programs print.
TEST(ReportProgram, TheReadmesDesignExampleIsTheProgramsOwn) {
  const std::string readme = ReadFile(QUORVIN_EXAMPLES "/../README.md");
  TempDir dir;
  const ProgramResult failed =
      RunReportProgram(dir, {kFlagFile, "--use=GP05:check", "--vtol=0.015"});
  EXPECT_EQ(failed.status, 3);
  EXPECT_EQ(failed.err, "");
  EXPECT_EQ(failed.out, FencedBlockAfter(readme, "<!-- design example: a gate fails -->"));
  const ProgramResult saved =
      RunReportProgram(dir, {kFlagFile, "--use=name2:horizontal,GP05:check", "--vtol=0.015",
                             "--save=site-calibration.json"});
  EXPECT_EQ(saved.status, 0);
  EXPECT_EQ(saved.err, "");
  EXPECT_EQ(saved.out, FencedBlockAfter(readme, "<!-- design example: saved -->"));

  const ProgramResult applied = RunProgram(QUORVIN_APPLY_BINARY,
                                           {"quorvin-apply", "--calibration=site-calibration.json",
                                            "--input=" QUORVIN_EXAMPLES "/survey-geodetic.csv"},
                                           dir.path());
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(applied.out, FencedBlockAfter(readme, "<!-- design example: applied -->"));
  EXPECT_EQ(applied.err.rfind("warning: 1 of 3 points lies outside the control points' area", 0),
            0u)
      << applied.err;
}

// The calibration program's refusal, byte for byte, and its ellipsoid warning.
TEST(ReportProgram, BadInputAsInTheCalibrationProgram) {
  struct Case {
    std::vector<std::string> flags;
    int status;
    const char* out;
    const char* err;
  };
  const std::string lonlat = "--Lonlatpoints=P,116,39,10";
  const std::string gauss = "--GAUSSpoints=P,500000,4300000,12";
  for (const Case& c :
       {Case{{}, 255, "input controlpoints is empty!!", ""},
        Case{{lonlat}, 255, "input controlpoints is empty!!", ""},
        Case{{gauss, "--Lonlatpoints="}, 255, "input controlpoints is empty!!", ""}}) {
    TempDir dir;
    const ProgramResult r = RunReportProgram(dir, c.flags);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(ListDirectory(dir.path()).empty());
  }

  // One point cannot determine the similarity's scale: its gate fails.
  TempDir dir;
  const ProgramResult r =
      RunReportProgram(dir, {lonlat, gauss, "--planefitdefine=TGO", "--ellipsoid=xian80"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("gate scale: fail: not determined by the control points\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err,
            "warning: unrecognised ellipsoid \"xian80\", projecting on WGS 84 "
            "instead (the names are CGCS2000, cgcs2000, XIAN80, BJ54, wgs84 and WGS84; did "
            "you mean XIAN80?)\n");
}

// A calibration whose fit fails: the report is written, shows the failure and
// the point left out, and the run ends with status 2.
TEST(ReportProgram, AFailedFitEndsWithStatusTwoAfterTheReport) {
  TempDir dir;
  const std::string text = ReadFile(QUORVIN_EXAMPLES "/site-calibration.flags");
  const std::string::size_type at = text.find("GP05,496936.464,4318493.609,7.054");
  ASSERT_NE(at, std::string::npos);
  std::string flags = text;
  flags.replace(at, 33, "GP05,496936.464,4318493.609,nan");
  WriteFile(dir.File("nan.flags"), flags);
  const ProgramResult r = RunReportProgram(dir, {"--flagfile=nan.flags"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "warning: GAUSSpoints: 1 field reads as a number that is not finite "
            "(inf, nan or beyond the range of a double): point 5 (\"GP05\"), "
            "field height \"nan\"\n");
  EXPECT_NE(r.out.find("suspects: none\n"
                       "error: the inclined-plane height fit failed: control "
                       "point 5 \"GP05\" has values that are not finite\n"
                       "not usable: \"GP05\" (height): its values are not "
                       "finite; left out of the checks\n"
                       "gate horizontal checks: pass, largest 0.0060 m at "
                       "\"GP07\", tolerance 0.0200 m\n"
                       "gate height checks: fail: the fit failed\n"
                       "gate scale: pass, 0.085 ppm from 1, limit 100 ppm\n"
                       "gate slope: fail: the fit failed\n"
                       "report: report.html\n"),
            std::string::npos)
      << r.out;
  const std::string html = ReadFile(dir.File("report.html"));
  EXPECT_NE(html.find("<li class=\"error\">Error: the inclined-plane height "
                      "fit failed"),
            std::string::npos);
  EXPECT_NE(html.find("<td class=\"na\">not usable</td>"), std::string::npos);
}

TEST(ReportProgram, FlagsGflagsRejectStopTheRun) {
  for (const char* flag :
       {"--htol=0", "--vtol=-0.01", "--htol=nan", "--vtol=inf", "--htol=2cm", "--Report=x.html",
        "--max-scale-ppm=0", "--max-slope-ppm=-5", "--max-slope-ppm=inf", "--save"}) {
    TempDir dir;
    const ProgramResult r = RunReportProgram(dir, {kFlagFile, flag});
    EXPECT_EQ(r.status, 1) << flag;
    EXPECT_NE(r.err, "") << flag;
    EXPECT_EQ(r.out, "") << flag;
    EXPECT_TRUE(ListDirectory(dir.path()).empty()) << flag;
  }
}

// A tolerance or gate limit that is refused is quoted as it was written, on
// the command line or in a flag file.
TEST(ReportProgram, RefusedNumbersAreQuotedAsWritten) {
  TempDir dir;
  WriteFile(dir.File("tolerances.flags"), "--vtol=0.000\n--max_slope_ppm=-5e1\n");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--htol=-0.1"}, "--htol: \"-0.1\" is not a tolerance above 0 m\n"},
      {{"--htol=nan"}, "--htol: \"nan\" is not a tolerance above 0 m\n"},
      {{"--vtol", "-INF"}, "--vtol: \"-INF\" is not a tolerance above 0 m\n"},
      {{"--max-scale-ppm=0e0"}, "--max-scale-ppm: \"0e0\" is not a limit above 0 ppm\n"},
      {{"--max_slope_ppm=inf"}, "--max-slope-ppm: \"inf\" is not a limit above 0 ppm\n"},
      {{"--flagfile=tolerances.flags"}, "--vtol: \"0.000\" is not a tolerance above 0 m\n"},
      {{"--flagfile=tolerances.flags", "--vtol=0.03"},
       "--max-slope-ppm: \"-5e1\" is not a limit above 0 ppm\n"},
      // What gflags cannot read it refuses itself, quoting the text too.
      {{"--htol=2cm"}, "ERROR: illegal value '2cm' specified for double flag 'htol'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = {kFlagFile};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult r = RunReportProgram(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"tolerances.flags"});
  }
}

// Point files whose lines end in a lone CR (Excel's "CSV (Macintosh)") read
// as those with LF; a number split at a thousands separator is warned about.
TEST(ReportProgram, PointFilesWithLoneCarriageReturnsAndSplitNumbers) {
  TempDir dir;
  const std::string flags = ReadFile(QUORVIN_EXAMPLES "/site-calibration.flags");
  // The sample's lists as point files with a header.
  const auto listAsFile = [&flags](const std::string& flag, const char* header, const char* end) {
    const std::size_t at = flags.find("--" + flag + "=") + flag.size() + 3;
    const std::string list = flags.substr(at, flags.find('\n', at) - at);
    std::string file = std::string(header) + end;
    int field = 0;
    for (const char c : list) {
      if (c == ',' && ++field % 4 == 0) {
        file += end;
      } else {
        file += c;
      }
    }
    return file + end;
  };
  WriteFile(dir.File("geo-lf.csv"), listAsFile("Lonlatpoints", "name,lon,lat,h", "\n"));
  WriteFile(dir.File("local-lf.csv"), listAsFile("GAUSSpoints", "name,E,N,H", "\n"));
  WriteFile(dir.File("geo-cr.csv"), listAsFile("Lonlatpoints", "name,lon,lat,h", "\r"));
  WriteFile(dir.File("local-cr.csv"), listAsFile("GAUSSpoints", "name,E,N,H", "\r"));
  const ProgramResult lf = RunReportProgram(
      dir, {kFlagFile, "--Lonlatpoints=", "--GAUSSpoints=", "--geodetic-file=geo-lf.csv",
            "--local-file=local-lf.csv", "--report=lf.html"});
  const ProgramResult cr = RunReportProgram(
      dir, {kFlagFile, "--Lonlatpoints=", "--GAUSSpoints=", "--geodetic-file=geo-cr.csv",
            "--local-file=local-cr.csv", "--report=cr.html"});
  EXPECT_EQ(lf.status, 0);
  EXPECT_EQ(lf.err, "");
  EXPECT_EQ(cr.status, 0);
  EXPECT_EQ(cr.err, "");
  EXPECT_EQ(lf.out.substr(0, lf.out.rfind("report: ")), kExampleSummary);
  EXPECT_EQ(cr.out.substr(0, cr.out.rfind("report: ")), kExampleSummary);

  // One local height written as 1,007.683: the height reads 1, and the
  // report says why its fit looks so bad.
  std::string split = ReadFile(dir.File("local-lf.csv"));
  split.replace(split.find(",7.683\n"), 7, ",1,007.683\n");
  WriteFile(dir.File("local-split.csv"), split);
  const ProgramResult warned = RunReportProgram(
      dir, {kFlagFile, "--Lonlatpoints=", "--GAUSSpoints=", "--geodetic-file=geo-lf.csv",
            "--local-file=local-split.csv", "--report=split.html"});
  EXPECT_EQ(warned.err,
            "warning: local-split.csv:2: height (field 4) and the field after it read like one "
            "number with a thousands separator, \"1,007.683\": the height is taken as 1 (write "
            "numbers without separators)\n");
}

// Point files as Excel and field software save them: "CSV UTF-8" with its
// byte-order mark, a semicolon file with decimal commas (a decimal-comma
// locale), both the sample's calibration; "Unicode Text" (UTF-16) refused by
// name; a name in GBK mended, the warning naming its file and line.
TEST(ReportProgram, PointFilesAsExcelSavesThem) {
  TempDir dir;
  const std::string flags = ReadFile(QUORVIN_EXAMPLES "/site-calibration.flags");
  const auto listAsFile = [&flags](const std::string& flag, char separator, bool commas) {
    const std::size_t at = flags.find("--" + flag + "=") + flag.size() + 3;
    const std::string list = flags.substr(at, flags.find('\n', at) - at);
    std::string file;
    int field = 0;
    for (const char c : list) {
      if (c == ',') {
        file += ++field % 4 == 0 ? '\n' : separator;
      } else {
        file += c == '.' && commas ? ',' : c;
      }
    }
    return file + "\n";
  };
  WriteFile(dir.File("geo-bom.csv"), "\xEF\xBB\xBF" + listAsFile("Lonlatpoints", ',', false));
  WriteFile(dir.File("local-bom.csv"), "\xEF\xBB\xBF" + listAsFile("GAUSSpoints", ',', false));
  WriteFile(dir.File("geo-semi.csv"), listAsFile("Lonlatpoints", ';', true));
  WriteFile(dir.File("local-semi.csv"), listAsFile("GAUSSpoints", ';', true));
  for (const char* kind : {"bom", "semi"}) {
    SCOPED_TRACE(kind);
    const ProgramResult r =
        RunReportProgram(dir, {kFlagFile, "--Lonlatpoints=", "--GAUSSpoints=",
                               std::string("--geodetic-file=geo-") + kind + ".csv",
                               std::string("--local-file=local-") + kind + ".csv", "--pairing=name",
                               "--use=name1:both", "--report=" + std::string(kind) + ".html"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, r.out.rfind("report: ")), kExampleSummary);
  }

  std::string utf16 = "\xFF\xFE";
  for (const char c : listAsFile("GAUSSpoints", ',', false)) {
    utf16 += c;
    utf16 += '\0';
  }
  WriteFile(dir.File("local-utf16.csv"), utf16);
  const ProgramResult refused = RunReportProgram(
      dir, {kFlagFile, "--Lonlatpoints=", "--GAUSSpoints=", "--geodetic-file=geo-bom.csv",
            "--local-file=local-utf16.csv", "--report=utf16.html"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "cannot read point file \"local-utf16.csv\": it is UTF-16LE text (as Excel's "
            "\"Unicode Text\" saves it); save it as \"CSV UTF-8\" or plain UTF-8 text\n");

  std::string gbk = listAsFile("GAUSSpoints", ',', false);
  gbk.replace(gbk.find("GP03"), 4,
              "\xB5\xE3"
              "03");  // 点03 in GBK
  std::string geo = listAsFile("Lonlatpoints", ',', false);
  geo.replace(geo.find("GP03"), 4,
              "\xE7\x82\xB9"
              "03");  // 点03 in UTF-8
  WriteFile(dir.File("local-gbk.csv"), gbk);
  WriteFile(dir.File("geo-utf8.csv"), geo);
  const ProgramResult mended = RunReportProgram(
      dir, {kFlagFile, "--Lonlatpoints=", "--GAUSSpoints=", "--geodetic-file=geo-utf8.csv",
            "--local-file=local-gbk.csv", "--pairing=name", "--report=gbk.html"});
  EXPECT_EQ(mended.status, 0);
  EXPECT_EQ(mended.err,
            "warning: 1 point name is not valid UTF-8 and was converted from GB18030, at "
            "local-gbk.csv:3: \"\\xB5\\xE3\" \"03\" now reads \"\xE7\x82\xB9"
            "03\"\n");
}

// A report that cannot be written: status 1, one line on standard error, the
// summary without its report line, and nothing half-written left behind.
TEST(ReportProgram, AFailedWriteLeavesNoPartialReport) {
  {
    TempDir dir;
    const ProgramResult r = RunReportProgram(dir, {kFlagFile, "--report=missing/r.html"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kExampleSummary);
    EXPECT_EQ(r.err,
              "cannot write report file \"missing/r.html\": No such file or "
              "directory\n");
    EXPECT_TRUE(ListDirectory(dir.path()).empty());
  }
  {
    // An old report survives a write that runs out of room half-way.
    TempDir dir;
    WriteFile(dir.File("report.html"), "old report\n");
    const ProgramResult r = RunReportProgram(dir, {kFlagFile}, 1000);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cannot write report file \"report.html\": File too large\n");
    EXPECT_EQ(ReadFile(dir.File("report.html")), "old report\n");
    EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"report.html"});
  }
}

}  // namespace
