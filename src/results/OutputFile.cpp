#include "results/OutputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <vector>

#include "results/StopSignals.h"
#include "text/Terminal.h"
#include "text/Translate.h"

namespace quorvin {

namespace {

const char kDefaultFileName[] = "output.json";

// Writes go out in pieces of this size, so that a held signal is acted on
// soon after it arrives.
const std::size_t kWriteChunk = std::size_t{1} << 20;
// A staged file's pieces are sent on to the disk every so many bytes.
const std::size_t kWriteBackStep = std::size_t{8} << 20;

// Symbolic links followed before the path counts as a loop, as the system's
// own limit.
const int kMaxLinks = 40;

// fileKind is marked with N_ where it is written ("result file").
std::string FailureLine(const char* fileKind, const std::string& path, int error) {
  return Msg("cannot write {kind} \"{file}\": {error}")
      .With("kind", MsgText(fileKind))
      .With("file", FromTerminal(path))
      .With("error", SystemErrorText(error))
      .Translated();
}

// Holds the stopping signals (StoppingSignals: SIGINT, SIGTERM and SIGHUP,
// less those the process was told to ignore) for its lifetime. One that
// arrives meanwhile stays pending, Arrived() tells so, and it takes effect
// when the holder goes, after the caller has removed what it must not leave
// behind; signals held already before (by a StopSignals, say) stay held, and
// their owner takes them.
class HeldSignals {
 public:
  HeldSignals() : held_(StoppingSignals()) {
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &held_, &previous);
    sigemptyset(&added_);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      if (sigismember(&held_, signal) == 1 && sigismember(&previous, signal) != 1) {
        sigaddset(&added_, signal);
      }
    }
  }
  ~HeldSignals() { ::pthread_sigmask(SIG_UNBLOCK, &added_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  bool Arrived() const {
    sigset_t pending;
    if (::sigpending(&pending) != 0) return false;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      if (sigismember(&pending, signal) == 1 && sigismember(&held_, signal) == 1) return true;
    }
    return false;
  }

 private:
  sigset_t held_;   // the stopping signals
  sigset_t added_;  // those this holder blocked
};

// Lets the stopping signals act while it lasts (a write into a pipe or a
// terminal may wait for its reader, and must not outlast a Ctrl-C).
class UnheldSignals {
 public:
  UnheldSignals() {
    const sigset_t stopping = StoppingSignals();
    sigset_t previous;
    ::pthread_sigmask(SIG_UNBLOCK, &stopping, &previous);
    sigemptyset(&released_);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      if (sigismember(&stopping, signal) == 1 && sigismember(&previous, signal) == 1) {
        sigaddset(&released_, signal);
      }
    }
  }
  ~UnheldSignals() { ::pthread_sigmask(SIG_BLOCK, &released_, nullptr); }
  UnheldSignals(const UnheldSignals&) = delete;
  UnheldSignals& operator=(const UnheldSignals&) = delete;

 private:
  sigset_t released_;
};

