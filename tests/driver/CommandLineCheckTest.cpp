// The command-line check in process, on a small vocabulary: which arguments
// gflags would take for flags, values or arguments, what is refused with
// which line, and -h read as --help only where gflags would read a flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/CommandLine.h"

namespace {

using quorvin::CheckCommandLine;
using quorvin::CommandLineVocabulary;

const CommandLineVocabulary& Vocabulary() {
  static const CommandLineVocabulary vocabulary = {
      "prog",
      {{"ellipsoid", false},
       {"output", false},
       {"flagfile", false},
       {"undefok", false},
       {"geodetic_file", false},
       {"help", true},
       {"verbose", true}},
      {{"report", "quorvin-report"}},
      {{".flags", "flagfile"}, {".json", "output"}, {"", "geodetic-file"}}};
  return vocabulary;
}

struct Case {
  std::vector<std::string> args;         // after argument zero
  std::vector<std::string> errors;       // exactly
  std::vector<std::string> passed = {};  // the arguments for gflags, when not as given
};

const std::string kUnknown = "ERROR: unknown command line flag ";

std::string NotAFlag(const std::string& quoted, const std::string& rest) {
  return "ERROR: " + quoted + " is not a flag (prog takes flags only" + rest;
}

TEST(CommandLineCheck, WalksTheArgumentsAsGflagsDoes) {
  const std::vector<Case> cases = {
      // Values: after '=', or the next argument for a flag that is not a
      // boolean.
      {{"--output=a.json", "--ellipsoid", "CGCS2000", "-output", "b.json"}, {}},
      {{"--verbose", "--noverbose", "--nohelp", "-verbose=false"}, {}},
      // A boolean takes no next argument, so that is an argument.
      {{"--verbose", "points.csv"},
       {NotAFlag("\"points.csv\"", "); did you mean --geodetic-file=points.csv?")}},
      // The hints, the first that fits: an ending, then a file-like name.
      {{"site.flags"}, {NotAFlag("\"site.flags\"", "); did you mean --flagfile=site.flags?")}},
      {{"dir/site.flags"},
       {NotAFlag("\"dir/site.flags\"", "); did you mean --flagfile=dir/site.flags?")}},
      {{"c.json"}, {NotAFlag("\"c.json\"", "); did you mean --output=c.json?")}},
      {{"-"}, {NotAFlag("\"-\"", "); did you mean --geodetic-file=-?")}},
      {{"local"}, {NotAFlag("\"local\"", "; prog --help lists them)")}},
      // "--" ends the flags: everything after it is an argument.
      {{"--output=a", "--", "more", "--verbose"},
       {NotAFlag("\"more\"", "; prog --help lists them)"),
        NotAFlag("\"--verbose\"", "; prog --help lists them)")}},
      {{"--output=a", "--"}, {}},
      // An argument after an unknown flag without '=' is taken for its value.
      {{"--ellipsiod", "CGCS2000"}, {kUnknown + "'ellipsiod'; did you mean --ellipsoid?"}},
      {{"--ellipsiod=CGCS2000", "x.json"},
       {kUnknown + "'ellipsiod'; did you mean --ellipsoid?",
        NotAFlag("\"x.json\"", "); did you mean --output=x.json?")}},
      // The nearest flag is shown the way the name was written.
      {{"--geodetic-fiel=a.csv"}, {kUnknown + "'geodetic-fiel'; did you mean --geodetic-file?"}},
      {{"--geodetic_fiel=a.csv"}, {kUnknown + "'geodetic_fiel'; did you mean --geodetic_file?"}},
      {{"--geodetic-file=a.csv", "--geodetic_file=b.csv"}, {}},
      // A flag of another program of the suite.
      {{"--report=r.html"}, {kUnknown + "'report' (a flag of quorvin-report, not of prog)"}},
      // Nothing near: gflags' own line as it is.
      {{"--qwertyuiop=1"}, {kUnknown + "'qwertyuiop'"}},
      // --undefok lets the names it lists pass, also as --noname.
      {{"--undefok=foo,bar", "--foo=1", "--nobar"}, {}},
      {{"--foo=1", "--undefok=foo"}, {}},
      // What gflags refuses itself is left to it.
      {{"--output"}, {}},
      {{"--noellipsoid"}, {}},
      // -h stands for --help where a flag stands, not as a value, not after
      // "--".
      {{"-h"}, {}, {"--help"}},
      {{"--h", "--verbose"}, {}, {"--help", "--verbose"}},
      {{"--output", "-h"}, {}},
      {{"--", "-h"}, {NotAFlag("\"-h\"", "; prog --help lists them)")}},
      // A long argument is cut in the quotes, not in the hint.
      {{"a-very-long-name-of-a-flag-file-for-the-site.flags"},
       {NotAFlag(
           "\"a-very-long-name-of-a-flag-file-for-the-...\"",
           "); did you mean --flagfile=a-very-long-name-of-a-flag-file-for-the-site.flags?")}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"prog"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const quorvin::CommandLineCheck check = CheckCommandLine(args, Vocabulary());
    std::string shown;
    for (const std::string& arg : c.args) shown += " " + arg;
    EXPECT_EQ(check.errors, c.errors) << shown;
    std::vector<std::string> passed = {"prog"};
    const std::vector<std::string>& expected = c.passed.empty() ? c.args : c.passed;
    passed.insert(passed.end(), expected.begin(), expected.end());
    EXPECT_EQ(check.args, passed) << shown;
  }
}

// The arguments as gflags takes them, alive with the object.
TEST(CommandLineCheck, CheckedArgumentsHoldArgcAndArgv) {
  quorvin::CheckedArguments arguments({"prog", "--help", "x"});
  ASSERT_EQ(*arguments.argc(), 3);
  char** argv = *arguments.argv();
  EXPECT_STREQ(argv[0], "prog");
  EXPECT_STREQ(argv[1], "--help");
  EXPECT_STREQ(argv[2], "x");
  EXPECT_EQ(argv[3], nullptr);
}

}  // namespace
