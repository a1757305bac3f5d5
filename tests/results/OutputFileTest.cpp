// The output path rule and the result-file write: what lands on disk, what
// is left when a write fails, and the one-line reason given.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "results/OutputFile.h"
#include "support/RunProgram.h"

using namespace quorvin;

namespace {

TEST(OutputDirectoryOf, KeepsArgumentZeroUpToItsLastBackslash) {
  struct Case {
    const char* argv0;
    std::string directory;
  };
  const std::vector<Case> cases = {
      {"C:\\tools\\app.exe", "C:\\tools\\"},
      {"C:\\my tools\\x64\\Quorvin.exe", "C:\\my tools\\x64\\"},
      {"..\\bin\\.\\Quorvin", "..\\bin\\.\\"},  // not normalised
      {"a\\b/c", "a\\"},
      {"a/b\\c", "a/b\\"},
      {"dir\\", "dir\\"},
      {"\\", "\\"},
      {"Quorvin", ""},
      {"./build/Quorvin", ""},  // the slash is no separator
      {"/usr/local/bin/Quorvin", ""},
      {"", ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutputDirectoryOf(c.argv0), c.directory) << (c.argv0 ? c.argv0 : "(null)");
  }
}

TEST(ResultFilePath, DefaultBesideTheProgramUnlessTheFlagGivesAPath) {
  struct Case {
    const char* argv0;
    std::string outputFlag;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"C:\\tools\\app.exe", "", "C:\\tools\\output.json"},
      {"app.exe", "", "output.json"},
      {"/opt/quorvin/bin/Quorvin", "", "output.json"},
      {"", "", "output.json"},
      {"C:\\tools\\app.exe", "/srv/site/result.json", "/srv/site/result.json"},
      {"C:\\tools\\app.exe", "runs/r1.json", "runs/r1.json"},
      {"C:\\tools\\app.exe", "D:\\out\\r.json", "D:\\out\\r.json"},
      {"/opt/quorvin/bin/Quorvin", "x", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResultFilePath(OutputDirectoryOf(c.argv0), c.outputFlag), c.path)
        << c.argv0 << " / " << c.outputFlag;
  }
}

// Sets the file-creation mask for one scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(umask(mask)) {}
  ~ScopedUmask() { umask(previous_); }

 private:
  mode_t previous_;
};

mode_t PermissionsOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

// Exactly the bytes of the text, none added (no line end, zero bytes kept).
TEST(WriteTextFile, CreatesAFileWithExactlyTheText) {
  TempDir dir;
  const std::string path = dir.File("output.json");
  const std::string text("{\"a\":1}\r\n\0\xb5\xe3", 12);
  ScopedUmask mask(022);
  std::string failure = "untouched";
  ASSERT_TRUE(WriteTextFile(path, text, &failure));
  EXPECT_EQ(failure, "untouched");
  EXPECT_EQ(ReadFile(path), text);
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"output.json"});
  EXPECT_EQ(PermissionsOf(path), 0644u);

  ASSERT_TRUE(WriteTextFile(dir.File("empty.json"), ""));
  EXPECT_TRUE(FileExists(dir.File("empty.json")));
  EXPECT_EQ(ReadFile(dir.File("empty.json")), "");
}

TEST(WriteTextFile, NewFilesFollowTheUmask) {
  TempDir dir;
  {
    ScopedUmask mask(077);
    ASSERT_TRUE(WriteTextFile(dir.File("private.json"), "{}"));
  }
  {
    ScopedUmask mask(0);
    ASSERT_TRUE(WriteTextFile(dir.File("open.json"), "{}"));
  }
  EXPECT_EQ(PermissionsOf(dir.File("private.json")), 0600u);
  EXPECT_EQ(PermissionsOf(dir.File("open.json")), 0666u);
}

// A longer old result leaves no tail behind, and the file keeps its mode.
TEST(WriteTextFile, ReplacesAnExistingFile) {
  TempDir dir;
  const std::string path = dir.File("output.json");
  WriteFile(path, std::string(5000, 'x'));
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(WriteTextFile(path, "{\"records\":[]}"));
  EXPECT_EQ(ReadFile(path), "{\"records\":[]}");
  EXPECT_EQ(PermissionsOf(path), 0640u);
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"output.json"});
}

