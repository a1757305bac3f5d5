// quorvin-apply end to end on the built program: control points fed back
// give their calibrated local coordinates (X - deltaX, Y - deltaY,
// Z - deltaZ) on the README sample and on generated sites; round trips
// local <-> geodetic across a 6-degree zone for every ellipsoid; point-file
// variants and errors as a surveyor meets them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ApplyTestSupport.h"
#include "geodesy/Ellipsoid.h"
#include "geodesy/GaussKruger.h"

using namespace quorvin_test;

namespace {

// QUORVIN_EXAMPLES has to expand to a string literal, since the path is joined to it by literal
// concatenation. The README test relies on the same macro for its symbolic link and its file
// paths.
const std::string kSampleFlags = QUORVIN_EXAMPLES "/site-calibration.flags";

// The geodetic lines name,lon,lat,h of a document's records, exactly.
std::string GeodeticFile(const std::vector<Record>& records) {
  // The lines carry no header and follow the records' order, so callers can match output line i to
  // record i. Names are written unquoted: a name holding a comma would shift the fields after it.
  std::string text;
  for (const Record& r : records) {
    text += r.name + "," + Exact(r.lon) + "," + Exact(r.lat) + "," + Exact(r.alt) + "\n";
  }
  return text;
}

// Feeds the document's control points back and checks the calibrated
// values against X - deltaX, Y - deltaY, Z - deltaZ.
void ExpectControlPointsReproduced(const TempDir& dir, const std::string& document) {
  // The helper checks apply against the document's own residuals rather than against the fit's
  // quality, so a poor fit still passes as long as apply rebuilds the same one. Its fatal
  // assertions return only from this helper; the calling test goes on with its next case.
  const std::vector<Record> records = ReadRecords(document);
  // Without this check a document with no records would pass, because the comparison loop below
  // would have nothing to compare.
  ASSERT_FALSE(records.empty());
  WriteFile(dir.File("control.csv"), GeodeticFile(records));
  // Full decimals are needed for the 1e-6 m tolerance below: the default output has four decimals,
  // as in 500000.0000, and rounding there alone can move a value by 5e-5 m.
  const ProgramResult r = RunApplyProgram(
      dir, {"--calibration=" + document, "--input=" + dir.File("control.csv"), "--decimals=full"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = SplitLines(r.out, ',');
  ASSERT_EQ(lines.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(records[i].name);
    // The size is asserted before the fields are indexed, so a short line ends the helper instead
    // of reading past the vector. The four fields are name, easting, northing and height.
    ASSERT_EQ(lines[i].size(), 4u);
    EXPECT_EQ(lines[i][0], records[i].name);
    // A residual is the given coordinate minus the calibrated one, so subtracting it gives back
    // what the calibration yields. With a deltaX of -0.00025 m, apply must return an easting
    // 0.00025 m greater than X.
    EXPECT_NEAR(Number(lines[i][1]), records[i].X - records[i].deltaX, 1e-6);
    EXPECT_NEAR(Number(lines[i][2]), records[i].Y - records[i].deltaY, 1e-6);
    EXPECT_NEAR(Number(lines[i][3]), records[i].Z - records[i].deltaZ, 1e-6);
  }
}

// Each vertical fit gets its own TempDir, so a site.json from the first pass cannot stand in for
// one the second pass failed to write. The flag after --flagfile replaces the file's choice of
// height fit.
TEST(ApplyControlPoints, TheSampleWithThePlaneAndTheSurface) {
  for (const char* vertical : {"TGO", "surface"}) {
    SCOPED_TRACE(vertical);
    TempDir dir;
    const ProgramResult q =
        RunQuorvin(dir, {"--flagfile=" + kSampleFlags, std::string("--altfitdefine=") + vertical},
                   "site.json");
    ASSERT_EQ(q.status, 0) << q.err;
    ExpectControlPointsReproduced(dir, dir.File("site.json"));
  }
}

// A generated site: control points around (lon, lat) on a grid, carried into
// a local grid by a similarity, heights by a shift and a tilt, plus noise.
struct GeneratedSite {
  // The name is used only in failure traces and plays no part in the computation.
  const char* name;
  const char* ellipsoid;
  // Offsets and projection height are in metres, the meridian in degrees. The height enlarges the
  // semi-major axis both in the generator and, through --surfaceheight, in the program; the two
  // must agree or the generated grid would not be a similarity of the projected one.
  double centralMeridian, falseEasting, falseNorthing, projectionHeight;
  double lon, lat;              // site centre, degrees
  // A positive angle turns grid north towards local east: at 35 degrees, a point 100 m north of
  // the centre gets about 57.4 m of local easting and 81.9 m of local northing, before scale and
  // origin are applied.
  double rotateDegrees, scale;  // of the local grid against the projected one
  // These are the local coordinates of the site centre itself, since the generator rotates and
  // scales only offsets from that centre.
  double originEast, originNorth;
};

// The order matters: the round-trip test takes the rotated site as kSites[1]. In the first entry,
// 20500000 is zone 20 in front of 500000, and that zone's meridian is 6 * 20 - 3 = 117.
const GeneratedSite kSites[] = {
    // A 6-degree zone with the zone number in front of the false easting,
    // the site 2.6 degrees east of the central meridian.
    {"six-degree zone, zone-prefixed easting", "CGCS2000", 117, 20500000, 0, 0, 119.6, 36.2, 0.8,
     1.00002, 20000000, 4000000},
    // A local grid turned by 35 degrees.
    {"rotated local grid", "XIAN80", 114, 500000, 0, 0, 113.7, 30.5, 35, 0.99998, 1000, 2000},
    // A mountain site projected at 1500 m.
    {"projection height 1500 m", "BJ54", 102, 500000, 0, 1500, 101.2, 26.1, -0.3, 1.0, 40000,
     300000},
    // South of the equator, with the usual false northing.
    {"southern site", "WGS84", 27, 500000, 10000000, 0, 28.1, -26.2, 2.5, 1.00001, 50000, 7000000},
};

// Builds both point lists from one pass over the points and returns them as two flags parted by a
// newline, which SiteFlags splits again. The seed fixes the points within one standard library;
// the distributions may give other values in another, which is harmless because the tests compare
// with residuals of the same run.
std::string Flags(const GeneratedSite& s, const char* vertical, int count, unsigned seed) {
  const quorvin::EllipsoidConstants e = quorvin::SelectEllipsoid(s.ellipsoid);
  // Only the semi-major axis grows with the projection height; the flattening passed to the
  // projection stays that of the chosen ellipsoid.
  const double a = quorvin::EnlargedSemiMajorAxis(e, s.projectionHeight);
  std::mt19937 rng(seed);
  // 0.03 degrees is about 3.3 km of latitude, so a site spans at most some 6.7 km from south to
  // north.
  std::uniform_real_distribution<double> spread(-0.03, 0.03);
  // Noise with a deviation of 1 cm gives the residuals a size far above the 1e-6 m tolerance.
  // Without it the horizontal residuals would be close to zero, and a program that merely returned
  // X and Y would pass as well.
  std::normal_distribution<double> noise(0.0, 0.01);
  double centreE = 0, centreN = 0;
  // The centre is projected with the same parameters as the points, so that the offsets dE and dN
  // stay small and rotation and scale act about the site rather than about the grid's origin.
  quorvin::GaussKrugerForward(s.lon, s.lat, s.centralMeridian, s.falseEasting, s.falseNorthing, a,
                              e.f, 0, &centreE, &centreN);
  const double t = s.rotateDegrees * M_PI / 180;
  std::string lonlat, gauss;
  for (int i = 0; i < count; ++i) {
    const double lon = s.lon + spread(rng);
    const double lat = s.lat + spread(rng);
    // The factors make 150 * spread, so heights lie between 15.5 and 24.5 m.
    const double h = 20 + 5 * spread(rng) * 30;
    double E = 0, N = 0;
    quorvin::GaussKrugerForward(lon, lat, s.centralMeridian, s.falseEasting, s.falseNorthing, a,
                                e.f, 0, &E, &N);
    const double dE = E - centreE, dN = N - centreN;
    const double X = s.originEast + s.scale * (dE * std::cos(t) + dN * std::sin(t)) + noise(rng);
    const double Y = s.originNorth + s.scale * (dN * std::cos(t) - dE * std::sin(t)) + noise(rng);
    // The height difference is a shift of -12.5 m, tilts of 20 and -15 mm per km, and a twist in
    // dE * dN that no tilted plane can follow. At dE = dN = 2000 m the tilts add 0.04 - 0.03 =
    // 0.01 m and the twist 0.004 m.
    const double Z = h - 12.5 + 20e-6 * dE - 15e-6 * dN + 1e-9 * dE * dN + noise(rng);
    // Both lists use the same name for the same point, in the same order, so geodetic and local
    // coordinates can be paired.
    const std::string name = "C" + std::to_string(i + 1);
    // A list is one flat run of commas, four fields to a point, with nothing else between points.
    // The comma therefore comes before every point but the first; a stray one would shift all
    // later fields.
    lonlat += (i ? "," : "") + name + "," + Exact(lon) + "," + Exact(lat) + "," + Exact(h);
    gauss += (i ? "," : "") + name + "," + Exact(X) + "," + Exact(Y) + "," + Exact(Z);
  }
  (void)vertical;
  return "--Lonlatpoints=" + lonlat + "\n--GAUSSpoints=" + gauss;
}

// Both vertical fits get the same nine points, because the count and the seed are fixed here. The
// horizontal fit is also fixed, so runs for one site differ only in --altfitdefine.
std::vector<std::string> SiteFlags(const GeneratedSite& s, const char* vertical) {
  std::vector<std::string> flags;
  std::string lists = Flags(s, vertical, 9, 7);
  // The newline that Flags puts between the two lists is the only one in the string, so the first
  // one found is the split. Each half already begins with its own flag name.
  const std::size_t split = lists.find('\n');
  flags.push_back(lists.substr(0, split));
  flags.push_back(lists.substr(split + 1));
  flags.push_back(std::string("--ellipsoid=") + s.ellipsoid);
  flags.push_back("--centralMeridianLongitude=" + Exact(s.centralMeridian));
  // In these flags x is the easting and y the northing, the reverse of the habit of calling the
  // northing X.
  flags.push_back("--xoffset=" + Exact(s.falseEasting));
  flags.push_back("--yoffset=" + Exact(s.falseNorthing));
  flags.push_back("--surfaceheight=" + Exact(s.projectionHeight));
  flags.push_back("--planefitdefine=TGO");
  flags.push_back(std::string("--altfitdefine=") + vertical);
  return flags;
}

TEST(ApplyControlPoints, GeneratedSitesWithThePlaneAndTheSurface) {
  for (const GeneratedSite& site : kSites) {
    for (const char* vertical : {"TGO", "surface"}) {
      SCOPED_TRACE(std::string(site.name) + " " + vertical);
      TempDir dir;
      // A failed Quorvin run ends the whole test, not just this site, since the assertion stands
      // in the test body itself. The trace names the site and the fit at which it stopped.
      const ProgramResult q = RunQuorvin(dir, SiteFlags(site, vertical), "site.json");
      ASSERT_EQ(q.status, 0) << q.err;
      ExpectControlPointsReproduced(dir, dir.File("site.json"));
    }
  }
}

// The flag file gives the calibration the report computes from it, fitted in
// closed form, and the document Quorvin wrote from it the solver's, polished
// to the same optimum: the two agree to the solver's polish tolerance (5
// micrometres).
TEST(ApplyControlPoints, TheFlagFileAndItsDocumentAgree) {
  TempDir dir;
  ASSERT_EQ(
      RunQuorvin(dir, {"--flagfile=" + kSampleFlags, "--altfitdefine=surface"}, "site.json").status,
      0);
  // X1 is no control point. It makes the comparison cover a position where the two calibrations
  // have no residual to be held to, and brings the file to nine lines for eight records.
  WriteFile(dir.File("points.csv"),
            GeodeticFile(ReadRecords(dir.File("site.json"))) + "X1,115.95,39.02,1.5\n");
  const ProgramResult fromDocument = RunApplyProgram(
      dir, {"--calibration=" + dir.File("site.json"), "--input=points.csv", "--decimals=full"});
  // The flag file names the result document as --output: it is not
  // overwritten with points.
  const ProgramResult fromFlags = RunApplyProgram(
      dir, {"--flagfile=" + dir.File("site.json.flags"), "--input=points.csv", "--decimals=full"});
  EXPECT_EQ(fromDocument.status, 0);
  EXPECT_EQ(fromFlags.status, 0);
  const auto document = SplitLines(fromDocument.out, ',');
  const auto flags = SplitLines(fromFlags.out, ',');
  // Nine lines are the eight control points and X1. Checking both sizes first keeps the paired
  // indexing below in range.
  ASSERT_EQ(document.size(), 9u);
  ASSERT_EQ(flags.size(), document.size());
  for (std::size_t i = 0; i < document.size(); ++i) {
    EXPECT_EQ(flags[i][0], document[i][0]);
    // Field 0, the name, is compared as text above; fields 1 to 3 are easting, northing and
    // height, compared as numbers because the two fits may differ in their last digits.
    for (std::size_t k = 1; k < 4; ++k) {
      EXPECT_NEAR(Number(flags[i][k]), Number(document[i][k]), 5e-6) << document[i][0];
    }
  }
  // The whole of standard error is compared, so any further note or warning would fail the test
  // too.
  EXPECT_EQ(fromFlags.err, "note: ignoring --output=" + dir.File("site.json") +
                               " from the flag file (Quorvin's result document); the points go "
                               "to standard output unless --output is given on the command line\n");
  // The result document still holds its eight records, which shows that the --output named in the
  // flag file was not used for the points.
  EXPECT_EQ(ReadRecords(dir.File("site.json")).size(), 8u);
}

// Local to geodetic and back over a grid across a 6-degree zone, for every
// ellipsoid: longitudes and latitudes to 1e-9 degrees, heights to 1e-6 m.
TEST(ApplyRoundTrip, AcrossASixDegreeZoneForEveryEllipsoid) {
  for (const char* ellipsoid : {"CGCS2000", "XIAN80", "BJ54", "WGS84"}) {
    SCOPED_TRACE(ellipsoid);
    TempDir dir;
    // The copy keeps the 35-degree rotation, the false easting and the zero projection height of
    // the rotated site, so the inverse must undo a large turn. Only ellipsoid and position are
    // replaced; kSites itself stays as it is for the other tests.
    GeneratedSite site = kSites[1];
    site.ellipsoid = ellipsoid;
    site.centralMeridian = 117;
    site.lon = 117.5;
    site.lat = 35;
    ASSERT_EQ(RunQuorvin(dir, SiteFlags(site, "surface"), "site.json").status, 0);
    std::string grid;
    int n = 0;
    // The grid runs 3 degrees to either side of meridian 117. A step of 0.5 is exact in binary, so
    // 120.0 is reached without drift: 13 longitudes by 9 latitudes give 117 points.
    for (double lon = 114.0; lon <= 120.0; lon += 0.5) {
      for (double lat = 20; lat <= 52; lat += 4) {
        // The heights run from -10.25 m at latitude 20 to 21.75 m at latitude 52, so both signs
        // pass through the height fit and back.
        grid += "G" + std::to_string(++n) + "," + Exact(lon) + "," + Exact(lat) + "," +
                Exact(lat - 30.25) + "\n";
      }
    }
    WriteFile(dir.File("grid.csv"), grid);
    const std::string calibration = "--calibration=" + dir.File("site.json");
    // The intermediate file needs full decimals as well: rounding it to four would cost up to 5e-5
    // m, fifty times the height tolerance of the round trip.
    const ProgramResult local = RunApplyProgram(
        dir, {calibration, "--input=grid.csv", "--output=local.csv", "--decimals=full"});
    // Only the status is asserted. Most of the grid lies far from the control points, which by
    // default brings a warning on standard error but no failure.
    ASSERT_EQ(local.status, 0) << local.err;
    const ProgramResult back = RunApplyProgram(
        dir, {calibration, "--to=geodetic", "--input=local.csv", "--decimals=full"});
    ASSERT_EQ(back.status, 0) << back.err;
    const auto in = SplitLines(grid, ',');
    const auto out = SplitLines(back.out, ',');
    ASSERT_EQ(in.size(), out.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
      SCOPED_TRACE(grid.substr(0, 0) + in[i][0]);
      EXPECT_EQ(out[i][0], in[i][0]);
      // 1e-9 degrees is about 0.1 mm on the ground. The height tolerance is much tighter, since
      // heights are in metres.
      EXPECT_NEAR(Number(out[i][1]), Number(in[i][1]), 1e-9);
      EXPECT_NEAR(Number(out[i][2]), Number(in[i][2]), 1e-9);
      EXPECT_NEAR(Number(out[i][3]), Number(in[i][3]), 1e-6);
    }
  }
}

// ------------------------------------------------------------ point files

class ApplyFiles : public testing::Test {
 protected:
  // Runs before each test on a fresh fixture object, so files that one test writes are not seen by
  // the next. A fatal failure here makes GoogleTest skip the test body, which may therefore rely
  // on site.json, plain.csv and both rows of values_.
  void SetUp() override {
    ASSERT_EQ(RunQuorvin(dir_, {"--flagfile=" + kSampleFlags}, "site.json").status, 0);
    calibration_ = "--calibration=" + dir_.File("site.json");
    // The canonical conversion of two points, from which each variant's
    // expected output is written.
    WriteFile(dir_.File("plain.csv"),
              "P1,115.93063518,39.00590114,-3.227\nP2,115.95163518,39.01790114,-3.571\n");
    // The expected values are the program's own output for the plainest input. Tests built on them
    // show that a file's layout does not change the result; whether the numbers are right is the
    // concern of the control-point tests above.
    const ProgramResult plain = Run({"--input=plain.csv"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const auto& fields : SplitLines(plain.out, ',')) values_.push_back(fields);
    // Fill reads both rows without checking, so exactly two must be there.
    ASSERT_EQ(values_.size(), 2u);
  }
  // The fixture's calibration comes first, so that a --calibration among the caller's arguments
  // overrides it. Tests that need a run with no calibration at all call RunApplyProgram directly.
  ProgramResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> all{calibration_};
    all.insert(all.end(), args.begin(), args.end());
    return RunApplyProgram(dir_, all);
  }
  // "{E1}" and the like in a template replaced by point 1's easting, etc.
  std::string Fill(std::string text) const {
    // The order must match the columns of values_, where field 0 is the name: \"{N2}\" has p = 1
    // and k = 1 and becomes values_[1][2].
    const char* keys[3] = {"E", "N", "H"};
    for (int p = 0; p < 2; ++p) {
      for (int k = 0; k < 3; ++k) {
        const std::string key = "{" + std::string(keys[k]) + std::to_string(p + 1) + "}";
        // Repeats until no copy of the key is left. This ends because the inserted values are
        // plain numbers that hold no braces. A key such as \"{E1c}\" is not touched, as its
        // closing brace stands elsewhere.
        for (std::size_t at; (at = text.find(key)) != std::string::npos;) {
          text.replace(at, key.size(), values_[p][k + 1]);
        }
      }
    }
    return text;
  }
  TempDir dir_;
  std::string calibration_;
  // Output rows for P1 and P2 as text, not numbers, so templates filled from them can be compared
  // byte for byte, including trailing zeros.
  std::vector<std::vector<std::string>> values_;
};

TEST_F(ApplyFiles, VariantsOfThePointFile) {
  struct Variant {
    const char* name;
    const char* input;
    std::vector<std::string> args;
    const char* expected;  // with {E1}, {N1}, {H1}, {E2}, ...
  };
  // Each expected text equals its input except for the coordinate fields and the header words
  // above them: separators, padding, line ends, extra columns and comments must come back
  // unchanged. With --columns=name,N,E,H the output keeps that order too, so {N1} comes before
  // {E1}. In the code-first case, the semicolons and the number inside the first field must not be
  // taken for separators or a coordinate.
  const Variant variants[] = {
      {"header, renamed",
       "name,lon,lat,h\nP1,115.93063518,39.00590114,-3.227\n",
       {},
       "name,easting,northing,height\nP1,{E1},{N1},{H1}\n"},
      {"P,N,E,Z order (latitude before longitude)",
       "P1,39.00590114,115.93063518,-3.227\n",
       {"--columns=name,N,E,H"},
       "P1,{N1},{E1},{H1}\n"},
      {"tabs", "P1\t115.93063518\t39.00590114\t-3.227\n", {}, "P1\t{E1}\t{N1}\t{H1}\n"},
      {"spaces, aligned",
       "  P1   115.93063518  39.00590114   -3.227\n",
       {},
       "  P1   {E1}  {N1}   {H1}\n"},
      {"CRLF, the last line without its end",
       "P1,115.93063518,39.00590114,-3.227\r\nP2,115.95163518,39.01790114,-3.571\r",
       {},
       "P1,{E1},{N1},{H1}\r\nP2,{E2},{N2},{H2}\r"},
      {"extra columns copied",
       "P1,115.93063518,39.00590114,-3.227,CP,\"iron pin\"\n",
       {},
       "P1,{E1},{N1},{H1},CP,\"iron pin\"\n"},
      {"comments and blank lines copied",
       "# site survey\n\nP1,115.93063518,39.00590114,-3.227\n   \n# end\n",
       {},
       "# site survey\n\nP1,{E1},{N1},{H1}\n   \n# end\n"},
      {"blanks around comma-separated fields",
       "P1, 115.93063518 ,39.00590114,  -3.227\n",
       {},
       "P1, {E1} ,{N1},  {H1}\n"},
      {"no name column, a code first",
       "CP;115.93063518;x,115.93063518,39.00590114,-3.227\n",
       {"--columns=-,E,N,H"},
       "CP;115.93063518;x,{E1},{N1},{H1}\n"},
      {"header after comments, with a code column",
       "# exported\nPoint,Lat,Lon,Ht,Code\nP1,39.00590114,115.93063518,-3.227,CP\n",
       {"--columns=name,lat,lon,h"},
       "# exported\nPoint,northing,easting,height,Code\nP1,{N1},{E1},{H1},CP\n"},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    WriteFile(dir_.File("in.txt"), v.input);
    std::vector<std::string> args = v.args;
    args.push_back("--input=in.txt");
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.status, 0);
    // An empty standard error also shows that no layout brings a warning; the points themselves
    // lie within the control area.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, Fill(v.expected));
  }
}

TEST_F(ApplyFiles, BadInputStopsTheRunAndLeavesTheOutputAsItWas) {
  struct Bad {
    const char* name;
    const char* input;
    std::vector<std::string> args;
    const char* message;  // after "in.txt:"
  };
  const Bad cases[] = {
      {"a letter in a number",
       "P1,115.93063518,39.0o590114,-3.227\n",
       {},
       "1: latitude (field 3) is not a number: \"39.0o590114\""},
      {"too few fields",
       "P1,115.93063518,39.00590114,-3.227\nP2,115.9,39.0\n",
       {},
       "2: height (field 4) is missing: the line has 3 fields"},
      {"an empty field", "P1,,39.00590114,-3.227\n", {}, "1: longitude (field 2) is empty"},
      {"not finite",
       "P1,115.93063518,39.00590114,nan\n",
       {},
       "1: height (field 4) is not finite: \"nan\""},
      {"latitude beyond 90",
       "# c\nP1,115.93063518,91.5,-3.227\n",
       {},
       "2: latitude (field 3) is beyond 90 degrees: \"91.5\""},
      {"far from the central meridian",
       "P1,127.5,39.0,0\n",
       {},
       "1: longitude (field 2) 127.5 lies 11.5 degrees from the central meridian 116; at most "
       "10 are accepted"},
      {"a unit after a number",
       "P1,115.93063518m,39.00590114,-3.227\n",
       {},
       "1: longitude (field 2) is not a number: \"115.93063518m\""},
      {"a header that is half numbers",
       "name,115.9,lat,h\n",
       {},
       "1: latitude (field 3) is not a number: \"lat\""},
      {"local point too far for the inverse",
       "P1,2500000,4319161,7\n",
       {"--to=geodetic"},
       "1: easting (field 2) and northing (field 3) lie 22.272 degrees from the "
       "central meridian 116 (longitude 138.272); at most 10 are accepted"},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.name);
    WriteFile(dir_.File("in.txt"), b.input);
    // The old content is written again before each case, so a run that emptied or replaced the
    // file is caught in its own case.
    WriteFile(dir_.File("out.txt"), "old\n");
    std::vector<std::string> args = b.args;
    args.push_back("--input=in.txt");
    args.push_back("--output=out.txt");
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("in.txt:") + b.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir_.File("out.txt")), "old\n");
  }
  // No file beyond those the fixture and this test made may remain, so a failed run must not leave
  // a partial or temporary output behind. The list has to be extended when SetUp writes a further
  // file.
  EXPECT_EQ(ListDirectory(dir_.path()), (std::vector<std::string>{"in.txt", "out.txt", "plain.csv",
                                                                  "site.json", "site.json.flags"}));
}

