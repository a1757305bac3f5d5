// One timed run of a program, for bench/whole_run.py: starts it with
// posix_spawn, waits for it with wait4 and prints one line
//
//   <wall ns> <cpu us> <peak rss KiB> <minor faults> <exit status>
//
// The wall time runs from just before the spawn to the return of wait4, so
// it holds the program's exec, run and exit and none of the harness's own
// start. CPU is the child's user plus system time; peak RSS is the child's
// maximum resident set, which includes this small static program's pages at
// the moment of the exec (the static hello-world's figure shows how much).
//
// Usage: run_timer [-i STDIN-FILE] [-o STDOUT-FILE] [-C DIRECTORY] -- PROGRAM [ARG...]
// Standard input and output default to /dev/null; standard error is kept.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

extern char** environ;

namespace quorvin {
namespace {

long long NowNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: run_timer [-i STDIN-FILE] [-o STDOUT-FILE] [-C DIRECTORY] -- PROGRAM [ARG...]\n");
  return 2;
}

int Main(int argc, char** argv) {
  const char* input = "/dev/null";
  const char* output = "/dev/null";
  const char* directory = nullptr;
  int at = 1;
  for (; at < argc; ++at) {
    if (std::strcmp(argv[at], "--") == 0) {
      ++at;
      break;
    }
    if (at + 1 >= argc) return Usage();
    if (std::strcmp(argv[at], "-i") == 0) {
      input = argv[++at];
    } else if (std::strcmp(argv[at], "-o") == 0) {
      output = argv[++at];
    } else if (std::strcmp(argv[at], "-C") == 0) {
      directory = argv[++at];
    } else {
      return Usage();
    }
  }
  if (at >= argc) return Usage();
  if (directory != nullptr && chdir(directory) != 0) {
    std::perror(directory);
    return 2;
  }
  // Both files are opened here, before the clock starts.
  const int in = open(input, O_RDONLY | O_CLOEXEC);
  const int out = open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) {
    std::perror(in < 0 ? input : output);
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);

  const long long start = NowNanoseconds();
  pid_t child;
  const int spawned = posix_spawn(&child, argv[at], &actions, nullptr, argv + at, environ);
  if (spawned != 0) {
    std::fprintf(stderr, "%s: %s\n", argv[at], std::strerror(spawned));
    return 2;
  }
  int status = 0;
  rusage usage;
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("wait4");
    return 2;
  }
  const long long wall = NowNanoseconds() - start;

  const long long cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL +
                        usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%lld %lld %ld %ld %d\n", wall, cpu, usage.ru_maxrss, usage.ru_minflt, exitStatus);
  return 0;
}

}  // namespace
}  // namespace quorvin

int main(int argc, char** argv) { return quorvin::Main(argc, argv); }
