// The help listing's layout in process, written out by hand: groups with
// their titles, names dashed or not, the value's form, texts wrapped at 80
// columns from column 32, a name too long for the column on a line of its
// own, and defaults in plain numbers, never broken from their word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/HelpListing.h"

namespace {

using quorvin::HelpGroup;
using quorvin::HelpListing;
using quorvin::RegisteredFlag;

const std::vector<RegisteredFlag> kFlags = {
    {"vtol", "double", "tolerance of a height check residual, m", "0.029999999999999999", ""},
    {"xoffset", "double", "false easting, m", "500000", ""},
    {"report", "string", "path of the HTML report", "report.html", ""},
    {"use", "string", "use of control points", "", ""},
    {"horizontal_model", "string", "similarity, rigid (scale held at 1) or none", "", ""},
    {"threads", "int32", "threads converting blocks of lines; 0 uses one per core", "0", ""},
    {"verbose", "bool", "say more", "false", ""},
    {"log_prefix", "bool", "Prepend the log prefix to the start of each log line", "true", ""},
    {"max_scale_ppm", "double",
     "gate: largest |scale - 1| of the similarity, ppm, a text long enough to be wrapped "
     "over more than two lines of the listing so that the indent shows",
     "100", ""},
    {"help", "bool", "show help on all flags", "false", ""},
};

TEST(HelpListing, GroupsWrappedWithPlainDefaults) {
  const std::vector<HelpGroup> groups = {
      {"Tolerances:", {{"vtol", "METRES"}, {"max_scale_ppm", "PPM"}, {"xoffset", "METRES"}}},
      {"Choices:",
       {{"horizontal_model", "similarity|rigid|none"},
        {"use", "POINT:USE,..."},
        {"missing", "X"},  // not registered: left out
        {"threads", "N"},
        {"verbose", ""}}},
      {"Empty:", {{"missing", "X"}}},  // nothing to show: no title either
      {"Library:", {{"log_prefix", ""}, {"report", "TEXT"}}, false},
      {"Help:", {{"help", "", "this listing", "-h, --help"}}, false},
  };
  const std::string expected =
      "prog: does things\n"
      "usage: prog [--FLAG=VALUE ...]\n"
      "\n"
      "Tolerances:\n"
      "  --vtol=METRES                 tolerance of a height check residual, m\n"
      "                                (default 0.03)\n"
      "  --max-scale-ppm=PPM           gate: largest |scale - 1| of the similarity,\n"
      "                                ppm, a text long enough to be wrapped over more\n"
      "                                than two lines of the listing so that the indent\n"
      "                                shows (default 100)\n"
      "  --xoffset=METRES              false easting, m (default 500000)\n"
      "\n"
      "Choices:\n"
      "  --horizontal-model=similarity|rigid|none\n"
      "                                similarity, rigid (scale held at 1) or none\n"
      "  --use=POINT:USE,...           use of control points\n"
      "  --threads=N                   threads converting blocks of lines; 0 uses one\n"
      "                                per core (default 0)\n"
      "  --verbose                     say more\n"
      "\n"
      "Library:\n"
      "  --log_prefix                  Prepend the log prefix to the start of each log\n"
      "                                line (default true)\n"
      "  --report=TEXT                 path of the HTML report (default report.html)\n"
      "\n"
      "Help:\n"
      "  -h, --help                    this listing\n";
  EXPECT_EQ(HelpListing("prog", "does things\nusage: prog [--FLAG=VALUE ...]", groups, kFlags),
            expected);
}

TEST(HelpListing, NoLineIsWiderThanEightyColumns) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "word" + std::to_string(i) + " ";
  const std::vector<RegisteredFlag> flags = {{"long", "string", text + "°", "x", ""}};
  const std::string usage =
      "does a great many things, more than one line of the listing can hold, and the help "
      "text of its one flag runs over many lines\nusage: p --long=V";
  const std::string listing = HelpListing("p", usage, {{"G:", {{"long", "V"}}}}, flags);
  // The usage message's long line wrapped under what follows "usage: p".
  const std::string head =
      "p: does a great many things, more than one line of the listing can hold, and the\n"
      "           help text of its one flag runs over many lines\n"
      "usage: p --long=V\n";
  EXPECT_EQ(listing.substr(0, head.size()), head);
  std::size_t start = 0;
  while (start < listing.size()) {
    const std::size_t end = listing.find('\n', start);
    std::size_t columns = 0;
    for (std::size_t i = start; i < end; ++i) {
      if ((static_cast<unsigned char>(listing[i]) & 0xC0) != 0x80) ++columns;
    }
    EXPECT_LE(columns, 80u) << listing.substr(start, end - start);
    start = end + 1;
  }
  EXPECT_NE(listing.find("° (default x)\n"), std::string::npos) << listing;
}

// Chinese text, as a translated listing has it: two columns a character, a
// line broken between any two characters but never before a full-width
// comma, colon or closing bracket nor after an opening one, and the words
// between blanks (flag names, values) kept whole.
TEST(HelpListing, ChineseTextIsWrappedByTheColumnsItTakes) {
  const std::string text =
      "控制点的用途：POINT:USE,...，POINT 为点名或 #N（第 N 个点），USE 为 both（平面和高程）、"
      "horizontal（仅平面）、height（仅高程）、check（检核点）或 none（不使用）；未列出的点参与"
      "平面转换和高程拟合";
  const std::vector<RegisteredFlag> flags = {{"use", "string", text, "", ""}};
  const std::string listing = HelpListing("p", "u", {{"G:", {{"use", "POINT:USE,..."}}}}, flags);
  const std::string expected =
      "p: u\n"
      "\n"
      "G:\n"
      "  --use=POINT:USE,...           控制点的用途：POINT:USE,...，POINT 为点名或 #N\n"
      "                                （第 N 个点），USE 为 both（平面和高程）、\n"
      "                                horizontal（仅平面）、height（仅高程）、check\n"
      "                                （检核点）或 none（不使用）；未列出的点参与平面\n"
      "                                转换和高程拟合\n";
  EXPECT_EQ(listing, expected);
  for (const char* forbidden :
       {"\n                                ，", "\n                                ："}) {
    EXPECT_EQ(listing.find(forbidden), std::string::npos);
  }
}

}  // namespace
