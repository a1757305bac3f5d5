// No output may name one of the run's inputs, in any of the three programs:
// the run is refused with status 1 before it reads or writes anything else,
// and every file is left as it was. Each row runs a built program in a fresh
// directory and states the status, standard output, standard error and the
// files afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace {

// The build supplies these paths as macros. The table test takes argument zero from the part after
// the last slash.
const std::string kQuorvin = QUORVIN_BINARY;
const std::string kReport = QUORVIN_REPORT_BINARY;
const std::string kApply = QUORVIN_APPLY_BINARY;
const std::string kExampleFlags = QUORVIN_EXAMPLES "/site-calibration.flags";

// One point is enough: the last test pins the exact line it converts to under the example
// calibration.
const std::string kPoints = "P1,115.93063518,39.00590114,-3.227\n";

// One row of the table. An empty setup is allowed and skipped; otherwise it runs after the common
// files are made and before the directory is recorded, so the files it adds must also survive
// unchanged.
struct ClashCase {
  std::string what;
  std::string program;                        // kQuorvin, kReport or kApply
  std::vector<std::string> args;              // after argument zero
  std::function<void(const TempDir&)> setup;  // besides site.flags, site.json, in.csv
  int status;
  std::string err;  // exactly
};

// GoogleTest finds this by argument-dependent lookup and prints the row's description when a case
// fails, which matters because the test names themselves carry only an index.
void PrintTo(const ClashCase& c, std::ostream* os) { *os << c.what; }

// Both arguments bring their role and the quoted name as typed, so --output "./site.flags" against
// the flag file "site.flags" keeps the two spellings apart in the message. The closing newline is
// part of the expected standard error.
std::string Refusal(const std::string& output, const std::string& input) {
  return output + " names the same file as " + input +
         ": an output may not replace one of the run's inputs; nothing written\n";
}

// File names here are relative because each program runs with the fresh directory as its working
// directory. The row with two outputs spells its message out, since Refusal words only a clash
// between an output and an input.
std::vector<ClashCase> Cases() {
  return {
      {"Quorvin --output naming its flag file",
       kQuorvin,
       {"--flagfile=site.flags", "--output=site.flags"},
       nullptr,
       1,
       Refusal("--output \"site.flags\"", "the flag file \"site.flags\"")},
      {"Quorvin --output naming a flag file nested in another",
       kQuorvin,
       {"--flagfile=outer.flags", "--output=./site.flags"},
       [](const TempDir& d) { WriteFile(d.File("outer.flags"), "--flagfile=site.flags\n"); },
       1,
       Refusal("--output \"./site.flags\"", "the flag file \"site.flags\"")},
      {"Quorvin --output through a symbolic link to its flag file",
       kQuorvin,
       {"--flagfile=site.flags", "--output=link.flags"},
       [](const TempDir& d) { ASSERT_EQ(symlink("site.flags", d.File("link.flags").c_str()), 0); },
       1,
       Refusal("--output \"link.flags\"", "the flag file \"site.flags\"")},
      {"Quorvin's default result file is its flag file",
       kQuorvin,
       {"--flagfile=output.json"},
       [](const TempDir& d) { WriteFile(d.File("output.json"), ReadFile(kExampleFlags)); },
       1,
       Refusal("the result file \"output.json\"", "the flag file \"output.json\"")},
      {"quorvin-report --save naming its flag file",
       kReport,
       {"--flagfile=site.flags", "--save=site.flags"},
       nullptr,
       1,
       Refusal("--save \"site.flags\"", "the flag file \"site.flags\"")},
      {"quorvin-report --report naming its flag file",
       kReport,
       {"--flagfile=site.flags", "--report=site.flags"},
       nullptr,
       1,
       Refusal("--report \"site.flags\"", "the flag file \"site.flags\"")},
      {"quorvin-report --report naming its geodetic point file",
       kReport,
       {"--flagfile=site.flags", "--Lonlatpoints=", "--geodetic-file=in.csv", "--report=in.csv"},
       nullptr,
       1,
       Refusal("--report \"in.csv\"", "--geodetic-file \"in.csv\"")},
      {"quorvin-report --save and --report naming one file",
       kReport,
       {"--flagfile=site.flags", "--report=r.html", "--save=r.html"},
       nullptr,
       1,
       "--save \"r.html\" names the same file as --report \"r.html\": each output needs a file "
       "of its own; nothing written\n"},
      {"quorvin-apply --output naming its calibration",
       kApply,
       {"--calibration=site.json", "--input=in.csv", "--output=site.json"},
       nullptr,
       1,
       Refusal("--output \"site.json\"", "--calibration \"site.json\"")},
      {"quorvin-apply --export writing over its calibration",
       kApply,
       {"--calibration=site.json", "--export=proj", "--output=site.json"},
       nullptr,
       1,
       Refusal("--output \"site.json\"", "--calibration \"site.json\"")},
      {"quorvin-apply --output naming the calibration's flag file",
       kApply,
       {"--flagfile=site.flags", "--input=in.csv", "--output=site.flags"},
       nullptr,
       1,
       Refusal("--output \"site.flags\"", "the flag file \"site.flags\"")},
      {"quorvin-apply --flags-for writing over a flag file",
       kApply,
       {"--flagfile=empty.flags", "--flags-for=EPSG:4526", "--output=empty.flags"},
       [](const TempDir& d) { WriteFile(d.File("empty.flags"), "# nothing yet\n"); },
       1,
       Refusal("--output \"empty.flags\"", "the flag file \"empty.flags\"")},
  };
}

