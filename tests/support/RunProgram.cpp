/*
 * Starts programs as child processes under conditions a test chooses, then collects their results
 * or watches them as they run. StartProgram forks and prepares the child from a ProgramLaunch,
 * WaitForProgram reaps it, and RunProgram joins both with capture files in a TempDir. A traced
 * child goes through RunUntilWritingTemporary, which leaves it stopped just before a chosen write,
 * for Detach or a signal to follow. A child can be reaped only once, so use a single final wait
 * for each pid. The remaining helpers read, write, list and copy files.
 */
#include "support/RunProgram.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

// Uses lstat so that a symbolic link to a directory is unlinked and its target left alone.
// Contents go before the directory itself, because rmdir removes only empty directories.
void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    for (const std::string& name : ListDirectory(path)) RemoveTree(path + "/" + name);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// A new file for a child's output; not inherited by children except through
// dup2, which clears close-on-exec on the copy.
int CreateCaptureFile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  return fd;
}

}  // namespace

// Returns in the parent as soon as the fork is done. Later failures show only in the child's exit
// status: 126 when preparing it failed, 127 when the program could not be executed.
pid_t StartProgram(const ProgramLaunch& launch) {
  std::vector<char*> argv;
  for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid != 0) return pid;
  // A child that kept a copy of a pipe's write end would keep the reader from ever seeing the end
  // of the data.
  for (int fd : launch.closeInChild) close(fd);
  // Without an input of its own the child reads an immediate end of file, not the test's standard
  // input.
  const int in = launch.in >= 0 ? launch.in : open("/dev/null", O_RDONLY);
  if (in < 0 || dup2(in, 0) < 0) _exit(126);
  if (launch.out >= 0 && dup2(launch.out, 1) < 0) _exit(126);
  if (launch.err >= 0 && dup2(launch.err, 2) < 0) _exit(126);
  if (chdir(launch.cwd.c_str()) != 0) _exit(126);
  if (launch.fileSizeLimit != RLIM_INFINITY && !LimitFileSize(launch.fileSizeLimit)) {
    _exit(126);
  }
  // Groups are changed before the user: once setresuid has given up root, setgroups and setresgid
  // would be refused. An id of -1 leaves that identity as it is.
  if (launch.gid != static_cast<gid_t>(-1) &&
      (setgroups(0, nullptr) != 0 || setresgid(launch.gid, launch.gid, launch.gid) != 0)) {
    _exit(126);
  }
  if (launch.uid != static_cast<uid_t>(-1) && setresuid(launch.uid, launch.uid, launch.uid) != 0) {
    _exit(126);
  }
  // Ignored signals stay ignored across exec, so the program starts with them ignored.
  for (const int ignored : launch.ignoredSignals) {
    if (signal(ignored, SIG_IGN) == SIG_ERR) _exit(126);
  }
  // The programs speak the locale's language in its character set: a child
  // runs in the C locale, whose output the tests pin byte for byte, unless
  // the launch gives a locale of its own (then only that one counts).
  static const char* const kLocaleVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE",
                                                 "LANG"};
  bool ownLocale = false;
  for (const auto& entry : launch.environment) {
    for (const char* variable : kLocaleVariables) ownLocale = ownLocale || entry.first == variable;
  }
  // All five are cleared before the launch's own values are set. With LANG given, LC_ALL must stay
  // unset, because it would override LANG.
  for (const char* variable : kLocaleVariables) unsetenv(variable);
  if (!ownLocale && setenv("LC_ALL", "C", 1) != 0) _exit(126);
  for (const auto& [name, value] : launch.environment) {
    if (setenv(name.c_str(), value.c_str(), 1) != 0) _exit(126);
  }
  if (launch.withoutUnnamedFiles && !RefuseUnnamedFiles()) _exit(126);
  // Makes the coming exec stop the child with SIGTRAP, the first stop RunUntilWritingTemporary
  // waits for.
  if (launch.traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
  if (launch.program.find('/') == std::string::npos) {
    execvp(launch.program.c_str(), argv.data());
  } else {
    execve(launch.program.c_str(), argv.data(), environ);
  }
  // Not exit: that would run the static destructors copied from the parent, among them the one
  // that deletes the shared copies, and flush its buffered output a second time.
  _exit(127);
}