// Writes every byte of text to fd from its current offset, going on after
// short writes and interruptions. When signals is given, stops between
// pieces once a held signal has arrived and gives EINTR. Gives 0, or the
// errno of the write that failed.
int WriteAll(int fd, const char* data, std::size_t size, const HeldSignals* signals = nullptr) {
  const char* next = data;
  std::size_t left = size;
  while (left > 0) {
    if (signals != nullptr && signals->Arrived()) return EINTR;
    const std::size_t piece = left < kWriteChunk ? left : kWriteChunk;
    const ssize_t written = ::write(fd, next, piece);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A descriptor left non-blocking by whoever opened it: wait for room.
        struct pollfd room = {fd, POLLOUT, 0};
        ::poll(&room, 1, -1);
        continue;
      }
      return errno;
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Closes fd; a failed close can mean the data never reached the file.
int Close(int fd) { return ::close(fd) == 0 ? 0 : errno; }

// Flushes fd's data to the disk. File systems that cannot (EINVAL) have
// nothing to flush.
int Sync(int fd) {
  if (::fsync(fd) == 0 || errno == EINVAL) return 0;
  return errno;
}

// The permission bits a newly created file gets from open(): 0666 less the
// process's file-creation mask.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// The directory part of path: "." for a bare name, "/" for a name in the root.
std::string DirectoryOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// path + "." + six random letters and digits, its last component shortened
// when needed so that the name stays within the file system's name length.
std::string TemporaryName(const std::string& path) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::size_t suffixLength = 7;
  const std::string::size_type slash = path.rfind('/');
  const std::string::size_type nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string name = path.substr(nameStart);
  if (name.size() > NAME_MAX - suffixLength) name.resize(NAME_MAX - suffixLength);
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Without the kernel's randomness the process id and the clock still
    // differ between runs; a clash only costs another try.
    const unsigned long mix = static_cast<unsigned long>(::getpid()) * 2654435761UL ^
                              static_cast<unsigned long>(::time(nullptr));
    for (std::size_t k = 0; k < sizeof random; ++k) {
      random[k] = static_cast<unsigned char>(mix >> (8 * k));
    }
  }
  std::string suffix = ".";
  for (const unsigned char r : random) suffix += kLetters[r % (sizeof kLetters - 1)];
  return path.substr(0, nameStart) + name + suffix;
}

// Collapses repeated slashes and "." components ("//dev/./stdout" is
// "/dev/stdout"); ".." is left alone.
std::string Tidied(const std::string& path) {
  std::string tidy;
  std::string::size_type start = 0;
  while (start <= path.size()) {
    std::string::size_type end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (!tidy.empty() || path[0] == '/') tidy += '/';
      tidy += part;
    }
    start = end + 1;
  }
  return tidy.empty() && !path.empty() && path[0] == '/' ? "/" : tidy;
}

// Digits only, as a descriptor number; -1 otherwise.
int DescriptorNumber(const std::string& digits) {
  if (digits.empty() || digits.size() > 9) return -1;
  int n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The descriptor a tidied absolute path names by its spelling alone.
int DescriptorSpelledBy(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  const std::string ownProcess = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (const std::string& prefix : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                    std::string("/proc/thread-self/fd/"), ownProcess}) {
    if (path.compare(0, prefix.size(), prefix) == 0) {
      return DescriptorNumber(path.substr(prefix.size()));
    }
  }
  return -1;
}

// Where a path leads once its symbolic links are followed.
struct Target {
  int descriptor = -1;  // >= 0: the path names this open descriptor
  std::string path;     // otherwise the final path, which is no link
  bool exists = false;  // and whether something stands there
  struct stat status;   // what, when it exists
  int error = 0;        // nonzero: the path cannot be followed
};

Target Follow(const std::string& path) {
  Target target;
  std::string current = path;
  for (int hops = 0;; ++hops) {
    target.descriptor = DescriptorSpelledBy(Tidied(current));
    if (target.descriptor >= 0) return target;
    if (hops > kMaxLinks) {
      target.error = ELOOP;
      return target;
    }
    if (::lstat(current.c_str(), &target.status) != 0) {
      if (errno != ENOENT) target.error = errno;
      target.path = current;
      return target;
    }
    if (!S_ISLNK(target.status.st_mode)) {
      target.path = current;
      target.exists = true;
      return target;
    }
    std::vector<char> buffer(static_cast<std::size_t>(PATH_MAX) + 1);
    const ssize_t length = ::readlink(current.c_str(), buffer.data(), buffer.size());
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) {
      target.error = length < 0 ? errno : ENAMETOOLONG;
      return target;
    }
    const std::string link(buffer.data(), static_cast<std::size_t>(length));
    if (link.empty()) {
      target.error = ENOENT;
      return target;
    }
    current = link[0] == '/' || current.find('/') == std::string::npos
                  ? link
                  : DirectoryOf(current) + "/" + link;
  }
}

// A replaced file's owner and group, as far as the process may set them: a
// process that may not give the file away still keeps its group when it is
// a member of that group.
void KeepOwner(int fd, const struct stat& existing) {
  if (existing.st_uid == ::geteuid() && existing.st_gid == ::getegid()) return;
  if (::fchown(fd, existing.st_uid, existing.st_gid) == 0) return;
  if (::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) == 0) return;
}

