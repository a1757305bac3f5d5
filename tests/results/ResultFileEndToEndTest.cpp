// The result file end to end: the built program, started with a chosen
// argument zero in a fresh working directory, and the file it leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace {

const std::string kBinary = QUORVIN_BINARY;

const std::string kLonlat = "--Lonlatpoints=name1,115.93063518,39.00590114,-3.227";
const std::string kGauss = "--GAUSSpoints=name1,493991.668,4319161.398,7.683";

// The whole document of a run with the default flags and no fit.
const std::string kDocument =
    R"({"records":[{"lon":115.93063518,"lat":39.00590114,"alt":-3.227,)"
    R"("llaname":"name1","X":0.0,"Y":0.0,"Z":0.0,"gaussname":""}],)"
    R"("ellipsoidparam":{"centralMeridianLongitude":117.000000,)"
    R"("centralOriginLatitude":0.000000,"Eastoffset":500000.000000,)"
    R"("Northoffset":0.000000,"Ellipsoid":"WGS84","Projectalt":0.000000}})";

// Runs the program with the given argument zero and flags in cwd; standard
// output and error are collected in files outside cwd, so that cwd holds only
// what the program itself creates.
ProgramResult RunQuorvin(const std::string& argv0, const std::vector<std::string>& flags,
                         const std::string& cwd, rlim_t fileSizeLimit = RLIM_INFINITY) {
  ProgramLaunch launch;
  launch.program = kBinary;
  launch.argv.push_back(argv0);
  launch.argv.insert(launch.argv.end(), flags.begin(), flags.end());
  launch.cwd = cwd;
  launch.fileSizeLimit = fileSizeLimit;
  return RunProgram(launch);
}

// The default path is argument zero's part up to its last backslash, taken
// as it stands: on this system it is one file name in the working directory.
TEST(ResultFile, DefaultPathFollowsTheBackslashesOfArgumentZero) {
  struct Case {
    std::string argv0;
    std::string fileName;
  };
  const std::vector<Case> cases = {
      {"C:\\tools\\Quorvin.exe", "C:\\tools\\output.json"},
      {"..\\bin\\Quorvin", "..\\bin\\output.json"},
      {"Quorvin", "output.json"},
      {kBinary, "output.json"},  // forward slashes only: not beside the binary
  };
  for (const Case& c : cases) {
    TempDir cwd;
    const ProgramResult run = RunQuorvin(c.argv0, {kGauss, kLonlat}, cwd.path());
    EXPECT_EQ(run.status, 0) << c.argv0 << "\n" << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ListDirectory(cwd.path()), std::vector<std::string>{c.fileName}) << c.argv0;
    EXPECT_EQ(ReadFile(cwd.File(c.fileName)), kDocument) << c.argv0;
  }
}

// A non-empty output flag is the whole path, whatever argument zero holds.
TEST(ResultFile, OutputFlagReplacesTheWholePath) {
  TempDir cwd;
  TempDir elsewhere;
  ASSERT_EQ(mkdir(cwd.File("runs").c_str(), 0777), 0);

  ProgramResult run = RunQuorvin("C:\\tools\\Quorvin.exe",
                                 {kGauss, kLonlat, "--output=runs/first.json"}, cwd.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ListDirectory(cwd.path()), std::vector<std::string>{"runs"});
  EXPECT_EQ(ListDirectory(cwd.File("runs")), std::vector<std::string>{"first.json"});
  EXPECT_EQ(ReadFile(cwd.File("runs/first.json")), kDocument);

  run = RunQuorvin("Quorvin", {kGauss, kLonlat, "--output=" + elsewhere.File("abs.json")},
                   cwd.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ListDirectory(cwd.path()), std::vector<std::string>{"runs"});
  EXPECT_EQ(ListDirectory(elsewhere.path()), std::vector<std::string>{"abs.json"});
  EXPECT_EQ(ReadFile(elsewhere.File("abs.json")), kDocument);

  // An empty flag keeps the default.
  run = RunQuorvin("Quorvin", {kGauss, kLonlat, "--output="}, cwd.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ListDirectory(cwd.path()), (std::vector<std::string>{"output.json", "runs"}));
}