// Every file of a directory with its content.
std::map<std::string, std::string> Contents(const TempDir& dir) {
  // Names are the keys, so a file that appears or vanishes makes two maps differ even when it is
  // empty.
  std::map<std::string, std::string> files;
  for (const std::string& name : ListDirectory(dir.path())) files[name] = ReadFile(dir.File(name));
  return files;
}

class OutputNamingAnInput : public testing::TestWithParam<ClashCase> {};

TEST_P(OutputNamingAnInput, IsRefusedBeforeAnythingIsWritten) {
  const ClashCase& c = GetParam();
  TempDir dir;
  WriteFile(dir.File("site.flags"), ReadFile(kExampleFlags));
  WriteFile(dir.File("in.csv"), kPoints);
  // This run makes the site.json that the quorvin-apply rows pass as --calibration. It has to
  // succeed first, or a later refusal could come from a missing calibration instead of the clash.
  ASSERT_EQ(
      RunProgram(kQuorvin, {"Quorvin", "--flagfile=site.flags", "--output=site.json"}, dir.path())
          .status,
      0);
  if (c.setup) c.setup(dir);
  // Recorded only after setup and the calibration run, so the comparison at the end covers just
  // what the program under test did.
  const std::map<std::string, std::string> before = Contents(dir);
  // Keeps what follows the last slash, so "/build/quorvin-report" gives "quorvin-report". Without
  // a slash, rfind gives npos, npos + 1 wraps to 0 and the whole name stays.
  std::vector<std::string> argv = {c.program.substr(c.program.rfind('/') + 1)};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const ProgramResult r = RunProgram(c.program, argv, dir.path());
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, c.err);
  // Comparing whole maps catches changed, new and removed files at once. A failure reports only
  // that they differ, not the contents.
  EXPECT_TRUE(Contents(dir) == before);
}

INSTANTIATE_TEST_SUITE_P(Table, OutputNamingAnInput, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ClashCase>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the row's description cannot serve. The index counts from
                           // 0: case0 is the first row.
                           return "case" + std::to_string(info.index);
                         });

// The converted points may replace their own input: it is read to its end
// before the output is put in place.
TEST(OutputNamingAnInput, TheConvertedPointsMayReplaceTheirInput) {
  // The input is given as in.csv and the output as ./in.csv, two spellings of one file, so success
  // here shows that the refusal makes an exception for --input.
  TempDir dir;
  WriteFile(dir.File("site.flags"), ReadFile(kExampleFlags));
  ASSERT_EQ(
      RunProgram(kQuorvin, {"Quorvin", "--flagfile=site.flags", "--output=site.json"}, dir.path())
          .status,
      0);
  WriteFile(dir.File("in.csv"), kPoints);
  const ProgramResult r = RunProgram(
      kApply, {"quorvin-apply", "--calibration=site.json", "--input=in.csv", "--output=./in.csv"},
      dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The whole file is compared, so nothing of the old input line may remain beside the converted
  // point.
  EXPECT_EQ(ReadFile(dir.File("in.csv")), "P1,493991.6683,4319161.3988,7.6794\n");
}

}  // namespace