// The system cannot make an unnamed file in that directory.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Gives the unnamed file fd the name `name` (EEXIST when that is taken).
// Linux 6.10 and later link a descriptor for the process that opened it;
// earlier kernels only for a privileged process, and answer ENOENT to any
// other, which then links it through its /proc path (a slower look-up).
int LinkUnnamed(int fd, const std::string& name) {
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  const int error = errno;
  if (error != ENOENT) return error;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

}  // namespace

std::string OutputDirectoryOf(const char* argv0) {
  if (argv0 == nullptr) return std::string();
  // Compatibility: only the backslash separates (see docs/compatibility.md).
  const char* lastBackslash = std::strrchr(argv0, '\\');
  if (lastBackslash == nullptr) return std::string();
  return std::string(argv0, static_cast<std::size_t>(lastBackslash - argv0) + 1);
}

std::string ResultFilePath(const std::string& outputDirectory, const std::string& outputFlag) {
  // Compatibility: the flag is the whole path, never joined to the directory.
  if (!outputFlag.empty()) return outputFlag;
  return outputDirectory + kDefaultFileName;
}

int DescriptorNamedBy(const std::string& path) {
  if (path.empty()) return -1;
  return Follow(path).descriptor;
}

// How a FileReplacement writes: through an open descriptor, into a device
// or FIFO, over an existing file in place, or staged in a temporary file
// (unnamed, or named) that replaces the target at the end.
enum class FileReplacement::Mode { kNone, kDescriptor, kDevice, kOverwrite, kStaged };

// What a staged or overwriting replacement holds while it lasts.
struct FileReplacement::State {
  HeldSignals held;  // before any temporary file exists, released after
  bool existed = false;
  struct stat existing;
};

namespace {

// The directory a held output waits in once it outgrows memory: $TMPDIR
// when set, otherwise /tmp.
std::string HoldingDirectory() {
  const char* directory = std::getenv("TMPDIR");
  return directory != nullptr && directory[0] != '\0' ? directory : "/tmp";
}

// Whether writes to fd are thrown away (/dev/null): nothing there to keep
// whole.
bool Discards(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 &&
         minor(st.st_rdev) == 3;
}

bool IsRegularFile(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Pieces held back until Commit: in memory first, then in an unnamed
// temporary file of the holding directory.
struct FileReplacement::Held {
  std::string memory;
  int fd = -1;
  std::string directory;  // where the temporary file is, or was to be made

  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (fd >= 0) ::close(fd);
  }

  // 0, or the errno of the failed step.
  int Append(const char* data, std::size_t size) {
    if (fd < 0 && memory.size() + size <= kHeldInMemory) {
      memory.append(data, size);
      return 0;
    }
    if (fd < 0) {
      directory = HoldingDirectory();
      fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
      if (fd < 0 && NoUnnamedFiles(errno)) {
        // Named only for the moment between making it and unlinking it.
        std::string name = directory + "/quorvin-held-XXXXXX";
        fd = ::mkostemp(&name[0], O_CLOEXEC);
        if (fd >= 0) ::unlink(name.c_str());
      }
      if (fd < 0) return errno;
      const int error = WriteAll(fd, memory.data(), memory.size());
      std::string().swap(memory);
      if (error != 0) return error;
    }
    return WriteAll(fd, data, size);
  }

  // Copies everything held to out, from the start. 0, or the errno; *fromHold
  // tells whether reading the held pieces back failed.
  int CopyTo(int out, bool* fromHold) {
    *fromHold = false;
    if (fd < 0) return WriteAll(out, memory.data(), memory.size());
    if (::lseek(fd, 0, SEEK_SET) != 0) {
      *fromHold = true;
      return errno;
    }
    std::vector<char> buffer(kWriteChunk);
    for (;;) {
      const ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        *fromHold = true;
        return errno;
      }
      if (got == 0) return 0;
      const int error = WriteAll(out, buffer.data(), static_cast<std::size_t>(got));
      if (error != 0) return error;
    }
  }
};

