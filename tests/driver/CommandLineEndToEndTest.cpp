// The command line of the three programs end to end, before any work: an
// argument that is not a flag and a misspelt flag are refused with status 1
// and one line each, the exact standard error below, nothing on standard
// output and nothing written; -h is --help; the help listings of
// quorvin-report and quorvin-apply list their own flags first, grouped, in
// plain numbers and without source paths, gflags' and glog's only under
// --helpfull; Quorvin's listing stays gflags' own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace {

// Runs the built Quorvin, quorvin-report and quorvin-apply and compares exit status, both output
// streams and the run directory with what is written out here. RunAs turns a program name into a
// run, finding the executable in Binaries(). Refusals() is the table behind the parameterised
// CommandLineRefusal test, its expected lines put together by NotAFlag and Unknown. HelpListing
// checks a help listing from two sides: against the literal text in a Listing, and against the
// flags that OwnFlags reads from the same program's --helpxml. The tests make their own TempDir
// objects, so they share no files, only the constants and tables here.
const std::string kQuorvin = QUORVIN_BINARY;
const std::string kReport = QUORVIN_REPORT_BINARY;
const std::string kApply = QUORVIN_APPLY_BINARY;
// Joined by the preprocessor's rule for adjacent literals, so QUORVIN_EXAMPLES has to expand to a
// string literal and not to an expression.
const std::string kExampleFlags = QUORVIN_EXAMPLES "/site-calibration.flags";

// One point under the same name in both lists. The cases that add these two have control points on
// the command line, so the mistake under test is the only thing left to refuse.
const std::string kLonlat = "--Lonlatpoints=a,115.93063518,39.00590114,-3.227";
const std::string kGauss = "--GAUSSpoints=a,493991.668,4319161.398,7.683";

// The keys serve three purposes: they select the executable, become argument zero in RunAs, and
// are the names expected in the messages and at the head of the help.
const std::map<std::string, std::string>& Binaries() {
  static const std::map<std::string, std::string> binaries = {
      {"Quorvin", kQuorvin}, {"quorvin-report", kReport}, {"quorvin-apply", kApply}};
  return binaries;
}

// Argument zero is the bare name, not the path of the executable. A name that is not in Binaries()
// throws std::out_of_range from at() before anything is run.
ProgramResult RunAs(const std::string& program, const std::vector<std::string>& args,
                    const TempDir& dir) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(Binaries().at(program), argv, dir.path());
}

// One row of the table. The err text is compared for equality, so it includes the newline after
// each line, and a row with two mistakes holds two lines joined in order.
struct Refusal {
  std::string program;
  std::vector<std::string> args;  // after argument zero
  std::string err;                // standard error, exactly; the status is 1
};

// An empty flag means there is nothing to suggest. The closing bracket belongs to each branch,
// because the pointer to --help stands inside the brackets and the suggestion after them. With
// "Quorvin", "good.flags" and "flagfile" the result is: ERROR: "good.flags" is not a flag (Quorvin
// takes flags only); did you mean --flagfile=good.flags?
std::string NotAFlag(const std::string& program, const std::string& arg, const std::string& flag) {
  return "ERROR: \"" + arg + "\" is not a flag (" + program + " takes flags only" +
         (flag.empty() ? "; " + program + " --help lists them)\n"
                       : "); did you mean --" + flag + "=" + arg + "?\n");
}

// The rest is set directly after the closing quote, so it has to bring its own separator: "; did
// you mean ..." for a near flag or " (a flag of ..." for another program's. Left empty, it gives
// the bare line.
std::string Unknown(const std::string& name, const std::string& rest = "") {
  return "ERROR: unknown command line flag '" + name + "'" + rest + "\n";
}

