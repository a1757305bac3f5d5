// The result file end to end: the built program, started with a chosen
// argument zero in a fresh working directory, and the file it leaves.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScratchFiles.h"

extern char** environ;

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

struct Outcome {
  int status = -1;  // exit status, -1 when the program did not exit
  std::string out;
  std::string err;
};

struct Launch {
  std::string program;            // path, or a name looked up on PATH
  std::vector<std::string> argv;  // argv[0] is argument zero, chosen freely
  std::string cwd;
  int in = -1;   // descriptor for standard input; -1: /dev/null
  int out = -1;  // descriptor for standard output; -1: keep the parent's
  int err = -1;
  rlim_t fileSizeLimit = RLIM_INFINITY;
  std::vector<int> closeInChild;  // the parent's pipe ends the child must not hold
};

// fork + exec of one program; gives its process id.
pid_t Start(const Launch& launch) {
  std::vector<char*> argv;
  for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (int fd : launch.closeInChild) close(fd);
  const int in = launch.in >= 0 ? launch.in : open("/dev/null", O_RDONLY);
  if (in < 0 || dup2(in, 0) < 0) _exit(126);
  if (launch.out >= 0 && dup2(launch.out, 1) < 0) _exit(126);
  if (launch.err >= 0 && dup2(launch.err, 2) < 0) _exit(126);
  if (chdir(launch.cwd.c_str()) != 0) _exit(126);
  if (launch.fileSizeLimit != RLIM_INFINITY) {
    // Ignored signals stay ignored across exec: an over-long write then fails
    // with EFBIG instead of killing the program.
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {launch.fileSizeLimit, launch.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  if (launch.program.find('/') == std::string::npos) {
    execvp(launch.program.c_str(), argv.data());
  } else {
    execve(launch.program.c_str(), argv.data(), environ);
  }
  _exit(127);
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the program with the given argument zero and flags in cwd; standard
// output and error are collected in files outside cwd, so that cwd holds only
// what the program itself creates.
Outcome RunQuorvin(const std::string& argv0, const std::vector<std::string>& flags,
                   const std::string& cwd, rlim_t fileSizeLimit = RLIM_INFINITY) {
  ScratchDirectory capture;
  const int out = open((capture / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = open((capture / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Launch launch;
  launch.program = kBinary;
  launch.argv.push_back(argv0);
  launch.argv.insert(launch.argv.end(), flags.begin(), flags.end());
  launch.cwd = cwd;
  launch.out = out;
  launch.err = err;
  launch.fileSizeLimit = fileSizeLimit;
  Outcome outcome;
  outcome.status = Wait(Start(launch));
  close(out);
  close(err);
  outcome.out = ContentOf(capture / "out");
  outcome.err = ContentOf(capture / "err");
  return outcome;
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
    ScratchDirectory cwd;
    const Outcome run = RunQuorvin(c.argv0, {kGauss, kLonlat}, cwd.path());
    EXPECT_EQ(run.status, 0) << c.argv0 << "\n" << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(cwd.Names(), std::vector<std::string>{c.fileName}) << c.argv0;
    EXPECT_EQ(ContentOf(cwd / c.fileName), kDocument) << c.argv0;
  }
}

// A non-empty output flag is the whole path, whatever argument zero holds.
TEST(ResultFile, OutputFlagReplacesTheWholePath) {
  ScratchDirectory cwd;
  ScratchDirectory elsewhere;
  ASSERT_EQ(mkdir((cwd / "runs").c_str(), 0777), 0);

  Outcome run = RunQuorvin("C:\\tools\\Quorvin.exe",
                           {kGauss, kLonlat, "--output=runs/first.json"}, cwd.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(cwd.Names(), std::vector<std::string>{"runs"});
  EXPECT_EQ(NamesIn(cwd / "runs"), std::vector<std::string>{"first.json"});
  EXPECT_EQ(ContentOf(cwd / "runs/first.json"), kDocument);

  run = RunQuorvin("Quorvin", {kGauss, kLonlat, "--output=" + (elsewhere / "abs.json")},
                   cwd.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(cwd.Names(), std::vector<std::string>{"runs"});
  EXPECT_EQ(elsewhere.Names(), std::vector<std::string>{"abs.json"});
  EXPECT_EQ(ContentOf(elsewhere / "abs.json"), kDocument);

  // An empty flag keeps the default.
  run = RunQuorvin("Quorvin", {kGauss, kLonlat, "--output="}, cwd.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(cwd.Names(), (std::vector<std::string>{"output.json", "runs"}));
}

TEST(ResultFile, AnExistingFileIsReplaced) {
  ScratchDirectory cwd;
  PutFile(cwd / "output.json", std::string(4000, '#'));
  PutFile(cwd / "named.json", "{\"old\":true}");
  Outcome run = RunQuorvin("Quorvin", {kGauss, kLonlat}, cwd.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ContentOf(cwd / "output.json"), kDocument);
  run = RunQuorvin("Quorvin", {kGauss, kLonlat, "--output=named.json"}, cwd.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ContentOf(cwd / "named.json"), kDocument);
  EXPECT_EQ(cwd.Names(), (std::vector<std::string>{"named.json", "output.json"}));
}

// A result that cannot be written ends the run with status 1 and one line on
// standard error naming the path and the reason; nothing is created.
TEST(ResultFile, AnUnwritablePathFailsTheRun) {
  ScratchDirectory cwd;
  PutFile(cwd / "notes.txt", "keep me");
  ASSERT_EQ(mkdir((cwd / "results").c_str(), 0777), 0);
  struct Case {
    std::string output;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"missing/output.json", "No such file or directory"},
      {cwd / "missing/output.json", "No such file or directory"},
      {"results", "Is a directory"},
      {"notes.txt/output.json", "Not a directory"},
  };
  for (const Case& c : cases) {
    const Outcome run = RunQuorvin("Quorvin", {kGauss, kLonlat, "--output=" + c.output},
                                   cwd.path());
    EXPECT_EQ(run.status, 1) << c.output;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "cannot write result file \"" + c.output + "\": " + c.reason + "\n");
    EXPECT_EQ(cwd.Names(), (std::vector<std::string>{"notes.txt", "results"}));
    EXPECT_EQ(NamesIn(cwd / "results"), std::vector<std::string>{});
    EXPECT_EQ(ContentOf(cwd / "notes.txt"), "keep me");
  }
}

// The program may not write files longer than the limit, which is shorter
// than the document: the write fails after the temporary file exists, and the
// previous result is what remains.
TEST(ResultFile, APreviousResultSurvivesAFailedWrite) {
  ScratchDirectory cwd;
  const std::string previous = "{\"records\":[],\"ellipsoidparam\":{}}";
  PutFile(cwd / "output.json", previous);
  ASSERT_GT(kDocument.size(), 256u);
  const Outcome run = RunQuorvin("Quorvin", {kGauss, kLonlat}, cwd.path(), 256);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "cannot write result file \"output.json\": File too large\n");
  EXPECT_EQ(ContentOf(cwd / "output.json"), previous);
  EXPECT_EQ(cwd.Names(), std::vector<std::string>{"output.json"});
}

TEST(ResultFile, StandardOutputTakesTheDocument) {
  ScratchDirectory cwd;
  const Outcome run = RunQuorvin("Quorvin", {kGauss, kLonlat, "--output=/dev/stdout"},
                                 cwd.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kDocument);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(cwd.Names(), std::vector<std::string>{});
}

// Quorvin --output=/dev/stdout | python3 -m json.tool
TEST(ResultFile, StandardOutputPipesIntoAJsonTool) {
  ScratchDirectory cwd;
  ScratchDirectory capture;
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const int pretty = open((capture / "pretty").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int toolErr = open((capture / "tool-err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int quorvinErr = open((capture / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  Launch quorvin;
  quorvin.program = kBinary;
  quorvin.argv = {"Quorvin", kGauss, kLonlat, "--output=/dev/stdout"};
  quorvin.cwd = cwd.path();
  quorvin.out = channel[1];
  quorvin.err = quorvinErr;
  quorvin.closeInChild = {channel[0]};

  Launch tool;
  tool.program = "python3";
  tool.argv = {"python3", "-m", "json.tool"};
  tool.cwd = cwd.path();
  tool.in = channel[0];
  tool.out = pretty;
  tool.err = toolErr;
  tool.closeInChild = {channel[1]};

  const pid_t quorvinPid = Start(quorvin);
  const pid_t toolPid = Start(tool);
  close(channel[0]);
  close(channel[1]);
  const int quorvinStatus = Wait(quorvinPid);
  const int toolStatus = Wait(toolPid);
  close(pretty);
  close(toolErr);
  close(quorvinErr);

  EXPECT_EQ(quorvinStatus, 0) << ContentOf(capture / "err");
  EXPECT_EQ(toolStatus, 0) << ContentOf(capture / "tool-err");
  const std::string text = ContentOf(capture / "pretty");
  EXPECT_NE(text.find("\"llaname\": \"name1\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"lon\": 115.93063518"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Ellipsoid\": \"WGS84\""), std::string::npos) << text;
  EXPECT_EQ(cwd.Names(), std::vector<std::string>{});
}

}  // namespace
