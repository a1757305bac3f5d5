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

// Writes every byte of text to fd, going on after short writes. Gives 0, or
// the errno of the write that failed.
int WriteAll(int fd, const std::string& text) {
  const char* next = text.data();
  std::size_t left = text.size();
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

// Writes text to a temporary file in the directory of path and renames it
// over path, so path holds either its old content or all of text, never a
// part. An existing file keeps its permission bits (and is refused when it
// may not be written, as opening it would be); a new one gets those of any
// newly created file. On failure the temporary file is removed. Gives 0 or
// the errno of the step that failed.
int ReplaceFile(const std::string& path, const std::string& text,
                const struct stat* existing) {
  if (existing != nullptr && ::access(path.c_str(), W_OK) != 0) return errno;

  std::string temporary = TemporaryTemplate(path);
  const int fd = ::mkstemp(&temporary[0]);
  if (fd < 0) return errno;

  const mode_t mode = existing != nullptr
                          ? static_cast<mode_t>(existing->st_mode & 0777)
                          : NewFileMode();
  int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
  if (error == 0) error = WriteAll(fd, text);
  const int closeError = Close(fd);
  if (error == 0) error = closeError;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  return error;
}

// Opens path for writing (created when missing, truncated when a file) and
// writes text to it. Used for what cannot be replaced by renaming: devices,
// FIFOs and symbolic links (renaming would replace the link itself).
int WriteInPlace(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return errno;
  const int error = WriteAll(fd, text);
  const int closeError = Close(fd);
  return error != 0 ? error : closeError;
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
  int error = 0;
  struct stat target;
  if (path.empty()) {
    error = ENOENT;
  } else if (::lstat(path.c_str(), &target) != 0) {
    // Nothing there yet (or not reachable: creating the temporary file
    // reports why).
    error = ReplaceFile(path, text, nullptr);
  } else if (S_ISREG(target.st_mode)) {
    error = ReplaceFile(path, text, &target);
  } else {
    error = WriteInPlace(path, text);
  }
  if (error == 0) return true;
  if (failure != nullptr) *failure = FailureLine(fileKind, path, error);
  return false;
}

}  // namespace quorvin