TEST(ResultFile, AnExistingFileIsReplaced) {
  TempDir cwd;
  WriteFile(cwd.File("output.json"), std::string(4000, '#'));
  WriteFile(cwd.File("named.json"), "{\"old\":true}");
  ProgramResult run = RunQuorvin("Quorvin", {kGauss, kLonlat}, cwd.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(cwd.File("output.json")), kDocument);
  run = RunQuorvin("Quorvin", {kGauss, kLonlat, "--output=named.json"}, cwd.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(cwd.File("named.json")), kDocument);
  EXPECT_EQ(ListDirectory(cwd.path()), (std::vector<std::string>{"named.json", "output.json"}));
}

// A result that cannot be written ends the run with status 1 and one line on
// standard error naming the path and the reason; nothing is created.
TEST(ResultFile, AnUnwritablePathFailsTheRun) {
  TempDir cwd;
  WriteFile(cwd.File("notes.txt"), "keep me");
  ASSERT_EQ(mkdir(cwd.File("results").c_str(), 0777), 0);
  struct Case {
    std::string output;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"missing/output.json", "No such file or directory"},
      {cwd.File("missing/output.json"), "No such file or directory"},
      {"results", "Is a directory"},
      {"notes.txt/output.json", "Not a directory"},
  };
  for (const Case& c : cases) {
    const ProgramResult run =
        RunQuorvin("Quorvin", {kGauss, kLonlat, "--output=" + c.output}, cwd.path());
    EXPECT_EQ(run.status, 1) << c.output;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "cannot write result file \"" + c.output + "\": " + c.reason + "\n");
    EXPECT_EQ(ListDirectory(cwd.path()), (std::vector<std::string>{"notes.txt", "results"}));
    EXPECT_EQ(ListDirectory(cwd.File("results")), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(cwd.File("notes.txt")), "keep me");
  }
}

// The program may not write files longer than the limit, which is shorter
// than the document: the write fails after the temporary file exists, and the
// previous result is what remains.
TEST(ResultFile, APreviousResultSurvivesAFailedWrite) {
  TempDir cwd;
  const std::string previous = "{\"records\":[],\"ellipsoidparam\":{}}";
  WriteFile(cwd.File("output.json"), previous);
  ASSERT_GT(kDocument.size(), 256u);
  const ProgramResult run = RunQuorvin("Quorvin", {kGauss, kLonlat}, cwd.path(), 256);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "cannot write result file \"output.json\": File too large\n");
  EXPECT_EQ(ReadFile(cwd.File("output.json")), previous);
  EXPECT_EQ(ListDirectory(cwd.path()), std::vector<std::string>{"output.json"});
}

TEST(ResultFile, StandardOutputTakesTheDocument) {
  TempDir cwd;
  const ProgramResult run =
      RunQuorvin("Quorvin", {kGauss, kLonlat, "--output=/dev/stdout"}, cwd.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kDocument);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ListDirectory(cwd.path()), std::vector<std::string>{});
}

// Quorvin --output=/dev/stdout | python3 -m json.tool
TEST(ResultFile, StandardOutputPipesIntoAJsonTool) {
  TempDir cwd;
  TempDir capture;
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const int pretty = open(capture.File("pretty").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int toolErr = open(capture.File("tool-err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int quorvinErr = open(capture.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  ProgramLaunch quorvin;
  quorvin.program = kBinary;
  quorvin.argv = {"Quorvin", kGauss, kLonlat, "--output=/dev/stdout"};
  quorvin.cwd = cwd.path();
  quorvin.out = channel[1];
  quorvin.err = quorvinErr;
  quorvin.closeInChild = {channel[0]};

  ProgramLaunch tool;
  tool.program = "python3";
  tool.argv = {"python3", "-m", "json.tool"};
  tool.cwd = cwd.path();
  tool.in = channel[0];
  tool.out = pretty;
  tool.err = toolErr;
  tool.closeInChild = {channel[1]};

  const pid_t quorvinPid = StartProgram(quorvin);
  const pid_t toolPid = StartProgram(tool);
  close(channel[0]);
  close(channel[1]);
  const int quorvinStatus = WaitForProgram(quorvinPid);
  const int toolStatus = WaitForProgram(toolPid);
  close(pretty);
  close(toolErr);
  close(quorvinErr);

  EXPECT_EQ(quorvinStatus, 0) << ReadFile(capture.File("err"));
  EXPECT_EQ(toolStatus, 0) << ReadFile(capture.File("tool-err"));
  const std::string text = ReadFile(capture.File("pretty"));
  EXPECT_NE(text.find("\"llaname\": \"name1\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"lon\": 115.93063518"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Ellipsoid\": \"WGS84\""), std::string::npos) << text;
  EXPECT_EQ(ListDirectory(cwd.path()), std::vector<std::string>{});
}

}  // namespace
