// Where the result document goes, how a file is written so that nothing that
// was there is lost or corrupted, and the check of standard output at the
// end of a run.
#ifndef QUORVIN_RESULTS_OUTPUTFILE_H_
#define QUORVIN_RESULTS_OUTPUTFILE_H_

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
