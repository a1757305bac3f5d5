// Running programs as child processes for end-to-end tests: a launch with
// chosen argument zero, working directory, standard descriptors and file-size
// limit (bytes); a run to the end with its output collected; and scratch
// directories and whole-file helpers for what the programs leave behind.
#ifndef QUORVIN_TESTS_SUPPORT_RUNPROGRAM_H_
#define QUORVIN_TESTS_SUPPORT_RUNPROGRAM_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct ProgramResult {
  int status = -1;  // exit status as the shell sees it (0..255), -1 if killed
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};

// One child process to start. A program without a slash is looked up on
// PATH; a relative path is taken from cwd.
struct ProgramLaunch {
  std::string program;
  std::vector<std::string> argv;         // argv[0] is argument zero and need not name the program
  std::string cwd;                       // the child's working directory
  int in = -1;                           // descriptor for standard input; -1: /dev/null
  int out = -1;                          // descriptor for standard output; -1: the parent's
  int err = -1;                          // descriptor for standard error; -1: the parent's
  rlim_t fileSizeLimit = RLIM_INFINITY;  // longest file the child may write, in bytes
  std::vector<int> closeInChild;         // descriptors the child must not hold (a pipe's other end)
  uid_t uid = static_cast<uid_t>(-1);    // run as this user (and gid), no other groups; needs root
  gid_t gid = static_cast<gid_t>(-1);
  // open(O_TMPFILE) fails with EOPNOTSUPP in the child, as on a file system
  // without unnamed files (a seccomp filter, kept across exec).
  bool withoutUnnamedFiles = false;
  // The child is traced by its parent (PTRACE_TRACEME) and stops at exec.
  bool traced = false;
  // Signals the child starts with ignored (as under nohup), and variables
  // set in its environment (NAME, value). The child runs in the C locale
  // (LC_ALL=C, no LANGUAGE, LANG or other LC_ variable) unless these name a
  // locale variable: then those given alone choose its locale.
  std::vector<int> ignoredSignals;
  std::vector<std::pair<std::string, std::string>> environment;
};

// Forks and execs launch without waiting; gives the child's process id. The
// child exits with 126 when its set-up fails, 127 when exec does; throws
// std::runtime_error when fork fails.
pid_t StartProgram(const ProgramLaunch& launch);

// Waits for the child process pid (from StartProgram or fork); gives its exit
// status, -1 when it was killed or is no child of this process.
int WaitForProgram(pid_t pid);

// Runs launch to its end with standard output and error collected in files
// outside its working directory (launch.out and launch.err are not used).
ProgramResult RunProgram(const ProgramLaunch& launch);

// Starts binary with the argument vector args (args[0] is argument zero and
// need not name the binary) in directory cwd, standard input from /dev/null,
// and waits for it.
ProgramResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                         const std::string& cwd);

// Makes open(O_TMPFILE) fail with EOPNOTSUPP for the calling process and
// whatever it executes (a seccomp filter; no new privileges either). False
// when the filter cannot be installed.
bool RefuseUnnamedFiles();

// Lets the traced child pid (started with traced = true, now stopped at its
// exec) run until it enters a write(2) to a temporary file of `path`: an
// unnamed file in path's directory, or a file named path + ".XXXXXX". The
// child is then held at that call's entry; true. False when it ended first
// (it is then reaped; *status gets its exit status, -1 if killed).
bool RunUntilWritingTemporary(pid_t pid, const std::string& path, int* status);

// Lets a traced child run on untraced.
void Detach(pid_t pid);

// Waits for the child pid; gives the signal that ended it, or 0 when it
// exited (*exitStatus, when given, is then its status).
int WaitForSignal(pid_t pid, int* exitStatus = nullptr);

// Waits at most `seconds` for the child pid: true once it ended, with the
// signal that ended it (0 when it exited) in *signal and its exit status in
// *exitStatus. False when it is still running then: it is killed (SIGKILL)
// and reaped, so that a hang fails a test rather than stopping it.
bool WaitWithin(pid_t pid, double seconds, int* signal, int* exitStatus);

// Whether process pid is waiting in poll(2) (or ppoll), as a program does
// while it waits for input; false when that cannot be told.
bool WaitingInPoll(pid_t pid);

// Waits (up to 10 s) until process pid waits in poll: true, or false when it
// did not (or that cannot be told; after waiting half a second).
bool WaitUntilPolling(pid_t pid);

// Files the calling process writes may not grow beyond bytes; SIGXFSZ is
// ignored (also across exec), so a longer write fails with EFBIG instead of
// killing the process. False when the limit cannot be set.
bool LimitFileSize(rlim_t bytes);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A copy of the file at path that every user may reach and read (and run,
// when the file may be run by its owner), for a program run as another user
// (uid in ProgramLaunch): the build and source trees may lie where that user
// cannot go (a clone in a home of mode 0700). Made once per path in this
// process, in a directory of mode 0755 under the first of $TMPDIR, /tmp and
// /var/tmp that every user can reach, and removed when the process ends.
// Throws std::runtime_error when the file cannot be copied.
std::string CopyForEveryone(const std::string& path);

// The whole content of a file, byte for byte, or the empty text when it
// cannot be read.
std::string ReadFile(const std::string& path);
// Everything read from descriptor fd up to its end (for a pipe: until every
// write end is closed); fd stays open.
std::string ReadToEnd(int fd);
// Whether anything (a link included, even a dangling one) stands at path.
bool FileExists(const std::string& path);
// Creates or truncates the file at path and puts exactly text in it.
void WriteFile(const std::string& path, const std::string& text);
// The names in a directory, sorted, without "." and "..".
std::vector<std::string> ListDirectory(const std::string& path);

#endif  // QUORVIN_TESTS_SUPPORT_RUNPROGRAM_H_
