/*
 * Tells whether two paths lead to one file and uses that to refuse a run whose outputs would
 * collide. OutputClash takes the outputs in order, holds each against the inputs and then against
 * the outputs before it, and returns the message for the first clash. SameFile compares what
 * exists by device and inode, and falls back on resolved paths so that outputs not yet created can
 * be compared too.
 */
#include "results/RunFiles.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <memory>

#include "results/OutputFile.h"
#include "text/Terminal.h"
#include "text/Translate.h"

namespace quorvin {

namespace {

// The working directory, or the empty text when it cannot be told.
std::string WorkingDirectory() {
  // Given a null buffer, getcwd allocates one with malloc, hence free as the deleter.
  std::unique_ptr<char, decltype(&::free)> cwd(::getcwd(nullptr, 0), &::free);
  return cwd ? std::string(cwd.get()) : std::string();
}

// path made absolute, with repeated slashes and "." components dropped and
// its directory resolved where that directory exists.
std::string Absolute(const std::string& path) {
  std::string full = !path.empty() && path[0] == '/' ? path : WorkingDirectory() + "/" + path;
  std::string tidy;
  std::string::size_type start = 0;
  while (start <= full.size()) {
    std::string::size_type end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(start, end - start);
    // A ".." is kept, because after a symbolic link it cannot be dropped by text alone; realpath
    // below settles those in the directory part.
    if (!part.empty() && part != ".") tidy += "/" + part;
    start = end + 1;
  }
  if (tidy.empty()) return "/";
  const std::string::size_type slash = tidy.rfind('/');
  // "/data/./out//a.txt" has become "/data/out/a.txt" and gives "/data/out". Only the directory is
  // resolved, since realpath fails on a file that does not exist yet.
  const std::string directory = slash == 0 ? "/" : tidy.substr(0, slash);
  char resolved[PATH_MAX];
  if (::realpath(directory.c_str(), resolved) == nullptr) return tidy;
  // A root directory becomes empty, or "/a.txt" would come out as "//a.txt".
  const std::string base = std::string(resolved) == "/" ? "" : resolved;
  return base + tidy.substr(slash);
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa, sb;
  const bool aExists = ::stat(a.c_str(), &sa) == 0;
  const bool bExists = ::stat(b.c_str(), &sb) == 0;
  if (aExists && bExists) {
    if (S_ISCHR(sa.st_mode) || S_ISCHR(sb.st_mode)) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  // Reached when at least one is missing: "out.json" and "./out.json" still match before either is
  // created.
  return Absolute(a) == Absolute(b);
}

std::string OutputClash(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs) {
  // A role such as "the flag file" is marked with N_ where it is written.
  const auto named = [](const RunFile& file) {
    return Msg("{role} \"{file}\"")
        .With("role", MsgText(file.role))
        .With("file", FromTerminal(file.path));
  };
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const RunFile& output = outputs[k];
    if (output.path.empty()) continue;
    for (const RunFile& input : inputs) {
      if (!SameFile(output.path, input.path)) continue;
      struct stat st;
      // The exemption needs a regular file; a named pipe given as both input and output is still
      // refused.
      if (input.mayBeItsOwnOutput && ::stat(input.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        continue;
      }
      return Msg("{output} names the same file as {input}: an output may not replace one of "
                 "the run's inputs; nothing written")
          .With("output", named(output))
          .With("input", named(input))
          .Translated();
    }
    for (std::size_t j = 0; j < k; ++j) {
      const RunFile& earlier = outputs[j];
      if (earlier.path.empty()) continue;
      // Asked before SameFile, because standard output and standard error redirected to one file
      // share an inode and would otherwise clash.
      if (DescriptorNamedBy(output.path) >= 0 && DescriptorNamedBy(earlier.path) >= 0) continue;
      if (!SameFile(output.path, earlier.path)) continue;
      return Msg("{output} names the same file as {earlier}: each output needs a file of its "
                 "own; nothing written")
          .With("output", named(output))
          .With("earlier", named(earlier))
          .Translated();
    }
  }
  return std::string();
}

}  // namespace quorvin
