/*
 * Walks a command line and the flag files it names by gflags' own parsing rules, and gathers what
 * gflags would pass over silently or misread. Checker::Run splits each argument, Apply follows the
 * flags that name files or environment variables, CheckFile tests a file, and Scan reads its
 * lines, which can lead back to Apply. The chain of open files in stack_ bounds that recursion,
 * and the first refusal ends the walk. Substitute then rewrites arguments that name files with a
 * byte-order mark; its object has to outlive gflags' reading, since its destructor closes the
 * copies.
 */
#include "driver/FlagFiles.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <gflags/gflags.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "driver/CalibrationFlags.h"
#include "driver/DesignFlags.h"
#include "driver/InputWarnings.h"
#include "driver/SuiteFlags.h"
#include "text/FileEncoding.h"
#include "text/Nearest.h"
#include "text/Quoting.h"
#include "text/Terminal.h"
#include "text/TextEncoding.h"
#include "text/Translate.h"

namespace quorvin {

namespace {

// Flag-file warnings shown in one run; the rest are counted.
const std::size_t kMostWarnings = 100;

// White space as isspace() sees it in the C locale, which gflags skips at
// the start of a line.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string Quoted(const std::string& text) { return QuotedForMessage(text); }

// A path (in the terminal's own character set) quoted for a message.
std::string QuotedPath(const std::string& path) { return QuotedForMessage(FromTerminal(path)); }

// A file's path as a message shows it before ":line": valid UTF-8 (read in
// the terminal's character set, then mended as a name is), with control
// characters as \xNN.
std::string Shown(const std::string& path) {
  std::string shown;
  for (const char c : RepairedUtf8(FromTerminal(path))) {
    // The cast matters where char is signed: without it the bytes of a multi-byte character would
    // be negative, compare below 0x20 and be escaped.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      shown += EscapedBytes(std::string(1, c));
    } else {
      shown += c;
    }
  }
  return shown;
}

// A flag name as a message shows it: its bytes escaped (EscapedBytes), cut
// after 40 of them.
std::string ShownKey(const std::string& key) {
  // The cut is made on the raw bytes, before escaping, so no escape sequence is split: a name of
  // 45 bytes shows its first 40 and then "...". The shown text can be longer than 40 once bytes
  // are escaped.
  const std::size_t kShown = 40;
  if (key.size() <= kShown) return EscapedBytes(key);
  return EscapedBytes(key.substr(0, kShown)) + "...";
}

// The text after the last '/', as gflags takes a program's short name.
std::string ShortName(const std::string& argv0) {
  const std::string::size_type slash = argv0.rfind('/');
  return slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
}

bool GlobMatches(const std::string& glob, const std::string& name) {
  // Plain equality comes first, so a name that itself holds pattern characters still matches
  // itself. With FNM_PATHNAME a '*' does not cross a '/': "*" matches "Quorvin" but not
  // "./Quorvin", which is why Scan tries the short name as well.
  return glob == name || ::fnmatch(glob.c_str(), name.c_str(), FNM_PATHNAME) == 0;
}

// gflags' list of flag-file names: split at commas. An empty entry or one
// starting with '-' makes gflags stop with an error of its own before it
// reads any file of the list; such a list gives nothing to check.
std::vector<std::string> FlagFileList(const std::string& value) {
  std::vector<std::string> files;
  std::string::size_type start = 0;
  // "a.flags,b.flags" gives both names, and "a.flags,,b.flags" gives an empty list. One trailing
  // comma is harmless: after "a.flags," start is 8, the size of the text, and the loop ends with
  // the one name.
  while (start < value.size()) {
    const std::string::size_type comma = value.find(',', start);
    const std::string::size_type end = comma == std::string::npos ? value.size() : comma;
    const std::string entry = value.substr(start, end - start);
    if (entry.empty() || entry[0] == '-') return {};
    files.push_back(entry);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return files;
}

// Optimal string alignment distance (insertions, deletions, substitutions and
// swaps of neighbours).
// A flag line or command-line argument split as gflags splits it.
struct SplitFlag {
  std::string key;                  // the name as written, before any '='
  // Points into the Checker's known_ map, which is filled in the constructor and not changed
  // afterwards, so the pointer holds for as long as the Checker lives.
  const KnownFlag* flag = nullptr;  // null: not a flag of this program
  bool hasValue = false;            // a value follows '=' (or a boolean's implied one)
  std::string value;
};

// One flag file on the way from the command line to the file being read.
struct OpenFile {
  // Device and inode together identify a file however its path is written, so "a.flags" and
  // "./a.flags" count as the same one when cycles are looked for.
  dev_t device;
  ino_t inode;
  std::string path;
  std::size_t namingLine;  // the line of this file that names the next one
};

// Follows arguments and files depth first, in the order they are met, and collects everything in
// check_. It keeps a reference to the vocabulary, which must outlive it.
class Checker {
 public:
  Checker(const std::vector<std::string>& args, const FlagVocabulary& vocabulary,
          const std::vector<KnownFlag>& registered)
      : argv0_(args.empty() ? std::string() : args[0]),
        shortName_(ShortName(argv0_)),
        vocabulary_(vocabulary) {
    // The vocabulary's own flags are entered last, so they replace registered ones of the same
    // name, their boolean mark included. Suggestions come from the vocabulary alone: a flag that
    // is merely registered is recognised but not proposed for a misspelling.
    for (const KnownFlag& flag : registered) known_[flag.name] = flag;
    for (const KnownFlag& flag : vocabulary.own) known_[flag.name] = flag;
    for (const KnownFlag& flag : vocabulary.own) suggestions_.push_back(flag.name);
    for (const std::string& name : vocabulary.otherFlags) suggestions_.push_back(name);
  }

  // Warnings beyond kMostWarnings are counted, not kept.
  void Warn(std::string line) {
    if (check_.warnings.size() < kMostWarnings) {
      check_.warnings.push_back(std::move(line));
    } else {
      ++unshown_;
    }
  }

  // Good for one call per Checker, since the result is moved out of check_ at the end.
  FlagFileCheck Run(const std::vector<std::string>& args) {
    // The command line, as gflags walks it: arguments that do not start
    // with '-' (and "-" itself) are not flags, "--" ends the flags, and a
    // flag that needs a value and has no '=' takes the next argument.
    for (std::size_t i = 1; i < args.size() && check_.refusal.empty(); ++i) {
      const std::string& arg = args[i];
      if (arg.empty() || arg[0] != '-' || arg == "-") continue;
      // Reading arg[1] is in range because the empty argument and "-" were skipped just above. One
      // dash or two make no difference, and a bare "--" leaves rest empty, which ends the flags.
      std::string rest = arg.substr(arg[1] == '-' ? 2 : 1);
      if (rest.empty()) break;
      SplitFlag split = Split(rest);
      if (split.flag == nullptr) continue;  // gflags refuses it itself
      if (!split.hasValue) {
        if (i + 1 >= args.size()) continue;  // gflags refuses it itself
        // The next argument is taken as the value even when it starts with a dash: "--use
        // --htol=1" gives use the text "--htol=1". Advancing i keeps it from being read as a flag
        // of its own.
        split.value = args[++i];
        split.hasValue = true;
      }
      // A later value replaces an earlier one. Recording it before Apply lets the files named here
      // override what came before them, while arguments after --flagfile override the files.
      check_.values[split.flag->name] = split.value;
      Apply(split, std::string());
    }
    if (unshown_ > 0) {
      // Pushed directly, because Warn would find the list full and count this line instead of
      // keeping it. The list can therefore hold 101 lines.
      check_.warnings.push_back(Msg("warning: {count} more warnings about flag files are not shown")
                                    .With("count", std::to_string(unshown_))
                                    .Translated());
    }
    return std::move(check_);
  }

 private:
  // The exact name is tried first, then the name with its dashes turned into underscores, so
  // "geodetic-file" finds geodetic_file. Null means that this program does not know the flag.
  const KnownFlag* Find(const std::string& name) const {
    auto it = known_.find(name);
    if (it != known_.end()) return &it->second;
    if (name.find('-') == std::string::npos) return nullptr;
    std::string underscored = name;
    std::replace(underscored.begin(), underscored.end(), '-', '_');
    it = known_.find(underscored);
    return it == known_.end() ? nullptr : &it->second;
  }

  SplitFlag Split(std::string_view nameAndValue) const {
    SplitFlag split;
    // Split at the first '=', so a value may hold more of them: "name=a=b" has the value "a=b".
    // "name=" counts as having a value, the empty one.
    const std::string_view::size_type equals = nameAndValue.find('=');
    split.key = std::string(nameAndValue.substr(0, equals));
    if (equals != std::string_view::npos) {
      split.hasValue = true;
      split.value = std::string(nameAndValue.substr(equals + 1));
    }
    split.flag = Find(split.key);
    // Tried when the whole name is unknown, so a flag whose own name starts with "no" keeps its
    // meaning. The rest must name a boolean; the value becomes "0" whatever stood after an '='.
    if (split.flag == nullptr && split.key.compare(0, 2, "no") == 0) {
      const KnownFlag* negated = Find(split.key.substr(2));
      if (negated != nullptr && negated->boolean) {
        split.flag = negated;
        split.hasValue = true;
        split.value = "0";
      }
    }
    // A bare boolean means "1". Any other flag is returned without a value, and the callers differ
    // on it: Run takes the next argument, CheckFlagLine warns.
    if (split.flag != nullptr && !split.hasValue && split.flag->boolean) {
      split.hasValue = true;
      split.value = "1";
    }
    return split;
  }

  // Tells a flag meant for another program of the suite from a misspelt one. The vocabulary holds
  // no types for these flags, so a leading "no" is accepted before any of them.
  bool OtherProgramsFlag(const std::string& key) const {
    std::string name = key;
    std::replace(name.begin(), name.end(), '-', '_');
    for (const std::string& other : vocabulary_.otherFlags) {
      if (key == other || name == other) return true;
      if (key.compare(0, 2, "no") == 0 && key.substr(2) == other) return true;
    }
    return false;
  }

  bool NamesOtherProgram(const std::string& glob) const {
    for (const std::string& program : vocabulary_.otherPrograms) {
      if (GlobMatches(glob, program)) return true;
    }
    return false;
  }

  // --flagfile, --fromenv and --tryfromenv act as gflags reads them;
  // origin is "file:line", or empty for the command line.
  void Apply(const SplitFlag& split, const std::string& origin) {
    const std::string& name = split.flag->name;
    if (name == "flagfile") {
      for (const std::string& file : FlagFileList(split.value)) {
        // Stops at the first refusal, so that a later file in the list cannot replace its message.
        if (!check_.refusal.empty()) return;
        CheckFile(file, origin);
      }
    } else if (name == "fromenv" || name == "tryfromenv") {
      for (const std::string& entry : FlagFileList(split.value)) {
        if (entry != "flagfile") {
          const KnownFlag* flag = Find(entry);
          // The variable's name is built from the entry as written. An unset variable or an
          // unknown flag is passed over without a message; a value found replaces the one recorded
          // so far.
          const char* value = std::getenv(("FLAGS_" + entry).c_str());
          if (flag != nullptr && value != nullptr) check_.values[flag->name] = value;
          continue;
        }
        // The variable's text is itself a list of flag files, so it goes through Apply again as if
        // --flagfile stood here. The origin stays the same, so messages still point at the line
        // that asked for it.
        if (const char* value = std::getenv("FLAGS_flagfile")) {
          SplitFlag fromEnvironment = split;
          fromEnvironment.flag = Find("flagfile");
          fromEnvironment.value = value;
          Apply(fromEnvironment, origin);
        }
      }
    }
  }

  void Refuse(const std::string& path, const std::string& origin, const Message& why) {
    // Only records the message. The loops of Run, Apply and Scan stop once it is set, so a caller
    // must return right after refusing.
    check_.refusal = (origin.empty() ? Msg("cannot read flag file {file}: {why}")
                                     : Msg("cannot read flag file {file} (named at {origin}): "
                                           "{why}")
                                           .With("origin", origin))
                         .With("file", QuotedPath(path))
                         .With("why", why)
                         .Translated();
  }

  // The file beside the one that names path, when path is relative and
  // that differs from path itself; empty otherwise.
  std::string BesideIncluder(const std::string& path) const {
    // Serves the messages alone, as the file is read from the working directory. A file
    // "conf/a.flags" that names "b.flags" gives "conf/b.flags"; an includer without a '/' gives
    // nothing, because both places are then the same.
    if (stack_.empty() || path.empty() || path[0] == '/') return std::string();
    const std::string& includer = stack_.back().path;
    const std::string::size_type slash = includer.rfind('/');
    if (slash == std::string::npos) return std::string();
    return includer.substr(0, slash + 1) + path;
  }

  // Runs the tests from cheap to costly, and each one that fails refuses the file and returns.
  // Content is read after the type, size and cycle tests, and scanned once its encoding has
  // passed.
  void CheckFile(const std::string& path, const std::string& origin) {
    // stack_ holds the files being read at this moment, so its size is the depth at which path
    // would be opened.
    if (stack_.size() >= static_cast<std::size_t>(kFlagFileNesting)) {
      Refuse(path, origin,
             Msg("flag files nest more than {limit} deep here")
                 .With("limit", std::to_string(kFlagFileNesting)));
      return;
    }
    const std::string beside = BesideIncluder(path);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      // errno is turned into text before the second stat, which could overwrite it.
      Message why = Verbatim(SystemErrorText(errno));
      struct stat besideStat;
      if (!beside.empty() && ::stat(beside.c_str(), &besideStat) == 0) {
        why = Msg("{error}; a flag file named in another is read from the working directory, "
                  "not from beside the file that names it ({beside})")
                  .With("error", why)
                  .With("beside", QuotedPath(beside));
      }
      Refuse(path, origin, why);
      return;
    }
    if (S_ISDIR(st.st_mode)) {
      Refuse(path, origin, Verbatim(SystemErrorText(EISDIR)));
      return;
    }
    // A pipe could block the read, and bytes taken from it here would be gone when gflags comes to
    // read them.
    if (!S_ISREG(st.st_mode)) {
      Refuse(path, origin,
             Msg("not a regular file (a flag file must be a regular file of at most 1 GiB)"));
      return;
    }
    if (static_cast<std::uint64_t>(st.st_size) > kFlagFileLimit) {
      Refuse(path, origin,
             Msg("{size} bytes, more than the 1 GiB a flag file may hold")
                 .With("size", std::to_string(st.st_size)));
      return;
    }
    // Compared with the open chain, not with every file read so far. Two files may both include a
    // third; a file is refused when it leads back to itself.
    for (const OpenFile& open : stack_) {
      if (open.device == st.st_dev && open.inode == st.st_ino) {
        Refuse(path, origin, Msg("it includes itself ({cycle})").With("cycle", Cycle(open, path)));
        return;
      }
    }
    if (!beside.empty()) {
      struct stat besideStat;
      // Warns when both places hold a file and the two differ. If the two paths lead to the same
      // device and inode, the choice has no effect and nothing is said.
      if (::stat(beside.c_str(), &besideStat) == 0 &&
          (besideStat.st_dev != st.st_dev || besideStat.st_ino != st.st_ino)) {
        Warn(Msg("warning: {origin}: {file} is read from the working directory, not the "
                 "{beside} beside this file")
                 .With("origin", origin)
                 .With("file", QuotedPath(path))
                 .With("beside", QuotedPath(beside))
                 .Translated());
      }
    }

    std::string content;
    content.reserve(static_cast<std::size_t>(st.st_size));
    if (!Read(path, &content, origin)) return;
    // Tested before the search for a NUL byte, so a text that both tests would catch gets the
    // message about its encoding.
    const std::string encoding = UnreadEncoding(content);
    if (!encoding.empty()) {
      Refuse(path, origin, Verbatim(UnreadEncodingRefusal(encoding)));
      return;
    }
    const std::string::size_type nul = content.find('\0');
    if (nul != std::string::npos) {
      const std::size_t line =
          1 + static_cast<std::size_t>(std::count(content.begin(), content.begin() + nul, '\n'));
      Refuse(path, origin,
             Msg("line {line} holds a NUL byte, where gflags would stop reading the file")
                 .With("line", std::to_string(line)));
      return;
    }
    if (Utf8MarkLength(content) != 0) {
      // Notepad and Excel begin UTF-8 with this mark, which gflags would
      // read as a list of program names and so skip the flags after it.
      if (!origin.empty()) {
        // Substitute can swap a path in the arguments but not one written inside another file, so
        // a marked file that a file names is refused.
        Refuse(path, origin,
               Msg("it begins with a UTF-8 byte-order mark (as Notepad saves UTF-8), which "
                   "gflags would take for a list of program names; save it without the mark, or "
                   "name it on the command line, where the mark is dropped"));
        return;
      }
      // Drops the mark's three bytes and keeps the rest for Substitute. The scan below then sees
      // the text gflags will get, and line numbers do not shift because the mark holds no line
      // feed.
      content.erase(0, 3);
      check_.unmarked.push_back({path, content});
    }
    // Added before the scan, so a file stands ahead of the files it includes.
    check_.files.push_back(path);
    // The entry stays on the stack exactly while the file is scanned. Nested CheckFile calls see
    // it as their includer, and CheckFlagLine stores the naming line in it.
    stack_.push_back(OpenFile{st.st_dev, st.st_ino, path, 0});
    Scan(path, content);
    stack_.pop_back();
  }

  // "a.flags:3 includes b.flags, b.flags:1 includes a.flags", from the
  // first file of the cycle to path, which names it again.
  std::string Cycle(const OpenFile& first, const std::string& path) const {
    std::string text;
    bool inCycle = false;
    for (std::size_t k = 0; k < stack_.size(); ++k) {
      // Compared by address, so first has to be a reference to an element of stack_ and not a
      // copy. Files ahead of it lead to the cycle but are not part of it, and are left out.
      if (&stack_[k] == &first) inCycle = true;
      if (!inCycle) continue;
      const std::string next = k + 1 < stack_.size() ? stack_[k + 1].path : path;
      if (!text.empty()) text += ", ";
      text += Msg("{file}:{line} includes {next}")
                  .With("file", Shown(stack_[k].path))
                  .With("line", std::to_string(stack_[k].namingLine))
                  .With("next", Shown(next))
                  .Translated();
    }
    return text;
  }

  bool Read(const std::string& path, std::string* content, const std::string& origin) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      Refuse(path, origin, Verbatim(SystemErrorText(errno)));
      return false;
    }
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        // Saved because close may change errno before the message is made.
        const int error = errno;
        ::close(fd);
        Refuse(path, origin, Verbatim(SystemErrorText(error)));
        return false;
      }
      if (got == 0) break;
      content->append(buffer, static_cast<std::size_t>(got));
      // The size is checked again on the bytes read, since the file may have grown after CheckFile
      // took its size.
      if (content->size() > kFlagFileLimit) {
        ::close(fd);
        Refuse(path, origin, Msg("more than the 1 GiB a flag file may hold"));
        return false;
      }
    }
    ::close(fd);
    return true;
  }

  // The flags after a program-name list that names nothing reading this
  // file: gflags skips them.
  struct Section {
    bool open = false;
    std::size_t line = 0;
    std::string text;
    bool deliberate = false;  // names this program or another of the suite
    // These three count the skipped flag lines and hold the first and last of them for the
    // warning. They stay 0 in a deliberate section.
    std::size_t ignored = 0;
    std::size_t firstIgnored = 0;
    std::size_t lastIgnored = 0;
  };

  void CloseSection(const std::string& path, Section* section) {
    // Silent when no flag was skipped or when the list names a program of the suite; what remains
    // is most likely a note written without '#'. The section is reset in either case, ready for
    // the next list.
    if (section->open && !section->deliberate && section->ignored > 0) {
      Message m = section->ignored == 1
                      ? Msg("warning: {file}:{line}: {text} is not a flag, so gflags takes it "
                            "for a list of program names; it names no program that reads this "
                            "file, so the flag after it (line {first}) is being ignored (start a "
                            "note with '#')")
                      : Msg("warning: {file}:{line}: {text} is not a flag, so gflags takes it "
                            "for a list of program names; it names no program that reads this "
                            "file, so the {count} flags after it (lines {first} to {last}) are "
                            "being ignored (start a note with '#')")
                            .With("count", std::to_string(section->ignored))
                            .With("last", std::to_string(section->lastIgnored));
      Warn(m.With("file", Shown(path))
               .With("line", std::to_string(section->line))
               .With("text", Quoted(section->text))
               .With("first", std::to_string(section->firstIgnored))
               .Translated());
    }
    *section = Section();
  }

  // Reads content line by line with gflags' rules for line ends and program-name lists, and
  // returns early once a flag line has caused a refusal.
  void Scan(const std::string& path, const std::string& content) {
    // gflags' state within one file: whether the flags apply to this
    // program, and whether the last line that was not blank or a comment
    // was a list of names.
    bool relevant = true;
    bool inNames = false;
    Section section;
    std::size_t pos = 0;
    std::size_t lineNumber = 1;
    // The position up to which line feeds have been counted. Each stretch is counted once, which
    // keeps the work proportional to the file's size.
    std::size_t countedTo = 0;
    const std::size_t size = content.size();
    // The next carriage return is remembered and looked for again when the scan has passed it, so
    // a file without any is searched for one just once.
    std::string::size_type nextReturn = content.find('\r');
    for (;;) {
      while (pos < size && IsSpace(content[pos])) ++pos;
      // gflags ends a line at the next carriage return when the rest of the
      // file holds one, and only otherwise at the next line feed.
      if (nextReturn != std::string::npos && nextReturn < pos) nextReturn = content.find('\r', pos);
      // With "a", a line feed, "b", a carriage return and "c", the first line runs up to the
      // carriage return and holds both a and b; c follows as the last line. In a file with CR LF
      // ends, the line feed left over is skipped as white space.
      std::string::size_type end = nextReturn;
      if (end == std::string::npos) end = content.find('\n', pos);
      const bool lastLine = end == std::string::npos;
      if (lastLine) end = size;
      // Counted after the white space is skipped, so blank lines are included and the number is
      // that of the line's first character. Carriage returns alone do not raise it.
      lineNumber += static_cast<std::size_t>(
          std::count(content.begin() + countedTo, content.begin() + pos, '\n'));
      countedTo = pos;
      // A view of the line: a list's line is megabytes long.
      const std::string_view line(content.data() + pos, end - pos);
      // Line feeds inside the line; one or more means that gflags joins lines which an editor
      // shows apart.
      const std::size_t spans =
          static_cast<std::size_t>(std::count(line.begin(), line.end(), '\n'));
      const std::string where = Shown(path) + ":" + std::to_string(lineNumber);
      if (spans > 0) {
        Warn(Msg("warning: {where}: gflags reads lines {first} to {last} as one line, because "
                 "the file mixes line ends (where a carriage return follows later in a file, "
                 "gflags ends a line only there); save it with one kind of line end")
                 .With("where", where)
                 .With("first", std::to_string(lineNumber))
                 .With("last", std::to_string(lineNumber + spans))
                 .Translated());
      }
      // Leaves inNames unchanged, so names before and after a comment or blank line still form one
      // list.
      if (line.empty() || line[0] == '#') {
        // a blank line or a comment
      } else if (line[0] == '-') {
        if (!relevant) {
          // Already settled when the first flag is met, since a flag line ends the list of names
          // that decides it.
          if (!section.deliberate) {
            if (section.ignored++ == 0) section.firstIgnored = lineNumber;
            section.lastIgnored = lineNumber;
          }
        } else {
          CheckFlagLine(line, where, lineNumber);
          if (!check_.refusal.empty()) return;
        }
        inNames = false;  // a flag line ends a list of names
      } else {
        // The first line of a list closes the section before it and makes the flags irrelevant
        // until a pattern matches. Further lines of the same list just add patterns.
        if (!inNames) {
          CloseSection(path, &section);
          section.open = true;
          section.line = lineNumber;
          section.text = std::string(line);
          inNames = true;
          relevant = false;
        }
        // Split at spaces into patterns, as gflags does.
        std::string_view::size_type word = 0;
        for (;;) {
          const std::string_view::size_type space = line.find(' ', word);
          const std::string glob(line.substr(
              word, space == std::string_view::npos ? std::string_view::npos : space - word));
          // One match is enough for the whole list: relevant stays true until a new list begins.
          // The program is tried both as it was started and by its short name.
          if (!relevant && (GlobMatches(glob, argv0_) || GlobMatches(glob, shortName_))) {
            relevant = true;
          }
          // A list that names this program or another of the suite is meant as one, so flags
          // skipped under it cause no warning.
          if (relevant || NamesOtherProgram(glob)) section.deliberate = true;
          if (space == std::string_view::npos) break;
          word = space + 1;
        }
      }
      if (lastLine) break;
      pos = end + 1;
    }
    // Reports a section that runs to the end of the file, which no later list would close.
    CloseSection(path, &section);
  }

  void CheckFlagLine(std::string_view line, const std::string& where, std::size_t lineNumber) {
    // The caller has seen the first dash; a second one is optional, as on the command line.
    std::string_view rest = line.substr(1);
    if (!rest.empty() && rest[0] == '-') rest.remove_prefix(1);
    SplitFlag split = Split(rest);
    const std::string shownKey = "--" + ShownKey(split.key);
    if (split.flag == nullptr) {
      if (OtherProgramsFlag(split.key)) {
        // Stored with underscores, as DesignChoiceFlagNames gives its names, so that
        // UnhonouredDesignNote can compare the two directly.
        std::string name = split.key;
        std::replace(name.begin(), name.end(), '-', '_');
        check_.othersFlags.push_back({name, where});
        return;
      }
      if (check_.warnings.size() >= kMostWarnings) {
        ++unshown_;  // not shown: spare the search for a suggestion
        return;
      }
      // "--name value", as on the command line: the whole line is the name.
      const std::string::size_type blank = split.key.find_first_of(" \t");
      // The key up to its first blank, or the whole key when it has none. "--htol 0.05" has no
      // '=', so its key is "htol 0.05" and its first word "htol".
      const std::string firstWord = split.key.substr(0, blank);
      if (blank != std::string::npos &&
          (Find(firstWord) != nullptr || OtherProgramsFlag(firstWord))) {
        Warn(Msg("warning: {where}: --{flag} is followed by a blank, not '=': gflags takes the "
                 "whole line for the name of a flag it does not know and ignores it (write "
                 "--{flag}=VALUE)")
                 .With("where", where)
                 .With("flag", ShownKey(firstWord))
                 .Translated());
        return;
      }
      // Searched with the first word alone, so that text after a blank does not hide a close
      // match.
      const std::string nearest = NearestFlagName(firstWord, suggestions_);
      Message warning = nearest.empty()
                            ? Msg("warning: {where}: unknown flag {flag}, which gflags ignores "
                                  "without a word in a flag file")
                            : Msg("warning: {where}: unknown flag {flag}, which gflags ignores "
                                  "without a word in a flag file; did you mean --{nearest}?")
                                  .With("nearest", nearest);
      Warn(warning.With("where", where).With("flag", shownKey).Translated());
      return;
    }
    // A known flag that is not boolean and has no '='. The next line is not taken as its value,
    // unlike the next argument on a command line.
    if (!split.hasValue) {
      Warn(Msg("warning: {where}: {flag} has no value (write {flag}=VALUE), and gflags ignores "
               "the line")
               .With("where", where)
               .With("flag", shownKey)
               .Translated());
      return;
    }
    const std::string& value = split.value;
    // A blank must stand before the '#', so "--use=#2:none" passes quietly. The value is recorded
    // whole after the warning, and a value caught here is not also tested for trailing blanks.
    if (value.find(" #") != std::string::npos || value.find("\t#") != std::string::npos) {
      Warn(Msg("warning: {where}: the value of {flag} is {value}: a flag file has no comments "
               "after a flag, so the '#' and what follows it are part of the value")
               .With("where", where)
               .With("flag", shownKey)
               .With("value", Quoted(value))
               .Translated());
    } else if (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
      std::size_t blanks = 0;
      // The bound on blanks ends the count for a value made of blanks alone.
      while (blanks < value.size() && (value[value.size() - 1 - blanks] == ' ' ||
                                       value[value.size() - 1 - blanks] == '\t')) {
        ++blanks;
      }
      Warn(MsgN("warning: {where}: the value of {flag} ends in {n} blank, which gflags keeps as "
                "part of it ({value})",
                "warning: {where}: the value of {flag} ends in {n} blanks, which gflags keeps as "
                "part of it ({value})",
                blanks)
               .With("where", where)
               .With("flag", shownKey)
               .With("value", Quoted(value))
               .Translated());
    }
    const std::string& name = split.flag->name;
    if (name == "flagfile" || name == "fromenv" || name == "tryfromenv") {
      check_.values[name] = value;
      // Set before Apply opens the next file, so Cycle can name this line. stack_ has an entry
      // here because Scan runs between the push and the pop in CheckFile.
      stack_.back().namingLine = lineNumber;
      Apply(split, where);
    } else {
      // value refers to the string being moved, so nothing may read it after this.
      check_.values[name] = std::move(split.value);  // a list's text is held once
    }
  }

  const std::string argv0_;
  // Built from argv0_, which has to stay declared before it: members are initialised in the order
  // of declaration.
  const std::string shortName_;
  const FlagVocabulary& vocabulary_;
  std::map<std::string, KnownFlag> known_;
  std::vector<std::string> suggestions_;
  // The files being read, outermost first; the last is the one Scan is working on.
  std::vector<OpenFile> stack_;
  FlagFileCheck check_;
  std::size_t unshown_ = 0;
};

}  // namespace

