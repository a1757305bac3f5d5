// The help listings of quorvin-report and quorvin-apply: the program's own
// flags first, in groups with titles, each with the form of its value, its
// help text and its default in plain numbers (0.03, where gflags shows
// 0.029999999999999999), and no source paths; gflags' and glog's own flags
// only in the full listing (--helpfull). Quorvin keeps gflags' listing.
//
// A listing is text of lines of at most 80 columns: the usage message
// (a longer line wrapped, its later lines indented by 11 columns), then
// per group its title and one entry per flag,
//   "  --NAME=VALUE" (a boolean without "=VALUE"), and from column 32 the
//   help text with " (default D)" after it, wrapped with the same indent;
//   a name too long for the column is followed by its text on the next line.
#ifndef QUORVIN_DRIVER_HELPLISTING_H_
#define QUORVIN_DRIVER_HELPLISTING_H_

#include <map>
#include <string>
#include <vector>

#include "driver/FlagFiles.h"

namespace quorvin {

// One flag of a group: gflags' name (underscores), the form of its value
// in the listing ("METRES", "local|geodetic"; empty for a boolean), a help
// text to show instead of the registered one (empty: the registered), and
// how the flag is written in the listing (empty: --NAME).
struct HelpEntry {
  std::string flag;
  std::string value;
  std::string text = {};
  std::string shown = {};
};

// A titled group of flags. Own flags are shown with each underscore a dash
// (--geodetic-file), as the documentation writes them; gflags' and glog's
// keep their names.
struct HelpGroup {
  std::string title;
  std::vector<HelpEntry> entries;
  bool dashed = true;
};

// The listing: the program's name and usage message ("PROGRAM: USAGE", as
// gflags begins its own), then each group in turn, each entry described from
// flags. A group without entries is not shown; an entry whose flag is not
// among flags is left out. The default is shown unless it is empty, a
// boolean's false, or the entry's own text says it; a double's default as
// the fewest digits that read back as it.
std::string HelpListing(const std::string& program, const std::string& usage,
                        const std::vector<HelpGroup>& groups,
                        const std::vector<RegisteredFlag>& flags);

// The groups of the flags gflags and glog define (those of RegisteredFlags
// that are not among own, by the source file that defines them), for the
// full listing.
std::vector<HelpGroup> LibraryHelpGroups(const std::vector<std::string>& own);

// What a program that lists its flags this way does with the help flags
// after gflags has read the command line without them
// (ParseCommandLineNonHelpFlags): --help and --helpshort print its listing
// on standard output (gflags' usage message, then groups, then a group
// "Other flags:" of the flags among own that no group names, then
// FlagFileAndHelpGroup()), --helpfull that and LibraryHelpGroups(own); the
// other help flags (--helpon, --helpmatch, --helppackage, --helpxml) and
// --version are gflags' own, which print and exit. Gives the status to exit
// with after a listing (1, as after gflags' help), or -1 when no help flag
// was given.
int HandleHelpFlags(const std::vector<HelpGroup>& groups, const std::vector<std::string>& own);

// The listing's last group: --flagfile, -h and --help, --helpfull, --version.
HelpGroup FlagFileAndHelpGroup();

// The entries of the calibration's ten flags but --output, as Quorvin reads
// them (CalibrationFlags.h), which quorvin-report and quorvin-apply take too.
std::vector<HelpEntry> CalibrationHelpEntries();

// The entries of the design flags (DesignFlags.h), which quorvin-report and
// quorvin-apply both take: the choices (point use, models, pairing, point
// files, local unit) and the limits (tolerances and gate limits).
std::vector<HelpEntry> DesignChoiceHelpEntries();
std::vector<HelpEntry> DesignLimitHelpEntries();

// Quorvin's help listing is gflags' own, and its help texts are GBK bytes.
// Where the terminal does not show GBK bytes as they are (GbkNeedsConversion
// of text/Terminal.h: a UTF-8 locale, say) and given (FlagFileCheck::values,
// the flags the command line and its flag files set) holds one of gflags'
// help flags (help, helpshort, helpfull, helpxml, helppackage, version set
// true, helpon or helpmatch set to a text), gflags reads the command line
// (argc, argv) in a child process, whose standard output reaches this one's
// converted (GbkForTerminal). Gives the status to exit with then (the
// child's: 1 after a listing, as gflags exits), or -1 when nothing was to be
// converted or the child found no help to give: the caller then lets gflags
// read the command line itself.
int GflagsHelpInTerminalCharset(const std::map<std::string, std::string>& given, int argc,
                                char** argv);

}  // namespace quorvin

#endif  // QUORVIN_DRIVER_HELPLISTING_H_
