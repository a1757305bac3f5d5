/*
 * Builds the title by which messages name a geoid grid, its checksum cut short.
 */
#include "calibration/Geoid.h"

#include "text/Quoting.h"

namespace quorvin {

std::string GeoidTitle(const GeoidModel& geoid) {
  std::string title = JsonQuoted(geoid.grid);
  if (!geoid.sha256.empty()) title += " (SHA-256 " + geoid.sha256.substr(0, 12) + "...)";
  return title;
}

}  // namespace quorvin