// The position of a row becomes its test name (case0, case1 and so on), so a row put in the middle
// renames those after it.
const std::vector<Refusal>& Refusals() {
  static const std::vector<Refusal> refusals = {
      // A flag file given without --flagfile= (gflags ran on the defaults).
      {"Quorvin", {"good.flags"}, NotAFlag("Quorvin", "good.flags", "flagfile")},
      {"quorvin-report", {"good.flags"}, NotAFlag("quorvin-report", "good.flags", "flagfile")},
      {"quorvin-apply", {"good.flags"}, NotAFlag("quorvin-apply", "good.flags", "flagfile")},
      {"Quorvin",
       {"--output=out.json", "good.flags"},
       NotAFlag("Quorvin", "good.flags", "flagfile")},
      // A point file given without --input= (quorvin-apply waited on the
      // keyboard), a calibration without --calibration=.
      {"quorvin-apply",
       {"--calibration=c.json", "geo.csv"},
       NotAFlag("quorvin-apply", "geo.csv", "input")},
      {"quorvin-apply", {"--calibration=c.json", "-"}, NotAFlag("quorvin-apply", "-", "input")},
      {"quorvin-apply",
       {"c.json", "--input=geo.csv"},
       NotAFlag("quorvin-apply", "c.json", "calibration")},
      // Nothing to suggest.
      {"quorvin-report",
       {"--flagfile=good.flags", "geo.csv"},
       NotAFlag("quorvin-report", "geo.csv", "")},
      {"Quorvin", {kLonlat, kGauss, "--", "more"}, NotAFlag("Quorvin", "more", "")},
      {"quorvin-apply",
       {"--calibration=c.json", "geodetic"},
       NotAFlag("quorvin-apply", "geodetic", "")},
      // Misspelt flags: gflags' line with the nearest flag, written the way
      // the name was.
      {"Quorvin",
       {kLonlat, kGauss, "--ellipsiod=CGCS2000"},
       Unknown("ellipsiod", "; did you mean --ellipsoid?")},
      {"Quorvin",
       {kLonlat, kGauss, "--centralmeridianlongitude=116"},
       Unknown("centralmeridianlongitude", "; did you mean --centralMeridianLongitude?")},
      {"quorvin-report",
       {"--flagfile=good.flags", "--horizontal-modle=rigid"},
       Unknown("horizontal-modle", "; did you mean --horizontal-model?")},
      {"quorvin-report",
       {"--flagfile=good.flags", "--vtoll=0.01"},
       Unknown("vtoll", "; did you mean --vtol?")},
      {"quorvin-apply",
       {"--calibration=c.json", "--too=geodetic"},
       Unknown("too", "; did you mean --to?")},
      {"quorvin-apply",
       {"--calibration=c.json", "--exprot=proj"},
       Unknown("exprot", "; did you mean --export?")},
      {"Quorvin", {"--hlep"}, Unknown("hlep", "; did you mean --help?")},
      // A flag of another program of the suite.
      {"Quorvin",
       {"--flagfile=good.flags", "--report=site.html"},
       Unknown("report", " (a flag of quorvin-report, not of Quorvin)")},
      {"quorvin-report",
       {"--flagfile=good.flags", "--to=geodetic"},
       Unknown("to", " (a flag of quorvin-apply, not of quorvin-report)")},
      // Nothing near: gflags' own line.
      {"Quorvin", {kLonlat, kGauss, "--qwertyuiop=1"}, Unknown("qwertyuiop")},
      // An unknown flag's value in the next argument is not named again;
      // every other mistake has its line, in the order of the arguments.
      {"Quorvin",
       {"--ellipsiod", "CGCS2000", kLonlat, kGauss},
       Unknown("ellipsiod", "; did you mean --ellipsoid?")},
      {"quorvin-apply",
       {"--too=geodetic", "geo.csv", "--calibration=c.json"},
       Unknown("too", "; did you mean --to?") + NotAFlag("quorvin-apply", "geo.csv", "input")},
  };
  return refusals;
}

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Refusal. A failing case then shows its command line instead of the raw bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* os) {
  *os << r.program;
  for (const std::string& arg : r.args) *os << " " << arg;
}

class CommandLineRefusal : public testing::TestWithParam<Refusal> {};

// The files that the rows name are created first, so a refusal can't come from a file that is
// missing.
TEST_P(CommandLineRefusal, StopsBeforeAnyWorkWithOneLineEach) {
  const Refusal& r = GetParam();
  TempDir dir;
  // This flag file only leads on to the example's flag file, with which Quorvin ends with status 0
  // in the test further down. Had the argument been accepted, there would be real work to do and
  // output to notice.
  WriteFile(dir.File("good.flags"), "--flagfile=" + kExampleFlags + "\n");
  WriteFile(dir.File("geo.csv"), "T1,115.94,39.01,-3.4\n");
  WriteFile(dir.File("c.json"), "{}");
  // Taken after the three input files are written; taken earlier, they would themselves count as a
  // change in the last check.
  const std::vector<std::string> before = ListDirectory(dir.path());
  const ProgramResult result = RunAs(r.program, r.args, dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, r.err);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ListDirectory(dir.path()), before);
}

// googletest allows only letters, digits and underscores in these names, which rules out using the
// arguments, so the index is used.
INSTANTIATE_TEST_SUITE_P(Table, CommandLineRefusal, testing::ValuesIn(Refusals()),
                         [](const testing::TestParamInfo<Refusal>& info) {
                           return "case" + std::to_string(info.index);
                         });

