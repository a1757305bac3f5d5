// Where the result document goes, and how it is written.
#ifndef QUORVIN_RESULTS_OUTPUTFILE_H_
#define QUORVIN_RESULTS_OUTPUTFILE_H_

#include <cstddef>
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

// Writes exactly the bytes of text to path. A regular file or a missing path
// is replaced atomically (a temporary file path + ".XXXXXX" in the same
// directory, renamed over the target), so an existing file survives any
// failure untouched and no partial file is left behind; a replaced file keeps
// its permission bits, a new one gets 0666 less the umask. Any other existing
// target (a device such as /dev/stdout, a FIFO, a symbolic link) is opened and
// written directly. Returns true when the whole text was written and the file
// closed; otherwise false, with *failure (when given) set to one line naming
// the kind of file, the path and the system's reason, e.g.
//   cannot write result file "out/output.json": No such file or directory
bool WriteTextFile(const std::string& path, const std::string& text,
                   std::string* failure = nullptr,
                   const char* fileKind = "result file");

// A file written piece by piece and put in place whole at the end, for
// output too large to hold in memory: WriteTextFile's contract, spread over
// Open, any number of Writes and Commit. Until Commit the target keeps its
// old content (for a regular file or a missing path); a replacement that is
// destroyed or abandoned before Commit leaves no trace. Devices, FIFOs and
// symbolic links are written in place as they come.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement();  // abandons an uncommitted file
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Starts the replacement of path. False, with *failure as WriteTextFile
  // words it, when the file cannot be created.
  bool Open(const std::string& path, std::string* failure = nullptr,
            const char* fileKind = "result file");
  // Appends bytes. False, with *failure, when they could not be written; the
  // replacement is then abandoned.
  bool Write(const char* data, std::size_t size, std::string* failure = nullptr);
  // Puts the file in place. False, with *failure, when that failed; the
  // target then keeps its old content.
  bool Commit(std::string* failure = nullptr);
  // Drops what was written: the temporary file is removed (a device, FIFO or
  // link keeps what reached it).
  void Abandon();

 private:
  bool Fail(int error, std::string* failure);

  std::string path_;
  std::string temporary_;  // empty when writing in place
  const char* fileKind_ = "result file";
  int fd_ = -1;
};

}  // namespace quorvin

#endif  // QUORVIN_RESULTS_OUTPUTFILE_H_
