// The README's worked example is the program's real output: the fenced
// blocks after the markers "<!-- example: standard output -->" and
// "<!-- example: result document -->" must hold exactly what a fresh run on
// examples/site-calibration.flags prints and writes. When the program's
// output changes, paste the new run into README.md.
//
// The quick start at the top of the README is short and runs as written
// (after the lines that install and build) from the top of a source tree
// whose build/ holds the programs; the recipe that makes a flag file from
// the two CSV files of examples/ makes the sample's calibration.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace {

const std::string kBinary = QUORVIN_BINARY;
const std::string kSourceDir = QUORVIN_SOURCE_DIR;
const std::string kExamples = QUORVIN_EXAMPLES;

// The lines of the fenced block that follows the line `marker`, each with its
// line end; empty when there is no such marker or block.
std::string FencedBlockAfter(const std::string& markdown, const std::string& marker) {
  std::istringstream in(markdown);
  std::string line;
  while (std::getline(in, line) && line != marker) {
  }
  if (!std::getline(in, line) || line != "```") return "";
  std::string block;
  while (std::getline(in, line) && line != "```") block += line + "\n";
  return block;
}

// One run as the README shows it, in a scratch directory that receives the
// default output.json.
class ReadmeExample : public testing::Test {
 protected:
  void SetUp() override {
    readme_ = ReadFile(kSourceDir + "/README.md");
    ASSERT_FALSE(readme_.empty());
    run_ = RunProgram(kBinary,
                      {"Quorvin", "--flagfile=" + kSourceDir + "/examples/site-calibration.flags"},
                      dir_.path());
    ASSERT_EQ(run_.status, 0) << run_.err;
  }
  TempDir dir_;
  std::string readme_;
  ProgramResult run_;
};

TEST_F(ReadmeExample, StandardOutputIsTheProgramsOwn) {
  const std::string block = FencedBlockAfter(readme_, "<!-- example: standard output -->");
  ASSERT_FALSE(block.empty()) << "README.md lacks the standard output block";
  EXPECT_EQ(block, run_.out);
}

TEST_F(ReadmeExample, ResultDocumentIsTheProgramsOwn) {
  const std::string block = FencedBlockAfter(readme_, "<!-- example: result document -->");
  ASSERT_FALSE(block.empty()) << "README.md lacks the result document block";
  // The document has no line end of its own; the block's last line has one.
  EXPECT_EQ(block, ReadFile(dir_.File("output.json")) + "\n");
}

// The lines of the README's section `heading` ("## Quick start"), up to the
// next section.
std::vector<std::string> SectionLines(const std::string& markdown, const std::string& heading) {
  std::istringstream in(markdown);
  std::vector<std::string> lines;
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0) {
      if (inSection) break;
      inSection = line == heading;
    }
    if (inSection) lines.push_back(line);
  }
  return lines;
}

// A scratch top of a source tree: build/ is the build tree with the
// programs, examples/ the source tree's examples folder.
class SourceTop {
 public:
  SourceTop() {
    const std::string binaryDir = kBinary.substr(0, kBinary.rfind('/'));
    ok_ = symlink(binaryDir.c_str(), dir_.File("build").c_str()) == 0 &&
          symlink(kExamples.c_str(), dir_.File("examples").c_str()) == 0;
  }
  bool ok() const { return ok_; }
  const TempDir& dir() const { return dir_; }
  ProgramResult Bash(const std::string& script) const {
    return RunProgram("/bin/bash", {"bash", "-e", "-c", script}, dir_.path());
  }

 private:
  TempDir dir_;
  bool ok_ = false;
};

TEST(ReadmeQuickStart, OpensTheReadmeInFifteenLinesAtMost) {
  const std::string readme = ReadFile(kSourceDir + "/README.md");
  const std::string::size_type first = readme.find("\n## ");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(readme.compare(first + 1, 15, "## Quick start\n"), 0) << "the first section";
  const std::vector<std::string> lines = SectionLines(readme, "## Quick start");
  std::size_t shown = lines.size();
  while (shown > 0 && lines[shown - 1].empty()) --shown;  // the blank line before the next
  EXPECT_LE(shown, 15u);
}

