// --geoid end to end: quorvin-report and quorvin-apply read it the same way
// (the calibration saved with it is the one applied from the flags, both
// ways); a calibration file names its grid by name and checksum, and is
// applied with that grid only; grids are found as PROJ finds them
// (PROJ_DATA) or by path; a grid that does not cover a control point, or a
// point to convert, is an error naming it; --precision's sigma_height is
// that of the fit to the heights above the geoid; Quorvin takes no --geoid. The
// site is the README's geoid example (examples/geoid-site-*.csv) on EGM96
// (Debian's proj-data); skipped without it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ApplyTestSupport.h"

using namespace quorvin_test;

namespace {

const std::string kReport = QUORVIN_REPORT_BINARY;
const std::string kReadme = QUORVIN_EXAMPLES "/../README.md";
const std::string kReportGuide = QUORVIN_EXAMPLES "/../docs/report.md";

const std::vector<std::string> kSite = {"--geodetic-file=" QUORVIN_EXAMPLES
                                        "/geoid-site-geodetic.csv",
                                        "--local-file=" QUORVIN_EXAMPLES "/geoid-site-local.csv",
                                        "--ellipsoid=CGCS2000",
                                        "--centralMeridianLongitude=103",
                                        "--planefitdefine=TGO",
                                        "--altfitdefine=TGO"};

std::vector<std::string> With(std::vector<std::string> flags,
                              const std::vector<std::string>& more) {
  flags.insert(flags.end(), more.begin(), more.end());
  return flags;
}

ProgramResult Report(const TempDir& dir, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  ProgramLaunch launch;
  launch.program = kReport;
  launch.argv = {"quorvin-report"};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.cwd = dir.path();
  launch.environment = environment;
  return RunProgram(launch);
}

std::string FencedBlockAfter(const std::string& markdown, const std::string& marker) {
  const std::size_t at = markdown.find(marker + "\n```\n");
  if (at == std::string::npos) return "(no block after " + marker + ")";
  const std::size_t start = at + marker.size() + 5;
  return markdown.substr(start, markdown.find("```\n", start) - start);
}

// EGM96's place as PROJ finds it; empty without proj-data.
std::string Egm96(const TempDir& dir) {
  const ProgramResult r =
      RunProgram("/bin/sh",
                 {"sh", "-c",
                  "for d in $(projinfo --searchpaths 2>/dev/null) /usr/share/proj; do "
                  "[ -f \"$d/egm96_15.gtx\" ] && { echo \"$d/egm96_15.gtx\"; exit; }; "
                  "done"},
                 dir.path());
  std::string path = r.out;
  while (!path.empty() && path.back() == '\n') path.pop_back();
  return path;
}

#define REQUIRE_EGM96(dir, path)       \
  const std::string path = Egm96(dir); \
  if (path.empty()) GTEST_SKIP() << "egm96_15.gtx is not installed (proj-data)";

std::string Sha256sum(const TempDir& dir, const std::string& path) {
  const ProgramResult r = RunProgram("/usr/bin/sha256sum", {"sha256sum", path}, dir.path());
  return r.out.substr(0, 64);
}

// A GTX grid of the region around the site (102.8-103.4 E, 30.8-31.4 N by
// 0.1 degree), -32 m tilting gently.
void WriteRegionGrid(const std::string& path) {
  std::string bytes;
  const auto put = [&bytes](const void* value, int size) {
    const unsigned char* b = static_cast<const unsigned char*>(value);
    for (int k = size - 1; k >= 0; --k) bytes += static_cast<char>(b[k]);
  };
  for (double d : {30.8, 102.8, 0.1, 0.1}) put(&d, 8);
  const std::int32_t rows = 7, cols = 7;
  put(&rows, 4);
  put(&cols, 4);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const float n = static_cast<float>(-32.0 + 0.2 * r - 0.3 * c);
      put(&n, 4);
    }
  }
  WriteFile(path, bytes);
}

