// The durable floor of bench/whole_run.py's start-up comparison: a static C
// program that replaces a 4 KB file as safely as Quorvin replaces its result
// document (src/results/OutputFile.cpp): an unnamed temporary file in the
// file's directory (O_TMPFILE), the text written and flushed to the disk
// (fsync), linked under a temporary name, renamed over the file. What any
// program that writes such a file safely cannot go below on the machine.
//
// Usage: durable_floor FILE (default output.json in the current directory)
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>

int main(int argc, char** argv) {
  const char* target = argc > 1 ? argv[1] : "output.json";
  char directory[4096] = ".";
  if (const char* slash = strrchr(target, '/')) {
    const size_t length = static_cast<size_t>(slash - target);
    if (length > 0 && length < sizeof directory) {
      memcpy(directory, target, length);
      directory[length] = '\0';
    }
  }
  char text[4096];
  for (size_t i = 0; i < sizeof text; ++i) text[i] = i % 64 == 63 ? '\n' : 'a' + i % 26;

  const int fd = open(directory, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) {
    perror("durable_floor: open");
    return 1;
  }
  if (write(fd, text, sizeof text) != static_cast<ssize_t>(sizeof text) || fsync(fd) != 0) {
    perror("durable_floor: write");
    return 1;
  }
  char temporary[4200];
  snprintf(temporary, sizeof temporary, "%s/.durable-floor-%d", directory,
           static_cast<int>(getpid()));
  if (linkat(fd, "", AT_FDCWD, temporary, AT_EMPTY_PATH) != 0) {
    // Kernels before 6.10 link a descriptor only for a privileged process.
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, self, AT_FDCWD, temporary, AT_SYMLINK_FOLLOW) != 0) {
      perror("durable_floor: linkat");
      return 1;
    }
  }
  if (close(fd) != 0 || rename(temporary, target) != 0) {
    perror("durable_floor: rename");
    unlink(temporary);
    return 1;
  }
  return 0;
}
