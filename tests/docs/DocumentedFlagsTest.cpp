// The README's flag table and the manual page's OPTIONS describe exactly the
// flags the program defines, each with the default the program reports in
// its own help listing (--helpshort: the flags of the program's main file).
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace {

const std::string kBinary = QUORVIN_BINARY;
const std::string kReportBinary = QUORVIN_REPORT_BINARY;
const std::string kSourceDir = QUORVIN_SOURCE_DIR;

// Flag name -> "type default" as a program's help listing prints it, an entry
// wrapped over several lines read as one ("" for the empty text).
std::map<std::string, std::string> ListedFlags(const std::string& binary, bool withType = false) {
  TempDir dir;
  const ProgramResult help = RunProgram(binary, {binary, "--helpshort"}, dir.path());
  std::vector<std::string> entries;
  std::istringstream in(help.out);
  for (std::string text; std::getline(in, text);) {
    if (text.rfind("    -", 0) == 0) {
      entries.push_back(text);
    } else if (text.rfind("      ", 0) == 0 && !entries.empty()) {
      entries.back() += " " + text.substr(6);
    }
  }
  std::map<std::string, std::string> flags;
  const std::regex entry(R"(^\s+-(\w+) \(.*\) type: (string|double)\s+default: (.*)$)");
  for (const std::string& text : entries) {
    std::smatch m;
    if (!std::regex_match(text, m, entry)) continue;
    std::string value = m[3];
    if (m[2] == "string") value = value.substr(1, value.size() - 2);  // drop the quotes
    flags[m[1]] = withType ? m[2].str() + " " + value : value;
  }
  return flags;
}

std::map<std::string, std::string> ProgramFlags() { return ListedFlags(kBinary); }

// Flag name -> "type default" of the flags a program defines in its own main
// file (program.cpp), as gflags' XML listing (--helpxml) gives them: the
// default in gflags' own text ("" for the empty text). quorvin-report lists
// its flags in a listing of its own (--help), this is gflags' record of them.
std::map<std::string, std::string> XmlFlags(const std::string& binary, const std::string& program) {
  TempDir dir;
  const ProgramResult help = RunProgram(binary, {binary, "--helpxml"}, dir.path());
  const std::regex flag("<flag><file>[^<]*/" + program +
                        R"(\.cpp</file><name>([^<]*)</name><meaning>[^<]*</meaning>)"
                        R"(<default>([^<]*)</default>.*?<type>([^<]*)</type></flag>)");
  std::map<std::string, std::string> flags;
  for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), flag);
       it != std::sregex_iterator(); ++it) {
    flags[(*it)[1]] = (*it)[3].str() + " " + (*it)[2].str();
  }
  return flags;
}

// How both documents write a default.
std::string Shown(const std::string& value) { return value.empty() ? "empty" : value; }

TEST(DocumentedFlags, ProgramListsItsElevenFlags) { EXPECT_EQ(ProgramFlags().size(), 11u); }

// The report's own flags with the types and defaults it lists.
const std::map<std::string, std::string> kReportOwnFlags = {
    {"report", "string report.html"},
    {"htol", "double 0.02"},
    {"use", "string "},
    {"horizontal_model", "string "},
    {"height_model", "string "},
    {"pairing", "string position"},
    {"geodetic_file", "string "},
    {"geodetic_columns", "string name,lon,lat,h"},
    {"local_file", "string "},
    {"local_columns", "string name,E,N,H"},
    {"local_unit", "string metre"},
    {"geoid", "string "},
    {"max_scale_ppm", "double 100"},
    {"max_slope_ppm", "double 100"},
    {"save", "string "},
    {"language", "string "},
    {"workbench", "bool false"},
};