// SuiteFlagsOf and SuiteVocabulary compare these names exactly, capitals included, so a program
// must pass its name as written here.
std::vector<std::string> SuitePrograms() { return {"Quorvin", "quorvin-report", "quorvin-apply"}; }

std::vector<std::string> SuiteFlagsOf(const std::string& program) {
// Turns a flag list into a row of string literals, each with its comma: the entry for htol becomes
// "htol", and so the list can fill an initializer.
#define QUORVIN_SUITE_FLAG_NAME(kind, name, value, help) #name,
  std::vector<std::string> flags =
      program == "quorvin-apply" ? CalibrationInputFlagNames() : CalibrationFlagNames();
  std::vector<std::string> own;
  if (program == "quorvin-report") {
    own = {QUORVIN_REPORT_FLAGS(QUORVIN_SUITE_FLAG_NAME)};
  } else if (program == "quorvin-apply") {
    own = {QUORVIN_APPLY_FLAGS(QUORVIN_SUITE_FLAG_NAME)};
  }
#undef QUORVIN_SUITE_FLAG_NAME
  flags.insert(flags.end(), own.begin(), own.end());
  // Quorvin itself takes no design flags, which is how they come to be another program's flags in
  // its vocabulary. A name outside the suite gets the calibration flags and the design flags.
  if (program != "Quorvin") {
    const std::vector<std::string> design = DesignFlagNames();
    flags.insert(flags.end(), design.begin(), design.end());
  }
  return flags;
}