// README's example: the 20 km site without and with EGM96, as the report
// prints them, and the figures docs/report.md quotes from them.
TEST(GeoidProgram, TheDocumentsShowTheExampleSiteAsTheReportPrintsIt) {
  TempDir dir;
  REQUIRE_EGM96(dir, egm96);
  const std::string readme = ReadFile(kReadme);
  const ProgramResult without = Report(dir, kSite);
  EXPECT_EQ(without.status, 3) << without.err;
  EXPECT_EQ(without.err, "");
  EXPECT_EQ(without.out, FencedBlockAfter(readme, "<!-- geoid example: without the geoid -->"));
  const ProgramResult with = Report(dir, With(kSite, {"--geoid=egm96_15.gtx"}));
  EXPECT_EQ(with.status, 0) << with.err;
  EXPECT_EQ(with.err, "");
  EXPECT_EQ(with.out, FencedBlockAfter(readme, "<!-- geoid example: with EGM96 -->"));
  // docs/report.md quotes the height lines of both runs.
  const std::string guide = ReadFile(kReportGuide);
  for (const std::string* out : {&without.out, &with.out}) {
    for (const char* key : {"height residuals: ", "height checks: "}) {
      const std::size_t at = out->find(key);
      ASSERT_NE(at, std::string::npos);
      const std::string line = out->substr(at, out->find('\n', at) - at);
      EXPECT_NE(guide.find(line.substr(0, line.find(" at "))), std::string::npos) << line;
    }
  }
}