// Relative paths are taken from the working directory.
TEST(WriteTextFile, RelativePathsStartAtTheWorkingDirectory) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("runs").c_str(), 0777), 0);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const bool written = WriteTextFile("runs/r1.json", "{}");
  const bool bare = WriteTextFile("output.json", "[]");
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_TRUE(written);
  EXPECT_TRUE(bare);
  EXPECT_EQ(ReadFile(dir.File("runs/r1.json")), "{}");
  EXPECT_EQ(ReadFile(dir.File("output.json")), "[]");
  EXPECT_EQ(ListDirectory(dir.File("runs")), std::vector<std::string>{"r1.json"});
}

// The temporary name must fit the file system's name length even when the
// result's own name already uses all of it.
TEST(WriteTextFile, LongestFileName) {
  TempDir dir;
  const std::string name(255, 'n');
  ASSERT_TRUE(WriteTextFile(dir.File(name), "{}"));
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{name});
  ASSERT_TRUE(WriteTextFile(dir.File(name), "[]"));
  EXPECT_EQ(ReadFile(dir.File(name)), "[]");
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{name});
}

std::string Reason(const std::string& path, const char* reason) {
  return "cannot write result file \"" + path + "\": " + reason;
}

// Paths that cannot be a file: false, one line with the path and the reason,
// and nothing on disk changes.
TEST(WriteTextFile, RefusedPathsCreateNothing) {
  TempDir dir;
  WriteFile(dir.File("notes.txt"), "keep me");
  ASSERT_EQ(mkdir(dir.File("results").c_str(), 0777), 0);
  struct Case {
    std::string path;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {dir.File("missing/output.json"), "No such file or directory"},
      {dir.File("missing/deeper/output.json"), "No such file or directory"},
      {dir.File("results"), "Is a directory"},
      {dir.File("results/"), "Is a directory"},
      {dir.File("notes.txt/output.json"), "Not a directory"},
      {"", "No such file or directory"},
  };
  for (const Case& c : cases) {
    std::string failure;
    EXPECT_FALSE(WriteTextFile(c.path, "{\"records\":[]}", &failure)) << c.path;
    EXPECT_EQ(failure, Reason(c.path, c.reason));
    EXPECT_EQ(failure.find('\n'), std::string::npos);
    EXPECT_EQ(ListDirectory(dir.path()), (std::vector<std::string>{"notes.txt", "results"}))
        << c.path;
    EXPECT_EQ(ListDirectory(dir.File("results")), std::vector<std::string>{}) << c.path;
    EXPECT_EQ(ReadFile(dir.File("notes.txt")), "keep me");
    EXPECT_FALSE(WriteTextFile(c.path, "{}")) << "without a failure text: " << c.path;
  }
}

// Runs WriteTextFile(path, text) in a child process whose files may not grow
// beyond limit bytes (RLIMIT_FSIZE, with SIGXFSZ ignored so the write fails
// with EFBIG instead of killing the process). Nothing but writing the
// temporary file can hit that limit, so this makes the write fail after the
// temporary file exists, whoever runs the test (root included). Gives the
// child's result and its failure text.
bool WriteWithFileSizeLimit(const std::string& path, const std::string& text, rlim_t limit,
                            std::string* failure) {
  int channel[2];
  if (pipe(channel) != 0) return true;
  const pid_t pid = fork();
  if (pid == 0) {
    close(channel[0]);
    if (!LimitFileSize(limit)) _exit(2);
    std::string reason;
    const bool written = WriteTextFile(path, text, &reason);
    const std::string report = (written ? "1" : "0") + reason;
    if (write(channel[1], report.data(), report.size()) != static_cast<ssize_t>(report.size())) {
      _exit(3);
    }
    _exit(0);
  }
  close(channel[1]);
  const std::string report = ReadToEnd(channel[0]);
  close(channel[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  if (report.empty()) return true;
  *failure = report.substr(1);
  return report[0] == '1';
}

TEST(WriteTextFile, AnExistingResultSurvivesAFailedWrite) {
  TempDir dir;
  const std::string path = dir.File("output.json");
  const std::string previous = "{\"records\":[],\"ellipsoidparam\":{}}";
  WriteFile(path, previous);
  std::string failure;
  EXPECT_FALSE(WriteWithFileSizeLimit(path, std::string(8192, ' '), 1024, &failure));
  EXPECT_EQ(failure, Reason(path, "File too large"));
  EXPECT_EQ(ReadFile(path), previous);
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"output.json"});
}