FlagVocabulary SuiteVocabulary(const std::string& program,
                               const std::vector<KnownFlag>& registered) {
  FlagVocabulary vocabulary;
  const std::vector<std::string> own = SuiteFlagsOf(program);
  std::map<std::string, bool> boolean;
  for (const KnownFlag& flag : registered) boolean[flag.name] = flag.boolean;
  // A flag missing from registered gets false from the map's operator[], so it is treated as one
  // that needs a value.
  for (const std::string& name : own) vocabulary.own.push_back({name, boolean[name]});
  for (const std::string& other : SuitePrograms()) {
    if (other == program) continue;
    vocabulary.otherPrograms.push_back(other);
    for (const std::string& name : SuiteFlagsOf(other)) {
      // Skips names the program has itself and names already taken from another program, so
      // otherFlags holds each name once and shares none with own.
      const bool known = std::find(own.begin(), own.end(), name) != own.end() ||
                         std::find(vocabulary.otherFlags.begin(), vocabulary.otherFlags.end(),
                                   name) != vocabulary.otherFlags.end();
      if (!known) vocabulary.otherFlags.push_back(name);
    }
  }
  return vocabulary;
}

std::vector<RegisteredFlag> RegisteredFlags() {
  std::vector<google::CommandLineFlagInfo> all;
  google::GetAllFlags(&all);
  std::vector<RegisteredFlag> flags;
  flags.reserve(all.size());
  for (const google::CommandLineFlagInfo& info : all) {
    flags.push_back({info.name, info.type, info.description, info.default_value, info.filename});
  }
  return flags;
}

