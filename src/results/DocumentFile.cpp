#include "results/DocumentFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvin {

namespace {

// Closes the descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool ReadDocumentFile(const std::string& path, const std::string& what, std::string* text,
                      std::string* error) {
  const auto refuse = [&](const std::string& reason) {
    *error = "cannot read " + what + " \"" + path + "\": " + reason;
    return false;
  };
  // O_NONBLOCK: opening a FIFO must not wait for a writer; the descriptor's
  // kind is then checked before anything is read.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return refuse(std::strerror(errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return refuse(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return refuse(std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) {
    return refuse("not a regular file (a " + what + " must be a regular file of at most 1 GiB)");
  }
  const std::string tooLarge = " bytes, more than the 1 GiB a " + what + " may hold";
  if (static_cast<std::uint64_t>(st.st_size) > kDocumentFileLimit) {
    return refuse(std::to_string(st.st_size) + tooLarge);
  }
  std::string content;
  content.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return refuse(std::strerror(errno));
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
    // A file that grows while it is read is held to the same limit.
    if (content.size() > kDocumentFileLimit) {
      return refuse("more than the 1 GiB a " + what + " may hold");
    }
  }
  *text = std::move(content);
  return true;
}

}  // namespace quorvin
