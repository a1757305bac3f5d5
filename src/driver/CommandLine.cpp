/*
 * Vets a program's arguments before gflags parses them and builds the argument list gflags is to
 * receive. PrepareCommandLine drives it: a vocabulary is built from the registered flags and the
 * suite's tables, one Walk over the arguments collects errors and rewrites the help shorthand, and
 * only when that passes are the flag files checked and then substituted. A stage that fails prints
 * its errors and keeps the next from running. CheckedArguments gives the resulting strings the
 * argc and argv form.
 */
#include "driver/CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "text/Quoting.h"
#include "text/Terminal.h"
#include "text/Translate.h"

namespace quorvin {

namespace {

// Works on its own copy, so the caller still has the spelling as typed for its messages:
// max-slope-ppm becomes max_slope_ppm.
std::string Underscored(std::string name) {
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// The size test must come first: with a shorter text the unsigned subtraction would wrap round and
// compare would throw.
bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// gflags' list of names in --undefok: split at commas.
void AddUndefined(const std::string& value, std::vector<std::string>* names) {
  std::string::size_type start = 0;
  // Empty pieces are skipped, so "a,,b" adds a and b. After a trailing comma start equals the
  // size, which the bound allows; that pass finds nothing and ends.
  while (start <= value.size()) {
    const std::string::size_type comma = value.find(',', start);
    const std::string::size_type end = comma == std::string::npos ? value.size() : comma;
    if (end > start) names->push_back(Underscored(value.substr(start, end - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

// One pass over one command line. It keeps a reference to the vocabulary, which must outlive it,
// and gathers the --undefok names as it runs, so an object serves a single Run.
class Walk {
 public:
  explicit Walk(const CommandLineVocabulary& vocabulary) : vocabulary_(vocabulary) {
    for (const KnownFlag& flag : vocabulary.flags) names_.push_back(flag.name);
  }

  CommandLineCheck Run(const std::vector<std::string>& args) {
    CommandLineCheck check;
    check.args = args;
    // --undefok may stand anywhere among the flags; gflags reads it first.
    for (std::size_t i = 1; i < args.size(); ++i) {
      const std::string& arg = args[i];
      if (arg == "--") break;
      for (const char* prefix : {"--undefok=", "-undefok="}) {
        if (arg.compare(0, std::char_traits<char>::length(prefix), prefix) == 0) {
          AddUndefined(arg.substr(std::char_traits<char>::length(prefix)), &undefined_);
        }
      }
    }
    bool flagsEnded = false;
    bool afterUnknownWithoutValue = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
      const std::string& arg = args[i];
      // Read and cleared at once, so the excuse covers only the one argument after an unknown
      // flag: in "--ouput a.json b.json" the first file is taken for a value and b.json is
      // reported.
      const bool mayBeValue = afterUnknownWithoutValue;
      afterUnknownWithoutValue = false;
      if (flagsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
        if (!mayBeValue) check.errors.push_back(NotAFlag(arg));
        continue;
      }
      // Empty text and a lone dash were handled above, so arg[1] exists, and only "--" itself
      // leaves rest empty.
      const std::string rest = arg.substr(arg[1] == '-' ? 2 : 1);
      if (rest.empty()) {
        flagsEnded = true;  // "--"
        continue;
      }
      const std::string::size_type equals = rest.find('=');
      const std::string key = rest.substr(0, equals);
      // Only the bare form is rewritten; --h=1 goes on to the look-up like other names.
      if (key == "h" && equals == std::string::npos) {
        check.args[i] = "--help";
        continue;
      }
      const KnownFlag* flag = Find(key);
      // Tried only after the full name failed, so a flag whose own name begins with "no" is found
      // as itself.
      if (flag == nullptr && key.compare(0, 2, "no") == 0) {
        // "--noname": a boolean set to false; gflags refuses it for any
        // other flag itself.
        if (Find(key.substr(2)) != nullptr) continue;
      }
      if (flag == nullptr) {
        // A name that --undefok allows gives no error, but the argument after it is still excused:
        // the type of an unknown flag cannot tell whether it takes a value.
        if (!Undefined(key)) check.errors.push_back(UnknownFlag(key));
        afterUnknownWithoutValue = equals == std::string::npos;
        continue;
      }
      // A flag that needs a value and has no '=' takes the next argument.
      if (equals == std::string::npos && !flag->boolean && i + 1 < args.size()) ++i;
    }
    return check;
  }

 private:
  const KnownFlag* Find(const std::string& key) const {
    const std::string name = Underscored(key);
    for (const KnownFlag& flag : vocabulary_.flags) {
      if (flag.name == key || flag.name == name) return &flag;
    }
    return nullptr;
  }

  bool Undefined(const std::string& key) const {
    const std::string name = Underscored(key);
    for (const std::string& undefined : undefined_) {
      if (undefined == name) return true;
      // With --undefok=verbose, --noverbose passes as well as --verbose.
      if (name.compare(0, 2, "no") == 0 && undefined == name.substr(2)) return true;
    }
    return false;
  }

  std::string UnknownFlag(const std::string& key) const {
    // gflags' own line, as it prints it (in English), with more after it.
    const std::string shownKey = FromTerminal(key);
    const std::string name = Underscored(key);
    // Looked up before the nearest name, since a flag of another program is spelt correctly and a
    // suggestion would mislead.
    for (const auto& [other, program] : vocabulary_.otherFlags) {
      if (other == name) {
        return Msg("ERROR: unknown command line flag '{flag}' (a flag of {other}, not of "
                   "{program})")
            .With("flag", shownKey)
            .With("other", program)
            .With("program", vocabulary_.program)
            .Translated();
      }
    }
    std::string nearest = NearestFlagName(name, names_);
    if (nearest.empty()) {
      return Msg("ERROR: unknown command line flag '{flag}'").With("flag", shownKey).Translated();
    }
    // Shown the way the name was written: with dashes if it had any.
    if (key.find('-') != std::string::npos) std::replace(nearest.begin(), nearest.end(), '_', '-');
    return Msg("ERROR: unknown command line flag '{flag}'; did you mean --{nearest}?")
        .With("flag", shownKey)
        .With("nearest", nearest)
        .Translated();
  }

  std::string NotAFlag(const std::string& arg) const {
    const std::string& program = vocabulary_.program;
    const bool looksLikeFile = arg == "-" || arg.find_first_of("./") != std::string::npos;
    // The first hint that fits wins, so one with an empty ending takes file-like arguments away
    // from the hints after it: site.flags reaches a ".flags" hint only if that stands earlier.
    for (const ArgumentHint& hint : vocabulary_.hints) {
      const bool fits = hint.ending.empty() ? looksLikeFile : EndsWith(arg, hint.ending);
      if (fits) {
        return Msg("ERROR: {argument} is not a flag ({program} takes flags only); did you mean "
                   "--{flag}={value}?")
            .With("argument", QuotedForMessage(FromTerminal(arg)))
            .With("program", program)
            .With("flag", hint.flag)
            .With("value", EscapedBytes(arg))
            .Translated();
      }
    }
    return Msg("ERROR: {argument} is not a flag ({program} takes flags only; {program} --help "
               "lists them)")
        .With("argument", QuotedForMessage(FromTerminal(arg)))
        .With("program", program)
        .Translated();
  }

  const CommandLineVocabulary& vocabulary_;
  std::vector<std::string> names_;
  std::vector<std::string> undefined_;
};

}  // namespace

CommandLineCheck CheckCommandLine(const std::vector<std::string>& args,
                                  const CommandLineVocabulary& vocabulary) {
  return Walk(vocabulary).Run(args);
}

bool PrintCommandLineCheck(const CommandLineCheck& check) {
  for (const std::string& line : check.errors) PrintLine(stderr, line);
  return check.errors.empty();
}

CommandLineVocabulary ProgramCommandLineVocabulary(const std::string& program,
                                                   std::vector<ArgumentHint> hints,
                                                   std::vector<KnownFlag> registered) {
  CommandLineVocabulary vocabulary;
  vocabulary.program = program;
  vocabulary.hints = std::move(hints);
  vocabulary.flags = std::move(registered);
  const std::vector<std::string> own = SuiteFlagsOf(program);
  for (const std::string& other : SuitePrograms()) {
    if (other == program) continue;
    for (const std::string& name : SuiteFlagsOf(other)) {
      // The program's own flags are left out, and a flag several others share is listed once,
      // under the first of them in SuitePrograms() order.
      const bool known = std::find(own.begin(), own.end(), name) != own.end();
      const bool listed = std::any_of(vocabulary.otherFlags.begin(), vocabulary.otherFlags.end(),
                                      [&](const auto& entry) { return entry.first == name; });
      if (!known && !listed) vocabulary.otherFlags.emplace_back(name, other);
    }
  }
  return vocabulary;
}

bool PrepareCommandLine(int argc, char** argv, const std::string& program,
                        std::vector<ArgumentHint> hints, FlagFileCheck* flagFiles,
                        UnmarkedFlagFiles* unmarked, std::vector<std::string>* args) {
  const std::vector<KnownFlag> registered = RegisteredFlagTypes();
  const CommandLineCheck commandLine =
      CheckCommandLine(std::vector<std::string>(argv, argv + argc),
                       ProgramCommandLineVocabulary(program, std::move(hints), registered));
  if (!PrintCommandLineCheck(commandLine)) return false;
  *flagFiles = CheckFlagFiles(commandLine.args, SuiteVocabulary(program, registered), registered);
  if (!PrintFlagFileCheck(*flagFiles)) return false;
  *args = commandLine.args;
  std::string unreadable;
  if (!unmarked->Substitute(*flagFiles, args, &unreadable)) {
    PrintLine(stderr, unreadable);
    return false;
  }
  return true;
}

CheckedArguments::CheckedArguments(std::vector<std::string> args) : args_(std::move(args)) {
  // The strings are all in place before their addresses are taken; growing args_ afterwards could
  // move them and leave the pointers dangling. The closing null ends argv as C programs expect and
  // is not counted in argc_.
  for (std::string& arg : args_) pointers_.push_back(arg.data());
  pointers_.push_back(nullptr);
  argc_ = static_cast<int>(args_.size());
  argv_ = pointers_.data();
}

}  // namespace quorvin
