// The command line end to end: flags, gflags' built-ins, the empty-input
// refusal and the program's exported symbols.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace {

// Runs the Quorvin executable through RunQuorvin, with a new TempDir for each command line, and
// judges a run by its status, its two output streams and the files it leaves. The first tests
// cover runs that end before any calibration, where the directory has to stay empty. One test does
// a full calibration from a large flag file and counts the records in the result. The last does
// not run the program at all but reads its symbol table with nm.
const std::string kBinary = QUORVIN_BINARY;

// Either list alone is refused as empty input, so the tests of bad flags supply both where they
// can.
const std::string kLonlat = "--Lonlatpoints=name1,115.93063518,39.00590114,-3.227";
const std::string kGauss = "--GAUSSpoints=name1,493991.668,4319161.398,7.683";

// The flags are taken by value because the path of the executable is put in front of them as
// argument zero.
ProgramResult RunQuorvin(const TempDir& dir, std::vector<std::string> flags) {
  flags.insert(flags.begin(), kBinary);
  return RunProgram(kBinary, flags, dir.path());
}

TEST(CommandLine, EmptyInputIsRefusedWithoutWritingAFile) {
  // A flag left out and a flag given an empty value have to end the same way, also when only one
  // of the two lists is affected.
  const std::vector<std::vector<std::string>> cases = {
      {}, {kGauss}, {kLonlat}, {kLonlat, "--GAUSSpoints="}, {"--Lonlatpoints=", "--GAUSSpoints="},
  };
  for (const auto& flags : cases) {
    TempDir dir;
    const ProgramResult r = RunQuorvin(dir, flags);
    // Also what a return of -1 from main turns into, since only the low eight bits of the status
    // reach the parent.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "input controlpoints is empty!!");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(ListDirectory(dir.path()).empty());
  }
}

TEST(CommandLine, FlagsGflagsRejectStopTheRunBeforeAnyWork) {
  // --yoffset has to come last to lack a value; anywhere else the next argument would be taken for
  // it.
  const std::vector<std::vector<std::string>> cases = {
      {"--gausspoints=name1,1,2,3", kLonlat},  // wrong case
      {kGauss, kLonlat, "--CentralMeridianLongitude=117"},
      {kGauss, kLonlat, "--centralMeridianLongitude=east"},
      {kGauss, kLonlat, "--xoffset=12.5m"},
      {kGauss, kLonlat, "--yoffset"},  // missing value
  };
  for (const auto& flags : cases) {
    TempDir dir;
    const ProgramResult r = RunQuorvin(dir, flags);
    EXPECT_NE(r.status, 0) << flags.back();
    EXPECT_NE(r.err, "") << flags.back();
    // Shows that the flags stopped the run and not the check for points. The status alone can't
    // tell in the first case: with its name in the wrong case, GAUSSpoints stays empty, and that
    // is refused with a nonzero status too.
    EXPECT_EQ(r.out.find("input controlpoints"), std::string::npos);
    EXPECT_TRUE(ListDirectory(dir.path()).empty()) << flags.back();
  }
}

// An argument that is not a flag is refused (status 1, one line): see
// CommandLineEndToEndTest.cpp.

TEST(CommandLine, VersionIs008) {
  TempDir dir;
  const ProgramResult r = RunQuorvin(dir, {"--version"});
  // Unlike --help, which ends with status 1.
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("0.0.8"), std::string::npos) << r.out;
  EXPECT_TRUE(ListDirectory(dir.path()).empty());
}

TEST(CommandLine, HelpShortListsTheElevenFlagsWithGbkHelpAndDefaults) {
  TempDir dir;
  const ProgramResult r = RunQuorvin(dir, {"--helpshort"});
  EXPECT_NE(r.out.find("Test CMake configuration of gflags library (gflags-config.cmake)"),
            std::string::npos);
  // Each flag with its help text as GBK bytes and its default, in gflags'
  // listing layout.
  const std::vector<std::string> expected = {
      "-GAUSSpoints (\xc5\xe4\xd7\xbc\xb5\xe3\xd4\xb4\xd7\xf8\xb1\xea------\xb8\xdf\xcb\xb9) type: "
      "string default: \"\"",
      "-Lonlatpoints "
      "(\xc5\xe4\xd7\xbc\xb5\xe3\xc4\xbf\xb1\xea\xd7\xf8\xb1\xea--\xbe\xad\xce\xb3\xb6\xc8) type: "
      "string default: \"\"",
      "-altfitdefine (\xb8\xdf\xb3\xcc\xc4\xe2\xba\xcf\xb6\xa8\xd2\xe5) type: string default: \"\"",
      "-centralMeridianLongitude (\xd6\xd0\xd1\xeb\xbe\xad\xcf\xdf) type: double default: 117",
      "-centralOriginLatitude (\xce\xb3\xb6\xc8\xd4\xad\xb5\xe3) type: double default: 0",
      "-ellipsoid (\xcd\xd6\xc7\xf2\xb6\xa8\xd2\xe5) type: string default: \"WGS84\"",
      "-output (\xca\xe4\xb3\xf6\xc2\xb7\xbe\xb6) type: string default: \"\"",
      "-planefitdefine (\xcb\xae\xc6\xbd\xc4\xe2\xba\xcf\xb6\xa8\xd2\xe5) type: string default: "
      "\"\"",
      "-surfaceheight (\xb5\xd6\xb3\xa5\xb8\xdf) type: double default: 0",
      "-xoffset (\xb6\xab\xc6\xab\xd2\xc6) type: double default: 500000",
      "-yoffset (\xb1\xb1\xc6\xab\xd2\xc6) type: double default: 0",
  };
  // gflags may break a long line after the help text; join the listing so a
  // flag's description reads as one line.
  std::string listing;
  // The escaped help bytes are all above 0x7F, so replacing newlines and blanks can't damage them.
  for (char c : r.out) listing += c == '\n' ? ' ' : c;
  std::string squeezed;
  for (char c : listing) {
    // Keeps one blank of each run, because a continued line is indented: "string", a newline, six
    // blanks and "default" become "string default".
    if (c == ' ' && !squeezed.empty() && squeezed.back() == ' ') continue;
    squeezed += c;
  }
  for (const std::string& line : expected) {
    EXPECT_NE(squeezed.find(line), std::string::npos) << line << "\nin:\n" << r.out;
  }
  EXPECT_TRUE(ListDirectory(dir.path()).empty());
}

