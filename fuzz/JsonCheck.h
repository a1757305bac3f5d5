// Stops a fuzzing run when a text is not one valid JSON value, in UTF-8 as
// JSON text must be, or holds a key twice in one object: the documents'
// own reader (text/Json.h) must read back whatever the programs write.
#ifndef QUORVIN_FUZZ_JSONCHECK_H_
#define QUORVIN_FUZZ_JSONCHECK_H_

#include <cstdio>
#include <cstdlib>
#include <string>

#include "text/Json.h"

inline void RequireValidJson(const std::string& text, const char* what) {
  quorvin::JsonDocument document;
  std::string error;
  if (!document.Parse(text, &error)) {
    std::fprintf(stderr, "%s is not valid JSON (%s): %s\n", what, error.c_str(), text.c_str());
    std::abort();
  }
}

#endif  // QUORVIN_FUZZ_JSONCHECK_H_
