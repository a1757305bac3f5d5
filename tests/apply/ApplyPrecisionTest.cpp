// quorvin-apply --precision end to end: the standard deviations it writes
// for the sample's calibration against the closed forms of its models worked
// out here from the result document's own control points and residuals (the
// similarity is linear in its shift and a = s cos, b = s sin: a point's
// variance per coordinate is s0^2 (1/n + d^2 / sum d_i^2) about the points'
// centre; the plane's s0^2 (1/n + d' (sum d_i d_i')^-1 d)), both ways; where
// the columns go in every kind of point file; and what is refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "ApplyTestSupport.h"
#include "geodesy/Ellipsoid.h"
#include "geodesy/GaussKruger.h"

using namespace quorvin_test;

namespace {

const std::string kSampleFlags = QUORVIN_EXAMPLES "/site-calibration.flags";

// The sample's projection: CGCS2000 about 116 E.
void Project(double lon, double lat, double* E, double* N) {
  const quorvin::EllipsoidConstants e = quorvin::SelectEllipsoid("CGCS2000");
  quorvin::GaussKrugerForward(lon, lat, 116, 500000, 0, e.a, e.f, 0, E, N);
}

// The closed forms of the sample's similarity and plane, from a result
// document's records (every point in both fits).
struct Oracle {
  double n = 0, centreE = 0, centreN = 0, spread = 0;
  double mEE = 0, mEN = 0, mNN = 0;  // sum of d d' about the centre
  double s0h = 0, s0v = 0;
  double scale = 1, ppmE = 0, ppmN = 0;

  explicit Oracle(const std::vector<Record>& records) {
    std::vector<std::array<double, 2>> p;
    for (const Record& r : records) {
      double E, N;
      Project(r.lon, r.lat, &E, &N);
      p.push_back({E, N});
      centreE += E / records.size();
      centreN += N / records.size();
    }
    n = static_cast<double>(records.size());
    double horizontal = 0, vertical = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const double dE = p[i][0] - centreE, dN = p[i][1] - centreN;
      spread += dE * dE + dN * dN;
      mEE += dE * dE;
      mEN += dE * dN;
      mNN += dN * dN;
      horizontal += records[i].deltaX * records[i].deltaX + records[i].deltaY * records[i].deltaY;
      vertical += records[i].deltaZ * records[i].deltaZ;
    }
    s0h = std::sqrt(horizontal / (2 * n - 4));
    s0v = std::sqrt(vertical / (n - 3));
  }
  // Per coordinate of the local position fitted at (E, N).
  double Horizontal(double E, double N) const {
    const double dE = E - centreE, dN = N - centreN;
    return s0h * std::sqrt(1 / n + (dE * dE + dN * dN) / spread);
  }
  double Height(double E, double N) const {
    const double dE = E - centreE, dN = N - centreN;
    const double det = mEE * mNN - mEN * mEN;
    const double q = (mNN * dE * dE - 2 * mEN * dE * dN + mEE * dN * dN) / det;
    return s0v * std::sqrt(1 / n + q);
  }
};

void ExpectNear(const std::string& field, double expected, const std::string& what) {
  EXPECT_NEAR(Number(field), expected, 1e-6 * expected + 1e-12) << what;
}

class ApplyPrecision : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunQuorvin(dir_, {"--flagfile=" + kSampleFlags}, "site.json").status, 0);
    records_ = ReadRecords(dir_.File("site.json"));
    ASSERT_EQ(records_.size(), 8u);
  }
  ProgramResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> all{"--calibration=" + dir_.File("site.json")};
    all.insert(all.end(), args.begin(), args.end());
    return RunApplyProgram(dir_, all);
  }
  TempDir dir_;
  std::vector<Record> records_;
};

