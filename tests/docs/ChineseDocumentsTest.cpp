// The Chinese documents stay in step with the programs and the English ones:
// each Chinese manual page (docs/man/zh_CN/) describes every flag its program
// defines, Quorvin's with the defaults the program reports, in the sections,
// exit statuses and examples of the English page; README.zh-CN.md's quick
// start runs the English README's commands and its example blocks are the
// English README's (which the other tests hold to the programs' output); the
// glossary gives one Chinese term for each English one.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace {

const std::string kSourceDir = QUORVIN_SOURCE_DIR;

struct Program {
  std::string name;    // as installed, the manual page's name
  std::string binary;  // the built program
};

const std::vector<Program>& Programs() {
  static const std::vector<Program> programs = {
      {"Quorvin", QUORVIN_BINARY},
      {"quorvin-report", QUORVIN_REPORT_BINARY},
      {"quorvin-apply", QUORVIN_APPLY_BINARY},
  };
  return programs;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Flag name (gflags' spelling, with underscores) -> default, of the flags the
// program defines in its own main file, from gflags' XML listing.
std::map<std::string, std::string> DefinedFlags(const Program& program) {
  TempDir dir;
  const ProgramResult help = RunProgram(program.binary, {program.binary, "--helpxml"}, dir.path());
  const std::regex flag("<flag><file>[^<]*/" + program.name +
                        R"(\.cpp</file><name>([^<]*)</name><meaning>[^<]*</meaning>)"
                        R"(<default>([^<]*)</default>)");
  std::map<std::string, std::string> flags;
  for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), flag);
       it != std::sregex_iterator(); ++it) {
    flags[(*it)[1]] = (*it)[2];
  }
  return flags;
}

// A flag as a surveyor types it: each underscore a dash.
std::string Dashed(std::string name) {
  for (char& c : name) {
    if (c == '_') c = '-';
  }
  return name;
}

// The lines of a manual page's section .SH `heading`, up to the next .SH.
std::vector<std::string> Section(const std::vector<std::string>& page, const std::string& heading) {
  std::vector<std::string> lines;
  bool in = false;
  for (const std::string& line : page) {
    if (line.rfind(".SH ", 0) == 0) {
      in = line == ".SH " + heading;
      continue;
    }
    if (in) lines.push_back(line);
  }
  return lines;
}

// The flags named in the tags of a section's tagged paragraphs (the line
// after .TP or .TQ), in their dashed spelling.
std::set<std::string> TaggedFlags(const std::vector<std::string>& lines) {
  std::set<std::string> flags;
  const std::regex flag(R"(\\-\\-([A-Za-z][A-Za-z0-9_]*(?:\\-[A-Za-z0-9_]+)*))");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP" && lines[i] != ".TQ") continue;
    const std::string& tag = lines[i + 1];
    for (auto it = std::sregex_iterator(tag.begin(), tag.end(), flag); it != std::sregex_iterator();
         ++it) {
      flags.insert(std::regex_replace((*it)[1].str(), std::regex(R"(\\-)"), "-"));
    }
  }
  return flags;
}

// The section headings of a page, in order.
std::vector<std::string> Headings(const std::vector<std::string>& page,
                                  const std::string& request) {
  std::vector<std::string> headings;
  for (const std::string& line : page) {
    if (line.rfind(request + " ", 0) == 0) headings.push_back(line.substr(request.size() + 1));
  }
  return headings;
}

// The example blocks (.EX to .EE) of a page, joined.
std::string Examples(const std::vector<std::string>& page) {
  std::string examples;
  bool in = false;
  for (const std::string& line : page) {
    if (line == ".EE") in = false;
    if (in) examples += line + "\n";
    if (line == ".EX") in = true;
  }
  return examples;
}

std::vector<std::string> EnglishPage(const Program& p) {
  return Lines(ReadFile(kSourceDir + "/docs/man/" + p.name + ".1"));
}
std::vector<std::string> ChinesePage(const Program& p) {
  return Lines(ReadFile(kSourceDir + "/docs/man/zh_CN/" + p.name + ".1"));
}

TEST(ChineseManualPages, DescribeEveryFlagTheirProgramDefines) {
  for (const Program& program : Programs()) {
    const std::map<std::string, std::string> defined = DefinedFlags(program);
    ASSERT_GE(defined.size(), 11u) << program.name;
    const std::set<std::string> described = TaggedFlags(Section(ChinesePage(program), "选项"));
    for (const auto& entry : defined) {
      EXPECT_EQ(described.count(Dashed(entry.first)), 1u)
          << program.name << ": --" << Dashed(entry.first) << " is not described in docs/man/zh_CN/"
          << program.name << ".1";
    }
    for (const char* own : {"flagfile", "help", "version"}) {
      EXPECT_EQ(described.count(own), 1u) << program.name << ": --" << own;
    }
  }
}

