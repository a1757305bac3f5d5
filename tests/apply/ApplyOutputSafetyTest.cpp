// quorvin-apply end to end on what a failed or interrupted run leaves: an
// output file (staged beside itself, or written in place where its
// directory may not be written), standard output, /dev/stdout, a FIFO; bad
// lines and --outside=refuse after megabytes of output; SIGINT, SIGTERM and
// SIGHUP while the run waits for input or in the middle of it; a SIGHUP the
// run was told to ignore. Each case states the exit status (or the signal),
// the exact standard error and what every file holds afterwards. Cases that
// need root (to act as another user) skip cleanly without it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ApplyTestSupport.h"

using namespace quorvin_test;

namespace {

const std::string kSampleFlags = QUORVIN_EXAMPLES "/site-calibration.flags";
const std::string kOld = "OLD output\n";
const uid_t kNobody = 65534;
const gid_t kNogroup = 65534;

bool IsRoot() { return geteuid() == 0; }

// count point lines inside the sample site's control area.
std::string PointLines(int count) {
  std::string text;
  char line[96];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "P%d,%.8f,%.8f,%.3f\n", i, 115.915 + 0.03 * (i % 997) / 997.0,
                  39.005 + 0.02 * (i % 991) / 991.0, -3.0 + (i % 7) * 0.25);
    text += line;
  }
  return text;
}

// Enough lines that their output outgrows what is held in memory (8 MiB)
// and goes on in the temporary file.
const std::string& ManyLines() {
  static const std::string text = PointLines(300000);
  return text;
}

// A scene: a directory other users may reach, with the sample's result
// document and a point file.
class Scene {
 public:
  Scene() {
    chmod(dir_.path().c_str(), 0755);
    const ProgramResult q = RunQuorvin(dir_, {"--flagfile=" + kSampleFlags}, "site.json");
    EXPECT_EQ(q.status, 0) << q.err;
    chmod(dir_.File("site.json").c_str(), 0644);
    chmod(dir_.File("site.json.flags").c_str(), 0644);
  }
  std::string File(const std::string& name) const { return dir_.File(name); }
  const std::string& path() const { return dir_.path(); }
  void Write(const std::string& name, const std::string& text) const {
    WriteFile(File(name), text);
    chmod(File(name).c_str(), 0644);
  }
  std::vector<std::string> Files() const { return ListDirectory(dir_.path()); }

 private:
  TempDir dir_;
};

ProgramLaunch ApplyLaunch(const Scene& scene, const std::vector<std::string>& args) {
  ProgramLaunch launch;
  launch.program = QUORVIN_APPLY_BINARY;
  launch.argv = {"quorvin-apply", "--calibration=site.json"};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.cwd = scene.path();
  return launch;
}

// Runs launch as nobody, from a copy of the program that nobody can reach
// (the build tree may lie in a home of mode 0700).
void AsNobody(ProgramLaunch* launch) {
  launch->program = CopyForEveryone(launch->program);
  launch->uid = kNobody;
  launch->gid = kNogroup;
}

// A directory "shared" that nobody may not write, holding out.csv (kOld),
// which nobody may.
void MakeSharedOutput(const Scene& scene) {
  mkdir(scene.File("shared").c_str(), 0755);
  scene.Write("shared/out.csv", kOld);
  chown(scene.File("shared/out.csv").c_str(), kNobody, kNogroup);
}

// Collects what a FIFO's reader gets, in a thread of its own.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path) : path_(path) {
    mkfifo(path.c_str(), 0666);
    chmod(path.c_str(), 0666);
    thread_ = std::thread([this] {
      const int fd = open(path_.c_str(), O_RDONLY);
      if (fd < 0) return;
      got_ = ReadToEnd(fd);
      close(fd);
    });
  }
  // What came through, once the writer has closed it.
  std::string Got() {
    if (thread_.joinable()) thread_.join();
    return got_;
  }
  ~FifoReader() {
    if (thread_.joinable()) {
      // No writer ever came: open it once so that the reader returns.
      const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
      thread_.join();
    }
  }

 private:
  std::string path_;
  std::string got_;
  std::thread thread_;
};

// ------------------------------------------------------- failed runs