// Valid command lines run as before: a value may stand in the argument after
// its flag, and --undefok lets an unknown flag pass, as gflags has it.
TEST(CommandLine, ValuesInTheNextArgumentAndUndefokStillRun) {
  // Both runs write r.json, so each needs its own directory for the two files to be compared at
  // the end.
  TempDir equals, apart;
  const ProgramResult a =
      RunAs("Quorvin", {"--flagfile=" + kExampleFlags, "--output=r.json"}, equals);
  const ProgramResult b = RunAs(
      "Quorvin", {"--flagfile", kExampleFlags, "--output", "r.json", "--undefok=site", "--site=1"},
      apart);
  // Fatal, unlike the checks below it: the first run is the reference, and comparing the second
  // with a failed one would tell nothing.
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(b.err, "");
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(ReadFile(equals.File("r.json")), ReadFile(apart.File("r.json")));
}

// Quorvin's listing is gflags' own (its contract); -h prints it too.
TEST(CommandLine, DashHIsHelpInEveryProgram) {
  // Within one program the runs share a directory, and the --help output is the reference for the
  // other three spellings, compared byte for byte. The final check on the directory thus covers
  // all four runs.
  for (const auto& [program, binary] : Binaries()) {
    TempDir dir;
    const ProgramResult help = RunAs(program, {"--help"}, dir);
    // Status 1 is what gflags itself ends with after printing help, so it is no sign of an error
    // here; the empty standard error is what tells the two apart.
    EXPECT_EQ(help.status, 1) << program;
    EXPECT_EQ(help.err, "") << program;
    EXPECT_NE(help.out.find(program + ": "), std::string::npos) << program;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-h"}, {"--h"}, {"-help"}}) {
      const ProgramResult same = RunAs(program, args, dir);
      EXPECT_EQ(same.status, 1) << program << " " << args[0];
      EXPECT_EQ(same.out, help.out) << program << " " << args[0];
      EXPECT_EQ(same.err, "") << program << " " << args[0];
    }
    EXPECT_TRUE(ListDirectory(dir.path()).empty()) << program;
  }
  TempDir dir;
  const ProgramResult help = RunAs("Quorvin", {"--help"}, dir);
  // The opposite of what HelpListing demands of the other two programs, where "Flags from" must
  // not appear, not even under --helpfull.
  EXPECT_NE(help.out.find("Flags from "), std::string::npos);  // gflags' layout
  EXPECT_NE(help.out.find("-logtostderr"), std::string::npos);
}

// The flags a program defines in its own main file, in order of name, with
// gflags' type and default text, from its XML listing.
struct DefinedFlag {
  std::string name, type, defaultValue;
};
// Keeps the entries whose source path ends in the program's name and .cpp, for instance
// /quorvin-apply.cpp, which leaves out the flags of the libraries. If nothing matches, the result
// is empty rather than an error; the caller guards against that by asking for more than 20 flags.
std::vector<DefinedFlag> OwnFlags(const std::string& program) {
  TempDir dir;
  const ProgramResult xml = RunAs(program, {"--helpxml"}, dir);
  // The [^<]* parts can't run past the end of their element, and the lazy .*? steps over what
  // stands between default and type. A dot does not match a newline in this grammar, so that
  // stretch has to be on one line.
  const std::regex flag("<flag><file>[^<]*/" + program +
                        R"(\.cpp</file><name>([^<]*)</name><meaning>[^<]*</meaning>)"
                        R"(<default>([^<]*)</default>.*?<type>([^<]*)</type></flag>)");
  std::vector<DefinedFlag> flags;
  // The iterator refers to the text and the regex without copying them, so both have to be named
  // objects that outlive the loop.
  for (auto it = std::sregex_iterator(xml.out.begin(), xml.out.end(), flag);
       it != std::sregex_iterator(); ++it) {
    // The XML gives name, default, type while the struct has name, type, default, hence group 3
    // before group 2.
    flags.push_back({(*it)[1], (*it)[3], (*it)[2]});
  }
  return flags;
}

// Blank lines are kept as empty strings, which the search for group titles depends on. A newline
// at the very end adds no empty line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Flags are registered with underscores but listed with dashes, so max_scale_ppm has to become
// max-scale-ppm before it is looked up. Works on its own copy of the name.
std::string Dashed(std::string name) {
  for (char& c : name) {
    if (c == '_') c = '-';
  }
  return name;
}

