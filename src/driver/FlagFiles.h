// A check of the flag files a command line names (--flagfile, and the files
// those name in turn), made before gflags reads them and by gflags' own
// reading rules, because those rules can change a calibration without a
// word: a line that does not start with '-' is taken as a list of program
// names and silences every later flag, an unknown flag name in a file is
// ignored, a file that includes itself recurses until the stack overflows,
// a NUL byte ends the file, and a directory reads as an empty file.
//
// gflags 2.2's rules, as this check applies them: a file is read from the
// path as given (relative to the working directory, also when another flag
// file names it); --flagfile=a,b names two files; a line is what follows
// leading white space up to the next carriage return when the rest of the
// file holds one, otherwise up to the next line feed; empty lines and lines
// starting with '#' are skipped; a line starting with '-' is a flag
// ("-name=value" or "--name=value", the value running to the end of the
// line); any other line is a list of program-name patterns separated by
// spaces, and the flags after it (up to the next such list) apply only when
// one pattern matches argument zero or its part after the last '/' (fnmatch
// with FNM_PATHNAME). --fromenv and --tryfromenv read --flagfile from the
// environment variable FLAGS_flagfile when they name it.
#ifndef QUORVIN_DRIVER_FLAGFILES_H_
#define QUORVIN_DRIVER_FLAGFILES_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorvin {

// The most a flag file may hold; a larger one (or an endless device) is
// refused rather than read into memory.
constexpr std::uint64_t kFlagFileLimit = std::uint64_t{1} << 30;  // 1 GiB

// Flag files may name further flag files at most this deep.
constexpr int kFlagFileNesting = 64;

// A flag a program defines. A boolean flag may stand alone ("--help") or as
// "--noname"; any other flag needs a value.
struct KnownFlag {
  std::string name;
  bool boolean = false;
};

// What the check knows of the flags: those of the program that runs (the
// flags every program registers with gflags, RegisteredFlags, gflags' and
// glog's own among them, are added by the check), the names of flags that
// only the other programs of the suite define (a flag file shared by them
// may hold those without a warning), and the other programs' names (a
// program-name line naming one of them starts a section meant for it).
struct FlagVocabulary {
  std::vector<KnownFlag> own;
  std::vector<std::string> otherFlags;
  std::vector<std::string> otherPrograms;
};

// The programs of the suite and the flags each defines in its main file,
// from the suite's flag tables (the calibration flags of CalibrationFlags.h,
// the design flags of DesignFlags.h and each program's own of SuiteFlags.h),
// so that a flag file shared by them may hold any of these. A test compares
// them with each built program's own help listing.
std::vector<std::string> SuitePrograms();
std::vector<std::string> SuiteFlagsOf(const std::string& program);

// The vocabulary of program, one of SuitePrograms(): its own flags (typed as
// registered, the registry's flags as RegisteredFlagTypes gives them), and
// the flags and names of the others.
FlagVocabulary SuiteVocabulary(const std::string& program,
                               const std::vector<KnownFlag>& registered);

// A flag as gflags' registry describes it.
struct RegisteredFlag {
  std::string name;
  std::string type;  // "bool", "int32", "double", "string", ...
  std::string description;
  std::string defaultValue;  // gflags' text of it (17 digits for a double)
  std::string file;          // the source file that defines it
};

// Every flag this process has registered with gflags, sorted by name: the
// program's own, and those gflags and glog define themselves (flagfile,
// help, v, logtostderr, ...).
std::vector<RegisteredFlag> RegisteredFlags();

// The names and kinds (boolean or not) of RegisteredFlags(), in the same
// order. gflags builds its list of every flag (each value formatted as text)
// at each call: the command-line and flag-file checks of one start take it
// once, from here.
std::vector<KnownFlag> RegisteredFlagTypes();

// What the check found.
struct FlagFileCheck {
  // One line each, starting "warning: " and naming file:line.
  std::vector<std::string> warnings;
  // One line when a flag file must not be read (missing, unreadable, a
  // directory or other non-regular file, larger than kFlagFileLimit, holding
  // a NUL byte, including itself, nested too deep); empty otherwise. The
  // program then stops with status 1 before gflags reads anything.
  std::string refusal;
  // The flags of the other programs of the suite that the files hold where
  // this program reads them (gflags ignores them here), in the order read:
  // the name as gflags knows it (with underscores) and "file:line".
  struct OthersFlag {
    std::string name;
    std::string where;
  };
  std::vector<OthersFlag> othersFlags;
  // Every flag file read, as named (relative to the working directory), in
  // the order gflags reads them: the run's inputs.
  std::vector<std::string> files;
  // The flag files named on the command line that begin with a UTF-8
  // byte-order mark, with their text without it (UnmarkedFlagFiles gives
  // gflags that text).
  struct Unmarked {
    std::string path;
    std::string content;
  };
  std::vector<Unmarked> unmarked;
  // The text each flag of the program gets, as gflags will set it (the last
  // one given wins; a boolean given bare or as --noname reads "1" or "0"):
  // what a message about a refused value quotes.
  std::map<std::string, std::string> values;
};

// The line that tells Quorvin's user which design choices (the flags of
// DesignFlags.h that change a calibration) of its flag files its result
// document does not honour, and that quorvin-report and quorvin-apply do;
// nothing when the files hold none.
std::string UnhonouredDesignNote(const FlagFileCheck& check);

// Checks every flag file that args (args[0] being argument zero) names, in
// the order gflags reads them, and what each holds. Files are read, never
// written; nothing is changed. The command line itself is not judged:
// gflags reports its own errors.
// The second form takes the flags registered in this process (gflags' and
// glog's own among them) as RegisteredFlagTypes gave them; the first reads
// them itself.
FlagFileCheck CheckFlagFiles(const std::vector<std::string>& args,
                             const FlagVocabulary& vocabulary);
FlagFileCheck CheckFlagFiles(const std::vector<std::string>& args, const FlagVocabulary& vocabulary,
                             const std::vector<KnownFlag>& registered);

// The text check.values holds for the flag name (as gflags knows it), or
// fallback when the check saw none (a value gflags set some other way).
std::string GivenText(const FlagFileCheck& check, const std::string& name,
                      const std::string& fallback);

// Prints the warnings and then the refusal of check on standard error, one
// line each; gives false when there was a refusal.
bool PrintFlagFileCheck(const FlagFileCheck& check);

// The flag files of a command line that begin with a UTF-8 byte-order mark,
// given to gflags without it: each is copied without the mark into memory
// and the command line names the copy (/proc/self/fd/N) instead, for as
// long as this object lives (gflags reads the copies while it parses).
class UnmarkedFlagFiles {
 public:
  UnmarkedFlagFiles() = default;
  UnmarkedFlagFiles(const UnmarkedFlagFiles&) = delete;
  UnmarkedFlagFiles& operator=(const UnmarkedFlagFiles&) = delete;
  ~UnmarkedFlagFiles();

  // Rewrites args (a program's arguments, args[0] its name) for the files of
  // check.unmarked. False, with *error one line, when no copy can be made
  // (no /proc, no memory file).
  bool Substitute(const FlagFileCheck& check, std::vector<std::string>* args, std::string* error);

  // The file a copy stands for; path itself when it is no copy.
  std::string Original(const std::string& path) const;

 private:
  std::vector<int> descriptors_;
  std::map<std::string, std::string> originals_;
};

// The flag among candidates that name most likely misspells (NearestName of
// text/Nearest.h).
std::string NearestFlagName(const std::string& name, const std::vector<std::string>& candidates);

}  // namespace quorvin

#endif  // QUORVIN_DRIVER_FLAGFILES_H_
