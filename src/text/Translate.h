// Messages and their translation. Every sentence the programs show their
// user (errors, warnings, notes, the report's summary and page, the help
// listings) is one English format with named arguments, such as
//   Msg("{file}:{line}: the line is longer than {limit} bytes")
// so that a translation may put the arguments where its language wants them.
// The English format is the key of its translation in the message catalogue:
// gettext's (the C library's), text domain "quorvin", built from
// po/zh_CN.po; docs/i18n.md says how to add a message.
//
// A format's arguments are written {name}, a name of letters, digits and
// underscores; "{" followed by anything else is text. An argument is either
// text, shown as it is (a number, a point's name, a path), or a message of
// its own, translated with the sentence it stands in. Texts are UTF-8; the
// terminal's character set is Terminal.h's concern.
//
// xgettext takes the formats from the calls Msg("..."), MsgN("...", "...",
// n), MsgC("context", "..."), Tr("...") and N_("...") (po/make-pot.sh),
// which must therefore be given string literals.
//
// Without StartTranslation (in the tests, say), and in the C locale, every
// message is its English format with the arguments put in.
#ifndef QUORVIN_TEXT_TRANSLATE_H_
#define QUORVIN_TEXT_TRANSLATE_H_

#include <memory>
#include <string>
#include <vector>

// Marks a text for the catalogue where it cannot be translated yet (a table,
// a flag's help, gflags' flag definitions outside any namespace): the text
// itself.
#define N_(text) text

namespace quorvin {

// The gettext text domain of the programs' messages.
constexpr char kTextDomain[] = "quorvin";

// Where messages are translated from.
class Catalogue {
 public:
  // English: every message as its format reads.
  Catalogue();
  // The process's messages language, through gettext (the catalogue
  // StartTranslation bound, as LANGUAGE, LC_ALL, LC_MESSAGES and LANG
  // choose it).
  static Catalogue Process();
  // A compiled catalogue (a .mo file as msgfmt writes it, of either byte
  // order), read whole. Plural forms follow its header's Plural-Forms when
  // that is "nplurals=1; plural=0;" or the English rule (n != 1); any other
  // rule takes the first form for 1 and the second for the rest. False with
  // *problem (an English sentence) when the file cannot be read or is not
  // such a catalogue.
  static bool Load(const std::string& path, Catalogue* catalogue, std::string* problem);

  // The translation of id (in context, when not null), or id itself.
  // The text lives as long as id or the catalogue.
  const char* Text(const char* context, const char* id) const;
  // The translation of a message with plural forms for the count n (its
  // English forms one and many), or one or many by the English rule.
  const char* Plural(const char* context, const char* one, const char* many, unsigned long n) const;

  // Whether the catalogue is English (the default one).
  bool english() const { return kind_ == Kind::kEnglish; }

 private:
  struct Table;
  enum class Kind { kEnglish, kProcess, kTable };
  Kind kind_ = Kind::kEnglish;
  std::shared_ptr<const Table> table_;
};

// A message not yet in its words: its format, its arguments and, for a
// count, its plural form. Plain value: copied, compared by its English text.
class Message {
 public:
  // No message (English() is empty).
  Message() = default;

  // The argument name shown as text (never translated), or as a message of
  // its own (translated with this one). Returns the message, so that calls
  // can be chained: Msg("...").With("file", path).With("line", "3").
  Message& With(const char* name, std::string text);
  Message& With(const char* name, const Message& part);

  // The message in catalogue's words.
  std::string In(const Catalogue& catalogue) const;
  // In English: In(Catalogue()).
  std::string English() const;
  // In the process's language: In(Catalogue::Process()).
  std::string Translated() const;

  bool empty() const { return format_.empty() && plural_.empty(); }

 private:
  friend Message Msg(const char* format);
  friend Message MsgC(const char* context, const char* format);
  friend Message MsgN(const char* one, const char* many, unsigned long n);
  friend Message Verbatim(std::string text);
  friend Message MsgText(const std::string& format);
  struct Argument;

  std::string context_;
  std::string format_;  // the English format, or the form for one
  std::string plural_;  // the form for many, with a count
  unsigned long count_ = 0;
  bool verbatim_ = false;
  std::vector<Argument> arguments_;
};

struct Message::Argument {
  std::string name;
  std::string text;
  std::vector<Message> part;  // one message, or none for a text
};

// A message of the English format format (a string literal).
Message Msg(const char* format);
// The same in a context, for a format that is translated differently where
// it stands ("pass" as a gate's verdict).
Message MsgC(const char* context, const char* format);
// A message with a count: the form one for n == 1 in English, many
// otherwise, each as the catalogue's plural forms choose; {n} is n in
// digits.
Message MsgN(const char* one, const char* many, unsigned long n);
// A message whose format is a text held elsewhere (a gate's reason, a
// model's name), marked with N_ where it is written.
Message MsgText(const std::string& format);
// A text that is shown as it is in every language (a message already
// translated, a sentence of another program).
Message Verbatim(std::string text);

// The process's translation of a whole text (a string literal, or a text
// marked with N_ where it is written); the text itself when there is none.
const char* Tr(const char* text);
std::string Tr(const std::string& text);

// Sets the process's locale from the environment for the character set
// (LC_CTYPE) and the messages (LC_MESSAGES) only: numbers are read and
// written by the C locale's rules ('.' before the decimals) in every locale.
// Binds the text domain to LocaleDirectory(), its texts to be given in
// UTF-8, unless the messages' locale is C or POSIX (which translates
// nothing). Called first thing by each program.
void StartTranslation();

// The directory of the compiled catalogues (DIR/LANGUAGE/LC_MESSAGES/
// quorvin.mo), by the first of these that applies:
//   1. QUORVIN_LOCALEDIR, when set and not empty;
//   2. "locale" in the directory of the running program, when that is a
//      directory: the build tree, where the catalogues are compiled beside
//      the programs;
//   3. the installed one, as it lies from the program's directory
//      (../share/locale from bin/ in the default layout), wherever the
//      programs were installed; where the program cannot tell its own
//      directory (no /proc), the configured one (PREFIX/share/locale).
std::string LocaleDirectory();

// The language the process's messages are translated into, as the header of
// the catalogue in use names it ("zh_CN"); empty when they are English.
std::string MessagesLanguage();

}  // namespace quorvin

#endif  // QUORVIN_TEXT_TRANSLATE_H_
