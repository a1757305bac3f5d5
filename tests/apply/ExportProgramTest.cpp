// quorvin-apply's exports against PROJ's own programs (Debian's proj-bin):
// the exported pipeline run by cct reproduces quorvin-apply's conversion to
// within the series' documented error at the site (docs/accuracy.md), and
// cct -I takes it back; the WKT CRS read by projinfo and run by cct gives the
// same coordinates. A table of generated sites covers each ellipsoid, the
// projection heights 0, 50 and 1500 m, origin latitudes 0 and 30 degrees and
// zone-prefixed false eastings. Skipped where cct or projinfo is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ApplyTestSupport.h"
#include "geodesy/Ellipsoid.h"
#include "geodesy/GaussKruger.h"

using namespace quorvin_test;

namespace {

const std::string kSampleFlags = QUORVIN_EXAMPLES "/site-calibration.flags";
const std::string kAccuracyTable = QUORVIN_EXAMPLES "/../docs/accuracy.md";
const std::string kReadme = QUORVIN_EXAMPLES "/../README.md";

// The lines of the fenced block after the line `marker` in markdown.
std::string FencedBlockAfter(const std::string& markdown, const std::string& marker) {
  const std::size_t at = markdown.find(marker + "\n```\n");
  if (at == std::string::npos) return "(no block after " + marker + ")";
  const std::size_t start = at + marker.size() + 5;
  const std::size_t end = markdown.find("```\n", start);
  return end == std::string::npos ? "" : markdown.substr(start, end - start);
}

bool OnPath(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

#define SKIP_WITHOUT_PROJ_PROGRAMS()                                        \
  if (!OnPath("cct") || !OnPath("projinfo")) {                              \
    GTEST_SKIP() << "PROJ's cct and projinfo are not installed (proj-bin)"; \
  }

// A program found on PATH, run in dir.
ProgramResult RunOnPath(const std::vector<std::string>& argv, const TempDir& dir) {
  ProgramLaunch launch;
  launch.program = argv[0];
  launch.argv = argv;
  launch.cwd = dir.path();
  return RunProgram(launch);
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// cct with the operation's words, on a file of blank-separated coordinates;
// the first three columns of each output line. Twelve decimals: a nanometre
// in metres, 0.1 micrometre in degrees.
std::vector<std::vector<double>> Cct(const TempDir& dir, const std::string& operation,
                                     const std::string& points, bool inverse = false) {
  WriteFile(dir.File("cct-input.txt"), points);
  std::vector<std::string> argv = {"cct", "-d", "12"};
  if (inverse) argv.push_back("-I");
  for (const std::string& w : Words(operation)) argv.push_back(w);
  argv.push_back(dir.File("cct-input.txt"));
  const ProgramResult r = RunOnPath(argv, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::vector<double>> rows;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = Words(line);
    if (w.size() < 3) continue;
    rows.push_back({Number(w[0]), Number(w[1]), Number(w[2])});
  }
  return rows;
}

// ------------------------------------------------ the documented accuracy

// docs/accuracy.md's table: per band of latitude (rows) and band of distance
// from the central meridian (columns), degrees, the largest easting and
// northing difference of the series from the exact projection over the
// band, metres.
struct AccuracyTable {
  std::vector<std::pair<double, double>> latitudes;  // [from, to] per row
  std::vector<std::pair<double, double>> distances;  // per column
  std::vector<std::vector<double>> east, north;      // [row][column]

  static AccuracyTable Read(const std::string& path) {
    AccuracyTable t;
    std::istringstream in(ReadFile(path));
    const std::regex header(R"(^\| latitude \|(.*)$)");
    const std::regex row(R"(^\| ([\d.]+)–([\d.]+)° \|(.*)$)");
    const std::regex band(R"(([\d.]+)–([\d.]+)°)");
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (std::regex_match(line, m, header)) {
        const std::string cells = m[1];
        for (auto it = std::sregex_iterator(cells.begin(), cells.end(), band);
             it != std::sregex_iterator(); ++it) {
          t.distances.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
        }
      } else if (std::regex_match(line, m, row)) {
        t.latitudes.push_back({std::stod(m[1]), std::stod(m[2])});
        const std::string cells = m[3];
        const std::regex pair(R"(([\d.]+) / ([\d.]+))");
        std::vector<double> e, n;
        for (auto it = std::sregex_iterator(cells.begin(), cells.end(), pair);
             it != std::sregex_iterator(); ++it) {
          e.push_back(std::stod((*it)[1]) / 1000);
          n.push_back(std::stod((*it)[2]) / 1000);
        }
        t.east.push_back(e);
        t.north.push_back(n);
      }
    }
    return t;
  }

  bool ok() const {
    if (latitudes.size() < 2 || distances.size() < 2) return false;
    for (std::size_t i = 0; i < latitudes.size(); ++i) {
      if (east[i].size() != distances.size() || north[i].size() != distances.size()) return false;
    }
    return true;
  }

  // The band that holds value (the last one beyond the ends).
  static std::size_t Band(const std::vector<std::pair<double, double>>& bands, double value) {
    for (std::size_t k = 0; k < bands.size(); ++k) {
      if (value <= bands[k].second) return k;
    }
    return bands.size() - 1;
  }

  // The largest documented difference over the bands that hold the point
  // (|latitude|, |distance|), easting and northing (m).
  void Bound(double latitude, double distance, double* eastBound, double* northBound) const {
    const std::size_t r = Band(latitudes, std::fabs(latitude));
    const std::size_t c = Band(distances, std::fabs(distance));
    *eastBound = east[r][c];
    *northBound = north[r][c];
  }
};

// ---------------------------------------------------------------- sites

struct ExportCase {
  const char* name;
  const char* ellipsoid;
  double projectionHeight;
  double originLatitude;
  double centralMeridian;
  double falseEasting;
  double lon, lat;  // the site's centre
  double rotateDegrees, scale;
  bool horizontalFit;
  const char* heightFit;  // "TGO" or "" (none)
};

const ExportCase kCases[] = {
    {"CGCS2000, the sample's grid", "CGCS2000", 0, 0, 116, 500000, 115.94, 39.01, 0.01, 1.0, true,
     "TGO"},
    {"CGCS2000 at 50 m, origin 30N", "CGCS2000", 50, 30, 117, 500000, 118.2, 31.5, 12, 0.99997,
     true, "TGO"},
    {"CGCS2000 at 1500 m, 3-degree zone 38 with its prefix", "CGCS2000", 1500, 0, 114, 38500000,
     115.2, 30.6, -0.4, 1.00001, true, "TGO"},
    {"Xian 1980, origin 30N, no height fit", "XIAN80", 0, 30, 111, 500000, 110.1, 34.2, 3, 1.0,
     true, ""},
    {"Xian 1980 at 50 m, 3-degree zone 35 with its prefix", "XIAN80", 50, 0, 105, 35500000, 104.4,
     29.7, 0.2, 1.00002, true, "TGO"},
    {"Xian 1980 at 1500 m, origin 30N", "XIAN80", 1500, 30, 102, 500000, 101.3, 26.0, -25, 0.99999,
     true, "TGO"},
    {"Beijing 1954, 6-degree zone 21 with its prefix", "BJ54", 0, 0, 123, 21500000, 121.1, 41.8,
     1.5, 1.00003, true, "TGO"},
    {"Beijing 1954 at 50 m, origin 30N", "BJ54", 50, 30, 120, 500000, 120.9, 36.4, 0, 1.0, true,
     "TGO"},
    {"Beijing 1954 at 1500 m", "BJ54", 1500, 0, 99, 500000, 98.6, 25.1, 40, 1.0, true, "TGO"},
    {"WGS 84, origin 30N, no horizontal fit", "WGS84", 0, 30, 27, 500000, 28.1, 33.2, 0, 1.0, false,
     "TGO"},
    {"WGS 84 at 50 m", "WGS84", 50, 0, 9, 500000, 10.2, 47.9, -2, 1.00001, true, "TGO"},
    {"WGS 84 at 1500 m, origin 30N", "WGS84", 1500, 30, 15, 500000, 14.4, 46.5, 7, 0.99998, true,
     "TGO"},
};

// How a case is named in the test's name.
void PrintTo(const ExportCase& c, std::ostream* out) { *out << c.name; }

// The geographic CRS of each ellipsoid's datum, as the WKT names it.
const char* GeographicCrs(const std::string& ellipsoid) {
  if (ellipsoid == "XIAN80") return "EPSG:4610";
  if (ellipsoid == "BJ54") return "EPSG:4214";
  if (ellipsoid == "WGS84") return "EPSG:4326";
  return "EPSG:4490";
}

struct Point {
  std::string name;
  double lon, lat, h;
};

// Nine control points around the site, carried into a local grid by a
// similarity and heights by a shift and a tilt, with noise; and the flags
// of their calibration.
std::vector<std::string> CaseFlags(const ExportCase& c, std::vector<Point>* controls) {
  const quorvin::EllipsoidConstants e = quorvin::SelectEllipsoid(c.ellipsoid);
  const double a = quorvin::EnlargedSemiMajorAxis(e, c.projectionHeight);
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> spread(-0.03, 0.03);
  std::normal_distribution<double> noise(0.0, 0.005);
  double centreE = 0, centreN = 0;
  quorvin::GaussKrugerForward(c.lon, c.lat, c.centralMeridian, c.falseEasting, 0, a, e.f,
                              c.originLatitude, &centreE, &centreN);
  const double t = c.rotateDegrees * M_PI / 180;
  std::string lonlat, gauss;
  for (int i = 0; i < 9; ++i) {
    const Point p{"C" + std::to_string(i + 1), c.lon + spread(rng), c.lat + spread(rng),
                  c.projectionHeight + 30 * spread(rng)};
    double E = 0, N = 0;
    quorvin::GaussKrugerForward(p.lon, p.lat, c.centralMeridian, c.falseEasting, 0, a, e.f,
                                c.originLatitude, &E, &N);
    const double dE = E - centreE, dN = N - centreN;
    const double X = 10000 + c.scale * (dE * std::cos(t) + dN * std::sin(t)) + noise(rng);
    const double Y = 20000 + c.scale * (dN * std::cos(t) - dE * std::sin(t)) + noise(rng);
    const double Z = p.h - 12.5 + 20e-6 * dE - 15e-6 * dN + noise(rng);
    lonlat += (i ? "," : "") + p.name + "," + Exact(p.lon) + "," + Exact(p.lat) + "," + Exact(p.h);
    gauss += (i ? "," : "") + p.name + "," + Exact(X) + "," + Exact(Y) + "," + Exact(Z);
    controls->push_back(p);
  }
  return {"--Lonlatpoints=" + lonlat,
          "--GAUSSpoints=" + gauss,
          std::string("--ellipsoid=") + c.ellipsoid,
          "--centralMeridianLongitude=" + Exact(c.centralMeridian),
          "--centralOriginLatitude=" + Exact(c.originLatitude),
          "--xoffset=" + Exact(c.falseEasting),
          "--surfaceheight=" + Exact(c.projectionHeight),
          std::string("--planefitdefine=") + (c.horizontalFit ? "TGO" : ""),
          std::string("--altfitdefine=") + c.heightFit};
}

// The control points and a spread of further points over the site.
std::vector<Point> SitePoints(const ExportCase& c, const std::vector<Point>& controls) {
  std::vector<Point> points = controls;
  int n = 0;
  for (double dLon = -0.05; dLon <= 0.05 + 1e-12; dLon += 0.025) {
    for (double dLat = -0.05; dLat <= 0.05 + 1e-12; dLat += 0.025) {
      points.push_back({"S" + std::to_string(++n), c.lon + dLon, c.lat + dLat,
                        c.projectionHeight - 20 + 10 * dLon});
    }
  }
  return points;
}

// Metres per degree of latitude and of longitude at a latitude (to the
// fraction of a percent these tolerances need).
double MetresPerDegree() { return 6378137 * M_PI / 180; }

class ExportAgainstProj : public testing::TestWithParam<ExportCase> {};

TEST_P(ExportAgainstProj, PipelineAndWktReproduceTheProgram) {
  SKIP_WITHOUT_PROJ_PROGRAMS();
  const ExportCase& c = GetParam();
  const AccuracyTable accuracy = AccuracyTable::Read(kAccuracyTable);
  ASSERT_TRUE(accuracy.ok()) << "cannot read the table of " << kAccuracyTable;

  TempDir dir;
  std::vector<Point> controls;
  const ProgramResult q = RunQuorvin(dir, CaseFlags(c, &controls), "site.json");
  ASSERT_EQ(q.status, 0) << q.err;
  const std::string calibration = "--calibration=" + dir.File("site.json");

  const ProgramResult proj = RunApplyProgram(dir, {calibration, "--export=proj"});
  ASSERT_EQ(proj.status, 0) << proj.err;
  const ProgramResult wkt = RunApplyProgram(dir, {calibration, "--export=wkt", "--name=Test site"});
  ASSERT_EQ(wkt.status, 0) << wkt.err;

  // quorvin-apply's own conversion of the points.
  const std::vector<Point> points = SitePoints(c, controls);
  std::string csv, lonLat, latLon;
  for (const Point& p : points) {
    csv += p.name + "," + Exact(p.lon) + "," + Exact(p.lat) + "," + Exact(p.h) + "\n";
    lonLat += Exact(p.lon) + " " + Exact(p.lat) + " " + Exact(p.h) + "\n";
    latLon += Exact(p.lat) + " " + Exact(p.lon) + " " + Exact(p.h) + "\n";
  }
  WriteFile(dir.File("points.csv"), csv);
  const ProgramResult local =
      RunApplyProgram(dir, {calibration, "--input=points.csv", "--decimals=full"});
  ASSERT_EQ(local.status, 0) << local.err;
  const auto ours = SplitLines(local.out, ',');
  ASSERT_EQ(ours.size(), points.size());
  std::string localPoints;
  for (const auto& fields : ours)
    localPoints += fields[1] + " " + fields[2] + " " + fields[3] + "\n";

  // The pipeline forward, cct -I of the program's local points, and cct -I
  // of cct's own output.
  const auto forward = Cct(dir, proj.out, lonLat);
  const auto inverse = Cct(dir, proj.out, localPoints, true);
  std::string cctLocal;
  for (const auto& row : forward)
    cctLocal += Exact(row[0]) + " " + Exact(row[1]) + " " + Exact(row[2]) + "\n";
  const auto roundTrip = Cct(dir, proj.out, cctLocal, true);

  // The WKT read back by projinfo, and the operation it finds to it from the
  // datum's geographic CRS.
  const ProgramResult readBack = RunOnPath({"projinfo", wkt.out, "-o", "WKT2_2019", "-q"}, dir);
  ASSERT_EQ(readBack.status, 0) << readBack.err;
  EXPECT_EQ(readBack.out.rfind("DERIVEDPROJCRS[\"Test site\",", 0), 0u) << readBack.out;
  const ProgramResult operation = RunOnPath({"projinfo", "-s", GeographicCrs(c.ellipsoid), "-t",
                                             wkt.out, "-o", "PROJ", "-q", "--single-line"},
                                            dir);
  ASSERT_EQ(operation.status, 0) << operation.err;
  EXPECT_EQ(operation.out.find("+proj=affine"), operation.out.rfind("+proj=affine"));
  const auto viaWkt = Cct(dir, operation.out, latLon);

  ASSERT_EQ(forward.size(), points.size());
  ASSERT_EQ(inverse.size(), points.size());
  ASSERT_EQ(roundTrip.size(), points.size());
  ASSERT_EQ(viaWkt.size(), points.size());
  const double scale = c.horizontalFit ? c.scale : 1.0;
  const double enlargement = 1 + c.projectionHeight / 6.3e6;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    SCOPED_TRACE(p.name);
    double eastBound = 0, northBound = 0;
    accuracy.Bound(p.lat, p.lon - c.centralMeridian, &eastBound, &northBound);
    if (c.originLatitude != 0) {
      // The northing counts from the origin's meridian arc, with its error.
      double originEast = 0, originNorth = 0;
      accuracy.Bound(c.originLatitude, 0, &originEast, &originNorth);
      northBound += originNorth;
    }
    // With the table's rounding, the similarity's scale and the enlargement.
    const double tolerance = (std::hypot(eastBound, northBound) + 2e-6) * scale * enlargement;
    // The height plane is evaluated where each projects the point: its
    // slopes (below 1e-4) times the horizontal difference.
    const double heightTolerance = 1e-4 * tolerance + 1e-9;
    const double E = Number(ours[i][1]), N = Number(ours[i][2]), H = Number(ours[i][3]);
    EXPECT_LE(std::hypot(forward[i][0] - E, forward[i][1] - N), tolerance);
    EXPECT_NEAR(forward[i][2], H, heightTolerance);
    EXPECT_LE(std::hypot(viaWkt[i][0] - E, viaWkt[i][1] - N), tolerance);
    // The WKT is horizontal: the height passes through.
    EXPECT_NEAR(viaWkt[i][2], p.h, 1e-9);

    const double metres = MetresPerDegree();
    const double cosLat = std::cos(p.lat * M_PI / 180);
    EXPECT_LE(
        std::hypot((inverse[i][0] - p.lon) * metres * cosLat, (inverse[i][1] - p.lat) * metres),
        tolerance * 1.01);
    EXPECT_NEAR(inverse[i][2], p.h, heightTolerance);
    // PROJ's own round trip: to a micrometre.
    EXPECT_NEAR(roundTrip[i][0], p.lon, 1e-11);
    EXPECT_NEAR(roundTrip[i][1], p.lat, 1e-11);
    EXPECT_NEAR(roundTrip[i][2], p.h, 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(Sites, ExportAgainstProj, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ExportCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

// The geoid example site (README: "A geoid under the heights") calibrated
// over EGM96: the pipeline's vgridshift step takes the undulation off as
// quorvin-apply does, so cct gives quorvin-apply's heights to 0.1 mm, both
// ways, at points across the site and 30 km beyond it, where the geoid
// bends by metres (the calibration from its flags, as apply takes them).
TEST(ExportGeoid, ThePipelinesVgridshiftReproducesTheProgramsHeights) {
  SKIP_WITHOUT_PROJ_PROGRAMS();
  TempDir dir;
  const std::vector<std::string> flags = {"--geodetic-file=" QUORVIN_EXAMPLES
                                          "/geoid-site-geodetic.csv",
                                          "--local-file=" QUORVIN_EXAMPLES "/geoid-site-local.csv",
                                          "--ellipsoid=CGCS2000",
                                          "--centralMeridianLongitude=103",
                                          "--planefitdefine=TGO",
                                          "--altfitdefine=TGO",
                                          "--geoid=egm96_15.gtx"};
  std::vector<std::string> exportArgs = flags;
  exportArgs.push_back("--export=proj");
  const ProgramResult proj = RunApplyProgram(dir, exportArgs);
  if (proj.status != 0 && proj.err.find("no grid \"egm96_15.gtx\"") != std::string::npos) {
    GTEST_SKIP() << "egm96_15.gtx is not installed (proj-data)";
  }
  ASSERT_EQ(proj.status, 0) << proj.err;
  EXPECT_NE(proj.out.find(" +step +proj=unitconvert +xy_in=deg +xy_out=rad +step "
                          "+proj=vgridshift +grids=egm96_15.gtx +multiplier=-1 +step +proj=tmerc "),
            std::string::npos)
      << proj.out;

  std::string csv, lonLat;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> lon(102.7, 103.5), lat(30.7, 31.5), h(300, 2500);
  for (int k = 0; k < 300; ++k) {
    const double x = lon(rng), y = lat(rng), z = h(rng);
    csv += "p" + std::to_string(k) + "," + Exact(x) + "," + Exact(y) + "," + Exact(z) + "\n";
    lonLat += Exact(x) + " " + Exact(y) + " " + Exact(z) + "\n";
  }
  WriteFile(dir.File("points.csv"), csv);
  std::vector<std::string> applyArgs = flags;
  applyArgs.insert(applyArgs.end(), {"--input=points.csv", "--decimals=full"});
  const ProgramResult local = RunApplyProgram(dir, applyArgs);
  ASSERT_EQ(local.status, 0) << local.err;
  const auto ours = SplitLines(local.out, ',');
  ASSERT_EQ(ours.size(), 300u);
  std::string localCsv, localPoints;
  for (const auto& f : ours) {
    localCsv += f[0] + "," + f[1] + "," + f[2] + "," + f[3] + "\n";
    localPoints += f[1] + " " + f[2] + " " + f[3] + "\n";
  }
  WriteFile(dir.File("local.csv"), localCsv);
  applyArgs = flags;
  applyArgs.insert(applyArgs.end(), {"--input=local.csv", "--decimals=full", "--to=geodetic"});
  const ProgramResult back = RunApplyProgram(dir, applyArgs);
  ASSERT_EQ(back.status, 0) << back.err;
  const auto ourBack = SplitLines(back.out, ',');
  ASSERT_EQ(ourBack.size(), 300u);

  const auto forward = Cct(dir, proj.out, lonLat);
  const auto inverse = Cct(dir, proj.out, localPoints, true);
  ASSERT_EQ(forward.size(), 300u);
  ASSERT_EQ(inverse.size(), 300u);
  const AccuracyTable accuracy = AccuracyTable::Read(kAccuracyTable);
  ASSERT_TRUE(accuracy.ok()) << "cannot read the table of " << kAccuracyTable;
  double largest = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE(ours[i][0]);
    const double lonIn = Number(ourBack[i][1]), latIn = Number(ourBack[i][2]);
    // Horizontally, the series' documented error against PROJ's exact tmerc.
    double eastBound = 0, northBound = 0;
    accuracy.Bound(latIn, lonIn - 103, &eastBound, &northBound);
    const double tolerance = std::hypot(eastBound, northBound) + 2e-6;
    EXPECT_LE(std::hypot(forward[i][0] - Number(ours[i][1]), forward[i][1] - Number(ours[i][2])),
              tolerance);
    EXPECT_NEAR(forward[i][2], Number(ours[i][3]), 1e-4);
    EXPECT_NEAR(inverse[i][2], Number(ourBack[i][3]), 1e-4);
    const double metres = MetresPerDegree();
    EXPECT_LE(std::hypot((inverse[i][0] - lonIn) * metres * std::cos(latIn * M_PI / 180),
                         (inverse[i][1] - latIn) * metres),
              tolerance * 1.01);
    largest = std::max({largest, std::fabs(forward[i][2] - Number(ours[i][3])),
                        std::fabs(inverse[i][2] - Number(ourBack[i][3]))});
  }
  std::printf("cct and quorvin-apply over EGM96: heights within %.3g mm\n", largest * 1000);
}

// The README sample: the pipeline differs from the program by the series'
// meridian-arc error at the site, 0.124 mm in northing, and by nothing worth
// the name in easting and height, as the README says.
TEST(ExportReadme, TheSamplesPipelineAgreesAsTheReadmeSays) {
  SKIP_WITHOUT_PROJ_PROGRAMS();
  TempDir dir;
  ASSERT_EQ(RunQuorvin(dir, {"--flagfile=" + kSampleFlags}, "output.json").status, 0);
  const std::vector<Record> records = ReadRecords(dir.File("output.json"));
  const ProgramResult proj = RunApplyProgram(dir, {"--calibration=output.json", "--export=proj"});
  ASSERT_EQ(proj.status, 0) << proj.err;
  std::string points;
  for (const Record& r : records)
    points += Exact(r.lon) + " " + Exact(r.lat) + " " + Exact(r.alt) + "\n";
  const auto rows = Cct(dir, proj.out, points);
  ASSERT_EQ(rows.size(), records.size());
  double east = 0, north = 0, height = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Record& r = records[i];
    east = std::max(east, std::fabs(rows[i][0] - (r.X - r.deltaX)));
    north = std::max(north, std::fabs(rows[i][1] - (r.Y - r.deltaY)));
    height = std::max(height, std::fabs(rows[i][2] - (r.Z - r.deltaZ)));
  }
  EXPECT_NEAR(north, 0.124e-3, 0.0005e-3);
  EXPECT_LT(east, 0.0005e-3);
  EXPECT_LT(height, 0.0005e-3);

  // The section shows the sample's pipeline as the program writes it, what
  // cct makes of two points with it, and the flag lines of an EPSG code.
  const std::string readme = ReadFile(kReadme);
  EXPECT_EQ(FencedBlockAfter(readme, "<!-- export example: pipeline -->"), proj.out);
  WriteFile(dir.File("measured.txt"),
            "115.94012345 39.01523456 -3.412\n115.95877777 39.02211111 -3.105\n");
  std::vector<std::string> argv = {"cct", "-d", "4"};
  for (const std::string& w : Words(proj.out)) argv.push_back(w);
  argv.push_back("measured.txt");
  const ProgramResult cct = RunOnPath(argv, dir);
  EXPECT_EQ(cct.status, 0);
  EXPECT_EQ(FencedBlockAfter(readme, "<!-- export example: cct -->"), cct.out);
  const ProgramResult flags = RunApplyProgram(dir, {"--flags-for=EPSG:4526"});
  EXPECT_EQ(flags.status, 0);
  EXPECT_EQ(FencedBlockAfter(readme, "<!-- export example: flags-for -->"), flags.out);
}

}  // namespace
