// --crs and --flags-for end to end on the built programs: an EPSG code gives
// what its projection flags give (quorvin-report's summary, quorvin-apply's
// points, Quorvin's document from the printed flag lines), and a table of
// refusals with their messages and statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "geodesy/Ellipsoid.h"
#include "geodesy/GaussKruger.h"
#include "support/RunProgram.h"

namespace {

// Runs the built programs on one calibration given two ways, by EPSG code and by projection flags,
// and requires the same text from both. ZoneSiteLists supplies control points without a
// projection, so a test can complete them with kZone38Flags, with the lines quorvin-apply prints,
// or with --crs. Each test works in its own TempDir, where relative file names on the command
// lines resolve. Where quorvin-apply needs a result document, Quorvin must run first to write it.
// The refusals are a table walked by one loop, which reuses two such documents.
const std::string kQuorvin = QUORVIN_BINARY;
const std::string kReport = QUORVIN_REPORT_BINARY;
const std::string kApply = QUORVIN_APPLY_BINARY;
// The macro must be a string literal, since the path is joined to it at compile time. The refusal
// messages below quote this file's central meridian, 116, so a change there changes them too.
const std::string kSampleFlags = QUORVIN_EXAMPLES "/site-calibration.flags";

// Seventeen significant digits read back as the same double, so the flag file carries the computed
// coordinates without rounding. The longest result, such as -1.7976931348623157e+308, has 24
// characters and fits the buffer.
std::string Exact(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Six control points of a site in 3-degree zone 38 (EPSG:4526: CGCS2000,
// central meridian 114, false easting 38500000), with a local grid turned by
// half a degree: the two list flags.
std::string ZoneSiteLists() {
  const quorvin::EllipsoidConstants e = quorvin::SelectEllipsoid("CGCS2000");
  const double t = 0.5 * M_PI / 180;
  std::string lonlat, gauss;
  for (int i = 0; i < 6; ++i) {
    // Longitude grows steadily while latitude cycles through three values, which keeps the six
    // points off a single line: points 1 to 3 climb from 30.5 to 30.514, and point 4 drops back to
    // 30.5 at longitude 114.43.
    const double lon = 114.4 + 0.01 * i, lat = 30.5 + 0.007 * (i % 3);
    double E = 0, N = 0;
    // The meridian 114 and false easting 38500000 repeat the values in kZone38Flags. Change both
    // together, or the lists no longer belong to the grid they are calibrated against.
    quorvin::GaussKrugerForward(lon, lat, 114, 38500000, 0, e.a, e.f, 0, &E, &N);
    // Offsets from a point near the site keep the rotation from swinging the local coordinates by
    // the millions of metres in E and N.
    const double dE = E - 38540000, dN = N - 3375000;
    // The last term leaves a small misfit, so the fit has residuals to report. For i = 5 it is
    // +0.002 in X and, in the next line, -0.006 in Y.
    const double X = 1000 + dE * std::cos(t) + dN * std::sin(t) + 0.002 * (i % 2);
    const double Y = 2000 + dN * std::cos(t) - dE * std::sin(t) - 0.003 * (i % 3);
    // The height difference is 11.5 plus a slope of 0.004 a point: for i = 5, h is 25 and H is
    // 36.52.
    const double h = 20.0 + i, H = h + 11.5 + 0.004 * i;
    const std::string name = "Z" + std::to_string(i + 1);
    lonlat += (i ? "," : "") + name + "," + Exact(lon) + "," + Exact(lat) + "," + Exact(h);
    gauss += (i ? "," : "") + name + "," + Exact(X) + "," + Exact(Y) + "," + Exact(H);
  }
  // The text ends in a newline because callers append further flag lines straight to it.
  return "--Lonlatpoints=" + lonlat + "\n--GAUSSpoints=" + gauss +
         "\n--planefitdefine=TGO\n--altfitdefine=TGO\n";
}

// Order, spelling and final newline matter: the first test compares this text byte for byte with
// what --flags-for prints. The numbers follow from the zone: 38 * 3 = 114 for the meridian, and 38
// in front of 500000 for the false easting.
const char kZone38Flags[] =
    "--ellipsoid=CGCS2000\n--centralMeridianLongitude=114\n--centralOriginLatitude=0\n"
    "--xoffset=38500000\n--yoffset=0\n";

TEST(FlagsFor, PrintsLinesThatQuorvinReadsAsTheProjection) {
  TempDir dir;
  const ProgramResult lines =
      RunProgram(kApply, {"quorvin-apply", "--flags-for=EPSG:4526"}, dir.path());
  ASSERT_EQ(lines.status, 0) << lines.err;
  EXPECT_EQ(lines.err, "");
  // The description starts with #, which gflags skips in a flag file, so the whole output can be
  // pasted in unedited.
  EXPECT_EQ(lines.out,
            "# EPSG:4526 (CGCS2000 / 3-degree Gauss-Kruger zone 38); EPSG lists the northing "
            "(X) first and the easting (Y) second, Quorvin's lists the easting first\n" +
                std::string(kZone38Flags));

  // Appended to a flag file, they give Quorvin's document of the flags
  // written by hand, byte for byte.
  WriteFile(dir.File("crs.flags"),
            ZoneSiteLists() + lines.out + "--output=" + dir.File("a.json") + "\n");
  // Only the output name differs from crs.flags, so both documents survive to be compared. They
  // can match only if neither records its own path.
  WriteFile(dir.File("hand.flags"),
            ZoneSiteLists() + kZone38Flags + "--output=" + dir.File("b.json") + "\n");
  const ProgramResult a = RunProgram(kQuorvin, {"Quorvin", "--flagfile=crs.flags"}, dir.path());
  const ProgramResult b = RunProgram(kQuorvin, {"Quorvin", "--flagfile=hand.flags"}, dir.path());
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(a.out, b.out);
  // Two empty documents would also compare equal, so this check gives the next one its meaning.
  EXPECT_FALSE(ReadFile(dir.File("a.json")).empty());
  EXPECT_EQ(ReadFile(dir.File("a.json")), ReadFile(dir.File("b.json")));
}

TEST(CrsFlag, TheReportOfACodeIsThatOfItsFlags) {
  TempDir dir;
  WriteFile(dir.File("lists.flags"), ZoneSiteLists());
  WriteFile(dir.File("hand.flags"), ZoneSiteLists() + kZone38Flags);
  // Both runs name the report a.html, so a message that mentions it reads the same in each. The
  // comparison is of standard output and standard error.
  const ProgramResult withCrs = RunProgram(
      kReport, {"quorvin-report", "--flagfile=lists.flags", "--crs=EPSG:4526", "--report=a.html"},
      dir.path());
  const ProgramResult withFlags = RunProgram(
      kReport, {"quorvin-report", "--flagfile=hand.flags", "--report=a.html"}, dir.path());
  ASSERT_EQ(withCrs.status, 0) << withCrs.err;
  ASSERT_EQ(withFlags.status, 0) << withFlags.err;
  EXPECT_EQ(withCrs.out, withFlags.out);
  EXPECT_EQ(withCrs.err, withFlags.err);
}

TEST(CrsFlag, TheApplicationOfACodeIsThatOfItsFlags) {
  TempDir dir;
  WriteFile(dir.File("lists.flags"), ZoneSiteLists());
  WriteFile(dir.File("hand.flags"), ZoneSiteLists() + kZone38Flags);
  // Both points lie within the control points' span, longitudes 114.40 to 114.45 and latitudes
  // 30.500 to 30.514.
  WriteFile(dir.File("points.csv"), "P1,114.43,30.505,21.5\nP2,114.44,30.51,22.25\n");
  const ProgramResult withCrs =
      RunProgram(kApply,
                 {"quorvin-apply", "--flagfile=lists.flags", "--crs=EPSG:4526",
                  "--input=points.csv", "--decimals=full"},
                 dir.path());
  const ProgramResult withFlags = RunProgram(
      kApply, {"quorvin-apply", "--flagfile=hand.flags", "--input=points.csv", "--decimals=full"},
      dir.path());
  ASSERT_EQ(withCrs.status, 0) << withCrs.err;
  ASSERT_EQ(withFlags.status, 0) << withFlags.err;
  EXPECT_EQ(withCrs.out, withFlags.out);
  EXPECT_EQ(withCrs.err, "");

  // With a result document, the code names its grid in the WKT.
  WriteFile(dir.File("doc.flags"), ZoneSiteLists() + kZone38Flags + "--output=site.json\n");
  // This run writes site.json, which the export below reads; the expected grid name "site" is that
  // file's name without its extension.
  ASSERT_EQ(RunProgram(kQuorvin, {"Quorvin", "--flagfile=doc.flags"}, dir.path()).status, 0);
  const ProgramResult wkt = RunProgram(
      kApply, {"quorvin-apply", "--calibration=site.json", "--crs=EPSG:4526", "--export=wkt"},
      dir.path());
  ASSERT_EQ(wkt.status, 0) << wkt.err;
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test; text found later gives npos and fails.
  EXPECT_EQ(wkt.out.rfind("DERIVEDPROJCRS[\"site\",\n    BASEPROJCRS[\"CGCS2000 / 3-degree "
                          "Gauss-Kruger zone 38\",\n",
                          0),
            0u)
      << wkt.out;
  EXPECT_NE(wkt.out.find("the Gauss-Kruger grid EPSG:4526"), std::string::npos);
}

// Refusals: the message on standard error, status 1, nothing on standard
// output and no report written.
TEST(CrsFlag, RefusalsSayWhy) {
  TempDir dir;
  // The sample's flags are read first and the later --altfitdefine overrides theirs, so
  // surface.json differs from site.json in its height model.
  WriteFile(dir.File("surface.flags"),
            "--flagfile=" + kSampleFlags + "\n--altfitdefine=surface\n--output=surface.json\n");
  ASSERT_EQ(RunProgram(kQuorvin, {"Quorvin", "--flagfile=" + kSampleFlags, "--output=site.json"},
                       dir.path())
                .status,
            0);
  ASSERT_EQ(RunProgram(kQuorvin, {"Quorvin", "--flagfile=surface.flags"}, dir.path()).status, 0);
  const std::string sample = "--flagfile=" + kSampleFlags;
  // The args leave out the program's own name, which the loop adds. Some rows also fix which
  // complaint wins: EPSG:32650, with meridian 117, disagrees with the sample's 116 as well, yet
  // the scale factor is what must be reported. The --export=csv row names a points.csv that this
  // test never creates, so its refusal cannot depend on reading it.
  const struct {
    const std::string* program;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {&kReport,
       {sample, "--crs=EPSG:32650", "--report=r.html"},
       "--crs: EPSG:32650 (WGS 84 / UTM zone 50N) has the scale factor 0.9996 on its central "
       "meridian; Quorvin's Gauss-Kruger grids have scale 1 there\n"},
      {&kReport,
       {sample, "--crs=EPSG:4547", "--report=r.html"},
       "--crs=EPSG:4547 (CGCS2000 / 3-degree Gauss-Kruger CM 114E) disagrees with "
       "--centralMeridianLongitude=116 (the CRS: 114) given with it; leave those projection "
       "flags out or make them agree\n"},
      {&kReport,
       {sample, "--crs=EPSG:2398", "--centralMeridianLongitude=12", "--report=r.html"},
       "--crs: EPSG:2398 (Pulkovo 1942(83) / 3-degree Gauss-Kruger zone 4) is on the datum "
       "Pulkovo 1942(83), not on CGCS2000, Xian 1980, Beijing 1954 or WGS 84; its ellipsoid, "
       "Krassowsky 1940, has the axis and flattening of Quorvin's BJ54, so if this grid is what "
       "you mean, give its projection flags instead: --ellipsoid=BJ54 "
       "--centralMeridianLongitude=12 --centralOriginLatitude=0 --xoffset=4500000 --yoffset=0\n"},
      {&kApply,
       {sample, "--crs=EPSG:4547", "--export=proj"},
       "--crs=EPSG:4547 (CGCS2000 / 3-degree Gauss-Kruger CM 114E) disagrees with "
       "--centralMeridianLongitude=116 (the CRS: 114) given with it; leave those projection "
       "flags out or make them agree\n"},
      // The values as they were written, not as they read.
      {&kReport,
       {sample, "--crs=EPSG:4547", "--centralMeridianLongitude=116.00", "--report=r.html"},
       "--crs=EPSG:4547 (CGCS2000 / 3-degree Gauss-Kruger CM 114E) disagrees with "
       "--centralMeridianLongitude=116.00 (the CRS: 114) given with it; leave those projection "
       "flags out or make them agree\n"},
      {&kApply,
       {sample, "--crs=EPSG:4547", "--centralMeridianLongitude=-inf", "--export=proj"},
       "--crs=EPSG:4547 (CGCS2000 / 3-degree Gauss-Kruger CM 114E) disagrees with "
       "--centralMeridianLongitude=-inf (the CRS: 114) given with it; leave those projection "
       "flags out or make them agree\n"},
      {&kApply,
       {"--calibration=site.json", "--crs=EPSG:4547", "--export=wkt"},
       "--crs: EPSG:4547 (CGCS2000 / 3-degree Gauss-Kruger CM 114E) disagrees with the "
       "projection of site.json: central meridian 116 (the CRS: 114)\n"},
      {&kApply,
       {"--calibration=site.json", "--crs=4547"},
       "--crs: \"4547\" is not an EPSG code of the form EPSG:NNNN (EPSG:4526, say)\n"},
      {&kApply,
       {"--crs=EPSG:4526", "--export=proj"},
       "no calibration: give --calibration=FILE (a calibration file of quorvin-report "
       "--save, or a result document of Quorvin) or the calibration's flags "
       "(--flagfile=site.flags)\n"},
      {&kApply,
       {"--flags-for=EPSG:4490"},
       "--flags-for: EPSG:4490 (China Geodetic Coordinate System 2000) is a geographic 2D CRS, "
       "not a projected grid\n"},
      {&kApply,
       {"--flags-for=EPSG:4526", "--calibration=site.json"},
       "--flags-for prints the projection flags of an EPSG code and takes no calibration, --crs, "
       "--geoid, --export, --input, --to or --columns\n"},
      {&kApply,
       {"--calibration=surface.json", "--export=proj"},
       "--export=proj: the calibration's height model is the quadratic surface, which no PROJ "
       "operation applies (PROJ's affine and vertical offset steps are linear in position): "
       "export the calibration with the inclined plane (--altfitdefine=TGO) or without a height "
       "fit, or apply it with quorvin-apply\n"},
      {&kApply,
       {"--calibration=site.json", "--export=kml"},
       "--export: \"kml\" is none of proj, wkt, geojson and csv\n"},
      {&kApply,
       {"--calibration=site.json", "--export=csv", "--input=points.csv"},
       "--export=csv writes the calibration and converts no points: --input has no use with it\n"},
      {&kApply,
       {"--calibration=site.json", "--export=wkt", "--name=a\tb"},
       "--export=wkt: the site grid's name \"a\\tb\" is empty, not UTF-8 or holds a control "
       "character (give one with --name)\n"},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    // The trace lasts until the end of this iteration and names the command in a failure. The
    // checks below are EXPECT, so one wrong row does not hide the rest.
    SCOPED_TRACE(trace);
    std::vector<std::string> argv = {*c.program == kReport ? "quorvin-report" : "quorvin-apply"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProgramResult r = RunProgram(*c.program, argv, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    // The directory is shared by all rows, so a report left by one row makes the later ones fail
    // too; look at the first failure.
    EXPECT_FALSE(FileExists(dir.File("r.html")));
  }
}

}  // namespace
