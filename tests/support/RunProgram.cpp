#include "support/RunProgram.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    for (const std::string& name : ListDirectory(path)) RemoveTree(path + "/" + name);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// A new file for a child's output; not inherited by children except through
// dup2, which clears close-on-exec on the copy.
int CreateCaptureFile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  return fd;
}

}  // namespace

pid_t StartProgram(const ProgramLaunch& launch) {
  std::vector<char*> argv;
  for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid != 0) return pid;
  for (int fd : launch.closeInChild) close(fd);
  const int in = launch.in >= 0 ? launch.in : open("/dev/null", O_RDONLY);
  if (in < 0 || dup2(in, 0) < 0) _exit(126);
  if (launch.out >= 0 && dup2(launch.out, 1) < 0) _exit(126);
  if (launch.err >= 0 && dup2(launch.err, 2) < 0) _exit(126);
  if (chdir(launch.cwd.c_str()) != 0) _exit(126);
  if (launch.fileSizeLimit != RLIM_INFINITY && !LimitFileSize(launch.fileSizeLimit)) {
    _exit(126);
  }
  if (launch.program.find('/') == std::string::npos) {
    execvp(launch.program.c_str(), argv.data());
  } else {
    execve(launch.program.c_str(), argv.data(), environ);
  }
  _exit(127);
}

int WaitForProgram(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProgramResult RunProgram(const ProgramLaunch& launch) {
  // Output goes to files rather than pipes, so a large output can never
  // block the child.
  TempDir capture;
  const std::string outPath = capture.File("stdout");
  const std::string errPath = capture.File("stderr");
  ProgramLaunch collected = launch;
  collected.out = CreateCaptureFile(outPath);
  collected.err = CreateCaptureFile(errPath);
  ProgramResult result;
  try {
    result.status = WaitForProgram(StartProgram(collected));
  } catch (...) {
    close(collected.out);
    close(collected.err);
    throw;
  }
  close(collected.out);
  close(collected.err);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

ProgramResult RunProgram(const std::string& binary,
                         const std::vector<std::string>& args,
                         const std::string& cwd) {
  ProgramLaunch launch;
  // The binary is always a path here, never looked up on PATH: a bare name
  // means the file of that name in cwd.
  launch.program = binary.find('/') == std::string::npos ? "./" + binary : binary;
  launch.argv = args;
  launch.cwd = cwd;
  return RunProgram(launch);
}

bool LimitFileSize(rlim_t bytes) {
  signal(SIGXFSZ, SIG_IGN);
  const struct rlimit limit = {bytes, bytes};
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorvin-test-XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() { RemoveTree(path_); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ReadToEnd(int fd) {
  std::string text;
  char chunk[4096];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) text.append(chunk, static_cast<size_t>(got));
  }
  return text;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}