// Gives the exit status, or -1 when a signal ended the child or waiting failed.
int WaitForProgram(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProgramResult RunProgram(const ProgramLaunch& launch) {
  // Output goes to files rather than pipes, so a large output can never
  // block the child.
  TempDir capture;
  const std::string outPath = capture.File("stdout");
  const std::string errPath = capture.File("stderr");
  ProgramLaunch collected = launch;
  collected.out = CreateCaptureFile(outPath);
  collected.err = CreateCaptureFile(errPath);
  ProgramResult result;
  // StartProgram throws when fork fails, and the plain descriptors have no owner that would close
  // them.
  try {
    result.status = WaitForProgram(StartProgram(collected));
  } catch (...) {
    close(collected.out);
    close(collected.err);
    throw;
  }
  close(collected.out);
  close(collected.err);
  // Read only after the child has ended, and before capture goes out of scope and deletes both
  // files.
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

ProgramResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                         const std::string& cwd) {
  ProgramLaunch launch;
  // The binary is always a path here, never looked up on PATH: a bare name
  // means the file of that name in cwd.
  launch.program = binary.find('/') == std::string::npos ? "./" + binary : binary;
  launch.argv = args;
  launch.cwd = cwd;
  return RunProgram(launch);
}

// Makes open and openat with O_TMPFILE fail with EOPNOTSUPP, as on a file system without unnamed
// files. The filter cannot be removed and survives exec, so it belongs in the child, before exec.
bool RefuseUnnamedFiles() {
#if defined(__x86_64__)
  const unsigned int arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  const unsigned int arch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  // O_TMPFILE's own bit (it is defined together with O_DIRECTORY).
  const unsigned int tmpfileBit = 020000000;
  const unsigned int refused = SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA);
  // Arguments are 64 bits wide but the filter loads 32. On these little-endian layouts the low
  // half comes first: args starts at 16, so low(2) is 32.
  const auto low = [](int argument) {
    return static_cast<unsigned int>(offsetof(struct seccomp_data, args) + 8 * argument);
  };
  // The last two numbers of a jump say how many instructions to skip when it holds and when it
  // does not. A call other than openat skips 3: the flags load, the bit test and the refusal.
  // Loading the flags overwrites the call number, so it is loaded again before the next
  // comparison.
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      // openat(dirfd, path, flags, mode): flags is argument 2.
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low(2)),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, tmpfileBit, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, refused),
#ifdef SYS_open
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      // open(path, flags, mode): flags is argument 1.
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_open, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low(1)),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, tmpfileBit, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, refused),
#endif
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                               filter};
  // Without this, an unprivileged process may not install a filter.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

namespace {

// Whether the file behind descriptor fd of process pid is a temporary file
// of path: "<dir>/#<n> (deleted)" is how the system shows an unnamed file
// made in <dir>.
bool IsTemporaryOf(pid_t pid, unsigned long long fd, const std::string& path) {
  char link[4096];
  const std::string proc = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  const ssize_t length = readlink(proc.c_str(), link, sizeof link - 1);
  if (length <= 0) return false;
  const std::string target(link, static_cast<size_t>(length));
  // The link target is absolute with links resolved, so path has to be given in that form to
  // match.
  const std::string::size_type slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string unnamed = directory + "/#";
  const std::string deleted = " (deleted)";
  if (target.compare(0, unnamed.size(), unnamed) == 0 && target.size() > deleted.size() &&
      target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0) {
    return true;
  }
  // The other form is a named temporary with six characters after a dot: for /d/out.json,
  // /d/out.json.Ab12Cd matches and /d/out.json.tmp does not.
  const std::string named = path + ".";
  return target.size() == named.size() + 6 && target.compare(0, named.size(), named) == 0;
}

}  // namespace

