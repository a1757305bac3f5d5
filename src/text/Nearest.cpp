/*
 * Ranks candidates by their edit distance from the name over lower-cased copies, then by the
 * distance between the texts as written. NearestName drops candidates by length first, because
 * EditDistance fills a whole table for each pair it compares. Lengths and edits count bytes, so a
 * UTF-8 letter beyond ASCII counts as more than one.
 */
#include "text/Nearest.h"

#include <algorithm>
#include <cstddef>

namespace quorvin {

namespace {

// The edits (insertions, deletions, substitutions, and swaps of neighbours)
// that turn a into b.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  // d[i][j] is the distance between the first i bytes of a and the first j of b; row and column 0
  // are pure insertions or deletions.
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Makes "ab" to "ba" cost 1, not two substitutions.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string NearestName(const std::string& name, const std::vector<std::string>& candidates) {
  const std::string lowered = Lower(name);
  const std::size_t allowed = std::max<std::size_t>(1, name.size() / 3);
  std::string best;
  std::size_t bestDistance = 0;
  std::size_t bestCaseDistance = 0;
  for (const std::string& candidate : candidates) {
    const std::string loweredCandidate = Lower(candidate);
    const bool prefix =
        name.size() >= 4 && loweredCandidate.compare(0, lowered.size(), lowered) == 0;
    // The distance is at least the difference in length: a name much longer
    // or shorter than a candidate is never near it.
    const std::size_t lengthDifference = name.size() > candidate.size()
                                             ? name.size() - candidate.size()
                                             : candidate.size() - name.size();
    if (lengthDifference > allowed && !prefix) continue;
    std::size_t distance = EditDistance(lowered, loweredCandidate);
    if (distance > allowed && !prefix) continue;
    // "elli" allows 1 edit but is 5 from "ellipsoid": capped at 1, the prefix ranks level with the
    // farthest misspelling allowed.
    if (prefix) distance = std::min(distance, allowed);
    const std::size_t caseDistance = EditDistance(name, candidate);
    // Strict comparisons keep the earlier of two equal candidates.
    if (best.empty() || distance < bestDistance ||
        (distance == bestDistance && caseDistance < bestCaseDistance)) {
      best = candidate;
      bestDistance = distance;
      bestCaseDistance = caseDistance;
    }
  }
  return best;
}

}  // namespace quorvin
