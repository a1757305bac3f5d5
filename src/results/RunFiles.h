// The files one run reads and writes, and the check made before it reads
// or writes any of them: no output may be one of the run's inputs (a flag
// file, a calibration, a point file), which writing it would destroy, and
// no two outputs may be one file.
#ifndef QUORVIN_RESULTS_RUNFILES_H_
#define QUORVIN_RESULTS_RUNFILES_H_

#include <string>
#include <vector>

namespace quorvin {

// A file of a run, as a message names it.
struct RunFile {
  std::string role;  // "--output", "--calibration", "the flag file" (words marked with N_), ...
  std::string path;  // as given
  // The run reads this input to its end before any output reaches a file,
  // so a regular file may be its own output (quorvin-apply's --input).
  bool mayBeItsOwnOutput = false;
};

// Whether paths a and b name one file: the same device and inode where both
// exist (symbolic links followed), the same absolute path (its directory's
// links resolved, "." and repeated slashes dropped) otherwise. A character
// device (a terminal, /dev/null) is no file to keep: never the same. Empty
// paths name nothing.
bool SameFile(const std::string& a, const std::string& b);

// The refusal, one line, when an output names the same file as an input
// (unless that input may be its own output and is a regular file) or as an
// earlier output, e.g.
//   --output "site.flags" names the same file as the flag file
//   "site.flags": an output may not replace one of the run's inputs;
//   nothing written
// empty when none does. Outputs with an empty path are skipped; so are
// outputs that are open descriptors of the process (/dev/stdout) when
// compared with each other.
std::string OutputClash(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs);

}  // namespace quorvin

#endif  // QUORVIN_RESULTS_RUNFILES_H_