// The calibration saved with the geoid is the one the flags give apply, in
// both directions; the file finds its grid by the name it saved, or takes
// the same grid at a path.
TEST(GeoidProgram, SavedAndAppliedFromTheFlagsAlike) {
  TempDir dir;
  REQUIRE_EGM96(dir, egm96);
  ASSERT_EQ(Report(dir, With(kSite, {"--geoid=egm96_15.gtx", "--save=site.json"})).status, 0);
  const std::string saved = ReadFile(dir.File("site.json"));
  EXPECT_NE(saved.find("\"geoid\": {\n    \"grid\": \"egm96_15.gtx\",\n    \"sha256\": \"" +
                       Sha256sum(dir, egm96) + "\",\n    \"bytes\": 4153000,\n"),
            std::string::npos);
  WriteFile(dir.File("survey.csv"),
            "name,lon,lat,h\nS1,103.05,31.02,812.25\nS2,103.18,31.16,1533.9\n"
            "S3,102.95,31.25,980\n");
  const ProgramResult fromFile =
      RunApplyProgram(dir, {"--calibration=site.json", "--input=survey.csv", "--decimals=6"});
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  const ProgramResult fromFlags = RunApplyProgram(
      dir, With(kSite, {"--geoid=egm96_15.gtx", "--input=survey.csv", "--decimals=6"}));
  ASSERT_EQ(fromFlags.status, 0) << fromFlags.err;
  EXPECT_EQ(fromFile.out, fromFlags.out);
  for (const std::string& grid : {std::string("egm96_15.gtx"), egm96}) {
    const ProgramResult named = RunApplyProgram(
        dir, {"--calibration=site.json", "--geoid=" + grid, "--input=survey.csv", "--decimals=6"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, fromFile.out);
  }
  // The header's coordinate columns renamed as without a geoid.
  const auto local = SplitLines(fromFile.out, ',');
  ASSERT_EQ(local.size(), 4u);
  EXPECT_EQ(local[0][3], "height");

  // Back to geodetic: the points return, heights to 0.1 mm (the six decimals
  // of the local points).
  WriteFile(dir.File("local.csv"), fromFile.out);
  const ProgramResult back = RunApplyProgram(
      dir, {"--calibration=site.json", "--to=geodetic", "--input=local.csv", "--decimals=8"});
  ASSERT_EQ(back.status, 0) << back.err;
  const ProgramResult backFromFlags = RunApplyProgram(
      dir,
      With(kSite, {"--geoid=egm96_15.gtx", "--to=geodetic", "--input=local.csv", "--decimals=8"}));
  EXPECT_EQ(back.out, backFromFlags.out);
  const auto geodetic = SplitLines(back.out, ',');
  const auto survey = SplitLines(ReadFile(dir.File("survey.csv")), ',');
  ASSERT_EQ(geodetic.size(), survey.size());
  for (std::size_t i = 1; i < survey.size(); ++i) {
    EXPECT_NEAR(Number(geodetic[i][1]), Number(survey[i][1]), 1e-9);
    EXPECT_NEAR(Number(geodetic[i][2]), Number(survey[i][2]), 1e-9);
    EXPECT_NEAR(Number(geodetic[i][3]), Number(survey[i][3]), 1e-5);
  }
}

TEST(GeoidProgram, AnotherGridOrNoneIsRefusedNamingBoth) {
  TempDir dir;
  REQUIRE_EGM96(dir, egm96);
  const std::string sha = Sha256sum(dir, egm96);
  WriteRegionGrid(dir.File("region.gtx"));
  const std::string regionSha = Sha256sum(dir, dir.File("region.gtx"));
  ASSERT_EQ(Report(dir, With(kSite, {"--geoid=egm96_15.gtx", "--save=site.json"})).status, 0);
  ASSERT_EQ(Report(dir, With(kSite, {"--save=plain.json"})).status, 3);
  ASSERT_EQ(
      Report(dir, With(kSite, {"--save=plain.json", "--vtol=1", "--max-slope-ppm=200"})).status, 0);
  // The grid saved by its path, then moved.
  ASSERT_EQ(std::system(
                ("mkdir " + dir.File("grids") + " && cp " + egm96 + " " + dir.File("grids/egm.gtx"))
                    .c_str()),
            0);
  ASSERT_EQ(Report(dir, With(kSite, {"--geoid=grids/egm.gtx", "--save=by-path.json"})).status, 0);
  ASSERT_EQ(std::rename(dir.File("grids").c_str(), dir.File("moved").c_str()), 0);
  const ProgramResult document =
      RunQuorvin(dir, {"--flagfile=" QUORVIN_EXAMPLES "/site-calibration.flags"}, "result.json");
  ASSERT_EQ(document.status, 0) << document.err;

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--calibration=site.json", "--geoid=region.gtx"},
       "--geoid: site.json was saved with the geoid grid \"egm96_15.gtx\" (SHA-256 " + sha +
           "), but the grid \"region.gtx\" at \"" + dir.File("region.gtx") +
           "\" is another grid (SHA-256 " + regionSha +
           "); apply the calibration with the grid it was made with\n"},
      {{"--calibration=plain.json", "--geoid=egm96_15.gtx"},
       "--geoid: plain.json was saved without a geoid; with the grid \"egm96_15.gtx\" its "
       "heights would not be the ones it was checked for: leave --geoid out, or save the "
       "calibration again with --geoid\n"},
      {{"--calibration=by-path.json"},
       "--geoid: by-path.json was saved with the geoid grid \"grids/egm.gtx\" (SHA-256 " + sha +
           "), which cannot be opened here: cannot open the grid \"grids/egm.gtx\": No such "
           "file or directory; give the same grid's place with --geoid=PATH\n"},
      {{"--calibration=" + dir.File("result.json"), "--geoid=egm96_15.gtx"},
       "--geoid: " + dir.File("result.json") +
           " is a result document of Quorvin, whose heights take no geoid; leave --geoid out, "
           "or apply the calibration from its flags with it (--flagfile=site.flags "
           "--geoid=egm96_15.gtx)\n"},
      {{"--flags-for=EPSG:4526", "--geoid=egm96_15.gtx"},
       "--flags-for prints the projection flags of an EPSG code and takes no calibration, "
       "--crs, --geoid, --export, --input, --to or --columns\n"},
  };
  WriteFile(dir.File("survey.csv"), "S1,103.05,31.02,812.25\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = c.args;
    if (args[0].rfind("--flags-for", 0) != 0) args.push_back("--input=survey.csv");
    const ProgramResult r = RunApplyProgram(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // The same grid at its new place is the grid the file was saved with; the
  // export names it there.
  const ProgramResult moved = RunApplyProgram(
      dir, {"--calibration=by-path.json", "--geoid=moved/egm.gtx", "--input=survey.csv"});
  EXPECT_EQ(moved.status, 0) << moved.err;
  const ProgramResult named =
      RunApplyProgram(dir, {"--calibration=site.json", "--input=survey.csv"});
  EXPECT_EQ(moved.out, named.out);
  const ProgramResult pipeline = RunApplyProgram(
      dir, {"--calibration=by-path.json", "--geoid=moved/egm.gtx", "--export=proj"});
  EXPECT_EQ(pipeline.status, 0) << pipeline.err;
  EXPECT_NE(pipeline.out.find("+proj=vgridshift +grids=" + dir.File("moved/egm.gtx") +
                              " +multiplier=-1 "),
            std::string::npos)
      << pipeline.out;
}

// A grid by a name of its own in a directory PROJ_DATA names, as PROJ
// finds grids.
TEST(GeoidProgram, GridsAreFoundAsProjFindsThem) {
  TempDir dir;
  REQUIRE_EGM96(dir, egm96);
  ASSERT_EQ(std::system(("mkdir " + dir.File("data") + " && cp " + egm96 + " " +
                         dir.File("data/national.gtx"))
                            .c_str()),
            0);
  const ProgramResult found =
      Report(dir, With(kSite, {"--geoid=national.gtx"}), {{"PROJ_DATA", dir.File("data")}});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_NE(
      found.out.find("geoid: \"national.gtx\" (SHA-256 " + Sha256sum(dir, egm96).substr(0, 12) +
                     "...), undulation -34.5153 m to -31.5478 m\n"),
      std::string::npos)
      << found.out;
  // Not in the search path: the message says where it looked, and nothing
  // is written.
  std::remove(dir.File("report.html").c_str());
  const ProgramResult missing = Report(dir, With(kSite, {"--geoid=national.gtx"}));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "--geoid: no grid \"national.gtx\" is in PROJ's search path (PROJ_DATA, PROJ's user "
            "and installed data directories; Debian's proj-data holds egm96_15.gtx): give its "
            "path, as ./national.gtx\n");
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"data"});
}

