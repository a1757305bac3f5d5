// printf-style formatting into a std::string, for the fits' console lines.
#ifndef QUORVIN_FITTING_FITTEXT_H_
#define QUORVIN_FITTING_FITTEXT_H_

#include <string>

// The text that printf(format, ...) would write, with no length limit.
std::string PrintfText(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

#endif  // QUORVIN_FITTING_FITTEXT_H_
