// The signals that ask a run to stop (SIGINT from the terminal, SIGTERM,
// SIGHUP when the terminal goes), held while a run has something to remove
// first, watched while it waits for input, and the end "as killed by" one of
// them once everything is tidied away. A signal the process inherited as
// ignored (nohup, a background job of a script) stays ignored: it is neither
// held nor watched.
#ifndef QUORVIN_RESULTS_STOPSIGNALS_H_
#define QUORVIN_RESULTS_STOPSIGNALS_H_

#include <signal.h>

namespace quorvin {

// SIGINT, SIGTERM and SIGHUP, less those whose disposition is SIG_IGN now.
sigset_t StoppingSignals();

// Takes the stopping signals over for its lifetime: they are blocked in the
// calling thread (and so in every thread it starts later) and taken here
// instead, so that a run can notice one between two steps, or while it waits
// for its input, and clean up before it ends (EndBySignal). Meant for the
// main thread of a program, one at a time.
class StopSignals {
 public:
  StopSignals();
  // Unblocks the signals this object blocked (not those blocked before it);
  // one that arrived and was not taken then takes effect.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The stop signal that arrived, taken from the pending ones (the first one
  // taken is kept and given again); 0 when none has. Never waits.
  int Arrived();

  // Waits until fd is ready for events (poll's POLLIN, POLLOUT) or a stop
  // signal arrives. 0 when fd is ready (or poll reports an error on it, for
  // the read or write that follows to name), otherwise the signal.
  int WaitFor(int fd, short events);

 private:
  sigset_t watched_;   // the stopping signals at construction
  sigset_t blocked_;   // those of them this object blocked
  int signalFd_ = -1;  // readable while one is pending; -1 when none could be made
  int arrived_ = 0;
};

// Ends the process as a signal's default action does (the shell sees
// 128 + signal): the default disposition restored, the signal unblocked and
// raised in this thread. Call it once everything has been cleaned up.
[[noreturn]] void EndBySignal(int signal);

}  // namespace quorvin

#endif  // QUORVIN_RESULTS_STOPSIGNALS_H_
