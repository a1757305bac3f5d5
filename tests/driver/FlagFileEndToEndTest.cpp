// Flag files end to end, for both programs: what gflags would misread
// without a word is said on standard error, naming file:line, and what must
// not be read at all stops the run with status 1 before anything else runs.
// Each row gives the files, the command line, the status, the exact standard
// error and what the run left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace {

// Starts either program in a directory filled with one row's flag files and compares how the run
// ends with what the row states. Cases() holds the table, Runs() turns each row into one run for
// each program it applies to, and EndAsStated writes the files, prepares anything special,
// launches the program and checks status, standard error and what was left behind. Order matters
// in that test: the directory is listed after the preparation and before the launch, so that a
// refused run can be shown to have added nothing.
const std::string kQuorvin = QUORVIN_BINARY;
const std::string kReport = QUORVIN_REPORT_BINARY;

const std::string kLists =
    "--Lonlatpoints=a,115.93063518,39.00590114,-3.227,b,115.93341690,39.00694247,-3.639\n"
    "--GAUSSpoints=a,493991.668,4319161.398,7.683,b,494232.703,4319276.821,7.257\n";

// The values are bits: kBoth is 1 | 2, so a test with & picks out one program.
enum Programs { kQuorvinOnly = 1, kReportOnly = 2, kBoth = 3 };

// One row of the table. The rows are filled by position, so a new member belongs at the end with a
// default value, or every row has to change.
struct FlagFileCase {
  const char* what;
  int programs;
  // A name may hold one slash; the test then makes that subdirectory first.
  std::map<std::string, std::string> files;  // name in the working directory -> content
  std::vector<std::string> args;             // after argument zero
  int status;
  std::string err;  // standard error, exactly
  // What the run left: "written" (its result or report file is there),
  // "nothing" (the directory holds only the flag files), or the value of the
  // result document's "Ellipsoid" member (Quorvin only).
  std::string left;
  // Root passes file permission checks, so without the change of user a file of mode 0 would open
  // and the row would not see "Permission denied".
  bool asNobody = false;  // run as nobody when the test runs as root
  // Called after the files are written and before the directory is listed, so it can change one of
  // those files or add something that is not plain text.
  std::function<void(const TempDir&)> setup = nullptr;
};

// Builds the common frame of a warning; where is a file and line such as "site.flags:3".
std::string Warn(const std::string& where, const std::string& text) {
  return "warning: " + where + ": " + text + "\n";
}

// An empty nearest means that no known flag is close enough, and the question at the end is left
// out: "zzz" gets no suggestion, "xofset" gets "xoffset".
std::string Unknown(const std::string& where, const std::string& flag, const std::string& nearest) {
  return Warn(where, "unknown flag --" + flag +
                         ", which gflags ignores without a word in a flag file" +
                         (nearest.empty() ? "" : "; did you mean --" + nearest + "?"));
}

