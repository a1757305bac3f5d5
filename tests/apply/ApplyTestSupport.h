// Runs of Quorvin and quorvin-apply for the end-to-end tests, and the
// reading of what they write: result documents at full precision, point
// lines split back into fields.
#ifndef QUORVIN_TESTS_APPLY_APPLYTESTSUPPORT_H_
#define QUORVIN_TESTS_APPLY_APPLYTESTSUPPORT_H_

#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace quorvin_test {

struct Record {
  std::string name;
  double lon, lat, alt, X, Y, Z;
  double deltaX = 0, deltaY = 0, deltaZ = 0;
};

// The records of a result document, numbers read correctly rounded.
std::vector<Record> ReadRecords(const std::string& documentPath);

// Quorvin run in dir with these flags (a flag file is written for the long
// lists); writes the result document to dir/name.
ProgramResult RunQuorvin(const TempDir& dir, const std::vector<std::string>& flags,
                         const std::string& name);

// quorvin-apply run in dir with these arguments.
ProgramResult RunApplyProgram(const TempDir& dir, const std::vector<std::string>& args);

// The text of a double that reads back as the same value.
std::string Exact(double value);

// The fields of each line of text split at sep.
std::vector<std::vector<std::string>> SplitLines(const std::string& text, char sep);

double Number(const std::string& field);

}  // namespace quorvin_test

#endif  // QUORVIN_TESTS_APPLY_APPLYTESTSUPPORT_H_