// Both programs define the calibration flags from one table: the report
// defines the same eleven with the same types and defaults, its own, and
// --crs (the shorthand for the projection flags).
TEST(DocumentedFlags, TheReportListsTheSameCalibrationFlags) {
  const std::map<std::string, std::string> calibration = ListedFlags(kBinary, true);
  std::map<std::string, std::string> report = XmlFlags(kReportBinary, "quorvin-report");
  ASSERT_EQ(calibration.size(), 11u);
  for (const auto& [name, listed] : kReportOwnFlags) {
    EXPECT_EQ(report[name], listed) << name;
    report.erase(name);
  }
  EXPECT_EQ(report["vtol"].rfind("double 0.0299999", 0), 0u) << report["vtol"];
  EXPECT_EQ(report["crs"], "string ");
  report.erase("crs");
  report.erase("vtol");
  EXPECT_EQ(report, calibration);
}

// The report's manual page and docs/report.md describe every flag of the
// report's own (in the dashed spelling a surveyor types, gflags' names with
// each underscore a dash).
TEST(DocumentedFlags, TheReportsPagesDescribeItsOwnFlags) {
  const std::string page = ReadFile(kSourceDir + "/docs/man/quorvin-report.1");
  const std::string guide = ReadFile(kSourceDir + "/docs/report.md");
  std::map<std::string, std::string> own = kReportOwnFlags;
  own["vtol"] = "";
  for (const auto& entry : own) {
    std::string dashed = entry.first;
    for (char& c : dashed) {
      if (c == '_') c = '-';
    }
    std::string roff;
    for (char c : dashed) {
      if (c == '-')
        roff += "\\-";
      else
        roff += c;
    }
    // A flag with a value is written .BI --name= VALUE, a boolean .B --name.
    const bool boolean = entry.second.rfind("bool ", 0) == 0;
    EXPECT_NE(page.find((boolean ? ".B \\-\\-" : ".BI \\-\\-") + roff + (boolean ? "\n" : "=")),
              std::string::npos)
        << dashed;
    EXPECT_NE(guide.find("`--" + dashed), std::string::npos) << dashed;
  }
}

TEST(DocumentedFlags, ReadmeTableHasOneRowPerFlagWithItsDefault) {
  const std::string readme = ReadFile(kSourceDir + "/README.md");
  // The rows | `--name` | meaning | unit | default | of the section
  // "## Running a calibration" (other sections may tabulate other programs).
  const std::regex row(R"(^\| `--(\w+)` \|.*\| ([^|]*) \|$)");
  std::map<std::string, std::string> documented;
  std::istringstream in(readme);
  bool inSection = false;
  for (std::string text; std::getline(in, text);) {
    if (text.rfind("## ", 0) == 0) inSection = text == "## Running a calibration";
    std::smatch m;
    if (inSection && std::regex_match(text, m, row)) documented[m[1]] = m[2];
  }
  std::map<std::string, std::string> expected;
  for (const auto& [name, value] : ProgramFlags()) {
    expected[name] = value.empty() ? "empty" : "`" + value + "`";
  }
  EXPECT_EQ(documented, expected);
}

TEST(DocumentedFlags, ManualPageDescribesEveryFlagWithItsDefault) {
  const std::string page = ReadFile(kSourceDir + "/docs/man/Quorvin.1");
  // A flag's entry: from ".BI \-\-name=" to the next request that starts a
  // paragraph or section, with font changes removed.
  const std::regex entry(R"(\.BI \\-\\-(\w+)= [^\n]*\n((?:(?!\.TP|\.PP|\.SH)[^\n]*\n)*))");
  std::map<std::string, std::string> documented;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), entry);
       it != std::sregex_iterator(); ++it) {
    const std::string text = std::regex_replace((*it)[2].str(), std::regex(R"(\\f[BIRP])"), "");
    std::smatch m;
    if (std::regex_search(text, m, std::regex(R"(Default: (\S+)\.)"))) {
      documented[(*it)[1]] = m[1];
    } else {
      documented[(*it)[1]] = "(no default given)";
    }
  }
  std::map<std::string, std::string> expected;
  for (const auto& [name, value] : ProgramFlags()) expected[name] = Shown(value);
  // gflags' own flag, documented beside them, has no default of ours.
  expected["flagfile"] = "(no default given)";
  EXPECT_EQ(documented, expected);
  EXPECT_NE(page.find(".B \\-\\-help\n"), std::string::npos);
  EXPECT_NE(page.find(".B \\-\\-version\n"), std::string::npos);
}

}  // namespace