enum class Output {
  kFile,        // --output=out.csv, an existing file, staged beside itself
  kInPlace,     // --output=shared/out.csv, written in place (as nobody)
  kDevStdout,   // --output=/dev/stdout, standard output appending to log.txt
  kDescriptor,  // --output=/dev/fd/1, likewise
  kStdout,      // no --output: standard output, appending to log.txt
  kFifo,        // --output=pipe, a FIFO with a reader
};

struct Failure {
  const char* what;
  std::string input;              // in.csv
  std::vector<std::string> args;  // after --input=in.csv
  std::string err;                // standard error, exactly
};

std::vector<Failure> Failures() {
  return {
      {"a bad line after megabytes of output",
       ManyLines() + "BAD,x,39.01,1\n",
       {"--margin=1000"},
       "in.csv:300001: longitude (field 2) is not a number: \"x\"\n"},
      {"--outside=refuse with a point far outside at the end",
       ManyLines() + "F1,116.1,39.1,0\n",
       {"--outside=refuse", "--margin=100"},
       "1 of 300001 points lies outside the control points' area by more than 7110.074 m (100% "
       "of its size, 7110.074 m): in.csv:300001 \"F1\", by 14026.309 m; nothing written "
       "(--outside=refuse)\n"},
      {"--outside=refuse with a few lines, all held in memory",
       "P1,115.93063518,39.00590114,-3.227\nF1,116.1,39.1,0\n",
       {"--outside=refuse"},
       "1 of 2 points lies outside the control points' area by more than 711.007 m (10% of its "
       "size, 7110.074 m): in.csv:2 \"F1\", by 14026.309 m; nothing written (--outside=refuse)\n"},
  };
}

const char* OutputName(Output output) {
  switch (output) {
    case Output::kFile:
      return "an existing file";
    case Output::kInPlace:
      return "a file written in place";
    case Output::kDevStdout:
      return "--output=/dev/stdout";
    case Output::kDescriptor:
      return "--output=/dev/fd/1";
    case Output::kStdout:
      return "standard output";
    case Output::kFifo:
      return "a FIFO";
  }
  return "";
}