// A grid that does not cover a point is an error that names it: a control
// point in the report (nothing written), a point to convert in apply (the
// file and line).
TEST(GeoidProgram, AGridThatDoesNotCoverAPointNamesIt) {
  TempDir dir;
  WriteRegionGrid(dir.File("region.gtx"));
  // The region's made-up undulations are no geoid: the gates are opened
  // wide.
  const ProgramResult report =
      Report(dir, With(kSite, {"--geoid=./region.gtx", "--save=region.json", "--vtol=10",
                               "--max-slope-ppm=100000"}));
  ASSERT_EQ(report.status, 0) << report.err;

  WriteFile(dir.File("far.csv"), "name,lon,lat,h\nS1,103.05,31.02,812.25\nS2,103.6,31.1,900\n");
  const ProgramResult far = RunApplyProgram(dir, {"--calibration=region.json", "--input=far.csv"});
  EXPECT_EQ(far.status, 1);
  EXPECT_EQ(far.out, "");
  EXPECT_EQ(far.err,
            "far.csv:3: longitude 103.600000000, latitude 31.100000000 lies outside "
            "the geoid grid \"./region.gtx\" (SHA-256 " +
                Sha256sum(dir, dir.File("region.gtx")).substr(0, 12) +
                "...), which gives no undulation there\n");
  // To geodetic: a local point whose position lies beyond the grid.
  WriteFile(dir.File("local.csv"), "name,E,N,H\nL1,50000,30000,1200\nL2,120000,30000,1200\n");
  const ProgramResult back =
      RunApplyProgram(dir, {"--calibration=region.json", "--to=geodetic", "--input=local.csv"});
  EXPECT_EQ(back.status, 1);
  EXPECT_EQ(back.err.rfind("local.csv:3: longitude 103.8", 0), 0u) << back.err;

  // A grid that leaves out a control point: the report names it and writes
  // nothing.
  TempDir empty;
  WriteRegionGrid(empty.File("region.gtx"));
  std::string bytes = ReadFile(empty.File("region.gtx"));
  // The same grid moved 0.3 degree east: GS01, GS04 and GS07 fall outside.
  const double east = 103.1;
  std::string shifted = bytes;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&east);
  for (int k = 0; k < 8; ++k) shifted[8 + k] = static_cast<char>(b[7 - k]);
  WriteFile(empty.File("east.gtx"), shifted);
  const ProgramResult uncovered = Report(empty, With(kSite, {"--geoid=./east.gtx"}));
  EXPECT_EQ(uncovered.status, 1);
  EXPECT_EQ(uncovered.out, "");
  EXPECT_EQ(uncovered.err,
            "--geoid: the grid \"./east.gtx\" (SHA-256 " +
                Sha256sum(empty, empty.File("east.gtx")).substr(0, 12) +
                "...) does not cover point 1 (\"GS01\", longitude 102.99002423, latitude "
                "31.004331836): give a grid that covers every control point, or leave the "
                "point out\n");
  EXPECT_EQ(ListDirectory(empty.path()), (std::vector<std::string>{"east.gtx", "region.gtx"}));
}