// Needs a child launched with traced set. On true the child is still alive, stopped before the
// write takes effect, and status is untouched. On false status holds the exit status, or -1.
bool RunUntilWritingTemporary(pid_t pid, const std::string& path, int* status) {
  int wait = 0;
  if (waitpid(pid, &wait, 0) != pid || !WIFSTOPPED(wait)) {
    *status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    return false;
  }
  // The first option marks system call stops with 0x80, so they differ from a real SIGTRAP; the
  // second kills the child if the test process ends first.
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
  int deliver = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver))) !=
        0) {
      *status = -1;
      return false;
    }
    // Cleared so that a signal is passed on once, not at every later resume.
    deliver = 0;
    if (waitpid(pid, &wait, 0) != pid) {
      *status = -1;
      return false;
    }
    if (WIFEXITED(wait) || WIFSIGNALED(wait)) {
      *status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
      return false;
    }
    if (!WIFSTOPPED(wait)) continue;
    if (WSTOPSIG(wait) != (SIGTRAP | 0x80)) {
      deliver = WSTOPSIG(wait);  // a signal for the child: pass it on
      continue;
    }
    struct __ptrace_syscall_info info;
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) <= 0) {
      continue;
    }
    // Each call stops at entry and at exit. Only the entry carries the arguments, with the
    // descriptor first, and there nothing has been written yet.
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == SYS_write &&
        IsTemporaryOf(pid, info.entry.args[0], path)) {
      return true;
    }
  }
}

void Detach(pid_t pid) { ptrace(PTRACE_DETACH, pid, nullptr, nullptr); }

// Gives the number of the signal that ended the child, or 0. exitStatus may be null and is not
// written when a signal ended it.
int WaitForSignal(pid_t pid, int* exitStatus) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  if (WIFSIGNALED(status)) return WTERMSIG(status);
  if (exitStatus != nullptr) *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return 0;
}

// Polls every 2 ms. On false the child has been killed and reaped, and neither output is written.
// The child is checked before the deadline, so one that has already ended is still reported with a
// limit of 0.
bool WaitWithin(pid_t pid, double seconds, int* signal, int* exitStatus) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return true;
    }
    if (ended < 0 && errno != EINTR) {
      *signal = 0;
      *exitStatus = -1;
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    usleep(2000);
  }
}

// Reading "running" as a number fails, which counts as not polling. Some architectures have only
// ppoll, hence the two conditional checks.
bool WaitingInPoll(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  if (!(in >> number)) return false;
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
#ifdef SYS_ppoll
  if (number == SYS_ppoll) return true;
#endif
  return false;
}

bool WaitUntilPolling(pid_t pid) {
  // The file holds the system call's number, or "running" between calls.
  std::ifstream probe("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  if (!(probe >> first)) {
    usleep(500000);  // cannot be told here: give it time
    return false;
  }
  // 5000 rounds of 2 ms wait about ten seconds before giving up.
  for (int k = 0; k < 5000; ++k) {
    if (WaitingInPoll(pid)) return true;
    usleep(2000);
  }
  return false;
}