FileReplacement::FileReplacement() = default;
FileReplacement::~FileReplacement() { Abandon(); }

bool FileReplacement::Fail(int error, std::string* failure) {
  Abandon();
  if (failure != nullptr) {
    *failure = standardOutput_ ? Msg("cannot write standard output: {error}")
                                     .With("error", SystemErrorText(error))
                                     .Translated()
                               : FailureLine(fileKind_, path_, error);
  }
  return false;
}

bool FileReplacement::FailHolding(int error, std::string* failure) {
  const std::string directory = held_ ? held_->directory : HoldingDirectory();
  Abandon();
  if (failure != nullptr) {
    *failure =
        (standardOutput_ ? Msg("cannot write standard output: it is held in a temporary file in "
                               "\"{directory}\" until it is complete, and that failed: {error} "
                               "(TMPDIR chooses another directory)")
                         : Msg("cannot write {kind} \"{file}\": it is held in a temporary file in "
                               "\"{directory}\" until it is complete, and that failed: {error} "
                               "(TMPDIR chooses another directory)")
                               .With("kind", MsgText(fileKind_))
                               .With("file", FromTerminal(path_)))
            .With("directory", FromTerminal(directory))
            .With("error", SystemErrorText(error))
            .Translated();
  }
  return false;
}

bool FileReplacement::Open(const std::string& path, std::string* failure, const char* fileKind,
                           std::string* warning) {
  Abandon();
  path_ = path;
  fileKind_ = fileKind;
  standardOutput_ = false;
  written_ = 0;
  writtenBack_ = 0;
  if (path.empty()) return Fail(ENOENT, failure);
  const Target target = Follow(path);
  if (target.descriptor >= 0) {
    if (::fcntl(target.descriptor, F_GETFD) == -1) return Fail(EBADF, failure);
    // What the program printed there itself comes first.
    if (target.descriptor == 1) std::fflush(stdout);
    if (target.descriptor == 2) std::fflush(stderr);
    fd_ = target.descriptor;
    mode_ = Mode::kDescriptor;
    if (!Discards(fd_)) held_ = std::make_unique<Held>();
    return true;
  }
  if (target.error != 0) return Fail(target.error, failure);
  if (target.exists && S_ISDIR(target.status.st_mode)) return Fail(EISDIR, failure);
  if (target.exists && !S_ISREG(target.status.st_mode)) {
    fd_ = ::open(target.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return Fail(errno, failure);
    mode_ = Mode::kDevice;
    if (!Discards(fd_)) held_ = std::make_unique<Held>();
    return true;
  }

  // A regular file or nothing yet, followed through its links.
  target_ = target.path;
  if (target.exists && ::access(target_.c_str(), W_OK) != 0) return Fail(errno, failure);
  state_ = std::make_unique<State>();
  state_->existed = target.exists;
  if (target.exists) state_->existing = target.status;
  const mode_t mode =
      target.exists ? static_cast<mode_t>(target.status.st_mode & 0777) : NewFileMode();
  int fd = ::open(DirectoryOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 && NoUnnamedFiles(errno)) {
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      temporary_ = TemporaryName(target_);
      fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) temporary_.clear();
  }
  if (fd < 0) {
    const int error = errno;
    if (!(target.exists && (error == EACCES || error == EPERM))) return Fail(error, failure);
    // No temporary file beside an existing, writable file: written in place,
    // once everything has been held back.
    fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return Fail(errno, failure);
    fd_ = fd;
    mode_ = Mode::kOverwrite;
    held_ = std::make_unique<Held>();
    InPlaceWarning(error, warning);
    return true;
  }
  fd_ = fd;
  mode_ = Mode::kStaged;
  if (target.exists) KeepOwner(fd_, target.status);
  if (::fchmod(fd_, mode) != 0) return Fail(errno, failure);
  return true;
}

