// The command line of the suite's programs, checked before gflags reads it,
// for what gflags would let pass or say too little about: an argument that
// is not a flag (gflags ignores it without a word, so `Quorvin site.flags`
// ran on the defaults and `quorvin-apply --calibration=c.json geo.csv` waited
// on the keyboard), and a misspelt flag (gflags names it, without the flag
// that was meant). "-h" stands for "--help".
//
// The arguments are walked as gflags 2.2 walks them: "-name" and "--name"
// are flags, with the value after '=' or, for a flag that is not a boolean
// and has no '=', in the next argument; a dash in a name reads as an
// underscore; "--noname" sets a boolean to false; "--" ends the flags, and
// every argument after it, like every argument that does not start with '-'
// and "-" itself, is not a flag. --undefok=a,b lets the flags a and b pass
// unknown, as in gflags.
#ifndef QUORVIN_DRIVER_COMMANDLINE_H_
#define QUORVIN_DRIVER_COMMANDLINE_H_

#include <string>
#include <vector>

#include "driver/FlagFiles.h"

namespace quorvin {

// A hint for an argument that is not a flag: an argument whose name ends
// with `ending` (".flags"), or any argument that looks like a file name (a
// '.' or '/' in it, or "-") when `ending` is empty, was likely meant as the
// value of `flag`.
struct ArgumentHint {
  std::string ending;
  std::string flag;
};

// What a program knows for the check: the flags it defines (its own and
// gflags' and glog's, as registered), the flags of the suite's other
// programs with the program that defines each (a flag file may hold them,
// the command line not), and the hints for arguments that are not flags, the
// first that fits being given.
struct CommandLineVocabulary {
  std::string program;  // as messages name it, e.g. "quorvin-apply"
  std::vector<KnownFlag> flags;
  std::vector<std::pair<std::string, std::string>> otherFlags;  // flag, program
  std::vector<ArgumentHint> hints;
};

// What the check found.
struct CommandLineCheck {
  // One line each (no line end), in the order of the arguments, for
  // standard error; any line means the program stops with status 1 before
  // gflags reads anything:
  //   ERROR: unknown command line flag 'NAME'[; did you mean --FLAG?]
  //   ERROR: unknown command line flag 'NAME' (a flag of PROGRAM, not of THIS)
  //   ERROR: "ARG" is not a flag (THIS takes flags only); did you mean --FLAG=ARG?
  //   ERROR: "ARG" is not a flag (THIS takes flags only; THIS --help lists them)
  // The first is gflags' own line, with the nearest flag (NearestFlagName
  // among the program's flags) when one is near. ARG is quoted as
  // QuotedForMessage quotes; an argument right after an unknown flag
  // without '=' is taken for its value and not named again.
  std::vector<std::string> errors;
  // The arguments for gflags: as given, with "-h" (and "--h") as a flag
  // written "--help".
  std::vector<std::string> args;
};

// Checks args (args[0] being argument zero, kept as it is). Reads no file:
// flag files are CheckFlagFiles' concern, values gflags'.
CommandLineCheck CheckCommandLine(const std::vector<std::string>& args,
                                  const CommandLineVocabulary& vocabulary);

// Prints the errors of check on standard error, one line each; gives false
// when there was one (the program then exits with status 1).
bool PrintCommandLineCheck(const CommandLineCheck& check);

// The vocabulary of program, one of SuitePrograms(), with the flags gflags'
// registry holds in this process (as RegisteredFlagTypes gives them) and the
// given hints.
CommandLineVocabulary ProgramCommandLineVocabulary(const std::string& program,
                                                   std::vector<ArgumentHint> hints,
                                                   std::vector<KnownFlag> registered);

// Checks a program's command line and its flag files before gflags reads
// them (CheckCommandLine with ProgramCommandLineVocabulary, then
// CheckFlagFiles; their lines printed on standard error) and gives in
// *args the arguments gflags is to read, the flag files that begin with a
// UTF-8 byte-order mark named through copies without it that *unmarked
// holds. False when the program must stop, with status 1, before gflags
// reads anything. gflags' registry is read once for both checks.
bool PrepareCommandLine(int argc, char** argv, const std::string& program,
                        std::vector<ArgumentHint> hints, FlagFileCheck* flagFiles,
                        UnmarkedFlagFiles* unmarked, std::vector<std::string>* args);

// A program's command line as gflags takes it: argc and argv of the checked
// arguments, alive as long as the object (gflags keeps pointers into argv).
class CheckedArguments {
 public:
  explicit CheckedArguments(std::vector<std::string> args);
  CheckedArguments(const CheckedArguments&) = delete;
  CheckedArguments& operator=(const CheckedArguments&) = delete;
  int* argc() { return &argc_; }
  char*** argv() { return &argv_; }
  const std::vector<std::string>& args() const { return args_; }

 private:
  std::vector<std::string> args_;
  std::vector<char*> pointers_;
  int argc_ = 0;
  char** argv_ = nullptr;
};

}  // namespace quorvin

#endif  // QUORVIN_DRIVER_COMMANDLINE_H_