TEST_F(ApplyFiles, RefusedOptionsAndCalibrations) {
  // The text is 13 bytes long and lacks its closing brace, so the parser's complaint comes at
  // offset 13, the end of the input.
  WriteFile(dir_.File("bad.json"), "{\"records\":[]");
  // The lambda is called on the spot to produce the edited text. It moves one residual by 0.001 m,
  // a thousand times the 1e-6 m that the program accepts between a document's residuals and the
  // rebuilt ones.
  WriteFile(dir_.File("edited.json"), [&] {
    std::string text = ReadFile(dir_.File("site.json"));
    const std::string key = "\"deltaX\":-0.0002533147926442325";
    // The key repeats the digits Quorvin writes for the sample, so a change in the sample or the
    // solver must be carried over here. If the key is not found, replace throws std::out_of_range
    // and the test fails.
    text.replace(text.find(key), key.size(), "\"deltaX\":-0.0012533147926442325");
    return text;
  }());
  // The messages are std::string because several contain paths in the temporary directory, known
  // only at run time.
  struct Refusal {
    std::vector<std::string> args;
    std::string message;
  };
  const Refusal cases[] = {
      {{"--to=north"}, "--to: \"north\" is neither local nor geodetic"},
      {{"--columns=name,X,Y,H"},
       "--columns: \"X\" is ambiguous (surveyors write X for the northing, this program's "
       "lists for the easting): write E or N (lon or lat)"},
      {{"--columns=name,E,N"}, "--columns: no height column (H, h, Z or height)"},
      {{"--decimals=13"},
       "--decimals: \"13\" is neither a number of decimals from 0 to 12 nor full"},
      {{"--outside=stop"}, "--outside: \"stop\" is neither warn nor refuse"},
      {{"--input=missing.csv"}, "cannot read input \"missing.csv\": No such file or directory"},
      {{"--calibration=" + dir_.File("none.json")},
       "cannot read calibration \"" + dir_.File("none.json") + "\": No such file or directory"},
      {{"--calibration=" + dir_.File("bad.json")},
       dir_.File("bad.json") +
           ": not JSON: Missing a comma or '}' after an object member. (at byte 13)"},
      {{"--calibration=" + dir_.File("edited.json")},
       dir_.File("edited.json") +
           ": the calibration rebuilt from the records does not reproduce the document's "
           "residuals: record 1 (\"name1\") has deltaX -0.0012533148 m, the rebuilt calibration "
           "gives -0.0002533148 m (1.0e-03 m apart, more than 1.0e-06 m). Projection parameters "
           "with more decimals than ellipsoidparam's six do this: apply the calibration from its "
           "flags instead (--flagfile)"},
      {{"--calibration=" + dir_.File("site.json.flags")},
       dir_.File("site.json.flags") +
           ": a flag file, not a calibration file or result "
           "document: give it as --flagfile=" +
           dir_.File("site.json.flags")},
      {{"--calibration=" + dir_.File("site.json"), "--GAUSSpoints=a,1,2,3"},
       "give the calibration either as --calibration=FILE or as its flags (--Lonlatpoints, "
       "--GAUSSpoints, ...), not both"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.message);
    // Given after the fixture's --calibration and --input, which they override.
    std::vector<std::string> args = {"--input=plain.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message + "\n");
    EXPECT_EQ(r.out, "");
  }
  // Run would add the fixture's calibration, so this case calls RunApplyProgram itself.
  const ProgramResult none = RunApplyProgram(dir_, {"--input=plain.csv"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err,
            "no calibration: give --calibration=FILE (a calibration file of quorvin-report "
            "--save, or a result document of Quorvin) or the calibration's flags "
            "(--flagfile=site.flags)\n");
}

// A calibration that is no regular file is refused at once with the real
// reason: /dev/zero was read until memory ran out, a directory or a FIFO
// read as an empty document (or waited for a writer).
TEST_F(ApplyFiles, CalibrationsThatAreNoRegularFilesAreRefusedAtOnce) {
  // Nothing ever opens this FIFO for writing, so an ordinary blocking open for reading would hang
  // the test instead of failing it.
  ASSERT_EQ(::mkfifo(dir_.File("fifo.json").c_str(), 0600), 0);
  // Shared by the device and the FIFO. The directory is refused with the system's own reason, so
  // its message is written out separately.
  const std::string notRegular =
      ": not a regular file (a calibration must be a regular file of at most 1 GiB)\n";
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {"/dev/zero", "cannot read calibration \"/dev/zero\"" + notRegular},
      {dir_.File("fifo.json"),
       "cannot read calibration \"" + dir_.File("fifo.json") + "\"" + notRegular},
      {dir_.path(), "cannot read calibration \"" + dir_.path() + "\": Is a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const ProgramResult r = RunApplyProgram(dir_, {"--calibration=" + c.path, "--input=plain.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
  }
}

// The numbers Debian's RapidJSON read wrongly or crashed on: a Northoffset
// of 1e-325 written out in full was applied as -2.2e307; a tiny number
// written out in full, even in a member nothing reads, crashed the program
// (status 139). Both are zero to the nearest double: the output is the
// document's own. Deep nesting and a repeated key are refused, naming where.
TEST_F(ApplyFiles, TrapNumbersDeepNestingAndRepeatedKeysInADocument) {
  const std::string site = ReadFile(dir_.File("site.json"));
  // Writes a copy of the sample document with the first occurrence of a text replaced, and returns
  // the flag that selects it. The check inside is EXPECT_NE because ASSERT macros return without a
  // value and do not compile in a lambda that returns a string; the if then keeps replace from
  // throwing.
  const auto edited = [&](const std::string& name, const std::string& from, const std::string& to) {
    std::string text = site;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    WriteFile(dir_.File(name), text);
    return "--calibration=" + dir_.File(name);
  };
  const std::string plain = RunApplyProgram(dir_, {calibration_, "--input=plain.csv"}).out;
  // 324 zeros put the 1 in the 325th decimal place, which is 1e-325. The smallest double above
  // zero is about 4.9e-324, and anything below half of that rounds to zero, the value the member
  // had before.
  const std::string northoffset = edited("northoffset.json", "\"Northoffset\":0.000000",
                                         "\"Northoffset\":0." + std::string(324, '0') + "1");
  // About 8.9e-341, again zero as a double, but in a member added in front of the records, so that
  // the parser meets the number although the calibration has no use for it.
  const std::string unread =
      edited("unread.json", "{\"records\":",
             "{\"unread\":0." + std::string(340, '0') + "887209126591987712,\"records\":");
  for (const std::string& calibration : {northoffset, unread}) {
    SCOPED_TRACE(calibration);
    const ProgramResult r = RunApplyProgram(dir_, {calibration, "--input=plain.csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, plain);
  }
  const std::string deep = edited(
      "deep.json", "{\"records\":",
      "{\"unread\":" + std::string(110000, '[') + std::string(110000, ']') + ",\"records\":");
  const ProgramResult nested = RunApplyProgram(dir_, {deep, "--input=plain.csv"});
  EXPECT_EQ(nested.status, 1);
  // The top-level object is the first level: the 128th bracket is refused.
  const std::size_t bracket = std::string("{\"unread\":").size() + 127;
  // Offsets count from 0. {\"unread\": takes 10 bytes, so the first bracket is at 10 and the 128th
  // at 10 + 127 = 137. With the object as level 1, that bracket would open level 129.
  EXPECT_EQ(nested.err, dir_.File("deep.json") + ": nested deeper than 128 levels at byte " +
                            std::to_string(bracket) + "\n");
  const std::string twice = edited("twice.json", "\"Northoffset\":0.000000,",
                                   "\"Northoffset\":0.000000,\"Northoffset\":1,");
  // The position found in the unedited document also holds in the edited one, since the second key
  // is inserted after it. The repeated key follows 23 bytes later, the length of the first member
  // with its comma.
  const std::size_t first = site.find("\"Northoffset\"");
  const ProgramResult repeated = RunApplyProgram(dir_, {twice, "--input=plain.csv"});
  EXPECT_EQ(repeated.status, 1);
  EXPECT_EQ(repeated.err,
            dir_.File("twice.json") + ": duplicate key \"Northoffset\" at byte " +
                std::to_string(first + std::string("\"Northoffset\":0.000000,").size()) +
                " (first at byte " + std::to_string(first) + ") in /ellipsoidparam\n");
  EXPECT_EQ(repeated.out, "");
}

// A document whose parameters were edited, or taken out beside residuals
// that need them, is refused: apply uses the calibration rebuilt from the
// records, which would otherwise ignore the edit without a word.
TEST_F(ApplyFiles, EditedOrRemovedParametersInADocumentAreRefused) {
  const std::string site = ReadFile(dir_.File("site.json"));
  // Cuts a whole member out of the document, from the quote of its key to the comma after its
  // brace; the 2 covers those last two characters. This works only for an object with no object
  // inside it and another member after it.
  const auto member = [&](const char* key) {
    const std::size_t at = site.find(std::string("\"") + key + "\":{");
    return site.substr(at, site.find('}', at) + 2 - at);  // with its comma
  };
  // The texts are std::string because the member cases are cut from the document at run time, and
  // an empty \"to\" deletes the text found.
  const struct {
    const char* name;
    std::string from, to;
    std::string message;
  } cases[] = {
      {"scale.json", "\"Scale\":0.999999915334762512", "\"Scale\":1.5",
       "planeparam: \"Scale\" is 1.500000000000000000, not the 0.999999915334762512 the "
       "calibration rebuilt from the records gives; the document was changed after Quorvin "
       "wrote it"},
      {"offset.json", "\"Offsetx\":-0.0056788752", "\"Offsetx\":99.9943211248",
       "planeparam: \"Offsetx\" is 99.9943211248, not the -0.0056788752 the calibration "
       "rebuilt from the records gives; the document was changed after Quorvin wrote it"},
      {"altbase.json", "\"altbase\":10.9064397321", "\"altbase\":11.4064397321",
       "verticalparam: \"altbase\" is 11.4064397321, not the 10.9064397321 the calibration "
       "rebuilt from the records gives; the document was changed after Quorvin wrote it"},
      {"noplane.json", member("planeparam"), "",
       "record 1 carries \"deltaX\", but the document has no planeparam: the horizontal fit's "
       "parameters were removed"},
      {"novertical.json", member("verticalparam"), "",
       "record 1 carries \"deltaZ\", but the document has no verticalparam: the height fit's "
       "parameters were removed"},
      {"planetype.json", "\"planetype\":\"TGO\"", "\"planetype\":\"Helmert\"",
       "planeparam: \"planetype\" is \"Helmert\": not TGO, the similarity Quorvin fits"},
  };
  // Every case starts from the untouched document, so each message is owed to a single edit. The
  // digits in \"from\" are those of the sample's fit and have to follow any change to it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = site;
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    WriteFile(dir_.File(c.name), text);
    const ProgramResult r =
        RunApplyProgram(dir_, {"--calibration=" + dir_.File(c.name), "--input=plain.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, dir_.File(c.name) + ": " + c.message + "\n");
    EXPECT_EQ(r.out, "");
  }

  // With a 10 m blunder the solver stops short and the fit is polished: a
  // document whose values differ is one an earlier Quorvin wrote, and the
  // refusal says so rather than call it edited.
  std::string flags = ReadFile(kSampleFlags);
  // One control point is put 10 m off in both easting and height, 495811.376 to 495821.376 and
  // 7.355 to 17.355, so that the horizontal and the height fit each get a blunder.
  const std::string good = "495811.376,4320492.410,7.355";
  flags.replace(flags.find(good), good.size(), "495821.376,4320492.410,17.355");
  WriteFile(dir_.File("blunder.flags"), flags);
  ASSERT_EQ(RunQuorvin(dir_, {"--flagfile=" + dir_.File("blunder.flags")}, "blunder.json").status,
            0);
  std::string earlier = ReadFile(dir_.File("blunder.json"));
  const std::string offset = "\"Offsetx\":1.0239086271";
  // The document is printed on failure, so the value now written for Offsetx can be read from the
  // log.
  ASSERT_NE(earlier.find(offset), std::string::npos) << earlier;
  // The offset is moved by only 3e-6 m. Together with the blundered fit this draws the message
  // about the solver, not the one about a changed document that the cases above expect.
  earlier.replace(earlier.find(offset), offset.size(), "\"Offsetx\":1.0239116271");
  WriteFile(dir_.File("earlier.json"), earlier);
  // The unaltered document must be accepted, which shows that the refusal below comes from the
  // changed offset and not from the blunder.
  const ProgramResult same =
      RunApplyProgram(dir_, {"--calibration=" + dir_.File("blunder.json"), "--input=plain.csv"});
  EXPECT_EQ(same.status, 0) << same.err;
  const ProgramResult r =
      RunApplyProgram(dir_, {"--calibration=" + dir_.File("earlier.json"), "--input=plain.csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, dir_.File("earlier.json") +
                       ": planeparam: \"Offsetx\" is 1.0239116271, not the 1.0239086271 the "
                       "calibration rebuilt from the records gives; the document's solver "
                       "stopped short of the least-squares optimum, as an earlier Quorvin left "
                       "it: run Quorvin again, or apply the calibration from its flags "
                       "(--flagfile)\n");
}

TEST_F(ApplyFiles, PointsOutsideTheControlAreaAreCountedOrRefused) {
  WriteFile(dir_.File("far.csv"),
            "P1,115.93063518,39.00590114,-3.227\nF1,115.99,39.00590114,0\nF2,116.1,39.1,0\n");
  // The default margin is 10% of the area's size: 0.1 * 7110.074 = 711.007 m. Points outside are
  // still converted, so all three lines appear, and only the farthest is named, by its line in the
  // file.
  const ProgramResult warned = Run({"--input=far.csv"});
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(SplitLines(warned.out, ',').size(), 3u);
  EXPECT_EQ(warned.err,
            "warning: 2 of 3 points lie outside the control points' area by more than 711.007 m "
            "(10% of its size, 7110.074 m); the farthest, far.csv:3 \"F2\", by 14026.309 m\n");
  WriteFile(dir_.File("out.csv"), "old\n");
  // Refusal has to hold back the output for a file and for standard output alike, so no line may
  // be written before every point has been checked. The 5% margin is 0.05 * 7110.074 = 355.504 m.
  for (const std::string output : {"--output=out.csv", "--output=-"}) {
    const ProgramResult refused =
        Run({"--input=far.csv", "--outside=refuse", "--margin=5", output});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "2 of 3 points lie outside the control points' area by more than 355.504 m (5% of "
              "its size, 7110.074 m); the farthest, far.csv:3 \"F2\", by 14026.309 m; nothing "
              "written (--outside=refuse)\n");
  }
  EXPECT_EQ(ReadFile(dir_.File("out.csv")), "old\n");
  // The same option with points inside the area writes normally and replaces the old content, so
  // the refusals above are due to the points and not to the option.
  const ProgramResult inside = Run({"--input=plain.csv", "--outside=refuse", "--output=out.csv"});
  EXPECT_EQ(inside.status, 0);
  EXPECT_EQ(inside.err, "");
  EXPECT_EQ(SplitLines(ReadFile(dir_.File("out.csv")), ',').size(), 2u);
}

// Lines that end in a lone CR, as Excel's "CSV (Macintosh)" writes them,
// are lines: converted, their line ends kept, their numbers in messages.
TEST_F(ApplyFiles, LoneCarriageReturnsEndLines) {
  const struct {
    const char* name;
    const char* input;
    const char* expected;
  } variants[] = {
      {"a header, lone CRs",
       "name,lon,lat,h\rP1,115.93063518,39.00590114,-3.227\r"
       "P2,115.95163518,39.01790114,-3.571\r",
       "name,easting,northing,height\rP1,{E1},{N1},{H1}\rP2,{E2},{N2},{H2}\r"},
      {"no header, the last line without its end",
       "P1,115.93063518,39.00590114,-3.227\r"
       "P2,115.95163518,39.01790114,-3.571",
       "P1,{E1},{N1},{H1}\rP2,{E2},{N2},{H2}"},
      {"every kind in one file",
       "# survey\r\nname,lon,lat,h\r\rP1,115.93063518,39.00590114,"
       "-3.227\nP2,115.95163518,39.01790114,-3.571\r\n",
       "# survey\r\nname,easting,northing,height\r\rP1,{E1},{N1},{H1}\nP2,{E2},{N2},{H2}\r\n"},
  };
  for (const auto& v : variants) {
    SCOPED_TRACE(v.name);
    WriteFile(dir_.File("mac.csv"), v.input);
    const ProgramResult r = Run({"--input=mac.csv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, Fill(v.expected));
  }
  WriteFile(dir_.File("mac.csv"),
            "name,lon,lat,h\rP1,115.93063518,39.00590114,-3.227\r"
            "P2,115.9x,39.01790114,-3.571\r");
  const ProgramResult bad = Run({"--input=mac.csv"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "mac.csv:3: longitude (field 2) is not a number: \"115.9x\"\n");
  EXPECT_EQ(bad.out, "");

  // A file of lone CRs larger than a block, over threads: as its LF twin.
  std::string lf, cr;
  // 997 and 991 share no factor, so no position repeats within the 60000 lines, and a block put in
  // the wrong place would change the output. Longitudes stay below 115.97 and latitudes below
  // 39.04.
  for (int i = 0; i < 60000; ++i) {
    const std::string line = "P" + std::to_string(i) + "," + Exact(115.90 + (i % 997) * 7e-5) +
                             "," + Exact(38.98 + (i % 991) * 6e-5) + ",1.5";
    lf += line + "\n";
    cr += line + "\r";
  }
  WriteFile(dir_.File("lf.csv"), lf);
  WriteFile(dir_.File("cr.csv"), cr);
  const ProgramResult fromLf = Run({"--input=lf.csv", "--threads=4", "--margin=100"});
  const ProgramResult fromCr = Run({"--input=cr.csv", "--threads=4", "--margin=100"});
  EXPECT_EQ(fromCr.status, 0);
  EXPECT_EQ(fromCr.err, fromLf.err);
  std::string expected = fromLf.out;
  // Turning the LF output's line ends into CR gives what the CR file must yield, since conversion
  // may differ in nothing but the line ends.
  for (char& c : expected) {
    if (c == '\n') c = '\r';
  }
  // A plain comparison reports only that the outputs differ; EXPECT_EQ would print both large
  // texts.
  EXPECT_TRUE(fromCr.out == expected);
}

// Files as Excel saves them: "CSV UTF-8" keeps its byte-order mark in the
// output (and off the first name), a semicolon file of a decimal-comma
// locale gets its numbers back with decimal commas, UTF-16 is refused.
TEST_F(ApplyFiles, FilesAsExcelSavesThemComeBackAlike) {
  // A hex escape takes in every hex digit that follows it, so the text after \\xBF must not begin
  // with 0-9 or a-f in either case; P and n are fine. In the semicolon case only the first row has
  // decimal commas, so the choice is made by row and the second keeps its points.
  const struct {
    const char* name;
    std::string input;
    std::string expected;
  } variants[] = {
      {"a byte-order mark", "\xEF\xBB\xBFP1,115.93063518,39.00590114,-3.227\n",
       "\xEF\xBB\xBFP1,{E1},{N1},{H1}\n"},
      {"a byte-order mark before a header",
       "\xEF\xBB\xBFname,lon,lat,h\r\nP1,115.93063518,39.00590114,-3.227\r\n",
       "\xEF\xBB\xBFname,easting,northing,height\r\nP1,{E1},{N1},{H1}\r\n"},
      {"semicolons and decimal commas",
       "name;lon;lat;h;code\nP1;115,93063518;39,00590114;-3,227;TP\n"
       "P2;115.95163518;39.01790114;-3.571;TP\n",
       "name;easting;northing;height;code\nP1;{E1c};{N1c};{H1c};TP\nP2;{E2};{N2};{H2};TP\n"},
  };
  for (const auto& v : variants) {
    SCOPED_TRACE(v.name);
    WriteFile(dir_.File("excel.csv"), v.input);
    const ProgramResult r = Run({"--input=excel.csv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string expected = v.expected;
    // These keys are filled before Fill runs, as it knows only the forms without the c. They exist
    // for point 1 alone, and one occurrence of each is replaced; variants without them pass
    // through unchanged.
    for (int k = 0; k < 3; ++k) {
      // A point's numbers with decimal commas: "{E1c}".
      const std::string key = std::string("{") + "ENH"[k] + "1c}";
      const std::size_t at = expected.find(key);
      if (at == std::string::npos) continue;
      std::string value = values_[0][k + 1];
      std::replace(value.begin(), value.end(), '.', ',');
      expected.replace(at, key.size(), value);
    }
    EXPECT_EQ(r.out, Fill(expected));
  }
  // FE FF is the big-endian byte-order mark, and each ASCII character then follows a zero byte.
  // The zeros are appended as characters because a string literal passed as a C string would end
  // at the first one.
  std::string utf16 = "\xFE\xFF";
  for (const char c : std::string("P1,115.93063518,39.00590114,-3.227\n")) {
    utf16 += '\0';
    utf16 += c;
  }
  WriteFile(dir_.File("excel.csv"), utf16);
  const ProgramResult refused = Run({"--input=excel.csv"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "excel.csv: it is UTF-16BE text; save it as \"CSV UTF-8\" or plain "
            "UTF-8 text\n");
  EXPECT_EQ(refused.out, "");
}

// Points where the projection's series is more than 10 mm from the exact
// transverse Mercator are converted, and said once with their count; a site
// grid's name typed in a GBK terminal is read as GB18030.
TEST_F(ApplyFiles, FarPointsAreCountedAndAGbkNameIsMended) {
  // The later flag moves the meridian so that P1 lies 115.93063518 - 109.5 = 6.43063518 degrees
  // from it: beyond 5.87, where the warning begins, but within the 10 degrees at which points are
  // refused. The control points and the input points are warned about separately.
  const ProgramResult far =
      RunApplyProgram(dir_, {"--flagfile=" + kSampleFlags, "--centralMeridianLongitude=109.5",
                             "--input=plain.csv", "--margin=1000"});
  EXPECT_EQ(far.status, 0);
  EXPECT_EQ(SplitLines(far.out, ',').size(), 2u);
  EXPECT_EQ(far.err,
            "warning: Lonlatpoints: 8 points lie more than 5.87\xC2\xB0 of longitude from the "
            "central meridian 109.5\xC2\xB0, where the series departs from the exact projection "
            "by more than 10 mm (docs/accuracy.md), the first point 1 (\"name1\") at "
            "6.43063518\xC2\xB0 from it\n"
            "warning: 2 of 2 points lie more than 5.87\xC2\xB0 of longitude from the central "
            "meridian, where the series departs from the exact projection by more than 10 mm "
            "(docs/accuracy.md); the first, plain.csv:1 \"P1\", at 6.431\xC2\xB0\n");

  const ProgramResult named = Run({"--export=geojson", "--name=\xB9\xA4\xB5\xD8"});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.err,
            "note: --name is not UTF-8; read as GB18030 it is \"\xE5\xB7\xA5\xE5\x9C\xB0\"\n");
  // The four GBK bytes of the argument must appear in the export as their six UTF-8 bytes, so the
  // name is converted in the output and not just in the note.
  EXPECT_NE(named.out.find("\"\xE5\xB7\xA5\xE5\x9C\xB0\""), std::string::npos) << named.out;
}

// A number written with a comma between its thousands splits into two
// fields: read as it stands, and said once.
TEST_F(ApplyFiles, NumbersSplitAtAThousandsSeparatorAreWarnedAbout) {
  WriteFile(dir_.File("split.csv"),
            "P1,115.93063518,39.00590114,-3.227\n"
            "T1,115.93063518,39.00590114,1,234.5\n"
            "T2,115.93063518,39.00590114,2,345.5,code\n");
  // T1 and T2 both match the pattern, one ending after the split number and one with a code behind
  // it. A single warning quotes the first and gives the count.
  const ProgramResult r = Run({"--input=split.csv"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "warning: split.csv:2: height (field 4) and the field after it read like one number "
            "with a thousands separator, \"1,234.5\": the height is taken as 1; 2 lines in all "
            "look like this (write numbers without separators)\n");
  // The part after the comma stays in the output as an ordinary extra column behind the height, so
  // nothing from the line is lost.
  EXPECT_EQ(SplitLines(r.out, ',')[1][4], "234.5");
  // Said before a refusal of points outside the area, which it may explain.
  WriteFile(dir_.File("far.csv"), "T1,115.93063518,39.00590114,1,234.5\nF1,116.1,39.1,0\n");
  // With just one such line the warning has no count, and with one point outside the message uses
  // the singular and does not speak of a farthest one.
  const ProgramResult far = Run({"--input=far.csv", "--outside=refuse"});
  EXPECT_EQ(far.status, 1);
  EXPECT_EQ(far.err,
            "warning: far.csv:1: height (field 4) and the field after it read like one number "
            "with a thousands separator, \"1,234.5\": the height is taken as 1 (write numbers "
            "without separators)\n"
            "1 of 2 points lies outside the control points' area by more than 711.007 m (10% "
            "of its size, 7110.074 m): far.csv:2 \"F1\", by 14026.309 m; nothing written "
            "(--outside=refuse)\n");
  EXPECT_EQ(far.out, "");
}

// A numeric flag that is refused is quoted as it was written.
TEST_F(ApplyFiles, RefusedNumbersAreQuotedAsWritten) {
  // Puts a refused value into a flag file, to show that the quoting also covers flags not given on
  // the command line.
  WriteFile(dir_.File("margin.flags"), "--margin=-5.0\n");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--margin=nan"}, "--margin: \"nan\" is no percentage (0 or more)\n"},
      {{"--margin=-0.10"}, "--margin: \"-0.10\" is no percentage (0 or more)\n"},
      {{"--margin", "-INFINITY"}, "--margin: \"-INFINITY\" is no percentage (0 or more)\n"},
      {{"--flagfile=margin.flags"}, "--margin: \"-5.0\" is no percentage (0 or more)\n"},
      {{"--threads=-01"}, "--threads: \"-01\" is not 0 (one per core) or more\n"},
      {{"--max-scale-ppm=-3"}, "--max-scale-ppm: \"-3\" is not a limit above 0 ppm\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = {"--input=plain.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(ApplyFiles, WithoutFitsTheGridIsTheProjectionsAndHeightsPassThrough) {
  // This directory is separate from the fixture's dir_, whose document has fits; the one used here
  // is made without them.
  TempDir dir;
  ASSERT_EQ(RunQuorvin(dir, {"--flagfile=" + kSampleFlags, "--planefitdefine=", "--altfitdefine="},
                       "plain.json")
                .status,
            0);
  // On meridian 116 at the equator the projection gives exactly the false easting and a northing
  // of 0, so the expected line needs no formula. The point is some 39 degrees south of the
  // sample's control points, yet standard error holds only the two notes and no area warning.
  WriteFile(dir.File("p.csv"), "P1,116,0,-3.227\n");
  const ProgramResult r =
      RunApplyProgram(dir, {"--calibration=" + dir.File("plain.json"), "--input=p.csv"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "P1,500000.0000,0.0000,-3.2270\n");
  EXPECT_EQ(r.err,
            "note: the calibration has no horizontal fit: local eastings and northings are the "
            "projection's grid coordinates\n"
            "note: the calibration has no height fit: heights pass through unchanged\n");
}

TEST_F(ApplyFiles, ThreadsKeepTheOrderOfTheLines) {
  std::string text;
  for (int i = 0; i < 40000; ++i) {
    // Every fifth line ends in CRLF and the others in LF, so a line moved by the threads or given
    // a neighbour's line end changes the output.
    text += "P" + std::to_string(i) + "," + Exact(115.90 + (i % 997) * 7e-5) + "," +
            Exact(38.98 + (i % 991) * 6e-5) + "," + Exact((i % 13) - 5.5) + (i % 5 ? "\n" : "\r\n");
    if (i % 1000 == 0) text += "# block " + std::to_string(i) + "\n";
  }
  WriteFile(dir_.File("many.csv"), text);
  const ProgramResult one = Run({"--input=many.csv", "--threads=1", "--margin=100"});
  const ProgramResult seven = Run({"--input=many.csv", "--threads=7", "--margin=100"});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(seven.status, 0);
  EXPECT_EQ(one.err, seven.err);
  // 40000 points and the 40 comment lines written at i = 0, 1000, ..., 39000.
  EXPECT_EQ(SplitLines(one.out, ',').size(), 40040u);
  EXPECT_TRUE(one.out == seven.out);
  // Back to geodetic, also with threads.
  WriteFile(dir_.File("local.csv"), one.out);
  // The way back checks status and line count only; its accuracy is covered by the round-trip
  // test.
  const ProgramResult back =
      Run({"--input=local.csv", "--to=geodetic", "--threads=5", "--margin=100"});
  EXPECT_EQ(back.status, 0);
  EXPECT_EQ(SplitLines(back.out, ',').size(), 40040u);
}

TEST_F(ApplyFiles, StandardInputAndOutput) {
  ProgramLaunch launch;
  launch.program = QUORVIN_APPLY_BINARY;
  // Neither --input nor --output is given, so the program has to fall back on standard input and
  // output.
  launch.argv = {"quorvin-apply", calibration_};
  launch.cwd = dir_.path();
  // The descriptor becomes the child's standard input. The test opened it and closes it itself
  // once RunProgram has returned.
  launch.in = ::open(dir_.File("plain.csv").c_str(), O_RDONLY);
  const ProgramResult r = RunProgram(launch);
  ::close(launch.in);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(SplitLines(r.out, ',').size(), 2u);
  EXPECT_EQ(r.out, Fill("P1,{E1},{N1},{H1}\nP2,{E2},{N2},{H2}\n"));
}

}  // namespace

namespace {

// The lines of the fenced block after the line `marker` in markdown.
std::string FencedBlockAfter(const std::string& markdown, const std::string& marker) {
  // A missing marker, a block that does not start on the next line or one with no closing fence
  // gives an empty string, so callers must check for it where an empty result could pass unseen.
  const std::size_t at = markdown.find(marker + "\n```\n");
  if (at == std::string::npos) return "";
  // The 5 skips the newline, the three backticks and the newline that follow the marker. The text
  // returned keeps its last line end, so it can be compared directly with a file's content.
  const std::size_t start = at + marker.size() + 5;
  const std::size_t end = markdown.find("```\n", start);
  return end == std::string::npos ? "" : markdown.substr(start, end - start);
}

// The README's section on applying a calibration shows the program's own
// output, both ways, run from the top of the source tree on the examples
// folder's point files (which the README shows as they are).
TEST(ApplyReadme, TheWorkedExampleIsTheProgramsOwn) {
  const std::string readme = ReadFile(QUORVIN_EXAMPLES "/../README.md");
  TempDir dir;
  // The link lets the README's relative paths work from the temporary directory, while
  // survey-local.csv is written there and not into the source tree.
  ASSERT_EQ(symlink(QUORVIN_EXAMPLES, dir.File("examples").c_str()), 0);
  ASSERT_EQ(RunQuorvin(dir, {"--flagfile=" + kSampleFlags}, "output.json").status, 0);
  const std::string survey =
      FencedBlockAfter(readme, "<!-- apply example: examples/survey-geodetic.csv -->");
  const std::string design =
      FencedBlockAfter(readme, "<!-- apply example: examples/design-local.csv -->");
  ASSERT_FALSE(survey.empty());
  ASSERT_FALSE(design.empty());
  EXPECT_EQ(survey, ReadFile(QUORVIN_EXAMPLES "/survey-geodetic.csv"));
  EXPECT_EQ(design, ReadFile(QUORVIN_EXAMPLES "/design-local.csv"));
  const ProgramResult local =
      RunApplyProgram(dir, {"--calibration=output.json", "--input=examples/survey-geodetic.csv",
                            "--output=survey-local.csv"});
  EXPECT_EQ(local.status, 0);
  // The README is compared byte for byte, so a change in the program's output or its warning must
  // be carried into the matching block.
  EXPECT_EQ(ReadFile(dir.File("survey-local.csv")),
            FencedBlockAfter(readme, "<!-- apply example: survey-local.csv -->"));
  EXPECT_EQ(local.err, FencedBlockAfter(readme, "<!-- apply example: warning -->"));
  // The design file lists the northing before the easting, hence --columns=name,N,E,H. Reading it
  // in the default order would swap the two.
  const ProgramResult stakeout =
      RunApplyProgram(dir, {"--calibration=output.json", "--to=geodetic", "--columns=name,N,E,H",
                            "--input=examples/design-local.csv"});
  EXPECT_EQ(stakeout.status, 0);
  EXPECT_EQ(stakeout.err, "");
  EXPECT_EQ(stakeout.out, FencedBlockAfter(readme, "<!-- apply example: stake-out -->"));
}

}  // namespace
