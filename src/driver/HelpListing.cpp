#include "driver/HelpListing.h"

#include <gflags/gflags.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "text/Gb18030.h"
#include "text/NumberText.h"
#include "text/Terminal.h"
#include "text/Translate.h"

namespace quorvin {

namespace {

constexpr std::size_t kWidth = 80;   // columns of a line
constexpr std::size_t kColumn = 32;  // where the help texts start
// Joins the words of " (default D)" so that it is never broken.
constexpr char kJoined = '\x1f';

// Whether code point c is shown two columns wide (East Asian wide and
// full-width: CJK ideographs, kana, hangul, full-width forms and CJK
// punctuation).
bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Wide punctuation that must not begin a line, and that must not end one.
bool MustNotBeginLine(char32_t c) {
  return c == 0x3001 || c == 0x3002 || c == 0xFF0C || c == 0xFF1B || c == 0xFF1A || c == 0xFF09 ||
         c == 0x300D || c == 0x300F || c == 0x201D || c == 0xFF01 || c == 0xFF1F || c == 0x3011;
}
bool MustNotEndLine(char32_t c) {
  return c == 0xFF08 || c == 0x300C || c == 0x300E || c == 0x201C || c == 0x3010;
}

// Columns a text takes: one per character, two for a wide one (UTF-8
// continuation bytes take none).
std::size_t Columns(const std::string& text) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(text, i, &c);
    if (length == 0) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++columns;
      ++i;
      continue;
    }
    columns += IsWide(c) ? 2 : 1;
    i += length;
  }
  return columns;
}

// A piece of text that is never broken: a word between blanks, or, within
// one, a wide character (Chinese text has no blanks: a line may break
// between any two of its characters, but not before a comma or after an
// opening bracket). A word that holds kJoined is never broken.
struct Piece {
  std::string text;
  bool afterBlank;  // a blank stood before it in the text
};

std::vector<Piece> Pieces(const std::string& text) {
  std::vector<Piece> pieces;
  std::string::size_type pos = 0;
  while (pos < text.size()) {
    const std::string::size_type end = std::min(text.find(' ', pos), text.size());
    const std::string word = text.substr(pos, end - pos);
    pos = end + 1;
    if (word.empty()) continue;
    const bool joined = word.find(kJoined) != std::string::npos;
    std::string current;
    bool currentWide = false;  // current ends with a wide character
    char32_t last = 0;         // current's last character
    bool first = true;
    for (std::size_t i = 0; i < word.size();) {
      char32_t c = 0;
      std::size_t length = DecodeUtf8(word, i, &c);
      if (length == 0) {
        length = 1;
        c = 0;
      }
      const bool wide = !joined && IsWide(c);
      // A break before this character: next to a wide one, unless the
      // punctuation forbids it.
      if (!current.empty() && (wide || currentWide) && !MustNotBeginLine(c) &&
          !MustNotEndLine(last)) {
        pieces.push_back({current, first});
        first = false;
        current.clear();
      }
      current.append(word, i, length);
      currentWide = wide;
      last = c;
      i += length;
    }
    pieces.push_back({current, first});
  }
  if (!pieces.empty()) pieces[0].afterBlank = false;
  return pieces;
}

// text wrapped at blanks (and between wide characters) into lines of at most
// kWidth columns, the first continuing `line` (which is already `start`
// columns long), every later one indented by `indent` columns. A word longer
// than a line stands on a line alone.
void AppendWrapped(const std::string& text, std::string line, std::size_t start, std::size_t indent,
                   std::string* out) {
  std::size_t used = start;
  bool first = true;  // no word on this line yet
  for (const Piece& piece : Pieces(text)) {
    const std::size_t columns = Columns(piece.text);
    const std::size_t gap = piece.afterBlank ? 1 : 0;
    if (!first && used + gap + columns > kWidth) {
      *out += line + "\n";
      line = std::string(indent, ' ');
      used = indent;
      first = true;
    }
    if (!first && gap > 0) {
      line += ' ';
      ++used;
    }
    for (char c : piece.text) line += c == kJoined ? ' ' : c;
    used += columns;
    first = false;
  }
  *out += line + "\n";
}

