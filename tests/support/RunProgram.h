// Runs a program as a child process in a given directory and collects its
// standard output, standard error and exit status, for end-to-end tests.
#ifndef QUORVIN_TESTS_SUPPORT_RUNPROGRAM_H_
#define QUORVIN_TESTS_SUPPORT_RUNPROGRAM_H_

#include <string>
#include <vector>

struct ProgramResult {
  int status = -1;  // exit status as the shell sees it (0..255), -1 if killed
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};

// Starts binary with the argument vector args (args[0] is argument zero and
// need not name the binary) in directory cwd, standard input from /dev/null,
// and waits for it.
ProgramResult RunProgram(const std::string& binary,
                         const std::vector<std::string>& args,
                         const std::string& cwd);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The whole content of a file, or the empty text when it cannot be read.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
// The names in a directory, sorted, without "." and "..".
std::vector<std::string> ListDirectory(const std::string& path);

#endif  // QUORVIN_TESTS_SUPPORT_RUNPROGRAM_H_
