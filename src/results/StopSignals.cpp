#include "results/StopSignals.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace quorvin {

namespace {

constexpr int kStopping[] = {SIGINT, SIGTERM, SIGHUP};

// How long one wait lasts when no signal descriptor could be made: the
// pending signals are looked at between waits.
constexpr int kPollMilliseconds = 20;

}  // namespace

sigset_t StoppingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kStopping) {
    struct sigaction current;
    if (::sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
        current.sa_handler == SIG_IGN) {
      continue;
    }
    sigaddset(&set, signal);
  }
  return set;
}

StopSignals::StopSignals() : watched_(StoppingSignals()) {
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &watched_, &previous);
  sigemptyset(&blocked_);
  for (const int signal : kStopping) {
    if (sigismember(&watched_, signal) == 1 && sigismember(&previous, signal) != 1) {
      sigaddset(&blocked_, signal);
    }
  }
  signalFd_ = ::signalfd(-1, &watched_, SFD_NONBLOCK | SFD_CLOEXEC);
}

StopSignals::~StopSignals() {
  if (signalFd_ >= 0) ::close(signalFd_);
  ::pthread_sigmask(SIG_UNBLOCK, &blocked_, nullptr);
}

int StopSignals::Arrived() {
  if (arrived_ != 0) return arrived_;
  sigset_t pending;
  if (::sigpending(&pending) != 0) return 0;
  for (const int signal : kStopping) {
    if (sigismember(&watched_, signal) == 1 && sigismember(&pending, signal) == 1) {
      // Taken, so that it does not act when the signals are unblocked.
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, signal);
      const struct timespec now = {0, 0};
      if (::sigtimedwait(&one, nullptr, &now) == signal) {
        arrived_ = signal;
        return arrived_;
      }
    }
  }
  return 0;
}

int StopSignals::WaitFor(int fd, short events) {
  for (;;) {
    if (const int signal = Arrived()) return signal;
    struct pollfd watch[2] = {{fd, events, 0}, {signalFd_, POLLIN, 0}};
    const nfds_t count = signalFd_ >= 0 ? 2 : 1;
    const int ready = ::poll(watch, count, signalFd_ >= 0 ? -1 : kPollMilliseconds);
    if (ready < 0 && errno != EINTR) return 0;  // the read or write says why
    if (ready > 0 && watch[0].revents != 0) {
      // Ready, but a signal that came with it still wins.
      if (const int signal = Arrived()) return signal;
      return 0;
    }
  }
}

void EndBySignal(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace quorvin