std::string DashedName(std::string name) {
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

// The default as the listing shows it; empty when none is shown.
std::string ShownDefault(const RegisteredFlag& flag) {
  if (flag.defaultValue.empty()) return "";
  if (flag.type == "bool") return flag.defaultValue == "true" ? "true" : "";
  if (flag.type == "double") {
    char* end = nullptr;
    const double value = std::strtod(flag.defaultValue.c_str(), &end);
    if (end != flag.defaultValue.c_str() && *end == '\0') return ShortestDecimal(value);
  }
  return flag.defaultValue;
}

std::string PlaceholderOf(const std::string& type) {
  if (type == "bool") return "";
  if (type == "string") return "TEXT";
  if (type == "double") return "NUMBER";
  return "N";
}

bool WithoutValue(const HelpEntry& entry) { return entry.value.empty(); }

}  // namespace

std::string HelpListing(const std::string& program, const std::string& usage,
                        const std::vector<HelpGroup>& groups,
                        const std::vector<RegisteredFlag>& flags) {
  std::map<std::string, const RegisteredFlag*> byName;
  for (const RegisteredFlag& flag : flags) byName[flag.name] = &flag;
  // The usage message line by line, a line too long wrapped with an indent
  // of 11 columns (under what follows "usage: " and the program's name).
  std::string out;
  std::string::size_type pos = 0;
  std::string first = program + ": ";
  while (pos <= usage.size()) {
    const std::string::size_type end = std::min(usage.find('\n', pos), usage.size());
    const std::string line = first + usage.substr(pos, end - pos);
    if (Columns(line) <= kWidth) {
      out += line + "\n";
    } else {
      std::string::size_type lead = 0;
      while (lead < line.size() && line[lead] == ' ') ++lead;
      AppendWrapped(line.substr(lead), std::string(lead, ' '), lead, 11, &out);
    }
    first.clear();
    pos = end + 1;
  }
  for (const HelpGroup& group : groups) {
    std::string text;
    for (const HelpEntry& entry : group.entries) {
      const auto found = byName.find(entry.flag);
      if (found == byName.end()) continue;
      const RegisteredFlag& flag = *found->second;
      std::string name = !entry.shown.empty()
                             ? entry.shown
                             : "--" + (group.dashed ? DashedName(flag.name) : flag.name);
      if (!WithoutValue(entry)) name += "=" + entry.value;
      // Texts are translated here: the groups' and their entries' are marked
      // with N_ where they are written, the flags' help where they are
      // defined (gflags' and glog's have no translation).
      std::string description = Tr(entry.text.empty() ? flag.description : entry.text);
      const std::string shown = ShownDefault(flag);
      if (!shown.empty() && entry.text.empty()) {
        std::string suffix = Msg("(default {value})").With("value", shown).Translated();
        std::replace(suffix.begin(), suffix.end(), ' ', kJoined);
        // A full-width bracket needs no blank before it.
        char32_t first = 0;
        DecodeUtf8(suffix, 0, &first);
        description += (IsWide(first) ? "" : " ") + suffix;
      }
      std::string line = "  " + name;
      std::size_t used = 2 + Columns(name);
      if (used + 2 > kColumn) {
        text += line + "\n";
        line.clear();
        used = 0;
      }
      line += std::string(kColumn - used, ' ');
      AppendWrapped(description, line, kColumn, kColumn, &text);
    }
    if (!text.empty()) out += "\n" + Tr(group.title) + "\n" + text;
  }
  return out;
}

std::vector<HelpGroup> LibraryHelpGroups(const std::vector<std::string>& own) {
  HelpGroup gflags{N_("gflags' own flags:"), {}, false};
  HelpGroup glog{
      N_("glog's flags (the solver's log, which the programs keep to fatal messages):"), {}, false};
  for (const RegisteredFlag& info : RegisteredFlags()) {
    if (std::find(own.begin(), own.end(), info.name) != own.end()) continue;
    HelpEntry entry{info.name, PlaceholderOf(info.type)};
    if (info.file.find("gflags") != std::string::npos) {
      gflags.entries.push_back(entry);
    } else {
      glog.entries.push_back(entry);
    }
  }
  return {gflags, glog};
}

std::vector<HelpEntry> CalibrationHelpEntries() {
  return {{"Lonlatpoints", "LIST"},
          {"GAUSSpoints", "LIST"},
          {"planefitdefine", "TGO"},
          {"altfitdefine", "TGO|surface"},
          {"ellipsoid", "NAME"},
          {"centralMeridianLongitude", "DEGREES"},
          {"centralOriginLatitude", "DEGREES"},
          {"surfaceheight", "METRES"},
          {"xoffset", "METRES"},
          {"yoffset", "METRES"}};
}

