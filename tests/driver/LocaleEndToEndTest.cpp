// The three programs in other locales, end to end: Chinese messages in the
// terminal's character set (zh_CN.UTF-8 and zh_CN.GB18030, byte for byte:
// an error, a warning, the report's summary, a help listing), Quorvin's GBK
// help texts for a UTF-8 terminal, point names in the terminal's bytes, the
// numbers, console lines and documents the same in every locale (a decimal
// comma's de_DE.UTF-8 too), the report page's language, and what
// quorvin-apply writes: a Chinese header kept Chinese, and --encoding.
//
// The locales are made by scripts/make-test-locales.sh into the build tree
// (the fixture test_locales_are_made) and found with LOCPATH; a test whose
// locale could not be made there skips. The expected Chinese texts are
// written here by hand; their GB18030 bytes are iconv's.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "support/RunProgram.h"

namespace {

const std::string kQuorvin = QUORVIN_BINARY;
const std::string kReport = QUORVIN_REPORT_BINARY;
const std::string kApply = QUORVIN_APPLY_BINARY;
const std::string kExamples = QUORVIN_EXAMPLES;
const std::string kLocales = QUORVIN_TEST_LOCALES;
// Tests that use it pass it first, with their own options after it. The warning about xian80 shows
// that an --ellipsoid given after the file takes effect.
const std::string kFlags = "--flagfile=" + kExamples + "/site-calibration.flags";

// Looks only for the compiled LC_CTYPE under the locale's own name, so that name must match the
// directory made in the build tree. It does not load the locale.
bool HaveLocale(const std::string& locale) {
  struct stat st;
  return ::stat((kLocales + "/" + locale + "/LC_CTYPE").c_str(), &st) == 0;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would end the helper and the test would run on. It has to stand in the test body
// itself, before any program is started.
#define REQUIRE_LOCALE(locale) \
  if (!HaveLocale(locale)) GTEST_SKIP() << locale << " could not be made in " << kLocales

// program with args in dir, in locale ("C": the C locale), with the variables
// extra besides.
ProgramResult RunIn(const std::string& program, const std::vector<std::string>& args,
                    const std::string& dir, const std::string& locale,
                    std::vector<std::pair<std::string, std::string>> extra = {}) {
  // argv[0] is the program's path, as a shell would pass it, and the arguments follow in the
  // caller's order.
  ProgramLaunch launch;
  launch.program = program;
  launch.argv = {program};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.cwd = dir;
  // LANG has the lowest precedence among the locale variables: an LC_ALL or LC_MESSAGES in the
  // program's environment would win over it. A test can add such variables, or the catalogue's
  // directory, through extra.
  launch.environment = {{"LOCPATH", kLocales}, {"LANG", locale}};
  for (auto& variable : extra) launch.environment.push_back(std::move(variable));
  return RunProgram(launch);
}

// The GB18030 bytes of UTF-8 text, by iconv.
std::string Gb(const std::string& utf8) {
  // iconv_open takes the target character set first and the source second.
  const iconv_t cd = ::iconv_open("GB18030", "UTF-8");
  // A function that returns a value cannot use ASSERT, so the failure comes back as text: the
  // caller's comparison then fails and prints the reason.
  if (cd == reinterpret_cast<iconv_t>(-1)) return "iconv has no GB18030";
  // Twice the input is enough in the worst case, a two-byte UTF-8 character that takes four bytes
  // in GB18030. A Chinese character usually goes from three bytes to two.
  std::string out(utf8.size() * 2 + 8, '\0');
  // iconv's signature wants a non-const pointer but it does not write to the input. It moves in
  // and next forward and counts inLeft and outLeft down. The text has to be valid UTF-8, since
  // iconv stops at the first sequence it cannot read.
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* next = &out[0];
  std::size_t outLeft = out.size();
  ::iconv(cd, &in, &inLeft, &next, &outLeft);
  ::iconv_close(cd);
  // outLeft is the unused tail. For the two characters 点名, 6 bytes of UTF-8, the buffer has 6 * 2
  // + 8 = 20 bytes, 4 are written, 16 are left, and the string shrinks to 4.
  out.resize(out.size() - outLeft);
  return out;
}

TEST(ChineseMessages, AnErrorInEitherCharacterSet) {
  REQUIRE_LOCALE("zh_CN.UTF-8");
  REQUIRE_LOCALE("zh_CN.GB18030");
  TempDir dir;
  const std::string expected = "--pairing：\"nme\" 既不是 position 也不是 name\n";
  // The first element spells out the pair type so that the list's type can be deduced. The second
  // element's bare braces then take that type.
  for (const auto& [locale, bytes] : {std::pair<std::string, std::string>{"zh_CN.UTF-8", expected},
                                      {"zh_CN.GB18030", Gb(expected)}}) {
    const ProgramResult r = RunIn(kReport, {kFlags, "--pairing=nme"}, dir.path(), locale);
    EXPECT_EQ(r.status, 1) << locale;
    EXPECT_EQ(r.err, bytes) << locale;
    EXPECT_EQ(r.out, "") << locale;
  }
  // Both runs shared the directory, so this shows that neither left a report or any other file
  // behind when it refused the option.
  EXPECT_TRUE(ListDirectory(dir.path()).empty());
}

TEST(ChineseMessages, AGeoidGridRefusedInEitherCharacterSet) {
  REQUIRE_LOCALE("zh_CN.UTF-8");
  REQUIRE_LOCALE("zh_CN.GB18030");
  TempDir dir;
  // A directory stands where a grid file is expected. It exists, so the refusal is about its kind
  // and not about a missing path.
  ASSERT_EQ(::mkdir(dir.File("grids").c_str(), 0700), 0);
  const std::string expected =
      "--geoid：\"" + dir.File("grids") + "\" 不是普通文件，因此不是格网\n";
  for (const auto& [locale, bytes] : {std::pair<std::string, std::string>{"zh_CN.UTF-8", expected},
                                      {"zh_CN.GB18030", Gb(expected)}}) {
    // The option is the relative ./grids, while the expected message has the full path: the
    // program resolves the name against its working directory and drops the "./" before it reports
    // it.
    const ProgramResult r = RunIn(kReport, {kFlags, "--geoid=./grids"}, dir.path(), locale);
    EXPECT_EQ(r.status, 1) << locale;
    EXPECT_EQ(r.err, bytes) << locale;
    EXPECT_EQ(r.out, "") << locale;
  }
  const ProgramResult c = RunIn(kReport, {kFlags, "--geoid=./grids"}, dir.path(), "C");
  EXPECT_EQ(c.err, "--geoid: \"" + dir.File("grids") + "\" is not a regular file, so no grid\n");
}

TEST(ChineseMessages, ApplysPrecisionRefusalsInEitherCharacterSet) {
  REQUIRE_LOCALE("zh_CN.UTF-8");
  REQUIRE_LOCALE("zh_CN.GB18030");
  TempDir dir;
  // Two control points fix the similarity's four terms exactly: no s0.
  WriteFile(dir.File("two.flags"),
            "--Lonlatpoints=name1,115.93063518,39.00590114,-3.227,name2,115.93341690,39.00694247,"
            "-3.639\n"
            "--GAUSSpoints=name1,493991.668,4319161.398,7.683,name2,494232.703,4319276.821,7.257\n"
            "--centralMeridianLongitude=116\n--ellipsoid=CGCS2000\n--planefitdefine=TGO\n"
            "--altfitdefine=TGO\n");
  // Both calibrations are saved beforehand in the C locale, so the runs below differ in their
  // messages' language alone and read the same two files.
  ASSERT_EQ(RunIn(kReport, {kFlags, "--save=site.cal"}, dir.path(), "C").status, 0);
  // Two points give 2 * 2 = 4 horizontal equations for 4 terms, which leaves no degrees of
  // freedom. A height shift has one term, so two heights still leave one, and the refusal below is
  // about the horizontal fit alone.
  ASSERT_EQ(RunIn(kReport, {"--flagfile=two.flags", "--height-model=shift", "--save=two.cal"},
                  dir.path(), "C")
                .status,
            0);
  const struct {
    std::vector<std::string> args;
    std::string english, chinese;
  } cases[] = {
      {{"--calibration=site.cal", "--precision", "--export=proj"},
       "--precision gives converted points their predicted precision; --export converts no "
       "points\n",
       "--precision 给出转换点的预测精度；--export 不转换任何点\n"},
      {{"--calibration=two.cal", "--precision", "--input=" + kExamples + "/survey-geodetic.csv"},
       "--precision: the horizontal fit (similarity) has no degrees of freedom (its 2 points fix "
       "its 4 terms exactly), so its s0 and the precision of a point are not determined; add "
       "control points, or leave out --precision\n",
       "--precision：平面转换（四参数）没有自由度（2 个点正好确定其 4 个参数），因此其单位权中误差 "
       "s0 和点的精度都无法求定；请增加控制点，或去掉 --precision\n"},
  };
  for (const auto& c : cases) {
    for (const auto& [locale, bytes] : {std::pair<std::string, std::string>{"C", c.english},
                                        {"zh_CN.UTF-8", c.chinese},
                                        {"zh_CN.GB18030", Gb(c.chinese)}}) {
      // No flag file here: the calibration comes from the saved file that the case names in its
      // first argument, which is also why args[0] labels a failure.
      const ProgramResult r = RunIn(kApply, c.args, dir.path(), locale);
      EXPECT_EQ(r.status, 1) << locale << " " << c.args[0];
      EXPECT_EQ(r.err, bytes) << locale;
      // An empty standard output shows that the refusal comes before any converted point is
      // printed, so a pipe reading it gets no partial result.
      EXPECT_EQ(r.out, "") << locale;
    }
  }
}

TEST(ChineseMessages, AWarningBesideUntouchedConsoleLinesAndDocument) {
  REQUIRE_LOCALE("zh_CN.UTF-8");
  REQUIRE_LOCALE("zh_CN.GB18030");
  // Each run writes its own output.json. In one shared directory a later run would overwrite the
  // earlier document, and the comparison at the end would compare a file with itself.
  TempDir c, zh, gb;
  const std::vector<std::string> args = {kFlags, "--ellipsoid=xian80"};
  const ProgramResult english = RunIn(kQuorvin, args, c.path(), "C");
  const ProgramResult utf8 = RunIn(kQuorvin, args, zh.path(), "zh_CN.UTF-8");
  const ProgramResult gb18030 = RunIn(kQuorvin, args, gb.path(), "zh_CN.GB18030");
  EXPECT_EQ(english.err,
            "warning: unrecognised ellipsoid \"xian80\", projecting on WGS 84 instead (the names "
            "are CGCS2000, cgcs2000, XIAN80, BJ54, wgs84 and WGS84; did you mean XIAN80?)\n");
  const std::string warning =
      "警告：无法识别的椭球 \"xian80\"，改用 WGS 84 投影（可用的名称为 CGCS2000, cgcs2000, "
      "XIAN80, BJ54, wgs84 和 WGS84；是否要用 XIAN80？）\n";
  EXPECT_EQ(utf8.err, warning);
  EXPECT_EQ(gb18030.err, Gb(warning));
  // The console lines and the result document are the contract's, the same
  // in every locale.
  for (const ProgramResult* r : {&english, &utf8, &gb18030}) EXPECT_EQ(r->status, 0);
  // Makes sure that the reference has real console lines. Without it, three empty outputs would
  // pass the two comparisons below.
  ASSERT_NE(english.out.find("deltaz:"), std::string::npos);
  EXPECT_EQ(utf8.out, english.out);
  EXPECT_EQ(gb18030.out, english.out);
  const std::string document = ReadFile(c.File("output.json"));
  ASSERT_FALSE(document.empty());
  EXPECT_EQ(ReadFile(zh.File("output.json")), document);
  EXPECT_EQ(ReadFile(gb.File("output.json")), document);
}

TEST(ChineseMessages, TheSummaryInEitherCharacterSet) {
  REQUIRE_LOCALE("zh_CN.UTF-8");
  REQUIRE_LOCALE("zh_CN.GB18030");
  // The numbers hang together. GP05 is a check point, so 7 of the 8 points are fitted: 7 * 2 - 4 =
  // 10 horizontal degrees of freedom and 7 - 3 = 4 for the height plane, then 6 - 3 = 3 once name2
  // is dropped. The slope of 25.182 ppm is the length of the two slopes 20.336 and -14.851 taken
  // together. A change to the example's points or to a rounding shows up here.
  const std::string summary =
      "点数：8\n"
      "用途：\"GP05\" 检核点\n"
      "平面：尺度 -0.235 ppm，旋转角 0°00'00.073\"\n"
      "平面残差：RMS 0.0030 m，最大 0.0046 m（\"GP07\"）\n"
      "平面单位权中误差 s0：0.0025 m，自由度 10\n"
      "平面参数精度：东向平移量中误差 0.0010 m，北向平移量中误差 0.0010 m，尺度中误差 0.377 ppm，"
      "旋转角中误差 0.078\"\n"
      "平面检核：RMS 0.0044 m，最大 0.0063 m（\"GP07\"），限差 0.0200 m\n"
      "平面检核点：RMS 0.0029 m，最大 0.0029 m（\"GP05\"），限差 0.0200 m\n"
      "高程：平面拟合，东向坡度 20.336 ppm，北向坡度 -14.851 ppm\n"
      "高程残差：RMS 0.0056 m，最大 0.0134 m（\"name2\"）\n"
      "高程单位权中误差 s0：0.0075 m，自由度 4\n"
      "高程参数精度：平移量中误差 0.0028 m，东向坡度中误差 1.739 ppm，北向坡度中误差 1.796 ppm\n"
      "高程检核：RMS 0.0086 m，最大 0.0165 m（\"name2\"），限差 0.0150 m\n"
      "高程检核（剔除可疑点）：RMS 0.0011 m，最大 0.0017 m（\"GP04\"），限差 0.0150 m\n"
      "高程检核点：RMS 0.0020 m，最大 0.0020 m（\"GP05\"），限差 0.0150 m\n"
      "高程可疑点：\"name2\"，第 1 轮的检核残差 0.0165 m\n"
      "高程剔除可疑点后重新拟合：平面拟合，东向坡度 20.647 ppm，北向坡度 -15.733 ppm，残差 "
      "RMS 0.0005 m，最大 0.0006 m（\"name1\"），单位权中误差 s0 0.0007 m，自由度 3，最大变化 "
      "0.0047 m（\"GP05\"）\n"
      "检验项 平面检核：通过，最大 0.0063 m（\"GP07\"），限差 0.0200 m\n"
      "检验项 高程检核：未通过，1 个点超限，最大 0.0165 m（\"name2\"），限差 0.0150 m\n"
      "检验项 尺度：通过，与 1 相差 0.235 ppm，限值 100 ppm\n"
      "检验项 坡度：通过，25.182 ppm，限值 100 ppm\n"
      "报告：report.html\n";
  for (const auto& [locale, bytes] : {std::pair<std::string, std::string>{"zh_CN.UTF-8", summary},
                                      {"zh_CN.GB18030", Gb(summary)}}) {
    // A new directory for each locale, because the run writes report.html into it.
    TempDir dir;
    const ProgramResult r =
        RunIn(kReport, {kFlags, "--use=GP05:check", "--vtol=0.015"}, dir.path(), locale);
    // The height check fails, 0.0165 m against the 0.0150 m of --vtol, so the status is 3. A
    // refused option gives 1 instead. The report is still written and nothing goes to standard
    // error.
    EXPECT_EQ(r.status, 3) << locale;
    EXPECT_EQ(r.out, bytes) << locale;
    EXPECT_EQ(r.err, "") << locale;
  }
}

TEST(ChineseMessages, AHelpListingWrappedByColumnsInEitherCharacterSet) {
  REQUIRE_LOCALE("zh_CN.UTF-8");
  REQUIRE_LOCALE("zh_CN.GB18030");
  // Descriptions start after 32 columns and lines end by column 80, with a Chinese character
  // counted as two columns. The wkt line is 48 columns of text, 32 + 48 = 80, though it has far
  // fewer characters. The --export line is already 31 columns wide, so its description starts on
  // the next line.
  const std::string exports =
      "\n导出：\n"
      "  --export=proj|wkt|geojson|csv\n"
      "                                写出校正参数而不转换点：proj（PROJ 转换管道）、\n"
      "                                wkt（地方坐标系的 WKT2 坐标参考系）、geojson（控\n"
      "                                制点及其残差）、csv（残差表）\n"
      "  --name=NAME                   --export=wkt 和 geojson 中地方坐标系的名称；为\n"
      "                                空：校正参数文件名去掉扩展名\n"
      "  --flags-for=EPSG:NNNN         打印 EPSG:NNNN 的投影选项行，供 Quorvin 的选项文\n"
      "                                件使用，不做其他事情\n";
  TempDir dir;
  const ProgramResult utf8 = RunIn(kApply, {"--help"}, dir.path(), "zh_CN.UTF-8");
  const ProgramResult gb18030 = RunIn(kApply, {"--help"}, dir.path(), "zh_CN.GB18030");
  EXPECT_EQ(utf8.status, 1);
  // rfind with position 0 can match only at the start, so a result of 0 means that the output
  // begins with this line.
  EXPECT_EQ(
      utf8.out.rfind("quorvin-apply: 用点校正参数把 GNSS 坐标转换到地方坐标系，或反向转换\n", 0),
      0u)
      << utf8.out;
  EXPECT_NE(utf8.out.find(exports), std::string::npos) << utf8.out;
  // Equal after conversion means that the lines break at the same characters in both sets.
  // Wrapping by bytes would break them apart, as a Chinese character takes three bytes in UTF-8
  // and two in GB18030.
  EXPECT_EQ(gb18030.out, Gb(utf8.out));
  EXPECT_NE(gb18030.out.find(Gb(exports)), std::string::npos);
}

TEST(QuorvinHelp, GbkHelpTextsReachAUtf8TerminalAsUtf8) {
  REQUIRE_LOCALE("zh_CN.UTF-8");
  REQUIRE_LOCALE("zh_CN.GB18030");
  TempDir dir;
  const ProgramResult c = RunIn(kQuorvin, {"--helpshort"}, dir.path(), "C");
  const ProgramResult utf8 = RunIn(kQuorvin, {"--helpshort"}, dir.path(), "zh_CN.UTF-8");
  const ProgramResult gb18030 = RunIn(kQuorvin, {"--helpshort"}, dir.path(), "zh_CN.GB18030");
  // A help listing ends with status 1 in every locale tried here, as it does for quorvin-apply.
  for (const ProgramResult* r : {&c, &utf8, &gb18030}) EXPECT_EQ(r->status, 1);
  // GBK bytes in the C locale (the contract) and in a GB18030 terminal.
  EXPECT_NE(c.out.find("(\xc5\xe4\xd7\xbc\xb5\xe3\xd4\xb4\xd7\xf8\xb1\xea------\xb8\xdf\xcb\xb9)"),
            std::string::npos)
      << c.out;
  // GB18030 contains GBK with the same two-byte codes, so the help texts' bytes are already right
  // for this terminal and must pass through unconverted.
  EXPECT_EQ(gb18030.out, c.out);
  // UTF-8 in a UTF-8 terminal: the whole listing converted, nothing else.
  EXPECT_NE(utf8.out.find("-GAUSSpoints (配准点源坐标------高斯) type: string default: \"\""),
            std::string::npos)
      << utf8.out;
  EXPECT_NE(utf8.out.find("-surfaceheight (抵偿高) type: double default: 0"), std::string::npos);
  // Converting the UTF-8 listing back has to give the original bytes exactly. A lost, replaced or
  // twice converted character anywhere in the listing would show here, where the two searches
  // above look at single lines.
  EXPECT_EQ(Gb(utf8.out), c.out);
  EXPECT_TRUE(ListDirectory(dir.path()).empty());
}

TEST(ChineseMessages, PointNamesInTheTerminalsOwnBytes) {
  REQUIRE_LOCALE("zh_CN.UTF-8");
  REQUIRE_LOCALE("zh_CN.GB18030");
  TempDir dir;
  // The example's flag file with name2 in GBK bytes, 点2.
  std::string flags = ReadFile(kExamples + "/site-calibration.flags");
  // Each search starts again from the beginning. The loop ends because the replacement does not
  // contain name2 itself.
  for (std::size_t at = flags.find("name2"); at != std::string::npos; at = flags.find("name2")) {
    // The literal is split before the 2 because a hex escape takes as many hex digits as follow:
    // written in one piece, the digit would be read as part of the last byte.
    flags.replace(at, 5,
                  "\xB5\xE3"
                  "2");
  }
  WriteFile(dir.File("gbk.flags"), flags);
  // The flag file's bytes are the same for both runs; what differs is how the name is written out
  // for the terminal.
  const ProgramResult utf8 = RunIn(kReport, {"--flagfile=gbk.flags"}, dir.path(), "zh_CN.UTF-8");
  const ProgramResult gb18030 =
      RunIn(kReport, {"--flagfile=gbk.flags"}, dir.path(), "zh_CN.GB18030");
  const std::string line = "高程残差：RMS 0.0053 m，最大 0.0137 m（\"点2\"）\n";
  EXPECT_NE(utf8.out.find(line), std::string::npos) << utf8.out;
  EXPECT_NE(gb18030.out.find(Gb(line)), std::string::npos);
  EXPECT_NE(gb18030.out.find("\"\xB5\xE3"
                             "2\""),
            std::string::npos);
  // The counts add up: 2 names converted as GB18030 plus 0 with replaced bytes make the 2
  // reported. The original bytes are shown as ASCII escapes, which read the same in either
  // character set, followed by the converted name.
  const std::string warning =
      "警告：2 个点名不是有效的 UTF-8，已经转换（2 个按 GB18030 转换，0 个将每个无效字节换成 "
      "U+FFFD），第一个在 GAUSSpoints 第 2 个点：\"\\xB5\\xE3\" \"2\" 现为 \"点2\"\n";
  EXPECT_EQ(utf8.err, warning);
  EXPECT_EQ(gb18030.err, Gb(warning));
}

TEST(DecimalComma, NumbersAreTheCLocalesInEveryLocale) {
  REQUIRE_LOCALE("de_DE.UTF-8");
  TempDir c, de;
  const ProgramResult cRun = RunIn(kQuorvin, {kFlags, "--altfitdefine=surface"}, c.path(), "C");
  const ProgramResult deRun =
      RunIn(kQuorvin, {kFlags, "--altfitdefine=surface"}, de.path(), "de_DE.UTF-8");
  ASSERT_EQ(cRun.status, 0);
  // Checks the reference before it is compared. Commas separate the fields in this line, so a
  // decimal comma would make one number look like two.
  EXPECT_NE(cRun.out.find(" pre:-0.00593219,0.00584382,493991.67393219,"), std::string::npos)
      << cRun.out;
  EXPECT_EQ(deRun.out, cRun.out);
  EXPECT_EQ(deRun.err, cRun.err);
  EXPECT_EQ(ReadFile(de.File("output.json")), ReadFile(c.File("output.json")));
  // The directories are used again, since the report goes to report.html and leaves the
  // output.json compared above alone.
  const ProgramResult cReport = RunIn(kReport, {kFlags, "--htol=0.02"}, c.path(), "C");
  const ProgramResult deReport = RunIn(kReport, {kFlags, "--htol=0.02"}, de.path(), "de_DE.UTF-8");
  EXPECT_NE(cReport.out.find("scale -0.085 ppm"), std::string::npos) << cReport.out;
  EXPECT_EQ(deReport.out, cReport.out);
  EXPECT_EQ(ReadFile(de.File("report.html")), ReadFile(c.File("report.html")));
  // The margin has a decimal point on purpose. Number parsing that followed the German locale
  // would stop at the point and read 12, so this covers numbers read as well as numbers written.
  const std::vector<std::string> apply = {kFlags, "--input=" + kExamples + "/survey-geodetic.csv",
                                          "--margin=12.5"};
  const ProgramResult cApply = RunIn(kApply, apply, c.path(), "C");
  const ProgramResult deApply = RunIn(kApply, apply, de.path(), "de_DE.UTF-8");
  EXPECT_NE(cApply.out.find("T1,494814.2167,4320196.9711,7.4958,fence"), std::string::npos);
  EXPECT_EQ(deApply.out, cApply.out);
  EXPECT_EQ(deApply.err, cApply.err);
}

TEST(ReportPage, InTheLanguageAskedOrTheMessages) {
  REQUIRE_LOCALE("zh_CN.UTF-8");
  // The first directory holds the English reference page from the C locale. The pages made in the
  // second have different names, so they can be compared side by side.
  TempDir c, dir;
  ASSERT_EQ(RunIn(kReport, {kFlags}, c.path(), "C").status, 0);
  const std::string english = ReadFile(c.File("report.html"));
  ASSERT_NE(english.find("lang=\"en\""), std::string::npos);
  // The messages' language by default, or the one --language asks for.
  ASSERT_EQ(RunIn(kReport, {kFlags, "--report=zh.html"}, dir.path(), "zh_CN.UTF-8").status, 0);
  ASSERT_EQ(
      RunIn(kReport, {kFlags, "--report=asked.html", "--language=zh"}, dir.path(), "C").status, 0);
  const ProgramResult en =
      RunIn(kReport, {kFlags, "--report=en.html", "--language=en"}, dir.path(), "zh_CN.UTF-8");
  EXPECT_EQ(en.status, 0);
  EXPECT_EQ(en.out.rfind("点数：8\n", 0), 0u) << en.out;  // the summary: the terminal's
  // The whole page is equal to the one made in the C locale under another file name, so neither
  // the terminal's locale nor the report's name gets into it.
  EXPECT_EQ(ReadFile(dir.File("en.html")), english);
  const std::string zh = ReadFile(dir.File("zh.html"));
  // The language reached through the locale and the one asked for by the option give the same
  // page, byte for byte. The checks below on zh therefore hold for both.
  EXPECT_EQ(ReadFile(dir.File("asked.html")), zh);
  for (const char* part :
       {"lang=\"zh-CN\"", "<title>点校正报告</title>", "<h1>点校正报告</h1>", "<h2>检验项</h2>",
        "<h2>残差分布图</h2>", "\"Noto Sans CJK SC\"", "<th>点名</th>", "平面和高程", ">北</text>",
        "高程残差（已知值减拟合值），mm；颜色最深处为限差"}) {
    EXPECT_NE(zh.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(zh.find("Site calibration"), std::string::npos);
  // The precision section, its tables and its map.
  for (const char* part :
       {"<h2>精度</h2>", "<tr><th>参数</th><th>数值</th><th>&#963;</th>",
        "<th>Offsetx（东向平移量）</th>", "aria-label=\"预测精度分布图\"",
        "class=\"title\">平面：预测点位中误差 σ</text>", "<li>高程：控制点中心处 "}) {
    EXPECT_NE(zh.find(part), std::string::npos) << part;
  }
  // Looks for English left over in the Chinese page, as a text without a translation would be. The
  // loop's english hides the reference page of that name only inside the loop; the last comparison
  // of this test uses the page again.
  for (const char* english : {"Precision", "predicted", "Parameter", "Correlation with",
                              "at the centre of the control points"}) {
    EXPECT_EQ(zh.find(english), std::string::npos) << english;
  }

  // Neither zh nor en: refused before anything is written.
  TempDir refused;
  // Names a new directory for the refused run, so that the check for an empty one is not upset by
  // the pages written above.
  const ProgramResult other = RunIn(kReport, {kFlags, "--language=fr"}, refused.path(), "C");
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.err, "--language: \"fr\" is neither zh (Chinese) nor en (English)\n");
  EXPECT_TRUE(ListDirectory(refused.path()).empty());
  // No catalogue: an English page, and a warning.
  TempDir none;
  // The locale directory is named but not created, so the catalogue cannot be opened. The language
  // is asked for explicitly, and that is why its absence is worth a warning.
  const ProgramResult missing = RunIn(kReport, {kFlags, "--language=zh"}, none.path(), "C",
                                      {{"QUORVIN_LOCALEDIR", none.File("locale")}});
  EXPECT_EQ(missing.status, 0);
  // Compares the beginning only. What follows the last colon is the reason for the failed read,
  // and the test does not fix its wording.
  EXPECT_EQ(missing.err.rfind("warning: the report page is in English: the Chinese catalogue "
                              "cannot be read (cannot read \"" +
                                  none.File("locale") + "/zh_CN/LC_MESSAGES/quorvin.mo\": ",
                              0),
            0u)
      << missing.err;
  EXPECT_EQ(ReadFile(none.File("report.html")), english);
}

TEST(NoCatalogue, MessagesStayEnglishInAChineseLocale) {
  REQUIRE_LOCALE("zh_CN.UTF-8");
  TempDir dir;
  // The locale itself is present and only the catalogue is out of reach. Comparing the whole of
  // standard error shows that the English message comes alone, without the missing-catalogue
  // warning that --language=zh gives.
  const ProgramResult r = RunIn(kReport, {kFlags, "--pairing=nme"}, dir.path(), "zh_CN.UTF-8",
                                {{"QUORVIN_LOCALEDIR", dir.File("nowhere")}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "--pairing: \"nme\" is neither position nor name\n");
}

// ------------------------------------------------------------ quorvin-apply

struct Converted {
  int status;
  std::string out;
  std::string err;
};

// Writes in.csv afresh on each call, so one directory serves many cases. The run is in the C
// locale: the language and encoding of the output then come from the input and the options, not
// from the terminal.
Converted Apply(const TempDir& dir, const std::string& input, std::vector<std::string> args) {
  WriteFile(dir.File("in.csv"), input);
  // The shared options go in front, so a case's own options come last on the command line.
  args.insert(args.begin(), {kFlags, "--input=in.csv"});
  const ProgramResult r = RunIn(kApply, args, dir.path(), "C");
  return {r.status, r.out, r.err};
}

// The row and its expected conversion both end in a comma, so a test can append the last column
// itself and check that it comes through unchanged.
const char kPoint[] = "T1,115.94012345,39.01523456,-3.412,";
const char kConverted[] = "T1,494814.2167,4320196.9711,7.4958,";

TEST(ApplyHeaders, AChineseHeaderKeepsItsLanguageAndEncoding) {
  TempDir dir;
  const struct {
    std::string header;
    std::string renamed;
  } cases[] = {
      // Chinese coordinate columns: Chinese names, in UTF-8 or in GB18030.
      {"点名,经度,纬度,大地高,编码", "点名,东坐标,北坐标,高程,编码"},
      {Gb("点名,经度,纬度,大地高,编码"), Gb("点名,东坐标,北坐标,高程,编码")},
      // English coordinate columns: English names, whatever else is Chinese.
      {"点名,lon,lat,h,编码", "点名,easting,northing,height,编码"},
      {"name,lon,lat,h,code", "name,easting,northing,height,code"},
  };
  for (const auto& c : cases) {
    const Converted r = Apply(dir, c.header + "\n" + kPoint + "x\n", {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.renamed + "\n" + kConverted + "x\n") << c.header;
  }
  // Back to geodetic: 纬度, 经度 (the columns' order) and 大地高.
  WriteFile(dir.File("local.csv"),
            "点号\t北坐标\t东坐标\t高程\nD1\t4320000.000\t494500.000\t8.000\n");
  // --columns gives each column its role by position. The output keeps the tabs and the order, so
  // latitude comes first, and the name column keeps its header 点号.
  const ProgramResult back =
      RunIn(kApply, {kFlags, "--input=local.csv", "--to=geodetic", "--columns=name,N,E,H"},
            dir.path(), "C");
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out, "点号\t纬度\t经度\t大地高\nD1\t39.013458379\t115.936496999\t-2.9043\n");
}

TEST(ApplyEncoding, WhatApplyWritesForExcelAndChineseTools) {
  TempDir dir;
  // The header ends in a plain newline and the row in a carriage return and newline. Both endings
  // are expected back as they were, also after a conversion.
  const std::string utf8 = std::string("点名,经度,纬度,大地高,编码\n") + kPoint + "围墙\r\n";
  const std::string converted =
      std::string("点名,东坐标,北坐标,高程,编码\n") + kConverted + "围墙\r\n";
  // utf-8 (the default): as before; utf-8-bom: the mark first, once.
  EXPECT_EQ(Apply(dir, utf8, {}).out, converted);
  EXPECT_EQ(Apply(dir, utf8, {"--encoding=utf-8"}).out, converted);
  EXPECT_EQ(Apply(dir, utf8, {"--encoding=utf-8-bom"}).out, "\xEF\xBB\xBF" + converted);
  EXPECT_EQ(Apply(dir, "\xEF\xBB\xBF" + utf8, {"--encoding=utf-8-bom"}).out,
            "\xEF\xBB\xBF" + converted);
  // gb18030: UTF-8 lines converted, a mark dropped, GB18030 lines as they are.
  EXPECT_EQ(Apply(dir, utf8, {"--encoding=gb18030"}).out, Gb(converted));
  EXPECT_EQ(Apply(dir, "\xEF\xBB\xBF" + utf8, {"--encoding=gb18030"}).out, Gb(converted));
  EXPECT_EQ(Apply(dir, Gb(utf8), {"--encoding=gb18030"}).out, Gb(converted));
  // The default copies a GB18030 file's bytes: its header is renamed in them.
  EXPECT_EQ(Apply(dir, Gb(utf8), {}).out, Gb(converted));
  // utf-8-bom makes a GB18030 file (Excel's "CSV" on a Chinese Windows) UTF-8
  // under its mark; a file whose first block is not GB18030 throughout is
  // not taken for one, and its bytes are copied under the mark.
  EXPECT_EQ(Apply(dir, Gb(utf8), {"--encoding=utf-8-bom"}).out, "\xEF\xBB\xBF" + converted);
  // The byte 0x81 starts a multi-byte character in GB18030, and a newline cannot be its second
  // byte, so this one line makes the file invalid as GB18030. The rows are still converted as
  // points and the header is still renamed, but in the file's own bytes.
  EXPECT_EQ(Apply(dir, Gb(utf8) + "# \x81\n", {"--encoding=utf-8-bom"}).out,
            "\xEF\xBB\xBF" + Gb(converted) + "# \x81\n");

  // The CSV export in each encoding; the other exports are UTF-8 only.
  const ProgramResult csv = RunIn(kApply, {kFlags, "--export=csv"}, dir.path(), "C");
  ASSERT_EQ(csv.status, 0);
  const ProgramResult bom =
      RunIn(kApply, {kFlags, "--export=csv", "--encoding=utf-8-bom"}, dir.path(), "C");
  EXPECT_EQ(bom.out, "\xEF\xBB\xBF" + csv.out);
  const ProgramResult gb =
      RunIn(kApply, {kFlags, "--export=csv", "--encoding=gb18030"}, dir.path(), "C");
  EXPECT_EQ(gb.out, Gb(csv.out));
  const ProgramResult proj =
      RunIn(kApply, {kFlags, "--export=proj", "--encoding=gb18030"}, dir.path(), "C");
  // The combination is refused outright instead of ignoring the encoding, and nothing is printed
  // that could be taken for a result.
  EXPECT_EQ(proj.status, 1);
  EXPECT_EQ(proj.out, "");
  EXPECT_EQ(proj.err,
            "--encoding=gb18030 applies to the converted points and to --export=csv; "
            "--export=proj is always UTF-8\n");
  // gbk is refused even though GB18030 contains it: the option takes its three names as written
  // and knows no aliases for this one.
  const Converted unknown = Apply(dir, utf8, {"--encoding=gbk"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "--encoding: \"gbk\" is not utf-8, utf-8-bom or gb18030\n");
}

}  // namespace