TEST(WriteTextFile, AFailedWriteLeavesNoFileBehind) {
  TempDir dir;
  const std::string path = dir.File("output.json");
  std::string failure;
  EXPECT_FALSE(WriteWithFileSizeLimit(path, std::string(8192, ' '), 1024, &failure));
  EXPECT_EQ(failure, Reason(path, "File too large"));
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{});
  // Within the limit the same child succeeds.
  EXPECT_TRUE(WriteWithFileSizeLimit(path, std::string(1000, ' '), 1024, &failure));
  EXPECT_EQ(ReadFile(path), std::string(1000, ' '));
}

// A device is written directly, and its failures are failures too.
TEST(WriteTextFile, DevicesAreWrittenDirectly) {
  std::string failure;
  EXPECT_TRUE(WriteTextFile("/dev/null", "{}", &failure));
  if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  EXPECT_FALSE(WriteTextFile("/dev/full", "{}", &failure));
  EXPECT_EQ(failure, Reason("/dev/full", "No space left on device"));
}

TEST(WriteTextFile, AFifoIsWrittenDirectly) {
  TempDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // With a reader already there, opening the FIFO for writing does not block.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(WriteTextFile(fifo, "{\"records\":[]}"));
  char got[64] = {};
  EXPECT_EQ(read(reader, got, sizeof got - 1), 14);
  close(reader);
  EXPECT_STREQ(got, "{\"records\":[]}");
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"pipe"});
}

// A replacement written piece by piece reaches a FIFO, a descriptor or a
// device only at Commit, and not at all when it is abandoned; the pieces
// beyond what is held in memory wait in a temporary file that leaves no
// trace.
TEST(FileReplacement, HoldsEverythingButAStagedFileUntilCommit) {
  TempDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string piece(1 << 20, 'x');
  const std::size_t pieces = FileReplacement::kHeldInMemory / piece.size() + 3;
  char got[16];
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "abandoned");
    FileReplacement file;
    ASSERT_TRUE(file.Open(fifo));
    for (std::size_t k = 0; k < pieces; ++k) ASSERT_TRUE(file.Write(piece.data(), piece.size()));
    EXPECT_EQ(read(reader, got, sizeof got), -1);  // nothing has come
    EXPECT_EQ(errno, EAGAIN);
    if (!commit) {
      file.Abandon();
      EXPECT_EQ(read(reader, got, sizeof got), 0);  // the writer went, and nothing came
      continue;
    }
    // The reader drains the FIFO while Commit fills it.
    std::size_t total = 0;
    const pid_t child = fork();
    if (child == 0) _exit(file.Commit() ? 0 : 1);
    for (;;) {
      std::vector<char> buffer(1 << 16);
      const ssize_t n = read(reader, buffer.data(), buffer.size());
      if (n > 0) {
        total += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EAGAIN) {
        if (total == pieces * piece.size()) break;
        usleep(1000);
        continue;
      }
      break;
    }
    EXPECT_EQ(WaitForProgram(child), 0);
    EXPECT_EQ(total, pieces * piece.size());
  }
  close(reader);
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"pipe"});
}

