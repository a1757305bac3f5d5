// The sample calibration shipped in examples/, end to end: the console
// lines in their order and format, and a result document whose deltas are
// least-squares residuals.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace {

// Runs the program once on the sample flag file and checks that single run from several sides. The
// suite set-up starts it in a fresh directory, keeps its status and both output streams, and
// parses the output.json it left there. The tests then read this shared state without changing it,
// so their order does not matter. Some look at the console lines or the document alone, one ties
// the two together number by number, and the last recomputes the height residuals from the printed
// parameters.
const std::string kBinary = QUORVIN_BINARY;
const std::string kFlagfile = std::string(QUORVIN_EXAMPLES) + "/site-calibration.flags";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ExampleRun : public testing::Test {
 protected:
  // GoogleTest calls this once before the first test of the suite, so the program runs once
  // however many tests follow. The members are static because each test gets its own fixture
  // object.
  static void SetUpTestSuite() {
    // The directory comes first because the run uses it as working directory, and the run must end
    // before output.json can be read.
    dir_ = new TempDir;
    result_ = new ProgramResult(
        RunProgram(kBinary, {"Quorvin", "--flagfile=" + kFlagfile}, dir_->path()));
    document_ = new rapidjson::Document;
    const std::string text = ReadFile(dir_->File("output.json"));
    // Full precision makes RapidJSON round each number to the nearest double; its faster default
    // may be off in the last bits, which would upset the exact comparison of X. Parse copies the
    // strings it needs, so the local text may go out of scope afterwards.
    document_->Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str());
  }
  static void TearDownTestSuite() {
    delete document_;
    delete result_;
    delete dir_;
  }
  static TempDir* dir_;
  static ProgramResult* result_;
  static rapidjson::Document* document_;
};

TempDir* ExampleRun::dir_ = nullptr;
ProgramResult* ExampleRun::result_ = nullptr;
rapidjson::Document* ExampleRun::document_ = nullptr;

TEST_F(ExampleRun, SucceedsQuietlyOnStandardError) {
  EXPECT_EQ(result_->status, 0);
  EXPECT_EQ(result_->err, "");
  EXPECT_EQ(ListDirectory(dir_->path()), std::vector<std::string>{"output.json"});
}

TEST_F(ExampleRun, PrintsTheHorizontalThenTheInclinedPlaneFitLineByLine) {
  const std::string f8 = "-?\\d+\\.\\d{8}";
  const std::string f6 = "-?\\d+\\.\\d{6}";
  // Joins count copies of a number pattern with commas: a count of 3 gives number,number,number.
  // The loop starts at 1 because the first copy is already in place.
  auto list = [](const std::string& number, int count) {
    std::string pattern = number;
    for (int i = 1; i < count; ++i) pattern += "," + number;
    return pattern;
  };
  // The leading space belongs to the horizontal pre line only. regex_match must cover the whole
  // line, so a missing or an extra space fails here.
  const std::regex horizontalPre(" pre:" + list(f8, 6));
  const std::regex horizontalAfter("after:" + list(f8, 6));
  const std::regex planePre("pre:" + list(f8, 5));
  const std::regex planeAfter("after:" + list(f8, 5));
  const std::regex report("Ceres Solver Report: Iterations: \\d+, .*Termination: CONVERGENCE");
  const std::regex deltaXY("deltax:" + f6 + ",deltay:" + f6);
  const std::regex deltaZ("deltaz:" + f6);

  const std::vector<std::string> lines = Lines(result_->out);
  // Each of the two fits prints a pre line, a solver report, an after line and one delta line for
  // each of the 8 points, 22 lines in all. This is an ASSERT because the fixed indexes below would
  // run past the end of a shorter list.
  ASSERT_EQ(lines.size(), 2u * (3 + 8));
  EXPECT_TRUE(std::regex_match(lines[0], horizontalPre)) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], report)) << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], horizontalAfter)) << lines[2];
  for (int i = 3; i < 11; ++i) EXPECT_TRUE(std::regex_match(lines[i], deltaXY)) << lines[i];
  EXPECT_TRUE(std::regex_match(lines[11], planePre)) << lines[11];
  EXPECT_TRUE(std::regex_match(lines[12], report)) << lines[12];
  EXPECT_TRUE(std::regex_match(lines[13], planeAfter)) << lines[13];
  for (int i = 14; i < 22; ++i) EXPECT_TRUE(std::regex_match(lines[i], deltaZ)) << lines[i];
  // Lines() gives the same result with or without a final newline, so the end of the last line
  // needs its own check.
  EXPECT_EQ(result_->out.back(), '\n');
}

