// Reading a document the programs read back (a calibration file, a result
// document) whole into memory, after the checks that flag files get
// (driver/FlagFiles.h): it must be a regular file of at most
// kDocumentFileLimit bytes, so that a directory, a device such as /dev/zero
// or a FIFO is refused at once, with the real reason, instead of being read
// as an empty or an endless document.
#ifndef QUORVIN_RESULTS_DOCUMENTFILE_H_
#define QUORVIN_RESULTS_DOCUMENTFILE_H_

#include <cstdint>
#include <string>

namespace quorvin {

// The most a document file may hold: 1 GiB (a result document of a million
// records takes some 300 MB).
constexpr std::uint64_t kDocumentFileLimit = std::uint64_t{1} << 30;

// Reads the file at path into *text. Returns false, with *error
//   cannot read <what> "<path>": <reason>
// when it cannot be opened (the system's reason, e.g. "No such file or
// directory", "Permission denied"), is a directory ("Is a directory"), is
// no regular file ("not a regular file (a <what> must be a regular file of
// at most 1 GiB)"), holds more than kDocumentFileLimit bytes ("N bytes, more
// than the 1 GiB a <what> may hold"), or a read fails. The file is opened
// without waiting for a writer (a FIFO is refused, not waited on) and never
// written. what names the document, e.g. "calibration" (marked with N_,
// translated with the message, which is in the process's language).
bool ReadDocumentFile(const std::string& path, const std::string& what, std::string* text,
                      std::string* error);

}  // namespace quorvin

#endif  // QUORVIN_RESULTS_DOCUMENTFILE_H_