// To the local grid: at the control points, inside their area and far
// beyond it (T3, 9 km out), the similarity's circle and the plane's ellipse.
TEST_F(ApplyPrecision, SigmasAreTheClosedFormsOfTheSample) {
  const Oracle oracle(records_);
  std::string input;
  std::vector<std::array<double, 2>> where;
  for (const Record& r : records_) {
    input += r.name + "," + Exact(r.lon) + "," + Exact(r.lat) + "," + Exact(r.alt) + "\n";
    where.push_back({r.lon, r.lat});
  }
  for (const auto& [lon, lat] : {std::array<double, 2>{115.94012345, 39.01523456},
                                 {115.95877777, 39.02211111},
                                 {116.05, 39.08},
                                 {115.7, 38.8}}) {
    input += "T," + Exact(lon) + "," + Exact(lat) + ",-3\n";
    where.push_back({lon, lat});
  }
  WriteFile(dir_.File("in.csv"), input);
  const ProgramResult r =
      Run({"--input=in.csv", "--precision", "--decimals=full", "--margin=1000"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = SplitLines(r.out, ',');
  ASSERT_EQ(lines.size(), where.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string what = "line " + std::to_string(i + 1);
    ASSERT_EQ(lines[i].size(), 7u) << what;
    double E, N;
    Project(where[i][0], where[i][1], &E, &N);
    ExpectNear(lines[i][4], oracle.Horizontal(E, N), what + " sigma_east");
    ExpectNear(lines[i][5], oracle.Horizontal(E, N), what + " sigma_north");
    ExpectNear(lines[i][6], oracle.Height(E, N), what + " sigma_height");
  }
  // Far beyond the area the calibration knows less: T at 115.7 E lies some
  // 25 km off, where both grow to several times their value at the points.
  EXPECT_GT(Number(lines.back()[4]), 5 * Number(lines[0][4]));
  EXPECT_GT(Number(lines.back()[6]), 5 * Number(lines[0][6]));
}

// Back to geodetic: where the geodetic point lies is as uncertain as the
// fitted position there, turned back and divided by the scale (1 to 0.1
// ppm here); its height adds the plane's slope times that, which is
// 25 ppm of a millimetre.
TEST_F(ApplyPrecision, BackToGeodetic) {
  const Oracle oracle(records_);
  WriteFile(dir_.File("design.csv"), "D1,494500,4320000,8\nD2,504750,4330250,8.25\n");
  const ProgramResult r = Run(
      {"--to=geodetic", "--input=design.csv", "--precision", "--decimals=full", "--margin=1000"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = SplitLines(r.out, ',');
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    ASSERT_EQ(line.size(), 7u);
    double E, N;
    Project(Number(line[1]), Number(line[2]), &E, &N);
    const double horizontal = oracle.Horizontal(E, N) / 0.99999991533476;
    ExpectNear(line[4], horizontal, line[0] + " sigma_east");
    ExpectNear(line[5], horizontal, line[0] + " sigma_north");
    const double slope = std::hypot(20.533140676e-6, 15.028620474e-6) * horizontal;
    ExpectNear(line[6], std::hypot(oracle.Height(E, N), slope), line[0] + " sigma_height");
  }
}

// The three columns follow the last coordinate column, separated as the
// file is; headers name them; comments, blank lines and line ends pass.
TEST_F(ApplyPrecision, TheColumnsFollowTheCoordinatesInEveryKindOfFile) {
  const std::string comma =
      "# survey\r\nname,lon,lat,h,code\r\n\r\nT1,115.94012345,39.01523456,-3.412,fence\r\n"
      "T2,115.95877777,39.02211111,-3.105,kerb";
  WriteFile(dir_.File("comma.csv"), comma);
  const ProgramResult c = Run({"--input=comma.csv", "--precision"});
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(c.err, "");
  const auto lines = SplitLines(c.out, ',');
  ASSERT_EQ(c.out.substr(0, c.out.find('T') - 2),
            "# survey\r\nname,easting,northing,height,sigma_east,sigma_north,sigma_height,code"
            "\r\n");
  const std::string t1 = c.out.substr(c.out.find("T1"), c.out.find("\r\nT2") - c.out.find("T1"));
  const std::string t2 = c.out.substr(c.out.find("T2"));
  EXPECT_EQ(t1.substr(0, 40), "T1,494814.2167,4320196.9711,7.4958,0.000");
  EXPECT_EQ(t1.substr(t1.size() - 6), ",fence");
  EXPECT_EQ(std::count(t1.begin(), t1.end(), ','), 7);
  EXPECT_EQ(std::count(t2.begin(), t2.end(), ','), 7);
  EXPECT_EQ(c.out,
            "# survey\r\nname,easting,northing,height,sigma_east,sigma_north,sigma_height,"
            "code\r\n\r\n" +
                t1 + "\r\n" + t2);

  // Semicolons, tabs and blanks give the same fields with their own
  // separator.
  const auto with = [](std::string text, char separator) {
    for (char& ch : text) {
      if (ch == ',') ch = separator;
    }
    return text;
  };
  for (const char separator : {';', '\t', ' '}) {
    WriteFile(dir_.File("other.txt"), with(comma, separator));
    const ProgramResult o = Run({"--input=other.txt", "--precision"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, with(c.out, separator)) << static_cast<int>(separator);
  }

  // Decimal commas in a semicolon-separated file: the columns have them too.
  WriteFile(dir_.File("comma-decimals.csv"), "T1;115,94012345;39,01523456;-3,412;fence\n");
  const ProgramResult d = Run({"--input=comma-decimals.csv", "--precision"});
  EXPECT_EQ(d.status, 0) << d.err;
  std::string decimalCommas = with(t1, ';');
  std::replace(decimalCommas.begin(), decimalCommas.end(), '.', ',');
  EXPECT_EQ(d.out, decimalCommas + "\n");

  // The name after the coordinates: the columns still follow the height.
  WriteFile(dir_.File("last.csv"), "39.01523456,115.94012345,-3.412,T1,fence\n");
  const ProgramResult l = Run({"--input=last.csv", "--columns=lat,lon,h,name", "--precision"});
  EXPECT_EQ(l.status, 0) << l.err;
  const std::string t1Fields = t1.substr(3, t1.size() - 3 - 6);  // without name and code
  EXPECT_EQ(l.out,
            "4320196.9711,494814.2167" + t1Fields.substr(t1Fields.find(",7.4958")) + ",T1,fence\n");

  // Many lines over several threads give what one thread gives.
  std::string many;
  for (int i = 0; i < 30000; ++i) {
    many += "P" + std::to_string(i) + "," + Exact(115.90 + (i % 997) * 7e-5) + "," +
            Exact(38.98 + (i % 991) * 6e-5) + ",-3" + (i % 7 ? "\n" : "\r\n");
  }
  WriteFile(dir_.File("many.csv"), many);
  const ProgramResult one = Run({"--input=many.csv", "--precision", "--threads=1", "--margin=100"});
  const ProgramResult six = Run({"--input=many.csv", "--precision", "--threads=6", "--margin=100"});
  EXPECT_EQ(one.status, 0);
  EXPECT_TRUE(one.out == six.out);
  EXPECT_EQ(SplitLines(one.out, ',').size(), 30000u);
}

// What cannot be predicted is refused before anything is written, saying
// why; a component the calibration does not fit has nothing to predict.
TEST_F(ApplyPrecision, RefusalsAndNotes) {
  WriteFile(dir_.File("p.csv"), "P1,115.94,39.01,-3.4\n");
  WriteFile(dir_.File("out.csv"), "old\n");
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  const Case cases[] = {
      {{"--flagfile=" + kSampleFlags,
        "--use=GP04:horizontal,GP05:horizontal,GP06:horizontal,GP07:horizontal,GP08:horizontal"},
       "--precision: the height fit (inclined plane) has no degrees of freedom (its 3 points fix "
       "its 3 terms exactly), so its s0 and the precision of a point are not determined; add "
       "control points, or leave out --precision\n"},
      {{"--flagfile=" + kSampleFlags, "--planefitdefine=", "--altfitdefine="},
       "note: the calibration has no horizontal fit: local eastings and northings are the "
       "projection's grid coordinates\n"
       "note: the calibration has no height fit: heights pass through unchanged\n"
       "--precision: the calibration fits nothing, so no point carries a precision of its "
       "own\n"},
      {{"--flagfile=" + kSampleFlags,
        "--use=GP03:height,GP04:height,GP05:height,GP06:height,"
        "GP07:height,GP08:height,name2:height"},
       "--precision: the horizontal fit (similarity) is not determined by its control points, "
       "so the precision of its parameters is not either; add control points, or leave out "
       "--precision\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--input=p.csv", "--output=out.csv", "--precision"});
    const ProgramResult r = RunApplyProgram(dir_, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir_.File("out.csv")), "old\n");
  }
  const ProgramResult exported = Run({"--export=proj", "--precision"});
  EXPECT_EQ(exported.status, 1);
  EXPECT_EQ(exported.err,
            "--precision gives converted points their predicted precision; --export converts "
            "no points\n");

  // Heights only: the grid is the projection's, exact.
  const ProgramResult heights = RunApplyProgram(
      dir_, {"--flagfile=" + kSampleFlags, "--planefitdefine=", "--input=p.csv", "--precision"});
  EXPECT_EQ(heights.status, 0);
  EXPECT_EQ(heights.err,
            "note: the calibration has no horizontal fit: local eastings and northings are the "
            "projection's grid coordinates\n"
            "note: --precision: sigma_east and sigma_north are 0: without a horizontal fit "
            "nothing is fitted there\n");
  const auto fields = SplitLines(heights.out, ',');
  ASSERT_EQ(fields.size(), 1u);
  ASSERT_EQ(fields[0].size(), 7u);
  EXPECT_EQ(fields[0][4], "0.0000");
  EXPECT_EQ(fields[0][5], "0.0000");
  EXPECT_GT(Number(fields[0][6]), 0.001);
}

// The lines of the fenced block after the line `marker` in markdown.
std::string FencedBlockAfter(const std::string& markdown, const std::string& marker) {
  const std::size_t at = markdown.find(marker + "\n```\n");
  if (at == std::string::npos) return "";
  const std::size_t start = at + marker.size() + 5;
  const std::size_t end = markdown.find("```\n", start);
  return end == std::string::npos ? "" : markdown.substr(start, end - start);
}

TEST(ApplyPrecisionReadme, TheExampleIsTheProgramsOwn) {
  const std::string readme = ReadFile(QUORVIN_EXAMPLES "/../README.md");
  TempDir dir;
  ASSERT_EQ(symlink(QUORVIN_EXAMPLES, dir.File("examples").c_str()), 0);
  ASSERT_EQ(RunQuorvin(dir, {"--flagfile=" + kSampleFlags}, "output.json").status, 0);
  const ProgramResult r = RunApplyProgram(
      dir, {"--calibration=output.json", "--input=examples/survey-geodetic.csv", "--precision"});
  EXPECT_EQ(r.status, 0);
  const std::string block = FencedBlockAfter(readme, "<!-- apply example: precision -->");
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(r.out, block);
}

}  // namespace