TEST_F(ExampleRun, DocumentCarriesEveryPointWithItsResiduals) {
  ASSERT_FALSE(document_->HasParseError());
  const rapidjson::Value& records = (*document_)["records"];
  ASSERT_EQ(records.Size(), 8u);
  EXPECT_STREQ(records[0]["llaname"].GetString(), "name1");
  EXPECT_STREQ(records[7]["gaussname"].GetString(), "GP08");
  // Exact equality holds because the literal and the parsed text are both rounded to the nearest
  // double.
  EXPECT_EQ(records[2]["X"].GetDouble(), 495811.376);
  EXPECT_STREQ((*document_)["planeparam"]["planetype"].GetString(), "TGO");
  EXPECT_STREQ((*document_)["verticalparam"]["verticaltype"].GetString(), "TGO");
  EXPECT_STREQ((*document_)["ellipsoidparam"]["Ellipsoid"].GetString(), "CGCS2000");
  EXPECT_EQ((*document_)["ellipsoidparam"]["centralMeridianLongitude"].GetDouble(), 116.0);
}

TEST_F(ExampleRun, DeltasAreLeastSquaresResidualsAtTheMillimetreLevel) {
  ASSERT_FALSE(document_->HasParseError());
  const rapidjson::Value& records = (*document_)["records"];
  // Both models carry a free shift, so at the least-squares solution the
  // residuals of each coordinate sum to zero; a good site calibration leaves
  // residuals of a few millimetres.
  double sumX = 0, sumY = 0, sumZ = 0;
  const std::vector<std::string> lines = Lines(result_->out);
  for (rapidjson::SizeType i = 0; i < records.Size(); ++i) {
    const double dx = records[i]["deltaX"].GetDouble();
    const double dy = records[i]["deltaY"].GetDouble();
    const double dz = records[i]["deltaZ"].GetDouble();
    // The limits are in metres: 5 mm for each horizontal coordinate and 15 mm for the height.
    EXPECT_LT(std::fabs(dx), 0.005) << i;
    EXPECT_LT(std::fabs(dy), 0.005) << i;
    EXPECT_LT(std::fabs(dz), 0.015) << i;
    sumX += dx;
    sumY += dy;
    sumZ += dz;
    // The console shows the same residuals to a micrometre.
    char line[128];
    std::snprintf(line, sizeof line, "deltax:%f,deltay:%f", dx, dy);
    EXPECT_EQ(lines[3 + i], line);
    std::snprintf(line, sizeof line, "deltaz:%f", dz);
    EXPECT_EQ(lines[14 + i], line);
  }
  // The sums are not exactly zero, because the solver stops at a tolerance and the document holds
  // rounded decimals; a micrometre leaves room for both.
  EXPECT_LT(std::fabs(sumX), 1e-6);
  EXPECT_LT(std::fabs(sumY), 1e-6);
  EXPECT_LT(std::fabs(sumZ), 1e-6);
}

TEST_F(ExampleRun, ParameterTextsAloneReproduceTheDeltas) {
  ASSERT_FALSE(document_->HasParseError());
  const rapidjson::Value& records = (*document_)["records"];
  const rapidjson::Value& plane = (*document_)["planeparam"];
  const rapidjson::Value& vertical = (*document_)["verticalparam"];
  const double kPi = 3.141592653589793;
  const double theta = plane["Rotate"].GetDouble() * kPi / 180;
  const double startx = plane["Startx"].GetDouble(), starty = plane["Starty"].GetDouble();
  const double scale = plane["Scale"].GetDouble();
  // The projected points are not in the document; recover each from its
  // local point and residual by inverting the similarity, then re-apply the
  // inclined plane at it.
  for (rapidjson::SizeType i = 0; i < records.Size(); ++i) {
    // A delta is the given value minus the fitted one, so subtracting it from the local coordinate
    // gives the fitted coordinate.
    const double fittedX = records[i]["X"].GetDouble() - records[i]["deltaX"].GetDouble();
    const double fittedY = records[i]["Y"].GetDouble() - records[i]["deltaY"].GetDouble();
    // Undoes the shift and the scale, leaving the offset from the start point still rotated; the
    // next two lines turn it back by theta. Scale must not be zero here.
    const double u = (fittedX - plane["Offsetx"].GetDouble() - startx) / scale;
    const double v = (fittedY - plane["Offsety"].GetDouble() - starty) / scale;
    const double projx = startx + u * std::cos(theta) - v * std::sin(theta);
    const double projy = starty + u * std::sin(theta) + v * std::cos(theta);
    // The slopes are in millionths: a ppmE of 2.5 at a point 1000 m east of Startx adds 2.5 * 1000
    // / 1e6 = 0.0025 m to the height.
    const double fittedZ =
        records[i]["alt"].GetDouble() + vertical["altbase"].GetDouble() +
        (vertical["ppmE"].GetDouble() * (projx - vertical["Startx"].GetDouble()) +
         vertical["ppmN"].GetDouble() * (projy - vertical["Starty"].GetDouble())) /
            1e6;
    EXPECT_NEAR(records[i]["Z"].GetDouble() - fittedZ, records[i]["deltaZ"].GetDouble(), 2e-6) << i;
  }
}

}  // namespace
