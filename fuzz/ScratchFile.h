// The file a whole-run fuzzer has its run write, and reading it back.
#ifndef QUORVIN_FUZZ_SCRATCHFILE_H_
#define QUORVIN_FUZZ_SCRATCHFILE_H_

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// name in a fresh directory under /tmp, made on each call; a fuzzer keeps
// the one path for the whole process.
inline std::string ScratchPath(const char* name) {
  char pattern[] = "/tmp/quorvin-fuzz-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (dir == nullptr) std::abort();
  return std::string(dir) + "/" + name;
}

// Everything in the file at path; aborts (a fuzzing failure) when the run
// did not leave it there.
inline std::string ReadWrittenFile(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) std::abort();
  std::string text;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  return text;
}

#endif  // QUORVIN_FUZZ_SCRATCHFILE_H_
