// The flag-file check in-process: gflags' rules for the command line and for
// a file's lines as the check applies them, the nearest-name suggestion, and
// the table of gflags' and glog's own flags against what the built programs
// list in their --helpxml.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "driver/FlagFiles.h"
#include "support/RunProgram.h"

using namespace quorvin;

namespace {

// The flags and names the tests judge against, handed to the check explicitly, so results do not
// depend on the main program being linked in. Flags of gflags and glog are absent here because the
// check takes those from the registry or from the list passed to it.
FlagVocabulary Quorvin() {
  FlagVocabulary v;
  for (const char* name : {"GAUSSpoints", "Lonlatpoints", "planefitdefine", "altfitdefine",
                           "ellipsoid", "centralMeridianLongitude", "centralOriginLatitude",
                           "surfaceheight", "xoffset", "yoffset", "output"}) {
    // The false marks a flag that is not boolean and so needs a value. Two expectations rest on
    // it: a bare "--output" line is reported as having no value, and "--ellipsoid" on the command
    // line swallows the argument after it.
    v.own.push_back({name, false});
  }
  // Names belonging to a sibling program. With them a section headed "quorvin-report" is accepted
  // in silence although this program does not match it, and "--report r.html" gets the advice
  // about the blank instead of being called unknown.
  v.otherFlags = {"report", "htol", "vtol"};
  v.otherPrograms = {"quorvin-report"};
  return v;
}

// Runs the check in dir (as the working directory) with the given files,
// against this process's registry of flags or, where given, *registered.
FlagFileCheck Check(const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& files,
                    const std::vector<KnownFlag>* registered = nullptr) {
  // Declared first, so it is destroyed only on return, after the working directory has been
  // switched back. The files are written before the switch, and the tests can then name them
  // relatively, which is why the expected messages read "f.flags:1" without a directory.
  TempDir dir;
  for (const auto& [name, content] : files) WriteFile(dir.File(name), content);
  char previous[4096];
  // The old directory has to be known before leaving it. If getcwd fails, for instance because the
  // path does not fit in the 4096 bytes, the function returns an empty result with the working
  // directory still unchanged.
  if (getcwd(previous, sizeof previous) == nullptr) return {};
  if (chdir(dir.path().c_str()) != 0) return {};
  // A null pointer selects the overload that reads this process's own registry, while a given list
  // replaces that registry. The vocabulary is the same in both, so a difference between two
  // results can only come from the registered flags.
  const FlagFileCheck check = registered == nullptr ? CheckFlagFiles(args, Quorvin())
                                                    : CheckFlagFiles(args, Quorvin(), *registered);
  // The working directory belongs to the whole process, so later tests would run in the wrong
  // place if it were not restored. ADD_FAILURE marks the test as failed without leaving the
  // function, so the result is still returned.
  if (chdir(previous) != 0) ADD_FAILURE() << "cannot go back to " << previous;
  return check;
}

// Puts warnings and refusal into one string, so a single comparison also catches an unexpected
// extra message. Warnings end in a newline and the refusal does not: one warning gives "w\n", a
// warning with a refusal gives "w\nr", and a clean result gives "".
std::string Joined(const FlagFileCheck& check) {
  std::string text;
  for (const std::string& w : check.warnings) text += w + "\n";
  return text + check.refusal;
}

TEST(NearestFlagName, SuggestsOnlyWhatIsClose) {
  const std::vector<std::string> names = {"GAUSSpoints",
                                          "Lonlatpoints",
                                          "ellipsoid",
                                          "centralMeridianLongitude",
                                          "centralOriginLatitude",
                                          "xoffset",
                                          "yoffset",
                                          "output",
                                          "report",
                                          "htol",
                                          "vtol"};
  struct Case {
    const char* typed;
    const char* nearest;
  };
  // The close cases cover swapped, missing and wrongly cased letters. Length matters too:
  // "centralMeridian" is accepted although nine letters are missing from the full name, whereas
  // "out", three letters short of "output", gets no suggestion. An empty string means that nothing
  // was near enough.
  for (const Case& c : {Case{"ellipsiod", "ellipsoid"}, Case{"elipsoid", "ellipsoid"},
                        Case{"Ellipsoid", "ellipsoid"}, Case{"gausspoints", "GAUSSpoints"},
                        Case{"LonLatPoints", "Lonlatpoints"}, Case{"xofset", "xoffset"},
                        Case{"centralMeridian", "centralMeridianLongitude"},
                        Case{"centralOrigin", "centralOriginLatitude"}, Case{"htl", "htol"},
                        Case{"outptu", "output"}, Case{"reprot", "report"}, Case{"zzz", ""},
                        Case{"a", ""}, Case{"surveyor", ""}, Case{"out", ""}}) {
    EXPECT_EQ(NearestFlagName(c.typed, names), c.nearest) << c.typed;
  }
  // The better match stands second on purpose: "xoffsett" is one deletion from "xoffset" but two
  // edits from "yoffset". Taking the first acceptable name instead of the nearest would fail here.
  EXPECT_EQ(NearestFlagName("xoffsett", {"yoffset", "xoffset"}), "xoffset");
}

TEST(CheckFlagFiles, TheCommandLineAsGflagsWalksIt) {
  // The file holds one unknown flag, so its warning works as a probe: it appears once for every
  // time the walk reads the file, and an empty result means the file was not opened.
  const std::map<std::string, std::string> files = {{"f.flags", "--bogus=1\n"}};
  const std::string warned =
      "warning: f.flags:1: unknown flag --bogus, which gflags ignores without a word in a "
      "flag file\n";
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  // What decides most of these is whether an argument is taken as the value of the one before it.
  // "--ellipsoid" needs a value and consumes "--flagfile=f.flags", so no file is read; "--help"
  // and the unknown "--bogus" consume nothing, so the file is read. A file listed twice is read
  // twice and warned about twice.
  const std::vector<Case> cases = {
      {{"Quorvin", "--flagfile=f.flags"}, warned},
      {{"Quorvin", "-flagfile=f.flags"}, warned},
      {{"Quorvin", "--flagfile", "f.flags"}, warned},
      {{"Quorvin", "points.txt", "--flagfile=f.flags"}, warned},
      {{"Quorvin", "--flagfile=f.flags,f.flags"}, warned + warned},
      {{"Quorvin", "--", "--flagfile=f.flags"}, ""},           // "--" ends the flags
      {{"Quorvin", "--ellipsoid", "--flagfile=f.flags"}, ""},  // the ellipsoid's value
      {{"Quorvin", "--flagfile"}, ""},                         // gflags refuses it
      {{"Quorvin", "--flagfile="}, ""},
      {{"Quorvin", "--flagfile=f.flags,,f.flags"}, ""},        // gflags refuses the list
      {{"Quorvin", "--bogus", "--flagfile=f.flags"}, warned},  // unknown: takes no value
      {{"Quorvin", "--help", "--flagfile=f.flags"}, warned},   // boolean: takes no value
  };
  for (const Case& c : cases) {
    const FlagFileCheck check = Check(c.args, files);
    EXPECT_EQ(Joined(check), c.expected) << c.args.back();
  }
}

TEST(CheckFlagFiles, FlagfileFromTheEnvironment) {
  // The 1 replaces a value already in the environment, so the test does not depend on the shell it
  // is started from. The variable stays visible to the whole process until it is unset below.
  setenv("FLAGS_flagfile", "f.flags", 1);
  const std::string warned =
      "warning: f.flags:1: unknown flag --bogus, which gflags ignores without a word in a "
      "flag file\n";
  EXPECT_EQ(
      Joined(Check({"Quorvin", "--tryfromenv=xoffset,flagfile"}, {{"f.flags", "--bogus=1\n"}})),
      warned);
  // The environment is reached from within a file here: g.flags asks for flagfile, which leads to
  // f.flags. The warning carries the name and line of f.flags, where the unknown flag stands, not
  // those of g.flags.
  EXPECT_EQ(Joined(Check({"Quorvin", "--flagfile=g.flags"},
                         {{"f.flags", "--bogus=1\n"}, {"g.flags", "--fromenv=flagfile\n"}})),
            warned);
  // Needed for the last check, where --tryfromenv must pass over an unset variable without a
  // message, and for later tests, which would otherwise inherit the value.
  unsetenv("FLAGS_flagfile");
  EXPECT_EQ(Joined(Check({"Quorvin", "--tryfromenv=flagfile"}, {{"f.flags", "--bogus=1\n"}})), "");
}

TEST(CheckFlagFiles, ProgramNameSections) {
  struct Case {
    const char* argv0;
    std::string file;
    bool warned;
  };
  // A line that is not a flag or a comment opens a list of program names, and the flags below it
  // count only if a name matches the path as typed or its last part, wildcards included. In the
  // last case the blank line and the comment do not close the "site A" section; "Quorvin" does, so
  // only --ellipsoid is silenced. A section without flags gives no warning, as nothing is lost.
  const std::vector<Case> cases = {
      {"Quorvin", "site A\n--ellipsoid=BJ54\n", true},
      {"Quorvin", "Quorvin\n--ellipsoid=BJ54\n", false},
      {"/opt/quorvin/bin/Quorvin", "Quorvin\n--ellipsoid=BJ54\n", false},  // its short name
      {"/opt/quorvin/bin/Quorvin", "/opt/*/bin/Quorvin\n--ellipsoid=BJ54\n", false},
      {"Quorvin", "Quor*\n--ellipsoid=BJ54\n", false},
      {"Quorvin", "other Quorvin\n--ellipsoid=BJ54\n", false},   // any word may match
      {"Quorvin", "other\nQuorvin\n--ellipsoid=BJ54\n", false},  // consecutive lines are one list
      {"Quorvin", "quorvin-report\n--report=r.html\n", false},   // meant for the other program
      {"Quorvin", "quorvin-rep*\n--report=r.html\n", false},
      {"Quorvin", "quorvin\n--ellipsoid=BJ54\n", true},  // letter case counts
      {"Quorvin", "site A\n# nothing after it\n\n", false},
      {"Quorvin", "site A\n\n# still the same section\n--ellipsoid=BJ54\nQuorvin\n--xoffset=1\n",
       true},
  };
  for (const Case& c : cases) {
    const FlagFileCheck check = Check({c.argv0, "--flagfile=f.flags"}, {{"f.flags", c.file}});
    EXPECT_EQ(check.warnings.size(), c.warned ? 1u : 0u) << c.argv0 << "\n"
                                                         << c.file << Joined(check);
    EXPECT_EQ(check.refusal, "");
  }
  // Only the flags of the silenced section count, and lines are the file's own.
  const FlagFileCheck check = Check(
      {"Quorvin", "--flagfile=f.flags"},
      {{"f.flags", "--ellipsoid=BJ54\nsite A\n--xoffset=1\n\n--yoffset=2\nQuorvin\n--output=x\n"}});
  // ASSERT rather than EXPECT, because the next statement indexes the vector and must not run when
  // it is empty.
  ASSERT_EQ(check.warnings.size(), 1u);
  EXPECT_EQ(check.warnings[0],
            "warning: f.flags:2: \"site A\" is not a flag, so gflags takes it for a list of "
            "program names; it names no program that reads this file, so the 2 flags after it "
            "(lines 3 to 5) are being ignored (start a note with '#')");
}

TEST(CheckFlagFiles, FlagLinesAsGflagsSplitsThem) {
  struct Case {
    std::string line;
    std::string warning;  // empty: none
  };
  // The blank is only blamed when the word before it is a known flag: "--ellipsoid =BJ54" gets
  // that advice, while "--elipsoid BJ54" is reported as unknown with its whole text. "--noversion"
  // passes because version is boolean, but "--noellipsoid" does not, since ellipsoid takes a
  // value. The name of 100000 letters is cut to 40 in the message.
  const std::vector<Case> cases = {
      {"-ellipsoid=BJ54", ""},
      {"   \t--ellipsoid=BJ54", ""},
      {"--tab-completion-columns=80", ""},  // gflags reads dashes as underscores
      {"--noversion", ""},
      {"--logtostderr", ""},
      {"--GAUSSpoints=", ""},  // an empty value is a value
      {"---ellipsoid=BJ54",
       "unknown flag ---ellipsoid, which gflags ignores without a word in a flag file; did you "
       "mean --ellipsoid?"},
      {"--noellipsoid",
       "unknown flag --noellipsoid, which gflags ignores without a word in a flag file; did you "
       "mean --ellipsoid?"},
      {"--ellipsoid =BJ54",
       "--ellipsoid is followed by a blank, not '=': gflags takes the whole line for the name of "
       "a flag it does not know and ignores it (write --ellipsoid=VALUE)"},
      {"--Lonlatpoints a,115.9,39.0,1.5",
       "--Lonlatpoints is followed by a blank, not '=': gflags takes the whole line for the name "
       "of a flag it does not know and ignores it (write --Lonlatpoints=VALUE)"},
      {"--report r.html",  // quorvin-report's flag, written the same wrong way
       "--report is followed by a blank, not '=': gflags takes the whole line for the name of a "
       "flag it does not know and ignores it (write --report=VALUE)"},
      {"--elipsoid BJ54",
       "unknown flag --elipsoid BJ54, which gflags ignores without a word in a flag file; did "
       "you mean --ellipsoid?"},
      {"--" + std::string(100000, 'x'),
       "unknown flag --" + std::string(40, 'x') +
           "..., which gflags ignores without a word in a flag file"},
      {"--output", "--output has no value (write --output=VALUE), and gflags ignores the line"},
      {"--helpon", "--helpon has no value (write --helpon=VALUE), and gflags ignores the line"},
      {"--ellipsoid=BJ54\t#x",
       "the value of --ellipsoid is \"BJ54\\t#x\": a flag file has no comments after a flag, so "
       "the '#' and what follows it are part of the value"},
      {"--GAUSSpoints=a#1,1,2,3", ""},  // a '#' inside a value is no comment
  };
  for (const Case& c : cases) {
    const FlagFileCheck check =
        Check({"Quorvin", "--flagfile=f.flags"}, {{"f.flags", "\n" + c.line + "\n"}});
    EXPECT_EQ(Joined(check), c.warning.empty() ? "" : "warning: f.flags:2: " + c.warning + "\n")
        << c.line;
  }
}

// The registry's flags, read once by a program for both of its checks, are
// those the check knows besides the program's own: given, they are the ones
// judged by, as read from this process's registry otherwise.
TEST(CheckFlagFiles, TheRegisteredFlagsGivenAreTheOnesKnown) {
  const std::string file = "--logtostderr\n--helpon\n--v\n";
  // This list leaves out helpon, which this process does have registered, and so tells the two
  // sources apart: with the list "--helpon" is unknown, without it the flag is known but lacks a
  // value. "--logtostderr" passes both times because it is boolean.
  const std::vector<KnownFlag> given = {{"flagfile", false}, {"logtostderr", true}, {"v", false}};
  EXPECT_EQ(Joined(Check({"Quorvin", "--flagfile=f.flags"}, {{"f.flags", file}}, &given)),
            "warning: f.flags:2: unknown flag --helpon, which gflags ignores without a word in "
            "a flag file\n"
            "warning: f.flags:3: --v has no value (write --v=VALUE), and gflags ignores the "
            "line\n");
  EXPECT_EQ(Joined(Check({"Quorvin", "--flagfile=f.flags"}, {{"f.flags", file}})),
            "warning: f.flags:2: --helpon has no value (write --helpon=VALUE), and gflags "
            "ignores the line\n"
            "warning: f.flags:3: --v has no value (write --v=VALUE), and gflags ignores the "
            "line\n");
  // Passing the registry's own contents must give the same text as letting the check read them
  // itself, so a caller may read the registry once and reuse it.
  const std::vector<KnownFlag> registry = RegisteredFlagTypes();
  EXPECT_EQ(Joined(Check({"Quorvin", "--flagfile=f.flags"}, {{"f.flags", file}}, &registry)),
            Joined(Check({"Quorvin", "--flagfile=f.flags"}, {{"f.flags", file}})));
}

// Up to the carriage return the comment and both flags are one line, which
// starts with '#': gflags skips both flags.
TEST(CheckFlagFiles, ALoneCarriageReturnJoinsTheLinesBeforeIt) {
  // The only carriage return comes after "--yoffset=2", so the first line runs from "# site" to
  // there, across two newlines. No carriage return follows "--output=x.json", so the newline ends
  // that line as usual and the flag draws no warning.
  const FlagFileCheck check =
      Check({"Quorvin", "--flagfile=f.flags"},
            {{"f.flags", "# site\n--xoffset=1\n--yoffset=2\r--output=x.json\n"}});
  EXPECT_EQ(Joined(check),
            "warning: f.flags:1: gflags reads lines 1 to 3 as one line, because the file mixes "
            "line ends (where a carriage return follows later in a file, gflags ends a line only "
            "there); save it with one kind of line end\n");
}

TEST(CheckFlagFiles, AtMostAHundredWarningsAreShown) {
  std::string file;
  for (int i = 0; i < 150; ++i) file += "--bogus" + std::to_string(i) + "=1\n";
  const FlagFileCheck check = Check({"Quorvin", "--flagfile=f.flags"}, {{"f.flags", file}});
  ASSERT_EQ(check.warnings.size(), 101u);
  EXPECT_EQ(check.warnings[99],
            "warning: f.flags:100: unknown flag --bogus99, which gflags ignores without a word "
            "in a flag file");
  EXPECT_EQ(check.warnings[100], "warning: 50 more warnings about flag files are not shown");
}

TEST(CheckFlagFiles, NestingIsBounded) {
  std::map<std::string, std::string> files;
  for (int i = 0; i < 70; ++i) {
    files["f" + std::to_string(i)] = "--flagfile=f" + std::to_string(i + 1) + "\n";
  }
  files["f70"] = "--ellipsoid=BJ54\n";
  const FlagFileCheck check = Check({"Quorvin", "--flagfile=f0"}, files);
  EXPECT_EQ(check.refusal,
            "cannot read flag file \"f64\" (named at f63:1): flag files nest more than 64 deep "
            "here");
  // Now the chain starts at f1 and stops at f5, which names no further file. Five levels are well
  // within the bound, so the same kind of nesting passes without a refusal.
  files.erase("f0");
  files["f5"] = "--ellipsoid=BJ54\n";
  EXPECT_EQ(Check({"Quorvin", "--flagfile=f1"}, files).refusal, "");
}

TEST(CheckFlagFiles, WarningsStopAtTheFirstRefusal) {
  const FlagFileCheck check =
      Check({"Quorvin", "--flagfile=a.flags", "--flagfile=b.flags"},
            {{"a.flags", "--bogus=1\n--flagfile=missing.flags\n--bogus=2\n"},
             {"b.flags", "--bogus=3\n"}});
  EXPECT_EQ(Joined(check),
            "warning: a.flags:1: unknown flag --bogus, which gflags ignores without a word in a "
            "flag file\n"
            "cannot read flag file \"missing.flags\" (named at a.flags:2): No such file or "
            "directory");
}

// The suite's flag tables name exactly the flags each built program defines
// in its own main file (the others are gflags' and glog's, which the check
// takes from the registry of the program that runs).
TEST(SuiteFlags, AreWhatTheBuiltProgramsDefine) {
  struct Program {
    std::string binary;
    std::string mainFile;
    std::vector<std::string> own;  // the suite's list of its flags, sorted
  };
  // Takes its argument by value, so the caller's list keeps its order. Both sides are sorted
  // because the listing's order need not be that of the suite's table.
  const auto sorted = [](std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<Program> programs = {
      {QUORVIN_BINARY, "/Quorvin.cpp", sorted(SuiteFlagsOf("Quorvin"))},
      {QUORVIN_REPORT_BINARY, "/quorvin-report.cpp", sorted(SuiteFlagsOf("quorvin-report"))},
      {QUORVIN_APPLY_BINARY, "/quorvin-apply.cpp", sorted(SuiteFlagsOf("quorvin-apply"))},
  };
  for (const Program& p : programs) {
    TempDir dir;
    const ProgramResult help = RunProgram(p.binary, {"program", "--helpxml"}, dir.path());
    // Relies on the name element following the file element directly, as gflags writes them. The
    // pattern is a named variable because the iterator keeps a pointer to it for the whole loop.
    const std::regex flag("<flag><file>([^<]*)</file><name>([^<]*)</name>");
    std::vector<std::string> own;
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), flag);
         it != std::sregex_iterator(); ++it) {
      const std::string file = (*it)[1];
      // The size test must come first: for a shorter path the unsigned subtraction would wrap
      // round and compare would throw. The leading slash in mainFile makes the whole file name
      // match, so a path ending in "/my-quorvin-report.cpp" is not taken for
      // "/quorvin-report.cpp".
      if (file.size() >= p.mainFile.size() &&
          file.compare(file.size() - p.mainFile.size(), p.mainFile.size(), p.mainFile) == 0) {
        own.push_back((*it)[2]);
      }
    }
    // Duplicates are kept on both sides, so a flag that is missing, extra or listed twice makes
    // the comparison fail.
    EXPECT_EQ(sorted(own), p.own) << p.binary;
  }
}

}  // namespace
