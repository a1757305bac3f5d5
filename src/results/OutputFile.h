// Where the result document goes, and how it is written.
#ifndef QUORVIN_RESULTS_OUTPUTFILE_H_
#define QUORVIN_RESULTS_OUTPUTFILE_H_

#include <string>

// The default output directory: argument zero up to and including its last
// backslash (no other character counts as a separator), or the empty text when
// it holds none. A null argument zero gives the empty text.
std::string OutputDirectoryOf(const char* argv0);

// The result file's path: outputFlag when it is not empty, otherwise the
// output directory followed by "output.json".
std::string ResultFilePath(const std::string& outputDirectory,
                           const std::string& outputFlag);

// Writes text to path. A regular file or a missing path is replaced
// atomically (a temporary file in the same directory, renamed over the
// target), so an existing file survives any failure untouched and no partial
// file is left behind; any other existing target (a device such as
// /dev/stdout, a FIFO) is written directly. Returns true when the whole text
// was written and the file closed; otherwise false, with *failure (when given)
// set to one line naming the path and the system's reason.
bool WriteTextFile(const std::string& path, const std::string& text,
                   std::string* failure = nullptr);

#endif  // QUORVIN_RESULTS_OUTPUTFILE_H_
