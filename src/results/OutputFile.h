// Where the result document goes, how a file is written so that nothing that
// was there is lost or corrupted, and the check of standard output at the
// end of a run.
#ifndef QUORVIN_RESULTS_OUTPUTFILE_H_
#define QUORVIN_RESULTS_OUTPUTFILE_H_

#include <cstddef>
#include <memory>
#include <string>

#include "text/Translate.h"

namespace quorvin {

// The default output directory: argument zero up to and including its last
// backslash (no other character counts as a separator), or the empty text when
// it holds none. A null argument zero gives the empty text.
std::string OutputDirectoryOf(const char* argv0);

// The result file's path: outputFlag when it is not empty, otherwise the
// output directory followed by "output.json".
std::string ResultFilePath(const std::string& outputDirectory, const std::string& outputFlag);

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
//    effect (one the process inherited as ignored stays ignored and changes
//    nothing). A replaced file keeps its permission bits and, where the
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
//    The stopping signals are held while it is written.
//  - Devices and FIFOs are opened and written in place.
// Returns true when the whole text was written and the file closed;
// otherwise false, with *failure (when given) set to one line naming the kind
// of file, the path and the system's reason, e.g.
//   cannot write result file "out/output.json": No such file or directory
// in the process's language (fileKind, marked with N_ where it is written,
// translated with it).
bool WriteTextFile(const std::string& path, const std::string& text, std::string* failure = nullptr,
                   const char* fileKind = N_("result file"), std::string* warning = nullptr);

// What a program that writes its output piece by piece adds to the in-place
// warning of FileReplacement: the short window that remains. Starts with
// "; ".
std::string InPlaceWindowNote();

// A file written piece by piece and put in place whole at the end, for output
// too large to hold in memory: WriteTextFile's contract spread over any
// number of Writes, with nothing of it reaching the target before Commit:
//  - A regular file (or a missing path) with room for a temporary file
//    beside it is staged there and replaced at Commit, as WriteTextFile
//    does; a replacement destroyed or abandoned before Commit leaves no
//    trace, and SIGINT, SIGTERM and SIGHUP are held meanwhile (one that
//    arrives makes the next Write fail, and takes effect once the temporary
//    file is gone).
//  - Everything else is held back until Commit: an existing file that must be
//    written in place (its warning comes from Open), an open descriptor
//    (standard output too), a device or a FIFO. The pieces wait in memory
//    (the first kHeldInMemory bytes) and then in an unnamed temporary file in
//    $TMPDIR, or /tmp; a Write that cannot hold its piece fails, with a
//    message that says where it was to wait. Commit then copies them to the
//    target: over the file in place (with the stopping signals held, so that
//    only a crash in that copy can leave the file part old, part new), or
//    into the descriptor, device or FIFO (a stopping signal then acts at
//    once, as the output is not a file to keep whole). Only /dev/null, which
//    keeps nothing, is written as the pieces come.
// A device or FIFO is opened by Open (which may wait for a FIFO's reader),
// so a refusal to open it comes before any piece.
class FileReplacement {
 public:
  // Bytes held in memory before the rest waits in a temporary file.
  static constexpr std::size_t kHeldInMemory = std::size_t{8} << 20;

  FileReplacement();
  ~FileReplacement();  // abandons an uncommitted file
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Starts the replacement of path. False, with *failure as WriteTextFile
  // words it, when the file cannot be created; *warning when it will be
  // written in place.
  bool Open(const std::string& path, std::string* failure = nullptr,
            const char* fileKind = N_("result file"), std::string* warning = nullptr);
  // Starts an output to standard output, held back until Commit as an open
  // descriptor is; failures read "cannot write standard output: REASON".
  bool OpenStandardOutput(std::string* failure = nullptr);
  // Appends bytes. False, with *failure, when they could not be written or
  // held; the replacement is then abandoned.
  bool Write(const char* data, std::size_t size, std::string* failure = nullptr);
  // Puts the file in place. False, with *failure, when that failed; a file
  // replaced through a temporary file then keeps its old content.
  bool Commit(std::string* failure = nullptr, std::string* warning = nullptr);
  // Write and Commit of the one last piece, taken from where it stands
  // rather than held a second time (WriteTextFile's way).
  bool CommitWith(const char* data, std::size_t size, std::string* failure = nullptr,
                  std::string* warning = nullptr);
  // Drops what was written: the temporary file is removed, held pieces are
  // dropped (/dev/null keeps what reached it).
  void Abandon();
  // Whether Write puts the pieces where they go as they come (a temporary
  // file beside the target, or /dev/null) rather than holding them back; an
  // output that is held is better given whole to CommitWith. A temporary
  // file's pieces start on their way to the disk as they come, so that
  // Commit's flush has little left to wait for.
  bool WritesAsItGoes() const;

 private:
  enum class Mode;
  struct State;
  struct Held;
  bool Fail(int error, std::string* failure);
  bool FailHolding(int error, std::string* failure);
  void InPlaceWarning(int reason, std::string* warning) const;
  int OverwriteFromTemporary();
  int Deliver(int fd, const char* data, std::size_t size);

  std::string path_;       // as given
  std::string target_;     // a regular file's path, links followed
  std::string temporary_;  // a named temporary file, while one exists
  const char* fileKind_ = N_("result file");
  bool standardOutput_ = false;  // opened by OpenStandardOutput
  int fd_ = -1;
  Mode mode_{};
  std::size_t written_ = 0;
  std::size_t writtenBack_ = 0;  // bytes of a staged file sent on to the disk
  std::unique_ptr<State> state_;
  std::unique_ptr<Held> held_;  // the pieces held back; null: written as they come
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

// Lets a run go on when the reader of its standard output goes away early
// (`Quorvin ... | head -3`): SIGPIPE is ignored, so that a write to standard output
// fails instead of ending the process before its files are written; the
// run then ends with status 1 and StandardOutputWritten's line
//   cannot write standard output: Broken pipe (its reader closed it before
//   the run ended)
void KeepRunningWhenStandardOutputCloses();

}  // namespace quorvin

#endif  // QUORVIN_RESULTS_OUTPUTFILE_H_