bool FileReplacement::OpenStandardOutput(std::string* failure) {
  Abandon();
  path_ = "/dev/stdout";
  fileKind_ = N_("standard output");
  standardOutput_ = true;
  written_ = 0;
  if (::fcntl(STDOUT_FILENO, F_GETFD) == -1) return Fail(EBADF, failure);
  std::fflush(stdout);
  fd_ = STDOUT_FILENO;
  mode_ = Mode::kDescriptor;
  if (!Discards(fd_)) held_ = std::make_unique<Held>();
  return true;
}

void FileReplacement::InPlaceWarning(int reason, std::string* warning) const {
  if (warning == nullptr) return;
  *warning = Msg("warning: {kind} \"{file}\" is written in place, not atomically: no "
                 "temporary file can be put beside it ({error})")
                 .With("kind", MsgText(fileKind_))
                 .With("file", FromTerminal(path_))
                 .With("error", SystemErrorText(reason))
                 .Translated();
}

bool FileReplacement::Write(const char* data, std::size_t size, std::string* failure) {
  if (fd_ < 0) return Fail(EBADF, failure);
  if (state_ && state_->held.Arrived()) return Fail(EINTR, failure);
  if (held_) {
    const int error = held_->Append(data, size);
    if (error != 0) return FailHolding(error, failure);
    written_ += size;
    return true;
  }
  const int error = WriteAll(fd_, data, size, state_ ? &state_->held : nullptr);
  if (error != 0) return Fail(error, failure);
  written_ += size;
  if (mode_ == Mode::kStaged && written_ - writtenBack_ >= kWriteBackStep) {
    // Started on its way to the disk now, while the next pieces are made;
    // Commit's fsync still waits for all of it.
    ::sync_file_range(fd_, static_cast<off_t>(writtenBack_),
                      static_cast<off_t>(written_ - writtenBack_), SYNC_FILE_RANGE_WRITE);
    writtenBack_ = written_;
  }
  return true;
}

bool FileReplacement::WritesAsItGoes() const {
  return fd_ >= 0 && !held_ &&
         (mode_ == Mode::kStaged || mode_ == Mode::kDescriptor || mode_ == Mode::kDevice);
}

int FileReplacement::Deliver(int fd, const char* data, std::size_t size) {
  // A file is copied whole, with the stopping signals held; a pipe or
  // terminal may wait for its reader, so a Ctrl-C acts at once there.
  std::unique_ptr<UnheldSignals> unheld;
  if (mode_ != Mode::kOverwrite && !IsRegularFile(fd)) unheld = std::make_unique<UnheldSignals>();
  int error = 0;
  if (held_) {
    bool fromHold = false;
    error = held_->CopyTo(fd, &fromHold);
    if (error != 0 && fromHold) return -error;
  }
  if (error == 0 && size > 0) error = WriteAll(fd, data, size);
  return error;
}

bool FileReplacement::Commit(std::string* failure, std::string* warning) {
  return CommitWith(nullptr, 0, failure, warning);
}