// The workbench calibrates again in the browser, which reads no grid: it is
// refused with a geoid rather than shown without it.
TEST(GeoidProgram, TheWorkbenchRefusesAGeoid) {
  TempDir dir;
  const ProgramResult r = Report(dir, With(kSite, {"--geoid=egm96_15.gtx", "--workbench"}));
  const std::size_t at = r.err.find("--workbench: the workbench");
  // A build without emscripten writes the static report in its place.
  if (at == std::string::npos) GTEST_SKIP() << "this build has no workbench: " << r.err;
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.substr(at),
            "--workbench: the workbench calibrates in the browser, which cannot read the geoid "
            "grid of --geoid; run without --workbench for the report with the geoid\n");
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{});
}

// Quorvin's command line and document are a contract: it takes no --geoid,
// and one in a shared flag file leaves its output as it was, with a note.
// --precision with a geoid: the same columns from the file and from the
// flags, both ways; the horizontal ones those of the calibration without
// the geoid; sigma_height that of the plane over the heights above the
// geoid, which has the same points and so the same cofactors as the plane
// over the ellipsoidal heights: the two differ by the ratio of their s0
// exactly. README quotes the first point's.
TEST(GeoidProgram, ThePrecisionIsThatOfTheFitAboveTheGeoid) {
  TempDir dir;
  REQUIRE_EGM96(dir, egm96);
  ASSERT_EQ(Report(dir, With(kSite, {"--geoid=egm96_15.gtx", "--save=site.json"})).status, 0);
  const std::string saved = ReadFile(dir.File("site.json"));
  const auto s0After = [&saved](const std::string& key) {
    const std::size_t at = saved.find("\"s0\": ", saved.find(key));
    return Number(saved.substr(at + 6, saved.find(',', at) - at - 6));
  };
  const double s0 = s0After("\n  \"height\": {");
  const double s0Without = s0After("\"heightWithoutGeoid\": {");
  ASSERT_GT(s0Without, 10 * s0);
  WriteFile(dir.File("survey.csv"),
            "name,lon,lat,h\nS1,103.05,31.02,812.25\nS2,103.18,31.16,1533.9\n"
            "S3,102.95,31.25,980\nFAR,103.6,31.5,700\n");
  const std::vector<std::string> columns = {"--input=survey.csv", "--precision", "--decimals=full"};
  const ProgramResult fromFile = RunApplyProgram(dir, With({"--calibration=site.json"}, columns));
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  const ProgramResult fromFlags =
      RunApplyProgram(dir, With(With(kSite, {"--geoid=egm96_15.gtx"}), columns));
  EXPECT_EQ(fromFlags.out, fromFile.out);
  const ProgramResult without = RunApplyProgram(dir, With(kSite, columns));
  ASSERT_EQ(without.status, 0) << without.err;
  const auto with = SplitLines(fromFile.out, ',');
  const auto plain = SplitLines(without.out, ',');
  ASSERT_EQ(with.size(), 5u);
  ASSERT_EQ(plain.size(), 5u);
  EXPECT_EQ(with[0], (std::vector<std::string>{"name", "easting", "northing", "height",
                                               "sigma_east", "sigma_north", "sigma_height"}));
  for (std::size_t i = 1; i < with.size(); ++i) {
    SCOPED_TRACE(with[i][0]);
    EXPECT_EQ(with[i][4], plain[i][4]);
    EXPECT_EQ(with[i][5], plain[i][5]);
    const double sigma = Number(with[i][6]);
    EXPECT_NEAR(sigma / Number(plain[i][6]), s0 / s0Without, 1e-12);
  }
  const std::string readme = ReadFile(kReadme);
  char quoted[160];
  std::snprintf(quoted, sizeof quoted,
                "σH is %.1f mm\n  at 103.05° E, 31.02° N with EGM96 and %.0f mm",
                1000 * Number(with[1][6]), 1000 * Number(plain[1][6]));
  EXPECT_NE(readme.find(quoted), std::string::npos) << quoted;

  // Back to geodetic, the same from the file and the flags; the height's
  // sigma at least the one the model gives there.
  WriteFile(
      dir.File("local.csv"),
      RunApplyProgram(dir, {"--calibration=site.json", "--input=survey.csv", "--decimals=6"}).out);
  const std::vector<std::string> back = {"--to=geodetic", "--input=local.csv", "--precision",
                                         "--decimals=full"};
  const ProgramResult backFromFile = RunApplyProgram(dir, With({"--calibration=site.json"}, back));
  ASSERT_EQ(backFromFile.status, 0) << backFromFile.err;
  EXPECT_EQ(RunApplyProgram(dir, With(With(kSite, {"--geoid=egm96_15.gtx"}), back)).out,
            backFromFile.out);
  const auto geodetic = SplitLines(backFromFile.out, ',');
  ASSERT_EQ(geodetic.size(), 5u);
  EXPECT_EQ(geodetic[0][3], "ellipsoidal_height");
  EXPECT_EQ(geodetic[0][6], "sigma_height");
  for (std::size_t i = 1; i < geodetic.size(); ++i) {
    SCOPED_TRACE(geodetic[i][0]);
    EXPECT_GE(Number(geodetic[i][6]), Number(with[i][6]) * (1 - 1e-9));
    EXPECT_LT(Number(geodetic[i][6]), Number(with[i][6]) * 1.01);
  }
}

