#include "results/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace quorvin {

namespace {

const char kDefaultFileName[] = "output.json";

std::string FailureLine(const char* fileKind, const std::string& path,
                        int error) {
  return std::string("cannot write ") + fileKind + " \"" + path +
         "\": " + std::strerror(error);
}

// Writes every byte of data to fd, going on after short writes. Gives 0, or
// the errno of the write that failed.
int WriteAll(int fd, const char* data, std::size_t size) {
  const char* next = data;
  std::size_t left = size;
  while (left > 0) {
    const ssize_t written = ::write(fd, next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Closes fd; a failed close can mean the data never reached the file.
int Close(int fd) { return ::close(fd) == 0 ? 0 : errno; }

// The permission bits a newly created file gets from open(): 0666 less the
// process's file-creation mask.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// mkstemp template for the temporary file beside path: path + ".XXXXXX", its
// last component shortened when needed so that the name stays within the
// file system's name length.
std::string TemporaryTemplate(const std::string& path) {
  static const char kSuffix[] = ".XXXXXX";
  const std::size_t suffixLength = sizeof kSuffix - 1;
  const std::string::size_type slash = path.rfind('/');
  const std::string::size_type nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string name = path.substr(nameStart);
  if (name.size() > NAME_MAX - suffixLength) name.resize(NAME_MAX - suffixLength);
  return path.substr(0, nameStart) + name + kSuffix;
}

}  // namespace

std::string OutputDirectoryOf(const char* argv0) {
  if (argv0 == nullptr) return std::string();
  // Compatibility: only the backslash separates (see docs/compatibility.md).
  const char* lastBackslash = std::strrchr(argv0, '\\');
  if (lastBackslash == nullptr) return std::string();
  return std::string(argv0, static_cast<std::size_t>(lastBackslash - argv0) + 1);
}

std::string ResultFilePath(const std::string& outputDirectory,
                           const std::string& outputFlag) {
  // Compatibility: the flag is the whole path, never joined to the directory.
  if (!outputFlag.empty()) return outputFlag;
  return outputDirectory + kDefaultFileName;
}

bool WriteTextFile(const std::string& path, const std::string& text,
                   std::string* failure, const char* fileKind) {
  FileReplacement file;
  return file.Open(path, failure, fileKind) &&
         file.Write(text.data(), text.size(), failure) && file.Commit(failure);
}

FileReplacement::~FileReplacement() { Abandon(); }

bool FileReplacement::Fail(int error, std::string* failure) {
  if (failure != nullptr) *failure = FailureLine(fileKind_, path_, error);
  Abandon();
  return false;
}

bool FileReplacement::Open(const std::string& path, std::string* failure,
                           const char* fileKind) {
  Abandon();
  path_ = path;
  fileKind_ = fileKind;
  if (path.empty()) return Fail(ENOENT, failure);
  struct stat target;
  const bool exists = ::lstat(path.c_str(), &target) == 0;
  if (exists && !S_ISREG(target.st_mode)) {
    // A device, FIFO or symbolic link: renaming would replace the link
    // itself, or cannot be done; open it and write to it directly.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd_ < 0) return Fail(errno, failure);
    return true;
  }
  // A regular file or nothing yet (or not reachable: creating the temporary
  // file reports why). An existing file keeps its permission bits (and is
  // refused when it may not be written, as opening it would be); a new one
  // gets those of any newly created file.
  if (exists && ::access(path.c_str(), W_OK) != 0) return Fail(errno, failure);
  std::string temporary = TemporaryTemplate(path);
  const int fd = ::mkstemp(&temporary[0]);
  if (fd < 0) return Fail(errno, failure);
  fd_ = fd;
  temporary_ = temporary;
  const mode_t mode = exists ? static_cast<mode_t>(target.st_mode & 0777) : NewFileMode();
  if (::fchmod(fd_, mode) != 0) return Fail(errno, failure);
  return true;
}

bool FileReplacement::Write(const char* data, std::size_t size, std::string* failure) {
  if (fd_ < 0) return Fail(EBADF, failure);
  const int error = WriteAll(fd_, data, size);
  if (error != 0) return Fail(error, failure);
  return true;
}

bool FileReplacement::Commit(std::string* failure) {
  if (fd_ < 0) return Fail(EBADF, failure);
  const int closeError = Close(fd_);
  fd_ = -1;
  if (closeError != 0) return Fail(closeError, failure);
  if (!temporary_.empty()) {
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) return Fail(errno, failure);
    temporary_.clear();
  }
  return true;
}

void FileReplacement::Abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace quorvin