// Returns a reference to one static table. Runs() keeps pointers to its rows, so the table must
// live as long as the tests and must not be copied or rebuilt.
const std::vector<FlagFileCase>& Cases() {
  static const std::vector<FlagFileCase> cases = {
      {"a note that does not start with '-' silences the flags after it",
       kBoth,
       {{"site.flags",
         kLists + "site 2024\n--ellipsoid=CGCS2000\n\n# fits\n--planefitdefine=TGO\n"}},
       {"--flagfile=site.flags"},
       0,
       Warn("site.flags:3",
            "\"site 2024\" is not a flag, so gflags takes it for a list of program names; it "
            "names no program that reads this file, so the 2 flags after it (lines 4 to 7) "
            "are being ignored (start a note with '#')"),
       "WGS84"},
      {"design flags that only the report and apply honour are said once, with their file",
       kQuorvinOnly,
       {{"site.flags", kLists + "--use=a:check\n--horizontal-model=rigid\n--use=b:none\n"
                                "--report=r.html\n--ellipsoid=CGCS2000\n"},
        {"more.flags", "--flagfile=site.flags\n--height_model=shift\n"}},
       {"--flagfile=more.flags"},
       0,
       "note: the result document does not honour --use, --horizontal-model, --height-model "
       "of site.flags (Quorvin fits every point with the models its selectors choose); "
       "quorvin-report and quorvin-apply calibrate with them\n",
       "CGCS2000"},
      {"a note before one flag",
       kQuorvinOnly,
       {{"site.flags", kLists + "site 2024 \n--ellipsoid=CGCS2000\n"}},
       {"--flagfile=site.flags"},
       0,
       Warn("site.flags:3",
            "\"site 2024 \" is not a flag, so gflags takes it for a list of program names; it "
            "names no program that reads this file, so the flag after it (line 4) is being "
            "ignored (start a note with '#')"),
       "WGS84"},
      {"a note at the very end silences nothing",
       kBoth,
       {{"site.flags", kLists + "--ellipsoid=CGCS2000\nsurveyed 2024\n"}},
       {"--flagfile=site.flags"},
       0,
       "",
       "CGCS2000"},
      {"a section for this program itself applies",
       kQuorvinOnly,
       {{"site.flags", kLists + "Quorvin quorvin-report\n--ellipsoid=BJ54\n"}},
       {"--flagfile=site.flags"},
       0,
       "",
       "BJ54"},
      {"a section for quorvin-report in a shared file: meant for it, no warning",
       kQuorvinOnly,
       {{"site.flags",
         kLists + "--ellipsoid=XIAN80\nquorvin-report\n--report=r.html\n--bogus=1\n"}},
       {"--flagfile=site.flags"},
       0,
       "",
       "XIAN80"},
      {"the same section read by quorvin-report: its flags are checked",
       kReportOnly,
       {{"site.flags", kLists + "quorvin-report\n--report=r.html\n--bogus=1\n"}},
       {"--flagfile=site.flags"},
       0,
       Unknown("site.flags:5", "bogus", ""),
       "written:r.html"},
      {"an unknown flag name, with the nearest known one",
       kBoth,
       {{"site.flags", kLists + "--ellipsiod=CGCS2000\n--gausspoints=x\n--centralMeridian=116\n"
                                "--xofset=1\n--zzz=1\n"}},
       {"--flagfile=site.flags"},
       0,
       Unknown("site.flags:3", "ellipsiod", "ellipsoid") +
           Unknown("site.flags:4", "gausspoints", "GAUSSpoints") +
           Unknown("site.flags:5", "centralMeridian", "centralMeridianLongitude") +
           Unknown("site.flags:6", "xofset", "xoffset") + Unknown("site.flags:7", "zzz", ""),
       "WGS84"},
      {"quorvin-report's flags in a file Quorvin reads are no warning",
       kQuorvinOnly,
       {{"site.flags", kLists + "--report=r.html\n--htol=0.05\n--vtol=0.05\n--ellipsoid=BJ54\n"}},
       {"--flagfile=site.flags"},
       0,
       "",
       "BJ54"},
      {"Quorvin's --output in a file quorvin-report reads is no warning",
       kReportOnly,
       {{"site.flags", kLists + "--output=elsewhere.json\n--report=r.html\n"}},
       {"--flagfile=site.flags"},
       0,
       "",
       "written:r.html"},
      {"gflags' and glog's own flags are known",
       kBoth,
       {{"site.flags", kLists + "--nohelp\n--tab-completion-columns=80\n--v=0\n--logtostderr\n"
                                "--undefok=zzz\n"}},
       {"--flagfile=site.flags"},
       0,
       "",
       "written"},
      {"a flag without its value is ignored by gflags",
       kBoth,
       {{"site.flags", kLists + "--ellipsoid\n"}},
       {"--flagfile=site.flags"},
       0,
       Warn("site.flags:3",
            "--ellipsoid has no value (write --ellipsoid=VALUE), and gflags ignores the line"),
       "WGS84"},
      {"a comment after a flag is part of its value",
       kQuorvinOnly,
       {{"site.flags", kLists + "--ellipsoid=BJ54  # Krassovsky\n"}},
       {"--flagfile=site.flags"},
       0,
       Warn("site.flags:3",
            "the value of --ellipsoid is \"BJ54  # Krassovsky\": a flag file has no comments "
            "after a flag, so the '#' and what follows it are part of the value") +
           "warning: unrecognised ellipsoid \"BJ54  # Krassovsky\", projecting on WGS 84 "
           "instead (the names are CGCS2000, cgcs2000, XIAN80, BJ54, wgs84 and WGS84; did you "
           "mean BJ54?)\n",
       "BJ54  # Krassovsky"},
      {"blanks after a value are part of it",
       kQuorvinOnly,
       {{"site.flags", kLists + "--planefitdefine=TGO \t\n"}},
       {"--flagfile=site.flags"},
       0,
       Warn("site.flags:3",
            "the value of --planefitdefine ends in 2 blanks, which gflags keeps as part of it "
            "(\"TGO \\t\")") +
           "warning: --planefitdefine=\"TGO \\t\" selects no fit: TGO selects the horizontal "
           "similarity, spelled exactly so (letter case and blanks count)\n",
       "WGS84"},
      {"mixed line ends run lines together",
       kBoth,
       {{"site.flags", kLists + "--ellipsoid=CGCS2000\r\n"}},
       {"--flagfile=site.flags"},
       255,
       Warn("site.flags:1",
            "gflags reads lines 1 to 3 as one line, because the file mixes line ends (where a "
            "carriage return follows later in a file, gflags ends a line only there); save it "
            "with one kind of line end"),
       "nothing"},
      {"a file of Windows line ends throughout reads well",
       kBoth,
       {{"site.flags",
         "--Lonlatpoints=a,115.93063518,39.00590114,-3.227\r\n"
         "--GAUSSpoints=a,493991.668,4319161.398,7.683\r\n--ellipsoid=BJ54\r\n"}},
       {"--flagfile=site.flags"},
       0,
       "",
       "BJ54"},
      {"a flag file that includes itself",
       kBoth,
       {{"site.flags", kLists + "--flagfile=site.flags\n"}},
       {"--flagfile=site.flags"},
       1,
       "cannot read flag file \"site.flags\" (named at site.flags:3): it includes itself "
       "(site.flags:3 includes site.flags)\n",
       "nothing"},
      {"two flag files that include each other",
       kBoth,
       {{"a.flags", "--ellipsoid=BJ54\n--flagfile=b.flags\n"},
        {"b.flags", kLists + "\n--flagfile=a.flags\n"}},
       {"--flagfile=a.flags"},
       1,
       "cannot read flag file \"a.flags\" (named at b.flags:4): it includes itself "
       "(a.flags:2 includes b.flags, b.flags:4 includes a.flags)\n",
       "nothing"},
      {"a NUL byte",
       kBoth,
       {{"site.flags", kLists + "--ellipsoid=CG" + std::string(1, '\0') + "CS2000\n"}},
       {"--flagfile=site.flags"},
       1,
       "cannot read flag file \"site.flags\": line 3 holds a NUL byte, where gflags would stop "
       "reading the file\n",
       "nothing"},
      {"a directory",
       kBoth,
       {},
       {"--flagfile=flags.d"},
       1,
       "cannot read flag file \"flags.d\": Is a directory\n",
       "nothing",
       false,
       [](const TempDir& dir) { mkdir(dir.File("flags.d").c_str(), 0755); }},
      {"/dev/zero",
       kBoth,
       {},
       {"--flagfile=/dev/zero"},
       1,
       "cannot read flag file \"/dev/zero\": not a regular file (a flag file must be a regular "
       "file of at most 1 GiB)\n",
       "nothing"},
      {"a flag file that names /dev/zero",
       kQuorvinOnly,
       {{"site.flags", kLists + "\n\n--flagfile=/dev/zero\n"}},
       {"--flagfile=site.flags"},
       1,
       "cannot read flag file \"/dev/zero\" (named at site.flags:5): not a regular file (a flag "
       "file must be a regular file of at most 1 GiB)\n",
       "nothing"},
      {"a flag file larger than 1 GiB",
       kBoth,
       {},
       {"--flagfile=huge.flags"},
       1,
       "cannot read flag file \"huge.flags\": 1073741825 bytes, more than the 1 GiB a flag file "
       "may hold\n",
       "nothing",
       false,
       [](const TempDir& dir) {
         // Sparse: no disk space is used.
         const int fd = open(dir.File("huge.flags").c_str(), O_WRONLY | O_CREAT, 0644);
         // If the file cannot be created the program finds none and gives another message, so the
         // row fails on its text.
         if (fd >= 0) {
           // 1 << 30 is 1073741824, exactly 1 GiB; one byte more is the smallest size that must be
           // refused, and it is the 1073741825 in the expected message.
           if (ftruncate(fd, (off_t{1} << 30) + 1) != 0) {
             // the row then fails, showing why
           }
           // Closed before the launch, so each of the two runs of this row leaves no descriptor
           // open in the test process.
           close(fd);
         }
       }},
      {"a missing flag file",
       kBoth,
       {},
       {"--flagfile=site.flags"},
       1,
       "cannot read flag file \"site.flags\": No such file or directory\n",
       "nothing"},
      {"an unreadable flag file",
       kBoth,
       {{"site.flags", kLists}},
       {"--flagfile=site.flags"},
       1,
       "cannot read flag file \"site.flags\": Permission denied\n",
       "nothing",
       true,
       [](const TempDir& dir) { chmod(dir.File("site.flags").c_str(), 0); }},
      {"a nested name is read from the working directory, not beside the file naming it",
       kBoth,
       {{"sub/main.flags", kLists + "--flagfile=inc.flags\n"},
        {"sub/inc.flags", "--ellipsoid=BJ54\n"}},
       {"--flagfile=sub/main.flags"},
       1,
       "cannot read flag file \"inc.flags\" (named at sub/main.flags:3): No such file or "
       "directory; a flag file named in another is read from the working directory, not from "
       "beside the file that names it (\"sub/inc.flags\")\n",
       "nothing"},
      {"another file of that name in the working directory is the one read",
       kQuorvinOnly,
       {{"sub/main.flags", kLists + "--flagfile=inc.flags\n"},
        {"sub/inc.flags", "--ellipsoid=BJ54\n"},
        {"inc.flags", "--ellipsoid=XIAN80\n"}},
       {"--flagfile=sub/main.flags"},
       0,
       Warn("sub/main.flags:3",
            "\"inc.flags\" is read from the working directory, not the \"sub/inc.flags\" beside "
            "this file"),
       "XIAN80"},
      {"two files in one --flagfile, each checked",
       kBoth,
       {{"a.flags", kLists}, {"b.flags", "--elipsoid=BJ54\n"}},
       {"--flagfile=a.flags,b.flags"},
       0,
       Unknown("b.flags:1", "elipsoid", "ellipsoid"),
       "written"},
      {"--flagfile with its value as the next argument",
       kBoth,
       {{"site.flags", kLists + "--elipsoid=BJ54\n"}},
       {"-flagfile", "site.flags"},
       0,
       Unknown("site.flags:3", "elipsoid", "ellipsoid"),
       "written"},
      {"a UTF-8 byte-order mark before a flag file is dropped (as Notepad saves UTF-8)",
       kQuorvinOnly,
       {{"site.flags", "\xEF\xBB\xBF" + kLists + "--ellipsoid=XIAN80\n"}},
       {"--flagfile=site.flags"},
       0,
       "",
       "XIAN80"},
      {"... also where the next argument names the file",
       kReportOnly,
       {{"site.flags", "\xEF\xBB\xBF" + kLists}},
       {"-flagfile", "site.flags"},
       0,
       "",
       "written"},
      {"a flag file named in another cannot be given without its mark: refused",
       kBoth,
       {{"main.flags", kLists + "--flagfile=inc.flags\n"},
        {"inc.flags", "\xEF\xBB\xBF--ellipsoid=BJ54\n"}},
       {"--flagfile=main.flags"},
       1,
       "cannot read flag file \"inc.flags\" (named at main.flags:3): it begins with a UTF-8 "
       "byte-order mark (as Notepad saves UTF-8), which gflags would take for a list of program "
       "names; save it without the mark, or name it on the command line, where the mark is "
       "dropped\n",
       "nothing"},
      {"a UTF-16 flag file (as Notepad's \"Unicode\" saves it)",
       kBoth,
       {{"site.flags", std::string("\xFF\xFE-\0-\0e\0l\0l\0i\0p\0s\0o\0i\0d\0=\0B\0J\0"
                                   "5\0"
                                   "4\0\n\0",
                                   36)}},
       {"--flagfile=site.flags"},
       1,
       "cannot read flag file \"site.flags\": it is UTF-16LE text (as Excel's \"Unicode Text\" "
       "saves it); save it as \"CSV UTF-8\" or plain UTF-8 text\n",
       "nothing"},
      {"a flag file named by FLAGS_flagfile through --fromenv",
       kBoth,
       {{"env.flags", kLists + "--elipsoid=BJ54\n"}},
       {"--fromenv=flagfile"},
       0,
       Unknown("env.flags:3", "elipsoid", "ellipsoid"),
       "written"},
  };
  // The last row works only together with EndAsStated, which recognises its argument and sets
  // FLAGS_flagfile to env.flags before the launch.
  return cases;
}