TEST(GeoidProgram, QuorvinTakesNoGeoid) {
  TempDir dir;
  const ProgramResult refused =
      RunProgram(QUORVIN_BINARY, {"Quorvin", "--geoid=egm96_15.gtx"}, dir.path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "ERROR: unknown command line flag 'geoid' (a flag of quorvin-report, not of "
            "Quorvin)\n");

  const std::string flags = ReadFile(QUORVIN_EXAMPLES "/site-calibration.flags");
  WriteFile(dir.File("plain.flags"), flags + "--output=plain.json\n");
  WriteFile(dir.File("geoid.flags"), flags + "--geoid=egm96_15.gtx\n--output=geoid.json\n");
  const ProgramResult plain =
      RunProgram(QUORVIN_BINARY, {"Quorvin", "--flagfile=plain.flags"}, dir.path());
  const ProgramResult shared =
      RunProgram(QUORVIN_BINARY, {"Quorvin", "--flagfile=geoid.flags"}, dir.path());
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(shared.status, 0);
  EXPECT_EQ(shared.out, plain.out);
  EXPECT_EQ(ReadFile(dir.File("geoid.json")), ReadFile(dir.File("plain.json")));
  EXPECT_EQ(shared.err, plain.err +
                            "note: the result document does not honour --geoid of geoid.flags "
                            "(Quorvin fits every point with the models its selectors choose); "
                            "quorvin-report and quorvin-apply calibrate with it\n");
}

}  // namespace