std::vector<HelpEntry> DesignChoiceHelpEntries() {
  return {{"use", "POINT:USE,..."},
          {"horizontal_model", "similarity|rigid|none"},
          {"height_model", "plane|surface|shift|none"},
          {"pairing", "position|name"},
          {"geodetic_file", "FILE"},
          {"geodetic_columns", "COLUMNS"},
          {"local_file", "FILE"},
          {"local_columns", "COLUMNS"},
          {"local_unit", "metre|foot|us-foot"},
          {"geoid", "GRID"}};
}

std::vector<HelpEntry> DesignLimitHelpEntries() {
  return {
      {"htol", "LENGTH"}, {"vtol", "LENGTH"}, {"max_scale_ppm", "PPM"}, {"max_slope_ppm", "PPM"}};
}

HelpGroup FlagFileAndHelpGroup() {
  return {N_("Flag files and help:"),
          {{"flagfile", "FILE",
            N_("reads flags from FILE, one --name=value a line (checked before they are read)")},
           {"help", "", N_("this listing (--helpshort too)"), "-h, --help"},
           {"helpfull", "", N_("this listing and the flags of gflags and glog")},
           {"version", "", N_("the program's version")}},
          false};
}

int HandleHelpFlags(const std::vector<HelpGroup>& groups, const std::vector<std::string>& own) {
  const auto set = [](const char* name) {
    std::string value;
    return google::GetCommandLineOption(name, &value) && value == "true";
  };
  const bool full = set("helpfull");
  if (!set("helpshort") && !set("help") && !full) {
    google::HandleCommandLineHelpFlags();  // exits after what it prints
    return -1;
  }
  const std::vector<RegisteredFlag> flags = RegisteredFlags();
  std::vector<HelpGroup> shown = groups;
  HelpGroup other{N_("Other flags:"), {}};
  for (const RegisteredFlag& flag : flags) {
    if (std::find(own.begin(), own.end(), flag.name) == own.end()) continue;
    bool grouped = false;
    for (const HelpGroup& group : groups) {
      for (const HelpEntry& entry : group.entries) grouped = grouped || entry.flag == flag.name;
    }
    if (!grouped) other.entries.push_back({flag.name, PlaceholderOf(flag.type)});
  }
  shown.push_back(other);
  shown.push_back(FlagFileAndHelpGroup());
  if (full) {
    for (HelpGroup& group : LibraryHelpGroups(own)) shown.push_back(std::move(group));
  }
  const std::string listing =
      HelpListing(google::ProgramInvocationShortName(), Tr(google::ProgramUsage()), shown, flags);
  const std::string text = ForTerminal(listing);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return 1;
}

namespace {

// Whether a boolean's text, as gflags reads it, is true.
bool TrueText(const std::string& text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower == "1" || lower == "t" || lower == "true" || lower == "y" || lower == "yes";
}

// The child's status when gflags gave no help and returned.
constexpr int kNoHelpGiven = 125;

}  // namespace

int GflagsHelpInTerminalCharset(const std::map<std::string, std::string>& given, int argc,
                                char** argv) {
  if (!GbkNeedsConversion()) return -1;
  bool help = false;
  for (const char* name : {"help", "helpshort", "helpfull", "helpxml", "helppackage", "version"}) {
    const auto value = given.find(name);
    if (value != given.end() && TrueText(value->second)) help = true;
  }
  for (const char* name : {"helpon", "helpmatch"}) {
    const auto value = given.find(name);
    if (value != given.end() && !value->second.empty()) help = true;
  }
  if (!help) return -1;
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return -1;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return -1;
  }
  if (child == 0) {
    ::close(pipeEnds[0]);
    if (::dup2(pipeEnds[1], STDOUT_FILENO) < 0) ::_exit(kNoHelpGiven);
    ::close(pipeEnds[1]);
    google::ParseCommandLineFlags(&argc, &argv, true);  // exits after a listing
    std::fflush(stdout);
    ::_exit(kNoHelpGiven);
  }
  ::close(pipeEnds[1]);
  std::string listing;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    listing.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  const std::string shown = GbkForTerminal(listing);
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  std::fflush(stdout);
  if (code == kNoHelpGiven && listing.empty()) return -1;
  return code;
}

}  // namespace quorvin
