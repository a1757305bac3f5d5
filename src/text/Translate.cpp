/*
 * Turns English formats with named arguments into finished sentences. A Message gathers its format
 * and arguments and is put into words only by In(), which asks a Catalogue for the translated
 * format and then fills it with Substitute. A Catalogue answers with the English itself, through
 * gettext, or from a table that Load read; a lookup that finds nothing gives the English back. The
 * gettext way relies on process-wide state, the locale and the bound text domain, which
 * StartTranslation sets up beforehand.
 */
#include "text/Translate.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <utility>

namespace quorvin {

namespace {

// gettext's key of a message in a context: the context, EOT, the message.
std::string ContextKey(const char* context, const char* id) {
  return std::string(context) + '\004' + id;
}

// Zero takes the form for many, as in "0 points".
const char* EnglishPlural(const char* one, const char* many, unsigned long n) {
  return n == 1 ? one : many;
}

// Plain ASCII ranges, because isalnum would follow the LC_CTYPE that StartTranslation sets.
bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// format with every {name} of values replaced by its text.
std::string Substitute(const std::string& format,
                       const std::vector<std::pair<const std::string*, std::string>>& values) {
  std::string text;
  text.reserve(format.size() + 16 * values.size());
  std::size_t at = 0;
  while (at < format.size()) {
    const std::size_t open = format.find('{', at);
    if (open == std::string::npos) break;
    std::size_t end = open + 1;
    while (end < format.size() && IsNameCharacter(format[end])) ++end;
    const std::pair<const std::string*, std::string>* value = nullptr;
    if (end > open + 1 && end < format.size() && format[end] == '}') {
      for (const auto& v : values) {
        // Compares the name in place, without copying it out of format. The first value of a name
        // wins when it was given twice.
        if (v.first->compare(0, std::string::npos, format, open + 1, end - open - 1) == 0) {
          value = &v;
          break;
        }
      }
    }
    if (value == nullptr) {
      // No argument fits, so the text up to and including this brace is kept and the search
      // resumes right behind it. With n = 3, "{{n}" therefore gives "{3": the first brace is text,
      // the second opens the name.
      text.append(format, at, open + 1 - at);
      at = open + 1;
      continue;
    }
    text.append(format, at, open - at);
    // The search continues in format behind the closing brace, so inserted text is not scanned: a
    // file name that contains "{line}" is shown as it is.
    text += value->second;
    at = end + 1;
  }
  text.append(format, at, std::string::npos);
  return text;
}

// The directory of the running program, or empty.
std::string ProgramDirectory() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", &path[0], path.size());
  // readlink cuts a long path without an error and writes no NUL, so a result that fills the
  // buffer may be incomplete and counts as unknown.
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return "";
  path.resize(static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  // A program directly in the root keeps the slash as its directory; "/usr/bin/x" gives
  // "/usr/bin".
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// ------------------------------------------------------------- catalogue

struct Catalogue::Table {
  std::unordered_map<std::string, std::vector<std::string>> messages;
  enum class Rule { kOne, kEnglish } rule = Rule::kEnglish;
  // The translations of a message key (its forms), or nullptr when it has none.
  const std::vector<std::string>* Translations(const std::string& key) const {
    const auto found = messages.find(key);
    // An empty first form is how an untranslated message looks, so it counts as none. Callers may
    // thus rely on at least one form behind a non-null result.
    return found == messages.end() || found->second.empty() || found->second[0].empty()
               ? nullptr
               : &found->second;
  }
};

Catalogue::Catalogue() = default;

// Holds no table: each lookup goes to gettext when it is made, so it follows the locale and
// binding in force at that moment.
Catalogue Catalogue::Process() {
  Catalogue catalogue;
  catalogue.kind_ = Kind::kProcess;
  return catalogue;
}

// The table is built aside and handed over only at the end, so *catalogue keeps its former content
// when loading fails.
bool Catalogue::Load(const std::string& path, Catalogue* catalogue, std::string* problem) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *problem = "cannot read \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto bad = [&](const char* why) {
    *problem = "\"" + path + "\" is not a message catalogue: " + why;
    return false;
  };
  // The header is seven 32-bit words, 28 bytes; the fixed offsets read below, up to 16, lie within
  // it.
  if (data.size() < 28) return bad("it is too short");
  // Copies the bytes because a string's offset in the file need not be aligned for a 32-bit read.
  // The caller makes sure that at + 4 stays within data.
  const auto word = [&data](std::size_t at, bool swapped) {
    std::uint32_t w = 0;
    std::memcpy(&w, data.data() + at, 4);
    return swapped ? __builtin_bswap32(w) : w;
  };
  bool swapped = false;
  // The magic number is read in this machine's byte order. If it matches only after swapping, the
  // file has the other order and every later word is swapped too.
  if (word(0, false) == 0x950412deu) {
    swapped = false;
  } else if (word(0, true) == 0x950412deu) {
    swapped = true;
  } else {
    return bad("its magic number is wrong");
  }
  // The major revision is in the upper 16 bits; 0 and 1 are accepted, with any minor revision.
  if ((word(4, swapped) >> 16) > 1) return bad("its revision is unknown");
  const std::uint32_t count = word(8, swapped);
  const std::uint32_t originals = word(12, swapped);
  const std::uint32_t translations = word(16, swapped);
  const auto string = [&](std::uint32_t table, std::uint32_t k, std::string* out) {
    // Each table entry is a length and an offset, 8 bytes together. The sum is made in 64 bits so
    // that large values from the file cannot wrap round and pass the check.
    const std::uint64_t entry = std::uint64_t{table} + 8ull * k;
    if (entry + 8 > data.size()) return false;
    const std::uint32_t length = word(static_cast<std::size_t>(entry), swapped);
    const std::uint32_t offset = word(static_cast<std::size_t>(entry + 4), swapped);
    // Equality is refused too, because the NUL that ends the string must lie in the file. In 100
    // bytes, offset 90 with length 9 passes (its NUL is byte 99), and length 10 does not.
    if (std::uint64_t{offset} + length >= data.size()) return false;
    out->assign(data, offset, length);
    return true;
  };
  auto table = std::make_shared<Table>();
  for (std::uint32_t k = 0; k < count; ++k) {
    std::string original, translation;
    if (!string(originals, k, &original) || !string(translations, k, &translation)) {
      return bad("a string lies outside the file");
    }
    // A message with plural forms is keyed by its form for one; its
    // translations are its forms, separated by NUL bytes.
    original.resize(std::strlen(original.c_str()));
    std::vector<std::string> forms;
    std::size_t start = 0;
    for (;;) {
      const std::size_t nul = translation.find('\0', start);
      // Without a further NUL the count is npos, which takes the rest. The loop adds a form before
      // it can end, so forms[0] exists even for an empty translation.
      forms.push_back(translation.substr(start, nul == std::string::npos ? nul : nul - start));
      if (nul == std::string::npos) break;
      start = nul + 1;
    }
    // The entry with the empty key is the catalogue's header, whose lines include the plural rule.
    if (original.empty()) {
      const std::size_t rule = forms[0].find("Plural-Forms:");
      if (rule != std::string::npos) {
        std::string text = forms[0].substr(rule, forms[0].find('\n', rule) - rule);
        // Spaces are dropped so that "nplurals=1; plural=0;" matches however it is spaced.
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        if (text.find("nplurals=1;plural=0") != std::string::npos) table->rule = Table::Rule::kOne;
      }
    }
    table->messages[original] = std::move(forms);
  }
  catalogue->kind_ = Kind::kTable;
  catalogue->table_ = std::move(table);
  return true;
}

const char* Catalogue::Text(const char* context, const char* id) const {
  switch (kind_) {
    case Kind::kEnglish:
      return id;
    case Kind::kProcess: {
      if (context == nullptr) return ::dgettext(kTextDomain, id);
      const std::string key = ContextKey(context, id);
      const char* found = ::dgettext(kTextDomain, key.c_str());
      // gettext hands back the key when it finds nothing. That must become id, both to hide the
      // context from the reader and because key is destroyed on return.
      return found == key.c_str() || std::strcmp(found, key.c_str()) == 0 ? id : found;
    }
    case Kind::kTable: {
      const std::vector<std::string>* found =
          table_->Translations(context == nullptr ? std::string(id) : ContextKey(context, id));
      // Points into the shared table, so it stays valid while a Catalogue holding that table
      // exists.
      return found == nullptr ? id : (*found)[0].c_str();
    }
  }
  return id;
}

const char* Catalogue::Plural(const char* context, const char* one, const char* many,
                              unsigned long n) const {
  switch (kind_) {
    case Kind::kEnglish:
      return EnglishPlural(one, many, n);
    case Kind::kProcess: {
      if (context == nullptr) return ::dngettext(kTextDomain, one, many, n);
      const std::string key = ContextKey(context, one);
      const char* found = ::dngettext(kTextDomain, key.c_str(), many, n);
      // Only the form for one carries the context. An untranslated count other than 1 comes back
      // as many, which can be returned as it is.
      return found == key.c_str() || std::strcmp(found, key.c_str()) == 0 ? one : found;
    }
    case Kind::kTable: {
      const std::vector<std::string>* found =
          table_->Translations(context == nullptr ? std::string(one) : ContextKey(context, one));
      if (found == nullptr) return EnglishPlural(one, many, n);
      // With the rule kOne, 5 takes form 0; otherwise 1 takes form 0 and 5 takes form 1. A
      // translation with fewer forms gives its last one.
      const std::size_t form = table_->rule == Table::Rule::kOne ? 0 : n == 1 ? 0 : 1;
      return form < found->size() ? (*found)[form].c_str() : found->back().c_str();
    }
  }
  return EnglishPlural(one, many, n);
}

// --------------------------------------------------------------- message

Message& Message::With(const char* name, std::string text) {
  arguments_.push_back({name, std::move(text), {}});
  return *this;
}

Message& Message::With(const char* name, const Message& part) {
  // The part is copied, so later changes to it do not reach this message. Its presence is what
  // tells In() to translate instead of using text.
  arguments_.push_back({name, std::string(), {part}});
  return *this;
}

std::string Message::In(const Catalogue& catalogue) const {
  // An empty format must not be looked up, since gettext answers the empty key with the
  // catalogue's header. A verbatim text skips substitution as well, so its braces stay.
  if (verbatim_ || empty()) return format_;
  const char* context = context_.empty() ? nullptr : context_.c_str();
  const std::string format =
      plural_.empty() ? catalogue.Text(context, format_.c_str())
                      : catalogue.Plural(context, format_.c_str(), plural_.c_str(), count_);
  std::vector<std::pair<const std::string*, std::string>> values;
  values.reserve(arguments_.size());
  for (const Argument& a : arguments_) {
    // A part is put into words from the same catalogue, to whatever depth parts are nested. The
    // pointers to the names hold because arguments_ does not change during the call.
    values.emplace_back(&a.name, a.part.empty() ? a.text : a.part[0].In(catalogue));
  }
  return Substitute(format, values);
}

std::string Message::English() const { return In(Catalogue()); }

std::string Message::Translated() const { return In(Catalogue::Process()); }

Message Msg(const char* format) {
  Message m;
  m.format_ = format;
  return m;
}

Message MsgC(const char* context, const char* format) {
  Message m;
  m.context_ = context;
  m.format_ = format;
  return m;
}

Message MsgN(const char* one, const char* many, unsigned long n) {
  Message m;
  m.format_ = one;
  m.plural_ = many;
  m.count_ = n;
  // Added before the caller's arguments, so this {n} wins over a later one of the same name.
  m.With("n", std::to_string(n));
  return m;
}

Message MsgText(const std::string& format) {
  Message m;
  m.format_ = format;
  return m;
}

Message Verbatim(std::string text) {
  Message m;
  m.format_ = std::move(text);
  m.verbatim_ = true;
  return m;
}

// The temporary Catalogue may go: the result is either text itself or memory that gettext keeps.
const char* Tr(const char* text) { return Catalogue::Process().Text(nullptr, text); }

std::string Tr(const std::string& text) { return Tr(text.c_str()); }

// ------------------------------------------------------------- the start

void StartTranslation() {
  // Compatibility: never LC_NUMERIC, and in the C locale no catalogue: every
  // byte written there is what the programs wrote before they had messages
  // in other languages.
  std::setlocale(LC_CTYPE, "");
  // A null result means that the environment names a locale the system lacks; it is treated like
  // the C locale below.
  const char* messages = std::setlocale(LC_MESSAGES, "");
  // The C locale has no translation (gettext ignores LANGUAGE there): its
  // run looks for no catalogue.
  if (messages == nullptr || std::strcmp(messages, "C") == 0 ||
      std::strcmp(messages, "POSIX") == 0) {
    return;
  }
  const std::string directory = LocaleDirectory();
  ::bindtextdomain(kTextDomain, directory.c_str());
  ::bind_textdomain_codeset(kTextDomain, "UTF-8");
  // The C library's own messages (strerror's, SystemErrorText of Terminal.h)
  // in UTF-8 too, as its catalogues hold them: the C library converts
  // nothing to the terminal's character set, which for a set such as GB18030
  // would load a converter module at run time (and Quorvin, linked with a
  // static C library, must load none); ForTerminal converts them with the
  // rest.
  ::bind_textdomain_codeset("libc", "UTF-8");
}

std::string LocaleDirectory() {
  const char* variable = std::getenv("QUORVIN_LOCALEDIR");
  // Taken as given, without checking that the directory exists.
  if (variable != nullptr && *variable != '\0') return variable;
  const std::string program = ProgramDirectory();
  if (program.empty()) return QUORVIN_INSTALLED_LOCALEDIR;
  const std::string buildTree = program + "/locale";
  // Tested before the installed place, so that programs run from the build tree find the
  // catalogues built with them.
  if (IsDirectory(buildTree)) return buildTree;
  return program + "/" + QUORVIN_LOCALEDIR_FROM_BINDIR;
}

std::string MessagesLanguage() {
  // The empty message stands for the catalogue's header; without a catalogue gettext returns the
  // empty text itself, and the result is empty.
  const char* header = ::dgettext(kTextDomain, "");
  if (header == nullptr || *header == '\0') return "";
  const char* line = std::strstr(header, "Language: ");
  if (line == nullptr) return "";
  line += std::strlen("Language: ");
  // Ends at the line's end, or at the text's end when no newline follows: "Language: zh_CN\n"
  // gives "zh_CN".
  return std::string(line, std::strcspn(line, "\n"));
}

}  // namespace quorvin
