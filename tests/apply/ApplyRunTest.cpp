// Whole runs in-process with tiny blocks: lines split across block joins,
// the header, comments and an error in a later block, over several threads,
// give what one block gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "apply/ApplyRun.h"
#include "support/RunProgram.h"

using namespace quorvin;

namespace {

ApplyOptions Options(const TempDir& dir) {
  ApplyOptions o;
  o.calibrationFlagsGiven = true;
  o.calibrationFlags.Lonlatpoints =
      "name1,115.93063518,39.00590114,-3.227,name2,115.93341690,39.00694247,-3.639,"
      "GP03,115.95163518,39.01790114,-3.571,GP04,115.91263518,39.03090114,-2.179";
  o.calibrationFlags.GAUSSpoints =
      "name1,493991.668,4319161.398,7.683,name2,494232.703,4319276.821,7.257,"
      "GP03,495811.376,4320492.410,7.355,GP04,492435.190,4321938.140,8.654";
  o.calibrationFlags.centralMeridianLongitude = 116;
  o.calibrationFlags.ellipsoid = "CGCS2000";
  o.calibrationFlags.planefitdefine = "TGO";
  o.calibrationFlags.altfitdefine = "TGO";
  o.input = dir.File("in.csv");
  o.output = dir.File("out.csv");
  o.margin = 1000;
  return o;
}

TEST(ApplyRun, TinyBlocksOverThreadsGiveWhatOneBlockGives) {
  TempDir dir;
  std::string text = "# header follows\n\nname,lon,lat,h,code\r\n";
  for (int i = 0; i < 300; ++i) {
    text += "P" + std::to_string(i) + "," + std::to_string(115.92 + i * 1e-4) + "," +
            std::to_string(39.0 + i * 5e-5) + ",-3.5," + (i % 7 ? "c\n" : "c\r\n");
    if (i % 50 == 0) text += "# note " + std::to_string(i) + "\n";
  }
  text += "LAST,115.93,39.01,0";  // no line end
  WriteFile(dir.File("in.csv"), text);

  ApplyOptions reference = Options(dir);
  reference.threads = 1;
  ASSERT_EQ(RunApply(reference), 0);
  const std::string expected = ReadFile(dir.File("out.csv"));
  ASSERT_EQ(expected.rfind("# header follows\n\nname,easting,northing,height,code\r\n", 0), 0u);
  ASSERT_EQ(expected.rfind("\nLAST,"), expected.rfind('\n'));  // the last line keeps no line end

  // A block of a megabyte holds the whole file: with threads, that one
  // block is converted without starting them.
  for (int threads : {1, 3}) {
    for (std::size_t block : {1u, 7u, 64u, 1000u, 1u << 20}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, blocks of " << block);
      ApplyOptions o = Options(dir);
      o.threads = threads;
      o.blockBytes = block;
      o.output = dir.File("blocks.csv");
      ASSERT_EQ(RunApply(o), 0);
      EXPECT_TRUE(ReadFile(dir.File("blocks.csv")) == expected);
    }
  }

  // A bad line late in the file stops every variant at the same line, and
  // leaves the output file as it was.
  WriteFile(dir.File("in.csv"), text + "\nBAD,115.9,x,0\n");
  WriteFile(dir.File("blocks.csv"), "old");
  for (int threads : {1, 4}) {
    for (std::size_t block : {13u, 1u << 20}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, blocks of " << block);
      ApplyOptions o = Options(dir);
      o.threads = threads;
      o.blockBytes = block;
      o.output = dir.File("blocks.csv");
      testing::internal::CaptureStderr();
      EXPECT_EQ(RunApply(o), 1);
      EXPECT_EQ(testing::internal::GetCapturedStderr(),
                dir.File("in.csv") + ":311: latitude (field 3) is not a number: \"x\"\n");
      EXPECT_EQ(ReadFile(dir.File("blocks.csv")), "old");
    }
  }
}

// Lone CRs end lines too, and a CRLF torn apart by a block join stays one
// line end: tiny blocks over threads give what one block gives, and the
// line numbers of messages count every kind of line end.
TEST(ApplyRun, LoneCarriageReturnsAcrossBlockJoins) {
  TempDir dir;
  std::string text = "# header follows\r\rname,lon,lat,h,code\r\n";
  const char* ends[] = {"\r", "\n", "\r\n"};
  for (int i = 0; i < 200; ++i) {
    text += "P" + std::to_string(i) + "," + std::to_string(115.92 + i * 1e-4) + "," +
            std::to_string(39.0 + i * 5e-5) + ",-3.5,c" + ends[i % 3];
  }
  WriteFile(dir.File("in.csv"), text);
  ApplyOptions reference = Options(dir);
  reference.threads = 1;
  ASSERT_EQ(RunApply(reference), 0);
  const std::string expected = ReadFile(dir.File("out.csv"));
  ASSERT_EQ(expected.rfind("# header follows\r\rname,easting,northing,height,code\r\n", 0), 0u);
  ASSERT_EQ(std::count(expected.begin(), expected.end(), ','), 4 * 201);
  for (int threads : {1, 3}) {
    for (std::size_t block : {1u, 2u, 7u, 64u}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, blocks of " << block);
      ApplyOptions o = Options(dir);
      o.threads = threads;
      o.blockBytes = block;
      o.output = dir.File("blocks.csv");
      ASSERT_EQ(RunApply(o), 0);
      EXPECT_TRUE(ReadFile(dir.File("blocks.csv")) == expected);
    }
  }
  // Line 3 is the header, the points follow from line 4: the bad one after
  // the 200 points is line 204.
  WriteFile(dir.File("in.csv"), text + "BAD,115.9,x,0\r");
  for (std::size_t block : {1u, 5u, 1000u}) {
    ApplyOptions o = Options(dir);
    o.threads = 2;
    o.blockBytes = block;
    o.messages = std::tmpfile();
    ASSERT_NE(o.messages, nullptr);
    EXPECT_EQ(RunApply(o), 1);
    std::rewind(o.messages);
    char line[256] = {};
    EXPECT_NE(std::fgets(line, sizeof line, o.messages), nullptr);
    std::fclose(o.messages);
    EXPECT_EQ(std::string(line),
              dir.File("in.csv") + ":204: latitude (field 3) is not a number: \"x\"\n");
  }
}

TEST(ApplyRun, AnOverlongLineIsRefused) {
  TempDir dir;
  WriteFile(dir.File("in.csv"),
            "P1,115.93,39.01,0\nP2," + std::string(kMaxLineBytes + 10, '1') + "\n");
  ApplyOptions o = Options(dir);
  o.threads = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunApply(o), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            dir.File("in.csv") + ":2: the line is longer than 1048576 bytes\n");
}

