// The EPSG codes of China's standard Gauss-Kruger grids, worked out from the
// zone rules, against the runs of codes that README.md lists by hand (the
// first and last code of each run: zones 13 and 23, or 25 and 45), and the
// parameters that must match exactly for any code.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "geodesy/EpsgCodes.h"
#include "support/RunProgram.h"

using namespace quorvin;

namespace {

projectinfo Projection(const char* ellipsoid, double meridian, double falseEasting) {
  projectinfo p;
  p.ellipsoidName = ellipsoid;
  p.centralMeridian = meridian;
  p.falseEasting = falseEasting;
  p.falseNorthing = 0;
  p.originLatitude = 0;
  p.projectionHeight = 0;
  return p;
}

std::vector<int> Codes(const projectinfo& p) {
  std::vector<int> codes;
  for (const EpsgMatch& m : MatchEpsgCodes(p)) codes.push_back(m.code);
  return codes;
}

// README's "Choosing the projection" lists, per datum, four runs: 6-degree
// zones with the zone number, without it, 3-degree zones with it, without.
TEST(EpsgCodes, TheRunsTheReadmeLists) {
  const std::string readme = ReadFile(QUORVIN_SOURCE_DIR "/README.md");
  const std::size_t from = readme.find("### Choosing the projection");
  ASSERT_NE(from, std::string::npos);
  const std::string section = readme.substr(from, readme.find("Engineering surveys", from) - from);
  std::vector<std::pair<int, int>> runs;
  const std::regex run("([0-9]{4,5})\xe2\x80\x93([0-9]{4,5})");
  for (auto it = std::sregex_iterator(section.begin(), section.end(), run);
       it != std::sregex_iterator(); ++it) {
    runs.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
  }
  ASSERT_EQ(runs.size(), 12u);
  const char* ellipsoids[] = {"CGCS2000", "XIAN80", "BJ54"};
  for (int d = 0; d < 3; ++d) {
    SCOPED_TRACE(ellipsoids[d]);
    struct Run {
      int width, first, last, offset;
      bool prefixed;
    };
    const Run kinds[] = {
        {6, 13, 23, 3, true}, {6, 13, 23, 3, false}, {3, 25, 45, 0, true}, {3, 25, 45, 0, false}};
    for (int k = 0; k < 4; ++k) {
      const Run& r = kinds[k];
      const std::pair<int, int>& listed = runs[4 * d + k];
      const int zones[2] = {r.first, r.last};
      const int listedCodes[2] = {listed.first, listed.second};
      for (int end = 0; end < 2; ++end) {
        const int zone = zones[end];
        const double meridian = r.width * zone - r.offset;
        const double falseEasting = r.prefixed ? zone * 1e6 + 500000 : 500000;
        const std::vector<EpsgMatch> matches =
            MatchEpsgCodes(Projection(ellipsoids[d], meridian, falseEasting));
        bool found = false;
        for (const EpsgMatch& m : matches) {
          if (m.zoneWidth != r.width) continue;
          found = true;
          EXPECT_EQ(m.code, listedCodes[end]) << "zone " << zone;
          EXPECT_EQ(m.zone, zone);
          EXPECT_EQ(m.zoneInFalseEasting, r.prefixed);
        }
        EXPECT_TRUE(found) << "zone " << zone << " width " << r.width;
      }
    }
  }
}

TEST(EpsgCodes, OnlyAnExactMatchCounts) {
  // The README sample's local meridian, and the standard ones near it.
  EXPECT_EQ(Codes(Projection("CGCS2000", 116, 500000)), std::vector<int>{});
  // 117 E is 6-degree zone 20 and 3-degree zone 39: without the zone number
  // both codes name the same projection; with it, one each.
  EXPECT_EQ(Codes(Projection("CGCS2000", 117, 500000)), (std::vector<int>{4509, 4548}));
  EXPECT_EQ(Codes(Projection("cgcs2000", 117, 500000)), (std::vector<int>{4509, 4548}));
  EXPECT_EQ(Codes(Projection("CGCS2000", 117, 20500000)), std::vector<int>{4498});
  EXPECT_EQ(Codes(Projection("CGCS2000", 117, 39500000)), std::vector<int>{4527});
  EXPECT_EQ(Codes(Projection("CGCS2000", 114, 500000)), std::vector<int>{4547});
  EXPECT_EQ(Codes(Projection("CGCS2000", 114, 20500000)), std::vector<int>{});
  EXPECT_EQ(Codes(Projection("XIAN80", 111, 37500000)), std::vector<int>{2361});
  EXPECT_EQ(Codes(Projection("BJ54", 123, 21500000)), std::vector<int>{21421});
  // Outside the zones, another datum or ellipsoid, any other parameter.
  EXPECT_EQ(Codes(Projection("CGCS2000", 72, 500000)), std::vector<int>{});
  EXPECT_EQ(Codes(Projection("CGCS2000", 138, 500000)), std::vector<int>{});
  EXPECT_EQ(Codes(Projection("CGCS2000", 117.000001, 500000)), std::vector<int>{});
  EXPECT_EQ(Codes(Projection("WGS84", 117, 500000)), std::vector<int>{});
  EXPECT_EQ(Codes(Projection("xian80", 117, 500000)), std::vector<int>{});
  projectinfo p = Projection("CGCS2000", 117, 500000);
  p.falseNorthing = -1;
  EXPECT_EQ(Codes(p), std::vector<int>{});
  p = Projection("CGCS2000", 117, 500000);
  p.projectionHeight = 50;
  EXPECT_EQ(Codes(p), std::vector<int>{});
  p = Projection("CGCS2000", 117, 500000);
  p.originLatitude = 30;
  EXPECT_EQ(Codes(p), std::vector<int>{});
}

}  // namespace