TEST(ReadmeQuickStart, RunsAsWritten) {
  const std::string readme = ReadFile(kSourceDir + "/README.md");
  std::vector<std::string> commands;
  for (const std::string& line : SectionLines(readme, "## Quick start")) {
    if (line.rfind("    ", 0) == 0) commands.push_back(line.substr(4));
  }
  ASSERT_GE(commands.size(), 4u);
  // The first two install the packages and build: they are the scripts'
  // own, and the build makes the three programs the rest runs.
  EXPECT_EQ(commands[0].rfind("su -c ./scripts/install-deps.sh ", 0), 0u) << commands[0];
  EXPECT_EQ(commands[1].rfind("./scripts/run-example.sh ", 0), 0u) << commands[1];
  const std::string example = ReadFile(kSourceDir + "/scripts/run-example.sh");
  EXPECT_NE(example.find("--target Quorvin quorvin-report quorvin-apply"), std::string::npos);
  EXPECT_EQ(access((kSourceDir + "/scripts/run-example.sh").c_str(), X_OK), 0);
  EXPECT_EQ(access((kSourceDir + "/scripts/install-deps.sh").c_str(), X_OK), 0);

  SourceTop top;
  ASSERT_TRUE(top.ok());
  const std::vector<std::string> examples = ListDirectory(kExamples);
  std::string script;
  for (std::size_t i = 2; i < commands.size(); ++i) script += commands[i] + "\n";
  const ProgramResult run = top.Bash(script);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(
      run.err,
      "warning: 1 of 3 points lies outside the control points' area by more than 711.007 m "
      "(10% of its size, 7110.074 m): examples/survey-geodetic.csv:4 \"T3\", by 9272.778 m\n");
  EXPECT_NE(run.out.find("\nsuspects: none\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nreport: report.html\nsaved: site-calibration.json\n"),
            std::string::npos)
      << run.out;
  // All eight control points in both files, the calibration of the worked
  // example: the points convert as the README shows them converted.
  EXPECT_EQ(run.out.rfind("points: 8\n", 0), 0u) << run.out;
  EXPECT_EQ(ReadFile(top.dir().File("survey-local.csv")),
            FencedBlockAfter(readme, "<!-- apply example: survey-local.csv -->"));
  EXPECT_EQ(ListDirectory(top.dir().path()),
            (std::vector<std::string>{"build", "examples", "report.html", "site-calibration.json",
                                      "survey-local.csv"}));
  EXPECT_EQ(ListDirectory(kExamples), examples) << "a step wrote into examples/";
}

// examples/control-geodetic.csv and control-local.csv are the sample's
// control points: the README's recipe makes a flag file of them that
// calibrates as the sample's flag file does.
TEST(ReadmeQuickStart, TheRecipesFlagFileIsTheSamplesCalibration) {
  const std::string readme = ReadFile(kSourceDir + "/README.md");
  const std::string recipe =
      FencedBlockAfter(readme, "<!-- example: flag file from two CSV files -->");
  ASSERT_FALSE(recipe.empty());
  SourceTop top;
  ASSERT_TRUE(top.ok());
  const ProgramResult made = top.Bash(recipe);
  ASSERT_EQ(made.status, 0) << made.err;
  const ProgramResult fromRecipe = RunProgram(
      kBinary, {"Quorvin", "--flagfile=site.flags", "--output=recipe.json"}, top.dir().path());
  const ProgramResult fromSample = RunProgram(
      kBinary, {"Quorvin", "--flagfile=examples/site-calibration.flags", "--output=sample.json"},
      top.dir().path());
  ASSERT_EQ(fromRecipe.status, 0) << fromRecipe.err;
  ASSERT_EQ(fromSample.status, 0) << fromSample.err;
  EXPECT_EQ(fromRecipe.err, "");
  EXPECT_EQ(fromRecipe.out, fromSample.out);
  EXPECT_EQ(ReadFile(top.dir().File("recipe.json")), ReadFile(top.dir().File("sample.json")));
}

}  // namespace
