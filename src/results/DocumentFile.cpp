#include "results/DocumentFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "text/Terminal.h"
#include "text/Translate.h"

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
  // what is marked with N_ where it is written.
  const auto refuse = [&](const Message& reason) {
    *error = Msg("cannot read {what} \"{file}\": {reason}")
                 .With("what", MsgText(what))
                 .With("file", FromTerminal(path))
                 .With("reason", reason)
                 .Translated();
    return false;
  };
  const auto system = [](int errnum) { return Verbatim(SystemErrorText(errnum)); };
  // O_NONBLOCK: opening a FIFO must not wait for a writer; the descriptor's
  // kind is then checked before anything is read.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return refuse(system(errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return refuse(system(errno));
  if (S_ISDIR(st.st_mode)) return refuse(system(EISDIR));
  if (!S_ISREG(st.st_mode)) {
    return refuse(Msg("not a regular file (a {what} must be a regular file of at most 1 GiB)")
                      .With("what", MsgText(what)));
  }
  if (static_cast<std::uint64_t>(st.st_size) > kDocumentFileLimit) {
    return refuse(Msg("{size} bytes, more than the 1 GiB a {what} may hold")
                      .With("size", std::to_string(st.st_size))
                      .With("what", MsgText(what)));
  }
  std::string content;
  content.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return refuse(system(errno));
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
    // A file that grows while it is read is held to the same limit.
    if (content.size() > kDocumentFileLimit) {
      return refuse(Msg("more than the 1 GiB a {what} may hold").With("what", MsgText(what)));
    }
  }
  *text = std::move(content);
  return true;
}

}  // namespace quorvin
