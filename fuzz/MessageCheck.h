// Stops a fuzzing run when a reader's refusal is no message a person can be
// shown: it must be one non-empty line of valid UTF-8 without C0 control
// characters (no line end, no escape sequence), however hostile the file it
// describes. DEL passes, as JSON strings and QuotedForMessage leave it.
#ifndef QUORVIN_FUZZ_MESSAGECHECK_H_
#define QUORVIN_FUZZ_MESSAGECHECK_H_

#include <cstdio>
#include <cstdlib>
#include <string>

#include "text/TextEncoding.h"

inline void RequireOneLine(const std::string& message, const char* what) {
  bool plain = !message.empty() && quorvin::IsValidUtf8(message);
  for (const char c : message) {
    if (static_cast<unsigned char>(c) < 0x20) plain = false;
  }
  if (!plain) {
    std::fprintf(stderr, "%s refused with no one-line message: %s\n", what, message.c_str());
    std::abort();
  }
}

#endif  // QUORVIN_FUZZ_MESSAGECHECK_H_