TEST(ChineseManualPages, DescribeTheFlagsOfTheEnglishPages) {
  for (const Program& program : Programs()) {
    EXPECT_EQ(TaggedFlags(Section(ChinesePage(program), "选项")),
              TaggedFlags(Section(EnglishPage(program), "OPTIONS")))
        << program.name;
  }
}

TEST(ChineseManualPages, QuorvinsPageGivesTheProgramsDefaults) {
  const std::string page = ReadFile(kSourceDir + "/docs/man/zh_CN/Quorvin.1");
  // A flag's entry: from ".BI \-\-name=" to the next request that starts a
  // paragraph or section, with font changes and break points removed.
  const std::regex entry(R"(\.BI \\-\\-(\w+)= [^\n]*\n((?:(?!\.TP|\.PP|\.SH)[^\n]*\n)*))");
  std::map<std::string, std::string> documented;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), entry);
       it != std::sregex_iterator(); ++it) {
    const std::string text = std::regex_replace((*it)[2].str(), std::regex(R"(\\f[BIRP]|\\:)"), "");
    std::smatch m;
    if (std::regex_search(text, m, std::regex("默认值：(\\S+?)。"))) {
      documented[(*it)[1]] = m[1] == "空" ? "" : m[1].str();
    } else {
      documented[(*it)[1]] = "(no default given)";
    }
  }
  std::map<std::string, std::string> expected = DefinedFlags(Programs()[0]);
  expected["flagfile"] = "(no default given)";
  EXPECT_EQ(documented, expected);
}

// Section for section, subsection for subsection, the Chinese page has the
// English one's structure.
TEST(ChineseManualPages, HaveTheSectionsOfTheEnglishPages) {
  const std::map<std::string, std::string> chinese = {
      {"NAME", "名称"},
      {"SYNOPSIS", "概述"},
      {"DESCRIPTION", "描述"},
      {"OPTIONS", "选项"},
      {"OUTPUT", "输出"},
      {"FILES", "文件"},
      {"EXIT STATUS", "退出状态"},
      {"DIAGNOSTICS", "诊断"},
      {"EXAMPLES", "示例"},
      {"SEE ALSO", "参见"},
      {"ENVIRONMENT", "环境变量"},
  };
  for (const Program& program : Programs()) {
    std::vector<std::string> translated;
    for (const std::string& heading : Headings(EnglishPage(program), ".SH")) {
      ASSERT_EQ(chinese.count(heading), 1u) << program.name << ": " << heading;
      translated.push_back(chinese.at(heading));
    }
    EXPECT_EQ(Headings(ChinesePage(program), ".SH"), translated) << program.name;
    EXPECT_EQ(Headings(ChinesePage(program), ".SS").size(),
              Headings(EnglishPage(program), ".SS").size())
        << program.name;
  }
}

// The exit statuses are the English page's, in the same order, and every
// example command is the English page's to the byte.
TEST(ChineseManualPages, GiveTheEnglishPagesStatusesAndExamples) {
  for (const Program& program : Programs()) {
    const auto statuses = [](const std::vector<std::string>& lines) {
      std::vector<std::string> tags;
      for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] == ".TP") tags.push_back(lines[i + 1]);
      }
      return tags;
    };
    EXPECT_EQ(statuses(Section(ChinesePage(program), "退出状态")),
              statuses(Section(EnglishPage(program), "EXIT STATUS")))
        << program.name;
    EXPECT_EQ(Examples(ChinesePage(program)), Examples(EnglishPage(program))) << program.name;
  }
}

// The lines of a Markdown section `heading` ("## Quick start"), up to the
// next section.
std::vector<std::string> MarkdownSection(const std::string& markdown, const std::string& heading) {
  std::vector<std::string> lines;
  bool in = false;
  for (const std::string& line : Lines(markdown)) {
    if (line.rfind("## ", 0) == 0) {
      if (in) break;
      in = line == heading;
    }
    if (in) lines.push_back(line);
  }
  return lines;
}

// The commands of a quick start: its indented lines, each without its
// comment and the blanks before it.
std::vector<std::string> Commands(const std::vector<std::string>& section) {
  std::vector<std::string> commands;
  for (const std::string& line : section) {
    if (line.rfind("    ", 0) != 0) continue;
    std::string command = line.substr(4);
    const std::string::size_type comment = command.find(" #");
    if (comment != std::string::npos) command.erase(comment);
    command.erase(command.find_last_not_of(' ') + 1);
    commands.push_back(command);
  }
  return commands;
}