// What one program's help has to show. The titles are the complete list, while block is searched
// for as one unbroken piece, so it may span several groups; it starts with a newline so that its
// title is matched at the start of a line.
struct Listing {
  std::string program;
  std::vector<std::string> titles;  // the groups, in order
  std::string block;                // one group's lines, exactly
};

class HelpListing : public testing::TestWithParam<Listing> {};

// Reads the listing back into titles and entries, then compares in both directions: a flag the
// program defines has to be listed once, and a listed name has to be defined or be one of four
// library flags.
TEST_P(HelpListing, OwnFlagsGroupedInPlainNumbers) {
  const Listing& l = GetParam();
  TempDir dir;
  const ProgramResult help = RunAs(l.program, {"--help"}, dir);
  const ProgramResult shortHelp = RunAs(l.program, {"--helpshort"}, dir);
  const ProgramResult full = RunAs(l.program, {"--helpfull"}, dir);
  ASSERT_EQ(help.status, 1);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(shortHelp.out, help.out);
  EXPECT_EQ(shortHelp.status, 1);
  EXPECT_EQ(full.status, 1);
  // Requires the whole --help text as a prefix. A shorter --helpfull fails too, since compare then
  // returns a value other than zero.
  EXPECT_EQ(full.out.compare(0, help.out.size(), help.out), 0) << "--helpfull begins otherwise";

  // The groups in order, each title after a blank line.
  std::vector<std::string> titles;
  const std::vector<std::string> lines = Lines(help.out);
  // Starts at 1 because each line is judged by the one before it. The program's description on the
  // first line is therefore not taken for a title.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i - 1].empty() && !lines[i].empty()) titles.push_back(lines[i]);
  }
  EXPECT_EQ(titles, l.titles);
  EXPECT_NE(help.out.find(l.block), std::string::npos) << l.block << "\nnot in:\n" << help.out;

  // Every own flag once, dashed, with its default in the fewest digits.
  std::map<std::string, int> entries;
  // Group 1 is the name, group 2 the value's form, group 3 the text. "  --htol=LENGTH
  // tolerance of" gives htol, LENGTH and "tolerance of". When the value's form is too long for the
  // column, as with --export=proj|wkt|geojson|csv, the line ends there, group 3 is empty and the
  // text comes from the lines below.
  const std::regex entry(R"(^  (?:-h, )?--([A-Za-z_-]+)(?:=(\S+))?(?:\s+(.*))?$)");
  std::map<std::string, std::string> entryText;
  std::string current;
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_match(line, m, entry)) {
      current = m[1];
      ++entries[current];
      entryText[current] = m[3];
    } else if (line.rfind("                                ", 0) == 0 && !current.empty()) {
      // Drops the indent of 32 blanks and joins with one, so a default that was wrapped onto a
      // later line is found again in one string.
      entryText[current] += " " + line.substr(32);
    } else {
      // A title or blank line closes the entry, so that an indented line after it is not added to
      // the flag before.
      current.clear();
    }
    std::size_t columns = 0;
    // Counts UTF-8 characters, not bytes: continuation bytes have the form 10xxxxxx and are
    // skipped, so "°", two bytes, counts as one column.
    for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
    EXPECT_LE(columns, 80u) << line;
  }
  const std::vector<DefinedFlag> own = OwnFlags(l.program);
  // If the pattern in OwnFlags matched nothing, the loop below would have nothing to check and
  // would pass.
  ASSERT_GT(own.size(), 20u);
  for (const DefinedFlag& flag : own) {
    // For a name that is not listed, operator[] inserts a count of 0, which fails here. The name
    // then also turns up in the loop over entries, but passes there because it is defined.
    EXPECT_EQ(entries[Dashed(flag.name)], 1) << flag.name;
    if (flag.type == "double") {
      const std::string text = entryText[Dashed(flag.name)];
      // The 9 is the length of "(default ", so what remains is for instance "0.02)".
      const std::string shown = text.substr(text.rfind("(default ") + 9);
      // Compared as numbers because the texts differ: gflags may write 0.029999999999999999 where
      // the listing has 0.03, and both read as the same double. std::stod stops at the closing
      // bracket.
      EXPECT_EQ(std::stod(shown), std::stod(flag.defaultValue)) << flag.name;
      // The closing bracket is counted, which leaves seven characters for the number and so
      // rejects a default written with 17 digits.
      EXPECT_LE(shown.size(), 8u) << flag.name << ": " << text;
    }
  }
  for (const auto& [name, count] : entries) {
    // These four come from gflags and are missing from OwnFlags, yet belong in the last group.
    // "-h, --help" counts as help, since the pattern skips the short form.
    const bool library =
        name == "flagfile" || name == "help" || name == "helpfull" || name == "version";
    bool defined = false;
    for (const DefinedFlag& flag : own) defined = defined || Dashed(flag.name) == name;
    EXPECT_TRUE(library || defined) << "--" << name << " is listed but not defined";
  }

  // No source paths, none of gflags' and glog's flags but the four of the
  // last group; they come under --helpfull.
  for (const char* path : {".cc", ".cpp", "Flags from", "/src/", "/build/"}) {
    EXPECT_EQ(help.out.find(path), std::string::npos) << path;
  }
  for (const char* library : {"--logtostderr", "--v=", "--helpxml", "--tryfromenv"}) {
    // The equals sign in "--v=" matters: without it the search would also hit --version and
    // --vtol.
    EXPECT_EQ(help.out.find(library), std::string::npos) << library;
    EXPECT_NE(full.out.find(library), std::string::npos) << library;
  }
  EXPECT_NE(full.out.find("\n\ngflags' own flags:\n"), std::string::npos);
  EXPECT_NE(full.out.find("\n\nglog's flags"), std::string::npos);
  EXPECT_EQ(full.out.find("Flags from"), std::string::npos);
  EXPECT_EQ(full.out.find("/src/"), std::string::npos);
  EXPECT_TRUE(ListDirectory(dir.path()).empty());
}