// The list includes the flags gflags defines for itself, which is how Find comes to know flagfile,
// fromenv and tryfromenv when the vocabulary does not list them.
std::vector<KnownFlag> RegisteredFlagTypes() {
  std::vector<google::CommandLineFlagInfo> all;
  google::GetAllFlags(&all);
  std::vector<KnownFlag> flags;
  flags.reserve(all.size());
  for (const google::CommandLineFlagInfo& info : all) {
    flags.push_back({info.name, info.type == "bool"});
  }
  return flags;
}

std::string NearestFlagName(const std::string& name, const std::vector<std::string>& candidates) {
  return NearestName(name, candidates);
}

FlagFileCheck CheckFlagFiles(const std::vector<std::string>& args,
                             const FlagVocabulary& vocabulary) {
  return CheckFlagFiles(args, vocabulary, RegisteredFlagTypes());
}

FlagFileCheck CheckFlagFiles(const std::vector<std::string>& args, const FlagVocabulary& vocabulary,
                             const std::vector<KnownFlag>& registered) {
  Checker checker(args, vocabulary, registered);
  return checker.Run(args);
}

std::string UnhonouredDesignNote(const FlagFileCheck& check) {
  const std::vector<std::string> design = DesignChoiceFlagNames();
  std::vector<std::string> shown;
  std::string first;
  for (const FlagFileCheck::OthersFlag& f : check.othersFlags) {
    // The tolerances and gates are left out, because they judge a calibration without changing it.
    if (std::find(design.begin(), design.end(), f.name) == design.end()) continue;
    std::string flag = "--" + f.name;
    std::replace(flag.begin() + 2, flag.end(), '_', '-');
    // A flag set on several lines or in several files is listed once.
    if (std::find(shown.begin(), shown.end(), flag) != shown.end()) continue;
    // where is "file:line", cut at its last colon so that a path may hold colons:
    // "conf/a.flags:12" gives "conf/a.flags". The note names the file of the first flag it lists.
    if (shown.empty()) first = f.where.substr(0, f.where.rfind(':'));
    shown.push_back(flag);
  }
  if (shown.empty()) return "";
  std::string list;
  for (std::size_t k = 0; k < shown.size(); ++k) list += (k ? ", " : "") + shown[k];
  return (shown.size() == 1
              ? Msg("note: the result document does not honour {flags} of {file} (Quorvin fits "
                    "every point with the models its selectors choose); quorvin-report and "
                    "quorvin-apply calibrate with it")
              : Msg("note: the result document does not honour {flags} of {file} (Quorvin fits "
                    "every point with the models its selectors choose); quorvin-report and "
                    "quorvin-apply calibrate with them"))
      .With("flags", list)
      .With("file", first)
      .Translated();
}