bool FileReplacement::CommitWith(const char* data, std::size_t size, std::string* failure,
                                 std::string* warning) {
  if (fd_ < 0) return Fail(EBADF, failure);
  int error = 0;
  switch (mode_) {
    case Mode::kDescriptor:
    case Mode::kDevice: {
      if (fd_ == 1) std::fflush(stdout);
      if (fd_ == 2) std::fflush(stderr);
      error = Deliver(fd_, data, size);
      if (mode_ == Mode::kDevice) {
        const int closeError = Close(fd_);
        if (error == 0) error = closeError;
      }
      fd_ = -1;  // a descriptor is not ours to close
      mode_ = Mode::kNone;
      if (error < 0) return FailHolding(-error, failure);
      if (error != 0) return Fail(error, failure);
      held_.reset();
      return true;
    }
    case Mode::kOverwrite:
      // From the start, then cut to the new length: never truncated to
      // nothing first. A signal that came before the copy began stops it.
      if (state_->held.Arrived()) error = EINTR;
      if (error == 0) error = Deliver(fd_, data, size);
      if (error < 0) return FailHolding(-error, failure);
      if (error == 0 && ::ftruncate(fd_, static_cast<off_t>(written_ + size)) != 0) error = errno;
      if (error == 0) error = Sync(fd_);
      break;
    case Mode::kStaged:
      if (size > 0) error = WriteAll(fd_, data, size, &state_->held);
      if (error == 0) written_ += size;
      if (error == 0) error = Sync(fd_);
      // A signal that came while the file was written or flushed stops the
      // replacement before the file is given a name.
      if (error == 0 && state_->held.Arrived()) error = EINTR;
      if (error == 0 && temporary_.empty()) {
        // A new file appears whole under its own name at once; an existing
        // one is replaced through a temporary name.
        error = state_->existed ? EEXIST : LinkUnnamed(fd_, target_);
        if (error == EEXIST) {
          error = 0;
          for (int attempt = 0; attempt < 100; ++attempt) {
            temporary_ = TemporaryName(target_);
            error = LinkUnnamed(fd_, temporary_);
            if (error != EEXIST) break;
          }
          if (error != 0) temporary_.clear();
        }
      }
      break;
    case Mode::kNone:
      return Fail(EBADF, failure);
  }
  const int closeError = Close(fd_);
  fd_ = -1;
  if (error == 0) error = closeError;
  if (error == 0 && !temporary_.empty() && state_->held.Arrived()) error = EINTR;
  if (error == 0 && !temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = errno;
    if (state_->existed && (error == EPERM || error == EACCES)) {
      // A sticky directory keeps other users' files from being replaced:
      // the text goes over the file in place after all.
      const int reason = error;
      error = OverwriteFromTemporary();
      ::unlink(temporary_.c_str());
      temporary_.clear();
      if (error == 0) InPlaceWarning(reason, warning);
    }
  }
  if (error != 0) return Fail(error, failure);
  if (!temporary_.empty()) temporary_.clear();
  mode_ = Mode::kNone;
  held_.reset();
  state_.reset();
  return true;
}

int FileReplacement::OverwriteFromTemporary() {
  const int from = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return errno;
  const int to = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
  if (to < 0) {
    const int error = errno;
    ::close(from);
    return error;
  }
  std::vector<char> buffer(kWriteChunk);
  int error = 0;
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) break;
    error = WriteAll(to, buffer.data(), static_cast<std::size_t>(got));
    if (error != 0) break;
  }
  if (error == 0 && ::ftruncate(to, static_cast<off_t>(written_)) != 0) error = errno;
  if (error == 0) error = Sync(to);
  const int closeError = Close(to);
  ::close(from);
  return error != 0 ? error : closeError;
}

void FileReplacement::Abandon() {
  if (fd_ >= 0 && mode_ != Mode::kDescriptor) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  mode_ = Mode::kNone;
  held_.reset();
  state_.reset();  // a signal held meanwhile takes effect now
}

bool WriteTextFile(const std::string& path, const std::string& text, std::string* failure,
                   const char* fileKind, std::string* warning) {
  FileReplacement file;
  return file.Open(path, failure, fileKind, warning) &&
         file.CommitWith(text.data(), text.size(), failure, warning);
}

std::string InPlaceWindowNote() {
  return Tr(
      "; the output is complete before it is copied over the old file, so only a crash "
      "during that copy can leave the file part old, part new");
}

bool StandardOutputWritten(std::string* failure) {
  // The C stream first: std::cout writes through it, and its flush would
  // otherwise be the one that fails, with the reason lost.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = flushed ? 0 : errno;
  std::cout.flush();
  if (flushed && !std::ferror(stdout) && std::cout.good()) return true;
  if (failure != nullptr) {
    // A pipe whose reader has gone (a pipe into head) says so when asked.
    struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
    const bool readerGone =
        error == EPIPE || (error == 0 && ::poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0);
    *failure = Msg("cannot write standard output: {error}")
                   .With("error", readerGone   ? Msg("Broken pipe (its reader closed it before "
                                                       "the run ended)")
                                  : error != 0 ? Verbatim(SystemErrorText(error))
                                               : Msg("a write to it failed, so part of what the "
                                                     "run printed is lost"))
                   .Translated();
  }
  return false;
}

void KeepRunningWhenStandardOutputCloses() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace quorvin
