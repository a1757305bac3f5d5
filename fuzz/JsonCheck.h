// Stops a fuzzing run when a text is not one valid JSON value, in UTF-8 as
// JSON text must be (the parser validates every string's encoding).
#ifndef QUORVIN_FUZZ_JSONCHECK_H_
#define QUORVIN_FUZZ_JSONCHECK_H_

#include <cstdio>
#include <cstdlib>
#include <string>

#include <rapidjson/document.h>

inline void RequireValidJson(const std::string& text, const char* what) {
  rapidjson::Document document;
  document.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseValidateEncodingFlag>(
      text.data(), text.size());
  if (document.HasParseError()) {
    std::fprintf(stderr, "%s is not valid JSON (error %d at offset %zu): %s\n", what,
                 static_cast<int>(document.GetParseError()), document.GetErrorOffset(),
                 text.c_str());
    std::abort();
  }
}

#endif  // QUORVIN_FUZZ_JSONCHECK_H_