TEST(ChineseReadme, QuickStartRunsTheEnglishReadmesCommands) {
  const std::string english = ReadFile(kSourceDir + "/README.md");
  const std::string chinese = ReadFile(kSourceDir + "/README.zh-CN.md");
  const std::vector<std::string> commands = Commands(MarkdownSection(english, "## Quick start"));
  ASSERT_GE(commands.size(), 4u);
  EXPECT_EQ(Commands(MarkdownSection(chinese, "## 快速上手")), commands);
  // The Chinese README opens with its quick start, as the English one does.
  const std::string::size_type first = chinese.find("\n## ");
  ASSERT_NE(first, std::string::npos);
  const std::string heading = "## 快速上手\n";
  EXPECT_EQ(chinese.compare(first + 1, heading.size(), heading), 0);
}

// marker -> the fenced block after it, for every "<!-- ... -->" line that a
// fenced block follows.
std::map<std::string, std::string> MarkedBlocks(const std::string& markdown) {
  std::map<std::string, std::string> blocks;
  const std::vector<std::string> lines = Lines(markdown);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind("<!-- ", 0) != 0 || lines[i + 1] != "```") continue;
    std::string block;
    std::size_t j = i + 2;
    for (; j < lines.size() && lines[j] != "```"; ++j) block += lines[j] + "\n";
    blocks[lines[i]] = block;
  }
  return blocks;
}

TEST(ChineseReadme, ExamplesAreTheEnglishReadmesOutputs) {
  const std::map<std::string, std::string> english =
      MarkedBlocks(ReadFile(kSourceDir + "/README.md"));
  const std::map<std::string, std::string> chinese =
      MarkedBlocks(ReadFile(kSourceDir + "/README.zh-CN.md"));
  EXPECT_GE(chinese.size(), 5u);
  for (const auto& [marker, block] : chinese) {
    ASSERT_EQ(english.count(marker), 1u) << marker << " is not a block of README.md";
    EXPECT_EQ(block, english.at(marker)) << marker;
  }
}

TEST(ChineseReadme, TheEnglishReadmeLinksToIt) {
  const std::vector<std::string> lines = Lines(ReadFile(kSourceDir + "/README.md"));
  bool linked = false;
  for (std::size_t i = 0; i < lines.size() && i < 5; ++i) {
    linked = linked || lines[i].find("](README.zh-CN.md)") != std::string::npos;
  }
  EXPECT_TRUE(linked) << "README.md links README.zh-CN.md near its top";
}

// English term -> Chinese term, from the glossary's tables.
std::multimap<std::string, std::string> GlossaryTerms() {
  std::multimap<std::string, std::string> terms;
  const std::regex row(R"(^\| ([^|]+) \| ([^|]+) \| [^|]+ \|$)");
  for (const std::string& line : Lines(ReadFile(kSourceDir + "/docs/zh-CN/glossary.md"))) {
    std::smatch m;
    if (std::regex_match(line, m, row) && m[1] != "English" && m[1].str().rfind("---", 0) != 0) {
      terms.emplace(m[1], m[2]);
    }
  }
  return terms;
}

TEST(ChineseGlossary, GivesOneChineseTermForEachEnglishTerm) {
  const std::multimap<std::string, std::string> terms = GlossaryTerms();
  ASSERT_GE(terms.size(), 100u);
  for (const auto& entry : terms) EXPECT_EQ(terms.count(entry.first), 1u) << entry.first;
}

// The standard terms the suite is held to, each with the English term it
// renders.
TEST(ChineseGlossary, HoldsTheStandardSurveyingTerms) {
  const std::multimap<std::string, std::string> terms = GlossaryTerms();
  const std::map<std::string, std::string> standard = {
      {"control point", "控制点"},
      {"residual", "残差"},
      {"check point", "检核点"},
      {"central meridian", "中央子午线"},
      {"projection height", "投影面高程"},
      {"horizontal similarity / similarity", "四参数"},
      {"height fit", "高程拟合"},
      {"inclined plane", "平面拟合"},
      {"quadratic surface", "曲面拟合"},
      {"gross error / blunder", "粗差"},
      {"s0 / standard error of unit weight", "单位权中误差"},
      {"degrees of freedom", "自由度"},
      {"tolerance", "限差"},
      {"suspect / suspect control point", "可疑点"},
      {"leave-one-out check", "留一检核"},
      {"ellipsoidal height", "大地高"},
      {"false easting", "东偏移"},
  };
  for (const auto& [english, chinese] : standard) {
    ASSERT_EQ(terms.count(english), 1u) << english;
    EXPECT_EQ(terms.find(english)->second, chinese) << english;
  }
}

}  // namespace