// One launch: a row and the program to run it with. The pointer refers into the static table and
// owns nothing.
struct Run {
  const FlagFileCase* c;
  bool report;
};

// Names the program and the row in a failure message, because the test name holds only a number.
void PrintTo(const Run& r, std::ostream* os) {
  *os << (r.report ? "quorvin-report: " : "Quorvin: ") << r.c->what;
}

// A row for both programs becomes two neighbouring runs, Quorvin first. The number in a test name
// therefore counts runs, not rows of the table.
std::vector<Run> Runs() {
  std::vector<Run> runs;
  for (const FlagFileCase& c : Cases()) {
    // Tests one bit, so a row marked kBoth passes this line and the next.
    if (c.programs & kQuorvinOnly) runs.push_back({&c, false});
    if (c.programs & kReportOnly) runs.push_back({&c, true});
  }
  return runs;
}

class FlagFiles : public testing::TestWithParam<Run> {};

// The checks at the end use EXPECT, so a failing row reports its status, its messages and its
// files together instead of stopping at the first difference.
TEST_P(FlagFiles, EndAsStated) {
  const FlagFileCase& c = *GetParam().c;
  const bool report = GetParam().report;
  TempDir dir;
  chmod(dir.path().c_str(), 0755);  // nobody may enter it
  std::vector<std::string> flagFiles;
  for (const auto& [name, content] : c.files) {
    const std::string::size_type slash = name.find('/');
    // Makes the one level of directory that a name may have. Two files in the same subdirectory
    // call this twice; the second call fails because the directory is there, and the result is not
    // looked at.
    if (slash != std::string::npos) mkdir(dir.File(name.substr(0, slash)).c_str(), 0755);
    WriteFile(dir.File(name), content);
    flagFiles.push_back(name.substr(0, slash));
  }
  // Must follow the writing of the files: the row without read permission takes it away from a
  // file that has to exist by then.
  if (c.setup) c.setup(dir);
  // Taken after the setup, so that a directory or a large file made there counts as part of the
  // starting state and not as something the run left.
  std::vector<std::string> before = ListDirectory(dir.path());

  // gflags matches the program names in a flag file against argument zero, so it must be the
  // program's plain name even when the binary that runs is a copy somewhere else.
  std::vector<std::string> args = {report ? "quorvin-report" : "Quorvin"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  // Compares the whole argument list, so only the row with this single argument gets the variable.
  // A row that adds another argument to it would have to set the variable itself.
  if (c.args == std::vector<std::string>{"--fromenv=flagfile"}) {
    // The final 1 replaces a value that the surrounding environment may already hold.
    setenv("FLAGS_flagfile", "env.flags", 1);
  }
  ProgramLaunch launch;
  launch.program = report ? kReport : kQuorvin;
  launch.argv = args;
  launch.cwd = dir.path();
  // An ordinary user is already stopped by the file's mode, so the change of user is needed under
  // root only.
  if (c.asNobody && geteuid() == 0) {
    // nobody may not reach the build tree: it runs a copy it can reach.
    launch.program = CopyForEveryone(launch.program);
    // 65534 is the usual number of nobody on Linux. User and group are both changed, so that no
    // group right of root remains.
    launch.uid = 65534;
    launch.gid = 65534;
  }
  const ProgramResult r = RunProgram(launch);
  // Runs in every case, also where the variable was not set. Otherwise the value would stay in
  // this process and reach the runs that follow.
  unsetenv("FLAGS_flagfile");

  // The program's messages are added to a failure here, since a wrong status alone does not tell
  // why the run ended.
  EXPECT_EQ(r.status, c.status) << r.err;
  // The exact text also proves the silent rows: an empty string there means that not one warning
  // was printed.
  EXPECT_EQ(r.err, c.err);
  // The file each program writes when no flag names another.
  const std::string written = report ? "report.html" : "output.json";
  // The order of the branches matters. The two fixed words and the "written:" prefix have to be
  // tried first, because whatever reaches the last branch is taken for an ellipsoid name.
  if (c.left == "nothing") {
    // Equal lists mean that no file appeared and none went away, so a refused run has not even
    // left an empty result.
    EXPECT_EQ(ListDirectory(dir.path()), before);
  } else if (c.left.compare(0, 8, "written:") == 0) {
    // Skips the 8 characters of "written:", so "written:r.html" looks for r.html.
    EXPECT_TRUE(FileExists(dir.File(c.left.substr(8))));
  } else if (c.left == "written" || report) {
    // Rows shared by both programs may give an ellipsoid name in left. The report has no such
    // member to compare, so for it the existence of the file is enough.
    EXPECT_TRUE(FileExists(dir.File(written)));
  } else {
    const std::string document = ReadFile(dir.File(written));
    // Searches the raw text, so it relies on the document having no blank after the colon. The
    // name is expected as the flag gave it, even where a warning says that WGS 84 is used instead:
    // "BJ54  # Krassovsky" appears in full.
    EXPECT_NE(document.find("\"Ellipsoid\":\"" + c.left + "\""), std::string::npos) << document;
  }
}

// Runs() is called while GoogleTest registers its tests, before the first of them starts; this is
// what builds the static table.
INSTANTIATE_TEST_SUITE_P(Table, FlagFiles, testing::ValuesIn(Runs()),
                         [](const testing::TestParamInfo<Run>& info) {
                           // The description has blanks and punctuation, which test names may not
                           // contain, so the name is built from the index alone.
                           return "case" + std::to_string(info.index);
                         });

}  // namespace