TEST(FileReplacement, AStagedFileIsUntouchedUntilCommit) {
  TempDir dir;
  WriteFile(dir.File("out.csv"), "old");
  {
    FileReplacement file;
    ASSERT_TRUE(file.Open(dir.File("out.csv")));
    ASSERT_TRUE(file.Write("new", 3));
    EXPECT_EQ(ReadFile(dir.File("out.csv")), "old");
  }  // abandoned
  EXPECT_EQ(ReadFile(dir.File("out.csv")), "old");
  FileReplacement file;
  ASSERT_TRUE(file.Open(dir.File("out.csv")));
  ASSERT_TRUE(file.Write("ne", 2));
  ASSERT_TRUE(file.CommitWith("w", 1));
  EXPECT_EQ(ReadFile(dir.File("out.csv")), "new");
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"out.csv"});
}

// A symbolic link stays a link; what it points at receives the text.
TEST(WriteTextFile, ASymbolicLinkIsWrittenThrough) {
  TempDir dir;
  WriteFile(dir.File("real.json"), "old");
  ASSERT_EQ(symlink("real.json", dir.File("link.json").c_str()), 0);
  ASSERT_TRUE(WriteTextFile(dir.File("link.json"), "{}"));
  EXPECT_EQ(ReadFile(dir.File("real.json")), "{}");
  struct stat st;
  ASSERT_EQ(lstat(dir.File("link.json").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ListDirectory(dir.path()), (std::vector<std::string>{"link.json", "real.json"}));
}

// WriteTextFile("/dev/stdout", text) in a child whose standard output is the
// file or pipe given; true when the child reported success.
bool WriteToStandardOutput(int standardOutput, const std::string& text) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (dup2(standardOutput, 1) < 0) _exit(2);
    _exit(WriteTextFile("/dev/stdout", text) ? 0 : 1);
  }
  return WaitForProgram(pid) == 0;
}

std::vector<std::string> StrayNamesInDev() {
  std::vector<std::string> stray;
  for (const std::string& name : ListDirectory("/dev")) {
    if (name.rfind("stdout.", 0) == 0) stray.push_back(name);
  }
  return stray;
}

TEST(WriteTextFile, StandardOutputIsWrittenDirectly) {
  const std::string text = "{\"records\":[],\"ellipsoidparam\":{}}";
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  EXPECT_TRUE(WriteToStandardOutput(channel[1], text));
  close(channel[1]);
  const std::string got = ReadToEnd(channel[0]);
  close(channel[0]);
  EXPECT_EQ(got, text);

  // Standard output redirected to a file: the file gets the text, and
  // /dev/stdout itself is left alone (a link to the descriptor, not a file to
  // be replaced).
  TempDir dir;
  const int file = open(dir.File("captured").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  EXPECT_TRUE(WriteToStandardOutput(file, text));
  close(file);
  EXPECT_EQ(ReadFile(dir.File("captured")), text);
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"captured"});
  struct stat st;
  ASSERT_EQ(lstat("/dev/stdout", &st), 0);
  EXPECT_FALSE(S_ISREG(st.st_mode));
  EXPECT_EQ(StrayNamesInDev(), std::vector<std::string>{});
}

}  // namespace