TEST(ApplyOutputSafety, AFailedRunLeavesEveryKindOfOutputAsItWas) {
  for (const Output output : {Output::kFile, Output::kInPlace, Output::kDevStdout,
                              Output::kDescriptor, Output::kStdout, Output::kFifo}) {
    if (output == Output::kInPlace && !IsRoot()) {
      std::printf("(in place: skipped, needs root to act as another user)\n");
      continue;
    }
    for (const Failure& f : Failures()) {
      SCOPED_TRACE(std::string(OutputName(output)) + ", " + f.what);
      Scene scene;
      scene.Write("in.csv", f.input);
      scene.Write("log.txt", "earlier run\n");
      std::vector<std::string> args = {"--input=in.csv"};
      args.insert(args.end(), f.args.begin(), f.args.end());
      std::unique_ptr<FifoReader> fifo;
      switch (output) {
        case Output::kFile:
          scene.Write("out.csv", kOld);
          args.push_back("--output=out.csv");
          break;
        case Output::kInPlace:
          MakeSharedOutput(scene);
          args.push_back("--output=shared/out.csv");
          break;
        case Output::kDevStdout:
          args.push_back("--output=/dev/stdout");
          break;
        case Output::kDescriptor:
          args.push_back("--output=/dev/fd/1");
          break;
        case Output::kStdout:
          break;
        case Output::kFifo:
          fifo = std::make_unique<FifoReader>(scene.File("pipe"));
          args.push_back("--output=pipe");
          break;
      }
      const std::vector<std::string> before = scene.Files();
      // A directory of its own for what the run holds back: nothing may be
      // left in it either.
      TempDir held;
      chmod(held.path().c_str(), 0777);
      ProgramLaunch launch = ApplyLaunch(scene, args);
      launch.environment = {{"TMPDIR", held.path()}};
      if (output == Output::kInPlace) AsNobody(&launch);
      TempDir capture;
      const int err = open(capture.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int out = open(scene.File("log.txt").c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(err, 0);
      ASSERT_GE(out, 0);
      launch.out = out;
      launch.err = err;
      const int status = WaitForProgram(StartProgram(launch));
      close(out);
      close(err);
      EXPECT_EQ(status, 1);
      EXPECT_EQ(ReadFile(capture.File("err")), f.err);
      EXPECT_EQ(ReadFile(scene.File("log.txt")), "earlier run\n");
      if (output == Output::kFile) {
        EXPECT_EQ(ReadFile(scene.File("out.csv")), kOld);
      }
      if (output == Output::kInPlace) {
        EXPECT_EQ(ReadFile(scene.File("shared/out.csv")), kOld);
        EXPECT_EQ(ListDirectory(scene.File("shared")), std::vector<std::string>{"out.csv"});
      }
      if (fifo) {
        EXPECT_EQ(fifo->Got(), "");
      }
      EXPECT_EQ(scene.Files(), before);
      EXPECT_EQ(ListDirectory(held.path()), std::vector<std::string>{});
    }
  }
}

// What a run that succeeds writes, whatever the output: the same bytes.
TEST(ApplyOutputSafety, EveryKindOfOutputGetsTheSameBytesOnceTheRunSucceeds) {
  Scene scene;
  scene.Write("in.csv", ManyLines());
  const ProgramResult reference =
      RunProgram(ApplyLaunch(scene, {"--input=in.csv", "--margin=1000"}));
  ASSERT_EQ(reference.status, 0);
  ASSERT_EQ(reference.err, "");
  ASSERT_GT(reference.out.size(), std::size_t{8} << 20);  // held in the temporary file

  {
    SCOPED_TRACE("--output=/dev/stdout appends to the log standard output appends to");
    scene.Write("log.txt", "earlier run\n");
    ProgramLaunch launch =
        ApplyLaunch(scene, {"--input=in.csv", "--margin=1000", "--output=/dev/stdout"});
    launch.out = open(scene.File("log.txt").c_str(), O_WRONLY | O_APPEND);
    EXPECT_EQ(WaitForProgram(StartProgram(launch)), 0);
    close(launch.out);
    EXPECT_TRUE(ReadFile(scene.File("log.txt")) == "earlier run\n" + reference.out);
  }
  {
    SCOPED_TRACE("a FIFO");
    FifoReader fifo(scene.File("pipe"));
    const ProgramResult r =
        RunProgram(ApplyLaunch(scene, {"--input=in.csv", "--margin=1000", "--output=pipe"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fifo.Got() == reference.out);
  }
  if (!IsRoot()) GTEST_SKIP() << "in place: needs root to act as another user";
  {
    SCOPED_TRACE("a file written in place, said so with the window that remains");
    MakeSharedOutput(scene);
    ProgramLaunch launch =
        ApplyLaunch(scene, {"--input=in.csv", "--margin=1000", "--output=shared/out.csv"});
    AsNobody(&launch);
    const ProgramResult r = RunProgram(launch);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "warning: output file \"shared/out.csv\" is written in place, not atomically: no "
              "temporary file can be put beside it (Permission denied); the output is complete "
              "before it is copied over the old file, so only a crash during that copy can "
              "leave the file part old, part new\n");
    EXPECT_TRUE(ReadFile(scene.File("shared/out.csv")) == reference.out);
    struct stat st;
    ASSERT_EQ(stat(scene.File("shared/out.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(ListDirectory(scene.File("shared")), std::vector<std::string>{"out.csv"});
  }
  {
    SCOPED_TRACE("an export written in place");
    scene.Write("shared/out.csv", kOld);
    chown(scene.File("shared/out.csv").c_str(), kNobody, kNogroup);
    ProgramLaunch launch = ApplyLaunch(scene, {"--export=csv", "--output=shared/out.csv"});
    AsNobody(&launch);
    const ProgramResult r = RunProgram(launch);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "warning: export file \"shared/out.csv\" is written in place, not atomically: no "
              "temporary file can be put beside it (Permission denied); the output is complete "
              "before it is copied over the old file, so only a crash during that copy can "
              "leave the file part old, part new\n");
    EXPECT_EQ(ReadFile(scene.File("shared/out.csv")),
              RunProgram(ApplyLaunch(scene, {"--export=csv"})).out);
  }
}

// The converted points may replace their own input, also where the file
// must be written in place: the input is read to its end before the output
// is copied over it, however much longer the converted lines are.
TEST(ApplyOutputSafety, AnInputWrittenInPlaceMayBeItsOwnOutput) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to act as another user";
  Scene scene;
  scene.Write("in.csv", ManyLines());
  const ProgramResult reference =
      RunProgram(ApplyLaunch(scene, {"--input=in.csv", "--margin=1000"}));
  ASSERT_EQ(reference.status, 0);
  mkdir(scene.File("shared").c_str(), 0755);
  scene.Write("shared/points.csv", ManyLines());
  chown(scene.File("shared/points.csv").c_str(), kNobody, kNogroup);
  ProgramLaunch launch = ApplyLaunch(
      scene, {"--input=shared/points.csv", "--margin=1000", "--output=shared/points.csv"});
  AsNobody(&launch);
  const ProgramResult r = RunProgram(launch);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "warning: output file \"shared/points.csv\" is written in place, not atomically: no "
            "temporary file can be put beside it (Permission denied); the output is complete "
            "before it is copied over the old file, so only a crash during that copy can leave "
            "the file part old, part new\n");
  EXPECT_TRUE(ReadFile(scene.File("shared/points.csv")) == reference.out);
}

// Held output that finds no room: refused as a whole, nothing written.
TEST(ApplyOutputSafety, OutputThatCannotBeHeldIsRefusedWhole) {
  Scene scene;
  scene.Write("in.csv", ManyLines());
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{},
       "cannot write standard output: it is held in a temporary file in \"/nonexistent\" until "
       "it is complete, and that failed: No such file or directory (TMPDIR chooses another "
       "directory)\n"},
      {{"--output=/dev/stdout"},
       "cannot write output file \"/dev/stdout\": it is held in a temporary file in "
       "\"/nonexistent\" until it is complete, and that failed: No such file or directory "
       "(TMPDIR chooses another directory)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--input=in.csv", "--margin=1000"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramLaunch launch = ApplyLaunch(scene, args);
    launch.environment = {{"TMPDIR", "/nonexistent"}};
    const ProgramResult r = RunProgram(launch);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // /dev/null keeps nothing, so nothing is held for it.
  ProgramLaunch launch =
      ApplyLaunch(scene, {"--input=in.csv", "--margin=1000", "--output=/dev/null"});
  launch.environment = {{"TMPDIR", "/nonexistent"}};
  const ProgramResult r = RunProgram(launch);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// ------------------------------------------------------------ signals

struct Stop {
  int signal;
  const char* name;
};
const Stop kStops[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

enum class Waiting {
  kSilentPipe,  // standard input a pipe that stays silent
  kMidStream,   // a pipe that has brought megabytes, then stays silent
  kTerminal,    // standard input a terminal (a pseudo-terminal) with nothing typed
};

// A running quorvin-apply whose standard input the test holds.
struct Running {
  pid_t pid = -1;
  int input = -1;  // the writing end (a pipe) or the terminal's master side
};

Running StartWaiting(ProgramLaunch launch, Waiting waiting) {
  Running running;
  int childEnd = -1;
  if (waiting == Waiting::kTerminal) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return running;
    running.input = master;
    childEnd = slave;
  } else {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return running;
    running.input = ends[1];
    childEnd = ends[0];
  }
  launch.in = childEnd;
  launch.closeInChild = {running.input};
  running.pid = StartProgram(launch);
  close(childEnd);
  if (waiting == Waiting::kMidStream) {
    const std::string& text = ManyLines();
    std::size_t at = 0;
    while (at < text.size()) {
      const ssize_t n = write(running.input, text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
  }
  WaitUntilPolling(running.pid);
  return running;
}

TEST(ApplySignals, EndTheRunWhileItWaitsForInputAndLeaveTheOutputAsItWas) {
  for (const Stop& stop : kStops) {
    for (const Waiting waiting : {Waiting::kSilentPipe, Waiting::kMidStream, Waiting::kTerminal}) {
      for (const Output output : {Output::kFile, Output::kInPlace, Output::kStdout}) {
        if (output == Output::kInPlace && !IsRoot()) continue;
        const char* how = waiting == Waiting::kSilentPipe  ? "a silent pipe"
                          : waiting == Waiting::kMidStream ? "a pipe, mid-stream"
                                                           : "a terminal";
        SCOPED_TRACE(std::string(stop.name) + ", " + how + ", " + OutputName(output));
        Scene scene;
        scene.Write("log.txt", "earlier run\n");
        std::vector<std::string> args = {"--margin=1000"};
        if (output == Output::kFile) {
          scene.Write("out.csv", kOld);
          args.push_back("--output=out.csv");
        } else if (output == Output::kInPlace) {
          MakeSharedOutput(scene);
          args.push_back("--output=shared/out.csv");
        }
        const std::vector<std::string> before = scene.Files();
        TempDir held;
        chmod(held.path().c_str(), 0777);
        ProgramLaunch launch = ApplyLaunch(scene, args);
        launch.environment = {{"TMPDIR", held.path()}};
        if (output == Output::kInPlace) AsNobody(&launch);
        TempDir capture;
        launch.err = open(capture.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        launch.out = open(scene.File("log.txt").c_str(), O_WRONLY | O_APPEND);
        const Running running = StartWaiting(launch, waiting);
        close(launch.err);
        close(launch.out);
        ASSERT_GT(running.pid, 0);
        kill(running.pid, stop.signal);
        int signal = 0, exitStatus = 0;
        // Loose: only a hang fails here, never a slow machine.
        const bool ended = WaitWithin(running.pid, 20, &signal, &exitStatus);
        close(running.input);
        ASSERT_TRUE(ended) << "the run did not end after " << stop.name;
        EXPECT_EQ(signal, stop.signal) << "exit status " << exitStatus;
        // On a terminal the run says first that it reads the points from it.
        EXPECT_EQ(ReadFile(capture.File("err")),
                  waiting == Waiting::kTerminal
                      ? "note: reading the points to convert from the terminal, one a line; end "
                        "with Ctrl-D (or give --input=FILE)\n"
                      : "");
        EXPECT_EQ(ReadFile(scene.File("log.txt")), "earlier run\n");
        if (output == Output::kFile) {
          EXPECT_EQ(ReadFile(scene.File("out.csv")), kOld);
        }
        if (output == Output::kInPlace) {
          EXPECT_EQ(ReadFile(scene.File("shared/out.csv")), kOld);
          EXPECT_EQ(ListDirectory(scene.File("shared")), std::vector<std::string>{"out.csv"});
        }
        EXPECT_EQ(scene.Files(), before);
        EXPECT_EQ(ListDirectory(held.path()), std::vector<std::string>{});
      }
    }
  }
}

TEST(ApplySignals, ANewOutputFileIsNotCreatedByAnInterruptedRun) {
  for (const Stop& stop : kStops) {
    SCOPED_TRACE(stop.name);
    Scene scene;
    const Running running =
        StartWaiting(ApplyLaunch(scene, {"--output=new.csv"}), Waiting::kSilentPipe);
    ASSERT_GT(running.pid, 0);
    kill(running.pid, stop.signal);
    int signal = 0, exitStatus = 0;
    const bool ended = WaitWithin(running.pid, 20, &signal, &exitStatus);
    close(running.input);
    ASSERT_TRUE(ended);
    EXPECT_EQ(signal, stop.signal);
    EXPECT_FALSE(FileExists(scene.File("new.csv")));
  }
}

// Under nohup SIGHUP is ignored, and stays so: the run goes on and ends well.
TEST(ApplySignals, ASignalInheritedAsIgnoredStaysIgnored) {
  for (const Stop& stop : kStops) {
    SCOPED_TRACE(stop.name);
    Scene scene;
    scene.Write("out.csv", kOld);
    ProgramLaunch launch = ApplyLaunch(scene, {"--output=out.csv"});
    launch.ignoredSignals = {stop.signal};
    TempDir capture;
    launch.err = open(capture.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const Running running = StartWaiting(launch, Waiting::kSilentPipe);
    close(launch.err);
    ASSERT_GT(running.pid, 0);
    kill(running.pid, stop.signal);
    const std::string line = "P1,115.93063518,39.00590114,-3.227\n";
    EXPECT_EQ(write(running.input, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(running.input);
    int signal = 0, exitStatus = 0;
    ASSERT_TRUE(WaitWithin(running.pid, 20, &signal, &exitStatus));
    EXPECT_EQ(signal, 0);
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(ReadFile(capture.File("err")), "");
    EXPECT_EQ(ReadFile(scene.File("out.csv")), "P1,493991.6683,4319161.3988,7.6794\n");
  }
}

}  // namespace
