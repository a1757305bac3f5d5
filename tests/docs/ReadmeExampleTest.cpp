// The README's worked example is the program's real output: the fenced
// blocks after the markers "<!-- example: standard output -->" and
// "<!-- example: result document -->" must hold exactly what a fresh run on
// examples/site-calibration.flags prints and writes. When the program's
// output changes, paste the new run into README.md.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/RunProgram.h"

namespace {

const std::string kBinary = QUORVIN_BINARY;
const std::string kSourceDir = QUORVIN_SOURCE_DIR;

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
    run_ = RunProgram(
        kBinary, {"Quorvin", "--flagfile=" + kSourceDir + "/examples/site-calibration.flags"},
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

}  // namespace
