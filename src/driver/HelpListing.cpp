#include "driver/HelpListing.h"

#include <gflags/gflags.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "text/NumberText.h"

namespace quorvin {

namespace {

constexpr std::size_t kWidth = 80;   // columns of a line
constexpr std::size_t kColumn = 32;  // where the help texts start
// Joins the words of " (default D)" so that it is never broken.
constexpr char kJoined = '\x1f';

// Columns a text takes: one per character (UTF-8 continuation bytes take
// none).
std::size_t Columns(const std::string& text) {
  std::size_t columns = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++columns;
  }
  return columns;
}

// text wrapped at blanks into lines of at most kWidth columns, the first
// continuing `line` (which is already `start` columns long), every later one
// indented by `indent` columns. A word longer than a line stands on a line
// alone.
void AppendWrapped(const std::string& text, std::string line, std::size_t start,
                   std::size_t indent, std::string* out) {
  std::size_t used = start;
  bool first = true;  // no word on this line yet
  std::string::size_type pos = 0;
  while (pos < text.size()) {
    const std::string::size_type end = std::min(text.find(' ', pos), text.size());
    const std::string word = text.substr(pos, end - pos);
    pos = end + 1;
    if (word.empty()) continue;
    const std::size_t columns = Columns(word);
    if (!first && used + 1 + columns > kWidth) {
      *out += line + "\n";
      line = std::string(indent, ' ');
      used = indent;
      first = true;
    }
    if (!first) {
      line += ' ';
      ++used;
    }
    for (char c : word) line += c == kJoined ? ' ' : c;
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
      std::string name = !entry.shown.empty() ? entry.shown
                         : "--" + (group.dashed ? DashedName(flag.name) : flag.name);
      if (!WithoutValue(entry)) name += "=" + entry.value;
      std::string description = entry.text.empty() ? flag.description : entry.text;
      const std::string shown = ShownDefault(flag);
      if (!shown.empty() && entry.text.empty()) {
        description += " (default" + std::string(1, kJoined) + shown + ")";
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
    if (!text.empty()) out += "\n" + group.title + "\n" + text;
  }
  return out;
}

std::vector<HelpGroup> LibraryHelpGroups(const std::vector<std::string>& own) {
  HelpGroup gflags{"gflags' own flags:", {}, false};
  HelpGroup glog{"glog's flags (the solver's log, which the programs keep to fatal messages):",
                 {}, false};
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
  return {{"htol", "LENGTH"},
          {"vtol", "LENGTH"},
          {"max_scale_ppm", "PPM"},
          {"max_slope_ppm", "PPM"}};
}

HelpGroup FlagFileAndHelpGroup() {
  return {"Flag files and help:",
          {{"flagfile", "FILE",
            "reads flags from FILE, one --name=value a line (checked before they are read)"},
           {"help", "", "this listing (--helpshort too)", "-h, --help"},
           {"helpfull", "", "this listing and the flags of gflags and glog"},
           {"version", "", "the program's version"}},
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
  HelpGroup other{"Other flags:", {}};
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
      HelpListing(google::ProgramInvocationShortName(), google::ProgramUsage(), shown, flags);
  std::fwrite(listing.data(), 1, listing.size(), stdout);
  std::fflush(stdout);
  return 1;
}

}  // namespace quorvin
