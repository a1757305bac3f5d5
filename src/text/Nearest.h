// The name among candidates that a mistyped one most likely means: for the
// "did you mean" of an unknown flag, ellipsoid or other name.
#ifndef QUORVIN_TEXT_NEAREST_H_
#define QUORVIN_TEXT_NEAREST_H_

#include <string>
#include <vector>

namespace quorvin {

// The name among candidates that name most likely misspells: the smallest
// edit distance ignoring letter case (a swap of neighbours counting as one
// edit), at most a third of the name's length (and at least 1), or a
// candidate that starts with the name (4 characters or more); ties go to the
// candidate closest in letter case, then the first. Empty when none is close.
std::string NearestName(const std::string& name, const std::vector<std::string>& candidates);

}  // namespace quorvin

#endif  // QUORVIN_TEXT_NEAREST_H_