namespace {

TEST(DescriptorNamedBy, KnowsTheSpellingsOfOpenDescriptors) {
  struct Case {
    std::string path;
    int descriptor;
  };
  const std::vector<Case> cases = {
      {"/dev/stdin", 0},
      {"/dev/stdout", 1},
      {"/dev/stderr", 2},
      {"/dev/fd/1", 1},
      {"/dev/fd/17", 17},
      {"/proc/self/fd/2", 2},
      {"/proc/thread-self/fd/5", 5},
      {"/proc/" + std::to_string(getpid()) + "/fd/4", 4},
      {"//dev//stdout", 1},
      {"/dev/./stdout", 1},
      {"/dev/stdout/", 1},
      {"/dev/fd/", -1},
      {"/dev/fd/1x", -1},
      {"/dev/fd/-1", -1},
      {"/dev/stdoutx", -1},
      {"/dev/null", -1},
      {"/proc/1/fd/1", getpid() == 1 ? 1 : -1},  // another process's
      {"output.json", -1},
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(DescriptorNamedBy(c.path), c.descriptor) << c.path;

  TempDir dir;
  ASSERT_EQ(symlink("/dev/stdout", dir.File("out").c_str()), 0);
  ASSERT_EQ(symlink("out", dir.File("again").c_str()), 0);
  ASSERT_EQ(symlink("/proc/self/fd/2", dir.File("err").c_str()), 0);
  EXPECT_EQ(DescriptorNamedBy(dir.File("out")), 1);
  EXPECT_EQ(DescriptorNamedBy(dir.File("again")), 1);
  EXPECT_EQ(DescriptorNamedBy(dir.File("err")), 2);
}

TEST(WriteTextFile, ALinkLoopIsRefused) {
  TempDir dir;
  ASSERT_EQ(symlink("b", dir.File("a").c_str()), 0);
  ASSERT_EQ(symlink("a", dir.File("b").c_str()), 0);
  std::string failure;
  EXPECT_FALSE(WriteTextFile(dir.File("a"), "{}", &failure));
  EXPECT_EQ(failure, Reason(dir.File("a"), "Too many levels of symbolic links"));
  EXPECT_EQ(ListDirectory(dir.path()), (std::vector<std::string>{"a", "b"}));
}

// The same write in a child whose open(O_TMPFILE) fails, as on a file system
// without unnamed files: the named temporary file is used, and removed after
// a failure.
TEST(WriteTextFile, WithoutUnnamedFilesANamedTemporaryServes) {
  TempDir dir;
  const std::string path = dir.File("output.json");
  WriteFile(path, "old");
  const pid_t pid = fork();
  if (pid == 0) {
    if (!RefuseUnnamedFiles()) _exit(3);
    const int fd = open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd >= 0 || errno != EOPNOTSUPP) _exit(4);
    if (!WriteTextFile(path, "{\"new\":1}")) _exit(5);
    if (!LimitFileSize(1024)) _exit(6);
    std::string failure;
    if (WriteTextFile(path, std::string(8192, ' '), &failure)) _exit(7);
    _exit(failure == Reason(path, "File too large") ? 0 : 8);
  }
  const int status = WaitForProgram(pid);
  if (status == 3) GTEST_SKIP() << "no seccomp filter here";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(path), "{\"new\":1}");
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"output.json"});
}

TEST(WriteTextFile, StandardOutputAppendsWhenItWasOpenedToAppend) {
  TempDir dir;
  WriteFile(dir.File("log"), "before\n");
  const int file = open(dir.File("log").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(file, 0);
  EXPECT_TRUE(WriteToStandardOutput(file, "{}"));
  EXPECT_TRUE(WriteToStandardOutput(file, "[]"));
  close(file);
  EXPECT_EQ(ReadFile(dir.File("log")), "before\n{}[]");
}

// A child prints, then asks whether standard output took it; gives the
// failure line it got ("" when it was written).
std::string StandardOutputFailure(int standardOutput, const char* printed) {
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(channel[0]);
    if (standardOutput >= 0) {
      dup2(standardOutput, 1);
    } else {
      close(1);
    }
    std::fputs(printed, stdout);
    std::string failure;
    if (StandardOutputWritten(&failure)) failure.clear();
    if (write(channel[1], failure.data(), failure.size()) < 0) _exit(2);
    _exit(0);
  }
  close(channel[1]);
  const std::string failure = ReadToEnd(channel[0]);
  close(channel[0]);
  WaitForProgram(pid);
  return failure;
}

TEST(StandardOutputWritten, TellsWhenWhatWasPrintedIsLost) {
  TempDir dir;
  const int file = open(dir.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  EXPECT_EQ(StandardOutputFailure(file, "deltaz:0.001\n"), "");
  close(file);
  EXPECT_EQ(ReadFile(dir.File("out")), "deltaz:0.001\n");
  EXPECT_EQ(StandardOutputFailure(-1, "deltaz:0.001\n"),
            "cannot write standard output: Bad file descriptor");
  if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_EQ(StandardOutputFailure(full, "deltaz:0.001\n"),
            "cannot write standard output: No space left on device");
  EXPECT_EQ(StandardOutputFailure(full, ""), "");  // nothing printed, nothing lost
  close(full);
}

}  // namespace