// With SIGXFSZ ignored, a write past the limit fails with EFBIG and does not kill the process.
// Both settings pass through exec, and the limit also covers output captured in files.
bool LimitFileSize(rlim_t bytes) {
  signal(SIGXFSZ, SIG_IGN);
  const struct rlimit limit = {bytes, bytes};
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// An empty TMPDIR counts as unset. mkdtemp fills in the X's in place and makes the directory
// accessible to its owner only.
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorvin-test-XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() { RemoveTree(path_); }

namespace {

// Whether every user may pass through each directory on the way to path
// (path included).
bool ReachableByEveryone(const std::string& path) {
  // For /var/tmp it checks /var and then /var/tmp. One directory without the execute bit for
  // others is enough to fail.
  if (path.empty() || path[0] != '/') return false;
  std::string::size_type end = 0;
  while (end != std::string::npos) {
    end = path.find('/', end + 1);
    const std::string ancestor = path.substr(0, end == std::string::npos ? path.size() : end);
    struct stat st;
    if (stat(ancestor.empty() ? "/" : ancestor.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || (st.st_mode & S_IXOTH) == 0) return false;
  }
  return true;
}

// The directory of the copies, removed with them when the process ends.
class SharedCopies {
 public:
  // Takes the first base that others can reach and where a directory can be made. mkdtemp gives
  // mode 0700, so the chmod is what lets other users in.
  SharedCopies() {
    std::vector<std::string> bases;
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir) {
      bases.push_back(tmpdir);
    }
    bases.push_back("/tmp");
    bases.push_back("/var/tmp");
    for (const std::string& base : bases) {
      if (!ReachableByEveryone(base)) continue;
      std::string pattern = base + "/quorvin-shared-XXXXXX";
      if (mkdtemp(&pattern[0]) == nullptr) continue;
      if (chmod(pattern.c_str(), 0755) != 0) {
        rmdir(pattern.c_str());
        continue;
      }
      path_ = pattern;
      return;
    }
    throw std::runtime_error("no temporary directory that every user can reach");
  }
  ~SharedCopies() { RemoveTree(path_); }

  // Each path is copied once and the same copy is returned afterwards, so later changes to the
  // source are not picked up.
  std::string CopyOf(const std::string& path) {
    const auto found = copies_.find(path);
    if (found != copies_.end()) return found->second;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot read " + path);
    // A folder per copy keeps the file's own name (argument zero may be
    // taken from it) without clashes.
    const std::string folder = path_ + "/" + std::to_string(copies_.size());
    const std::string::size_type slash = path.rfind('/');
    const std::string copy =
        folder + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
    // The umask can remove bits from mkdir's mode, so chmod sets them again.
    if (mkdir(folder.c_str(), 0755) != 0 || chmod(folder.c_str(), 0755) != 0) {
      throw std::runtime_error("cannot make " + folder);
    }
    {
      // The inner scope closes the copy before it is handed out: Linux refuses to execute a file
      // that is still open for writing.
      std::ifstream in(path, std::ios::binary);
      std::ofstream out(copy, std::ios::binary | std::ios::trunc);
      out << in.rdbuf();
      if (!in || !out) throw std::runtime_error("cannot copy " + path + " to " + copy);
    }
    // The owner's execute bit decides for everyone: a program becomes 0755, other files 0644.
    if (chmod(copy.c_str(), (st.st_mode & S_IXUSR) ? 0755 : 0644) != 0) {
      throw std::runtime_error("cannot make " + copy + " readable");
    }
    copies_[path] = copy;
    return copy;
  }

 private:
  std::string path_;
  std::map<std::string, std::string> copies_;
};

}  // namespace

// Lets a child running as another user reach a file that lies in private directories. The
// directory is made on the first call and shared by the whole process.
std::string CopyForEveryone(const std::string& path) {
  static SharedCopies copies;
  return copies.CopyOf(path);
}

// A file that cannot be opened gives the same empty string as an empty one; FileExists tells them
// apart.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Blocks until every write end is closed. An interrupted read is retried; any other error ends the
// loop and returns what has arrived.
std::string ReadToEnd(int fd) {
  std::string text;
  char chunk[4096];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) text.append(chunk, static_cast<size_t>(got));
  }
  return text;
}

// lstat does not follow links, so a dangling symbolic link counts as existing.
bool FileExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Sorted because readdir promises no order. A directory that cannot be opened gives an empty list.
std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}
