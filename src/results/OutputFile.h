// Where the result document goes, how a file is written so that nothing that
// was there is lost or corrupted, and the check of standard output at the
// end of a run.
#ifndef QUORVIN_RESULTS_OUTPUTFILE_H_
#define QUORVIN_RESULTS_OUTPUTFILE_H_

#include <cstddef>
#include <memory>
#include <string>

namespace quorvin {

// The default output directory: argument zero up to and including its last
// backslash (no other character counts as a separator), or the empty text when
// it holds none. A null argument zero gives the empty text.
std::string OutputDirectoryOf(const char* argv0);

// The result file's path: outputFlag when it is not empty, otherwise the
// output directory followed by "output.json".
std::string ResultFilePath(const std::string& outputDirectory,
                           const std::string& outputFlag);

// The descriptor that path names when it names one that is already open:
// /dev/stdin, /dev/stdout, /dev/stderr (0, 1, 2), /dev/fd/N and
// /proc/self/fd/N (also /proc/thread-self/fd/N and /proc/<this process's
// id>/fd/N), spelled with repeated slashes or "." components or not, or a
// symbolic link (chain) that leads to one of these. -1 for any other path.
int DescriptorNamedBy(const std::string& path);

// Writes exactly the bytes of text to path, so that what was there is never
// lost or left corrupted:
//  - A path that names an open descriptor (DescriptorNamedBy) is written
//    through that descriptor: nothing is reopened or truncated, so
//    "--output=/dev/stdout >> log" appends to the log.
//  - A regular file, or a missing one, is replaced atomically: the text goes
//    to a temporary file in the same directory, is flushed to the disk, and
//    is renamed over the path, so the path holds either its old content or
//    all of text. The temporary file is unnamed (O_TMPFILE, linked in only
//    when complete) where the file system supports that, so even SIGKILL
//    leaves nothing behind (save in the instant between giving a complete
//    replacement its temporary name and the rename); elsewhere it is named
//    path + ".XXXXXX". SIGINT,
//    SIGTERM and SIGHUP are held while a temporary file exists, and one that
//    arrives makes the write stop, remove its temporary file and then take
//    effect. A replaced file keeps its permission bits and, where the
//    process may set them, its owner and group; a new one gets 0666 less the
//    umask. An existing file that may not be written is refused, as opening
//    it would be.
//  - A symbolic link (chain) is followed, and its final target replaced or
//    created the same way, in the target's directory; the link stays.
//  - When no temporary file can be made beside an existing, writable file
//    (its directory may not be written, or a sticky directory keeps the file
//    from being renamed over), the file is written in place instead and
//    *warning (when given) says so in one line:
//      warning: result file "shared/output.json" is written in place, not
//      atomically: no temporary file can be put beside it (Permission denied)
//  - Devices and FIFOs are opened and written in place.
// Returns true when the whole text was written and the file closed;
// otherwise false, with *failure (when given) set to one line naming the kind
// of file, the path and the system's reason, e.g.
//   cannot write result file "out/output.json": No such file or directory
bool WriteTextFile(const std::string& path, const std::string& text,
                   std::string* failure = nullptr,
                   const char* fileKind = "result file",
                   std::string* warning = nullptr);

// A file written piece by piece and put in place whole at the end, for output
// too large to hold in memory: WriteTextFile's contract (which is Open, one
// Write and Commit), spread over any number of Writes. Until Commit a regular
// file (or a missing path) keeps its old content; a replacement destroyed or
// abandoned before Commit leaves no trace, and SIGINT, SIGTERM and SIGHUP are
// held meanwhile (one that arrives makes the next Write fail, and takes
// effect once the temporary file is gone). Open descriptors, devices and
// FIFOs are written as the pieces come.
class FileReplacement {
 public:
  FileReplacement();
  ~FileReplacement();  // abandons an uncommitted file
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Starts the replacement of path. False, with *failure as WriteTextFile
  // words it, when the file cannot be created; *warning when it will be
  // written in place.
  bool Open(const std::string& path, std::string* failure = nullptr,
            const char* fileKind = "result file", std::string* warning = nullptr);
  // Appends bytes. False, with *failure, when they could not be written; the
  // replacement is then abandoned.
  bool Write(const char* data, std::size_t size, std::string* failure = nullptr);
  // Puts the file in place. False, with *failure, when that failed; the
  // target then keeps its old content.
  bool Commit(std::string* failure = nullptr, std::string* warning = nullptr);
  // Drops what was written: the temporary file is removed (a descriptor,
  // device or FIFO keeps what reached it).
  void Abandon();

 private:
  enum class Mode;
  struct State;
  bool Fail(int error, std::string* failure);
  void InPlaceWarning(int reason, std::string* warning) const;
  int OverwriteFromTemporary();

  std::string path_;       // as given
  std::string target_;     // a regular file's path, links followed
  std::string temporary_;  // a named temporary file, while one exists
  const char* fileKind_ = "result file";
  int fd_ = -1;
  Mode mode_{};
  std::size_t written_ = 0;
  std::unique_ptr<State> state_;
};

// Flushes standard output (the C stream and std::cout) and tells whether
// everything written to it during the run reached it. false, with *failure
// set to one line such as
//   cannot write standard output: No space left on device
// when a write failed now, or
//   cannot write standard output: a write to it failed, so part of what the
//   run printed is lost
// when one failed earlier (its reason is not kept).
bool StandardOutputWritten(std::string* failure);

}  // namespace quorvin

#endif  // QUORVIN_RESULTS_OUTPUTFILE_H_