// Point lines are computed in runs before they are written: what the run
// reports (the points outside the control area and the farthest of them,
// those beyond the series' ten millimetres and the first of them, the first
// bad line) is what a pass line by line reports, whatever the blocks (a
// block of one byte holds one line) and threads, and wherever in a run the
// line stands.
TEST(ApplyRun, RunsOfPointLinesReportAsLineByLine) {
  TempDir dir;
  std::string text = "name,lon,lat,h\n";
  for (int i = 0; i < 150; ++i) {
    double lon = 115.92 + i * 1e-4, lat = 39.0 + i * 5e-5;
    if (i % 9 == 4) lat += 0.05 + i * 1e-4;  // outside the area, farther down the file
    if (i == 77) lat += 6.0;                 // the farthest, mid-run
    if (i == 40 || i == 100) lon = 122.5;    // beyond the series' 10 mm
    text +=
        "P" + std::to_string(i) + "," + std::to_string(lon) + "," + std::to_string(lat) + ",-3.5\n";
    if (i == 60) text += "# a comment ends a run\n\n";
  }
  const auto run = [&dir](int threads, std::size_t block, std::string* messages) {
    ApplyOptions o = Options(dir);
    o.margin = 10;
    o.threads = threads;
    o.blockBytes = block;
    o.output = dir.File("out-" + std::to_string(threads) + "-" + std::to_string(block) + ".csv");
    testing::internal::CaptureStderr();
    const int status = RunApply(o);
    *messages = testing::internal::GetCapturedStderr();
    return status;
  };
  WriteFile(dir.File("in.csv"), text);
  std::string expected;
  ASSERT_EQ(run(1, 1, &expected), 0);
  // Line 1 is the header, the comment and the blank line follow line 62.
  EXPECT_NE(expected.find(dir.File("in.csv") + ":81 \"P77\", by "), std::string::npos) << expected;
  EXPECT_NE(expected.find("the first, " + dir.File("in.csv") + ":42 \"P40\", at 6.500"),
            std::string::npos)
      << expected;
  const std::string output = ReadFile(dir.File("out-1-1.csv"));
  for (int threads : {1, 3}) {
    for (std::size_t block : {1u, 100u, 1u << 20}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, blocks of " << block);
      std::string messages;
      ASSERT_EQ(run(threads, block, &messages), 0);
      EXPECT_EQ(messages, expected);
      EXPECT_TRUE(ReadFile(dir.File("out-" + std::to_string(threads) + "-" + std::to_string(block) +
                                    ".csv")) == output);
    }
  }

  // A longitude too far from the central meridian, late in a run of points
  // after points outside the area: refused at its line, whatever the blocks.
  std::string bad = text;
  const std::size_t at = bad.find("\nP90,") + 1;
  bad.insert(at, "FAR,130.5,39.01,0\n");
  WriteFile(dir.File("in.csv"), bad);
  for (int threads : {1, 3}) {
    for (std::size_t block : {1u, 100u, 1u << 20}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, blocks of " << block);
      std::string messages;
      EXPECT_EQ(run(threads, block, &messages), 1);
      EXPECT_EQ(messages, dir.File("in.csv") +
                              ":94: longitude (field 2) 130.5 lies 14.5 degrees from the central "
                              "meridian 116; at most 10 are accepted\n");
    }
  }
}

}  // namespace