std::string GivenText(const FlagFileCheck& check, const std::string& name,
                      const std::string& fallback) {
  // A flag given with an empty text returns that empty text; the fallback is for a flag that was
  // not given.
  const auto text = check.values.find(name);
  return text == check.values.end() ? fallback : text->second;
}

// Expects the arguments that were checked, and replaces in them each marked file's path by one to
// a copy in memory. When it returns false, files handled earlier may already have been replaced.
bool UnmarkedFlagFiles::Substitute(const FlagFileCheck& check, std::vector<std::string>* args,
                                   std::string* error) {
  // A file named twice has two entries here. The first pass rewrites its first argument, which
  // then no longer matches, so the second pass finds the other one.
  for (const FlagFileCheck::Unmarked& file : check.unmarked) {
    // Where the command line names the file: the value of --flagfile=PATH
    // (from its '=') or the argument after a bare --flagfile.
    std::string* named = nullptr;
    std::size_t valueAt = 0;
    for (std::size_t i = 1; i < args->size() && named == nullptr; ++i) {
      std::string& arg = (*args)[i];
      if (arg == "--") break;
      for (const char* prefix : {"--flagfile=", "-flagfile="}) {
        const std::size_t length = std::strlen(prefix);
        // The whole value must equal the path, so a file named in a list with commas is not found
        // here.
        if (arg.compare(0, length, prefix) == 0 &&
            arg.compare(length, std::string::npos, file.path) == 0) {
          named = &arg;
          // Keeps the text before the path: "--flagfile=" has 11 characters, so the replacement
          // starts at index 11.
          valueAt = length;
        }
      }
      if (named == nullptr && (arg == "--flagfile" || arg == "-flagfile") && i + 1 < args->size() &&
          (*args)[i + 1] == file.path) {
        named = &(*args)[i + 1];
        valueAt = 0;
      }
    }
    // Reached when no argument consists of this path alone, as for one entry of a list with commas
    // or a file taken from the environment through --fromenv.
    if (named == nullptr) {
      *error = Msg("cannot read flag file {file}: it begins with a UTF-8 byte-order mark, which "
                   "gflags would take for a list of program names; save it without the mark")
                   .With("file", QuotedPath(file.path))
                   .Translated();
      return false;
    }
    // The file without its mark, in memory, named as this process's
    // descriptor.
    const int fd = ::memfd_create("flagfile", MFD_CLOEXEC);
    bool written = fd >= 0;
    // A write may take just part of the bytes, so the loop goes on from at. A result of 0 counts
    // as failure and cannot loop forever; empty content needs no write and succeeds.
    for (std::size_t at = 0; written && at < file.content.size();) {
      const ssize_t n = ::write(fd, file.content.data() + at, file.content.size() - at);
      if (n < 0 && errno == EINTR) continue;
      written = n > 0;
      if (written) at += static_cast<std::size_t>(n);
    }
    // Kept even when the writing failed, so that the destructor closes it.
    if (fd >= 0) descriptors_.push_back(fd);
    // Opening this path gives a fresh file position, so gflags reads the copy from its start
    // although the writes left fd at the end.
    const std::string substitute = "/proc/self/fd/" + std::to_string(fd);
    // The access test catches a system where /proc is not available, which would otherwise show up
    // later as an unreadable flag file.
    if (!written || ::access(substitute.c_str(), R_OK) != 0) {
      *error = Msg("cannot read flag file {file}: it begins with a UTF-8 byte-order mark, and no "
                   "copy without the mark can be made here ({error}); save it without the mark")
                   .With("file", QuotedPath(file.path))
                   .With("error", SystemErrorText(errno))
                   .Translated();
      return false;
    }
    originals_[substitute] = file.path;
    named->replace(valueAt, std::string::npos, substitute);
  }
  return true;
}

// Closing the descriptors frees the copies, and the /proc/self/fd paths left in the arguments lead
// nowhere afterwards.
UnmarkedFlagFiles::~UnmarkedFlagFiles() {
  for (const int fd : descriptors_) ::close(fd);
}

std::string UnmarkedFlagFiles::Original(const std::string& path) const {
  // Lets messages show the user's own path instead of the /proc one; a path that was not
  // substituted comes back unchanged.
  const auto found = originals_.find(path);
  return found == originals_.end() ? path : found->second;
}

bool PrintFlagFileCheck(const FlagFileCheck& check) {
  // Warnings come out first, also when a refusal follows. They do not affect the result, which is
  // false for a refusal alone.
  for (const std::string& warning : check.warnings) PrintLine(stderr, warning);
  if (check.refusal.empty()) return true;
  PrintLine(stderr, check.refusal);
  return false;
}

}  // namespace quorvin
