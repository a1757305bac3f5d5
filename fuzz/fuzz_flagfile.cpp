// The flag-file check on an arbitrary flag file (which may name further
// files): it must never crash, it must stop at a refusal or finish, and
// every line it would print must be one line of valid UTF-8.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ScratchFile.h"
#include "driver/FlagFiles.h"
#include "text/Quoting.h"
#include "text/TextEncoding.h"

using namespace quorvin;

namespace {

const std::string& FlagFilePath() {
  static const std::string path = ScratchPath("site.flags");
  return path;
}

FlagVocabulary Vocabulary() {
  FlagVocabulary vocabulary;
  for (const char* name : {"GAUSSpoints", "Lonlatpoints", "planefitdefine", "altfitdefine",
                           "ellipsoid", "centralMeridianLongitude", "centralOriginLatitude",
                           "surfaceheight", "xoffset", "yoffset", "output"}) {
    vocabulary.own.push_back({name, false});
  }
  vocabulary.otherFlags = {"report", "htol", "vtol"};
  vocabulary.otherPrograms = {"quorvin-report"};
  return vocabulary;
}

void RequireOneUtf8Line(const std::string& line) {
  if (line.find('\n') != std::string::npos || !IsValidUtf8(line)) {
    std::fprintf(stderr, "not one UTF-8 line: %s\n", EscapedBytes(line).c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("FLAGS_flagfile");
  // Relative names in the file are looked up beside the scratch file.
  const std::string& path = FlagFilePath();
  if (chdir(path.substr(0, path.rfind('/')).c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(FlagFilePath().c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  const FlagFileCheck check = CheckFlagFiles({"Quorvin", "--flagfile=site.flags"}, Vocabulary());
  for (const std::string& warning : check.warnings) {
    RequireOneUtf8Line(warning);
    if (warning.compare(0, 9, "warning: ") != 0) std::abort();
  }
  RequireOneUtf8Line(check.refusal);
  return 0;
}