// Starts with the blank line that separates it from the group before, so it can be appended
// directly to a block. That makes the test also prove that nothing stands between the two.
// --helpshort is only mentioned inside a text, so it is not counted as an entry.
const std::string kLastGroup =
    "\nFlag files and help:\n"
    "  --flagfile=FILE               reads flags from FILE, one --name=value a line\n"
    "                                (checked before they are read)\n"
    "  -h, --help                    this listing (--helpshort too)\n"
    "  --helpfull                    this listing and the flags of gflags and glog\n"
    "  --version                     the program's version\n";

// Quorvin has no row, because its listing keeps the layout of gflags and would fail these checks.
INSTANTIATE_TEST_SUITE_P(
    Programs, HelpListing,
    testing::Values(
        Listing{"quorvin-report",
                {"The calibration (Quorvin's flags, usually from the same flag file):",
                 "Choices (which point serves which fit, the models, point files):",
                 "Tolerances and gates:", "Outputs:", "Flag files and help:"},
                "\nTolerances and gates:\n"
                "  --htol=LENGTH                 tolerance of a horizontal check residual, in the\n"
                "                                local unit (default 0.02)\n"
                "  --vtol=LENGTH                 tolerance of a height check residual, in the\n"
                "                                local unit (default 0.03)\n"
                "  --max-scale-ppm=PPM           gate: largest |scale - 1| of the similarity, ppm\n"
                "                                (default 100)\n"
                "  --max-slope-ppm=PPM           gate: steepest slope of the inclined plane, ppm\n"
                "                                (mm per km) (default 100)\n"
                "\n"
                "Outputs:\n"
                "  --report=PATH                 path of the HTML report (default report.html)\n"
                "  --language=zh|en              language of the report page: zh (Chinese) or en\n"
                "                                (English); empty: the language of the messages,\n"
                "                                as the locale chooses it\n"
                "  --save=FILE                   write the calibration as a calibration file\n"
                "                                (JSON) for quorvin-apply --calibration\n"
                "  --workbench                   write the report as the workbench: the page\n"
                "                                where the design is changed point by point in a\n"
                "                                browser, opened on these flags' choices\n" +
                    kLastGroup},
        Listing{"quorvin-apply",
                {"Source (a calibration file or result document, or the calibration's own flags):",
                 "The design, as quorvin-report takes it (with the calibration's own flags):",
                 "Conversion:", "Output:", "Exports:", "Flag files and help:"},
                "\nExports:\n"
                "  --export=proj|wkt|geojson|csv\n"
                "                                write the calibration instead of converting\n"
                "                                points: proj (a PROJ pipeline), wkt (a WKT2 CRS\n"
                "                                of the site grid), geojson (the control points\n"
                "                                with their residuals), csv (the residual table)\n"
                "  --name=NAME                   the site grid's name in --export=wkt and\n"
                "                                geojson; empty: the calibration file's name\n"
                "                                without its extension\n"
                "  --flags-for=EPSG:NNNN         print the projection flag lines of EPSG:NNNN for\n"
                "                                a Quorvin flag file, and nothing else\n" +
                    kLastGroup}),
    [](const testing::TestParamInfo<Listing>& info) {
      // A dash is not allowed in a googletest name, so quorvin-report becomes quorvin_report.
      std::string name = info.param.program;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

}  // namespace