// Each list comes to more than 3 MB, far above the 128 KiB that Linux accepts for one argument, so
// a flag file is the only way to pass it.
TEST(CommandLine, FlagfileCarriesOneHundredThousandPoints) {
  TempDir dir;
  std::string lonlat = "--Lonlatpoints=";
  std::string gauss = "--GAUSSpoints=";
  char entry[128];
  const int kPoints = 100000;
  for (int i = 0; i < kPoints; ++i) {
    // The comma goes in front of every entry but the first, so none is left at the end. Longitude
    // grows with i while latitude starts again every 977 points, which keeps the points distinct
    // and off a single line: point 977 has longitude 115.900977 and latitude 39 again.
    std::snprintf(entry, sizeof entry, "%sP%d,%.8f,%.8f,%.3f", i ? "," : "", i, 115.9 + 1e-6 * i,
                  39.0 + 1e-6 * (i % 977), 1.0);
    lonlat += entry;
    // Uses the same names P0, P1 and so on as the other list, in the same order.
    std::snprintf(entry, sizeof entry, "%sP%d,%.3f,%.3f,%.3f", i ? "," : "", i, 490000.0 + 0.1 * i,
                  4310000.0 + 0.1 * (i % 977), 1.0);
    gauss += entry;
  }
  WriteFile(dir.File("points.flags"), lonlat + "\n" + gauss + "\n");
  const ProgramResult r = RunQuorvin(dir, {"--flagfile=points.flags"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // No --output is given, and the result is then found as output.json in the run directory.
  const std::string document = ReadFile(dir.File("output.json"));
  // Counts the quoted key, which stands for one record each, without parsing a document of this
  // size.
  size_t records = 0;
  for (size_t at = document.find("\"llaname\""); at != std::string::npos;
       at = document.find("\"llaname\"", at + 1)) {
    ++records;
  }
  EXPECT_EQ(records, static_cast<size_t>(kPoints));
}

// The executable exports the eleven flag variables and none of the program's
// other symbols.
TEST(CommandLine, ExportsExactlyTheElevenFlagVariables) {
#ifdef QUORVIN_SANITIZED
  GTEST_SKIP() << "a sanitizer runtime exports its own interface from the program";
#endif
  TempDir dir;
  // -D reads the dynamic symbols, --defined-only leaves out those imported from libraries, and -C
  // turns the names into the readable form compared below.
  const ProgramResult r =
      RunProgram("/bin/sh", {"sh", "-c", "nm -D --defined-only -C '" + kBinary + "'"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // Names that the C startup code and the linker contribute. They are filtered out rather than
  // expected, so a toolchain that exports fewer of them passes as well.
  const std::set<std::string> runtime = {"_start",     "_IO_stdin_used", "_edata",
                                         "_end",       "__bss_start",    "__data_start",
                                         "data_start", "_init",          "_fini"};
  std::set<std::string> own;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    // "<address> <type> <name>"; weak symbols (V, W, u) are instantiations
    // of library templates and versioned names are copies of library data.
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type;
    // Takes the rest of the line because a demangled name can contain blanks; the blank before the
    // name is still there and is removed next.
    std::getline(fields, name);
    if (!name.empty() && name[0] == ' ') name.erase(0, 1);
    if (type == "V" || type == "W" || type == "u" || type == "v" || type == "w") continue;
    if (name.find('@') != std::string::npos) continue;
    if (runtime.count(name)) continue;
    own.insert(name);
  }
  // gflags puts string flags in namespace fLS and double flags in fLD, so changing a flag's type
  // changes its symbol. The [abi:cxx11] tag comes from the std::string of libstdc++.
  const std::set<std::string> flags = {"fLS::FLAGS_GAUSSpoints[abi:cxx11]",
                                       "fLS::FLAGS_Lonlatpoints[abi:cxx11]",
                                       "fLS::FLAGS_planefitdefine[abi:cxx11]",
                                       "fLS::FLAGS_altfitdefine[abi:cxx11]",
                                       "fLS::FLAGS_ellipsoid[abi:cxx11]",
                                       "fLD::FLAGS_centralMeridianLongitude",
                                       "fLD::FLAGS_centralOriginLatitude",
                                       "fLD::FLAGS_surfaceheight",
                                       "fLD::FLAGS_xoffset",
                                       "fLD::FLAGS_yoffset",
                                       "fLS::FLAGS_output[abi:cxx11]"};
  // Equal sets, so an additional export fails just as a missing flag does.
  EXPECT_EQ(own, flags) << r.out;
}

}  // namespace
