/*
 * Builds the messages a run gives about its input: list fields that do not read as numbers, mended
 * point names, selectors that select no fit, lists that cannot be paired, and projection values or
 * points outside the projection's domain. InputWarnings at the end first repairs the names in the
 * caller's two lists, then hands one vector of strings to a helper per subject, so the order of
 * its calls is the order of the messages. The helpers get their findings from checks such as
 * DiagnoseList and CheckProjectionDomain and only word them here. A message is put together from
 * named placeholders and translated just before it is pushed; nothing is printed and the run is
 * not stopped, even for a text that begins with "error:".
 */
#include "driver/InputWarnings.h"

#include <cmath>
#include <cstddef>

#include "driver/RunDriver.h"
#include "geodesy/ProjectionDomain.h"
#include "points/ControlPoints.h"
#include "points/ListDiagnostics.h"
#include "results/ParameterText.h"
#include "text/Format.h"
#include "text/Quoting.h"
#include "text/Terminal.h"
#include "text/Translate.h"

namespace quorvin {

namespace {

// A number as a message shows it: up to 10 significant digits, no trailing
// zeros (116, 13.07, -7000000, 1e+300, nan, inf).
std::string Number(double value) { return PrintfText("%.10g", value); }

// The name of point index (0-based) of a list, for a message.
Message PointAt(const std::vector<ControlPoint>& points, std::size_t index) {
  // An index past the end gives an empty name instead of reading outside the list. The number
  // shown counts from 1, so index 2 is "point 3".
  const std::string name = index < points.size() ? points[index].name : std::string();
  return Msg("point {number} ({name})")
      .With("number", std::to_string(index + 1))
      .With("name", QuotedForMessage(name));
}

// Where point index of a list came from: its point file and line
// ("control.csv:3"), or nothing when the list was a flag's text.
std::string FileLineOf(const std::string* file, const std::vector<std::size_t>* lines,
                       std::size_t index) {
  // Each way of having no place gives the same empty text: no file, an empty file name, no line
  // numbers, or an index beyond them. Callers test for that empty text to fall back to the point's
  // number.
  if (file == nullptr || file->empty() || lines == nullptr || index >= lines->size()) return "";
  return FromTerminal(*file) + ":" + std::to_string((*lines)[index]);
}

// Point index of a list for a message: "control.csv:3 ("GP03")" for a point
// of a file, "point 3 ("GP03")" for one of a list.
Message PlaceOf(const std::vector<ControlPoint>& points, std::size_t index, const std::string* file,
                const std::vector<std::size_t>* lines) {
  // The file and line replace the point's number rather than joining it, since a reader finds the
  // point in the file by its line. The name is shown either way.
  const std::string at = FileLineOf(file, lines, index);
  if (at.empty()) return PointAt(points, index);
  const std::string name = index < points.size() ? points[index].name : std::string();
  return Msg("{where} ({name})").With("where", at).With("name", QuotedForMessage(name));
}

// What the shared list checks need to word a message for one list. The coordinate names differ
// between the two lists, so the checks take this instead of naming fields themselves.
struct ListInfo {
  const char* flag;           // "GAUSSpoints"
  const char* fieldNames[4];  // name and the three coordinates
};

// The names stand in the order of the fields in the list's text: FieldAt indexes them by field
// number, and the leftover warning joins them to show the expected format, here
// "name,easting,northing,height". Changing the order would make both messages wrong.
const ListInfo kGaussList = {"GAUSSpoints", {"name", "easting", "northing", "height"}};
const ListInfo kLonlatList = {"Lonlatpoints", {"name", "longitude", "latitude", "height"}};

// Words one noted field, for example: point 3 ("GP03"), field height "12x". note.field is used as
// an index without a check, so it must be 0 to 3, 0 being the name.
Message FieldAt(const ListInfo& list, const std::vector<ControlPoint>& points,
                const FieldNote& note) {
  return Msg("{point}, field {field} {text}")
      .With("point", PointAt(points, note.point))
      .With("field", list.fieldNames[note.field])
      .With("text", QuotedForMessage(note.text));
}

// Four separate checks on one list's text, each adding at most one warning, so a list may get
// several. points must be the list read from this same text: the diagnosis gives point indexes,
// and the names shown with them are looked up in points.
void AddListWarnings(const ListInfo& list, const std::string& text,
                     const std::vector<ControlPoint>& points, std::vector<std::string>* warnings) {
  // A list read from a point file has no list text; the file's reader
  // refuses what it cannot read.
  if (text.empty()) return;
  // The diagnosis works on the flag's text, not on the points, because a field that is not a
  // number has already become some number in the points and could not be told from a real one.
  const ListDiagnosis d = DiagnoseList(text);
  // Fills {list} and translates, so each message below leaves {list} open and must have all its
  // other placeholders filled before it is passed in.
  const auto add = [&](Message m) { warnings->push_back(m.With("list", list.flag).Translated()); };
  if (d.notNumbers == 1) {
    add(Msg("warning: {list}: 1 field is not a number and reads as {value}: {field}")
            .With("value", Number(d.firstNotNumber.value))
            .With("field", FieldAt(list, points, d.firstNotNumber)));
  } else if (d.notNumbers > 1) {
    const Message field = FieldAt(list, points, d.firstNotNumber);
    // When every such field reads as 0 the message says so once for all of them. Otherwise the
    // values differ from field to field, and only that of the first is shown.
    if (d.allNotNumbersReadZero) {
      add(Msg("warning: {list}: {count} fields are not numbers and read as 0, the first at "
              "{field}")
              .With("count", std::to_string(d.notNumbers))
              .With("field", field));
    } else {
      add(Msg("warning: {list}: {count} fields are not numbers and read as the number they "
              "begin with (or 0), the first at {field} read as {value}")
              .With("count", std::to_string(d.notNumbers))
              .With("field", field)
              .With("value", Number(d.firstNotNumber.value)));
    }
  }
  if (d.notFinite > 0) {
    // The count is filled in only for the plural: that With belongs to the second branch of the
    // choice, as the singular text has no {count}. The With for {field} stands outside the
    // brackets and serves both.
    add((d.notFinite == 1
             ? Msg("warning: {list}: 1 field reads as a number that is not finite (inf, nan or "
                   "beyond the range of a double): {field}")
             : Msg("warning: {list}: {count} fields read as numbers that are not finite (inf, "
                   "nan or beyond the range of a double), the first at {field}")
                   .With("count", std::to_string(d.notFinite)))
            .With("field", FieldAt(list, points, d.firstNotFinite)));
  }
  // Fields at the end that do not make up a whole point of four. All of them are listed, each
  // quoted, and their number chooses between the singular and the plural text.
  if (!d.leftover.empty()) {
    std::string shown;
    for (const std::string& field : d.leftover) {
      if (!shown.empty()) shown += ", ";
      shown += QuotedForMessage(field);
    }
    add(MsgN("warning: {list}: {n} field left over at the end was dropped ({fields}); a point "
             "takes four fields: {format}",
             "warning: {list}: {n} fields left over at the end were dropped ({fields}); a point "
             "takes four fields: {format}",
             d.leftover.size())
            .With("fields", shown)
            .With("format", std::string(list.fieldNames[0]) + "," + list.fieldNames[1] + "," +
                                list.fieldNames[2] + "," + list.fieldNames[3]));
  }
  if (d.splitNumbers > 0) {
    // True when the joined number holds two commas or more, as its first and last comma then
    // differ. "4,123,456" has them at 1 and 5, so several fields follow; "500,000" has its one
    // comma at 3 both ways, so a single field does.
    const bool several = d.firstSplitWhole.find(',') != d.firstSplitWhole.rfind(',');
    Message m = several ? Msg("warning: {list}: {field} and the fields after it read like one "
                              "number with a thousands separator, {whole}: the fields after it "
                              "are read out of place{more} (write numbers without separators)")
                        : Msg("warning: {list}: {field} and the field after it read like one "
                              "number with a thousands separator, {whole}: the fields after it "
                              "are read out of place{more} (write numbers without separators)");
    // {more} must be filled even when there is nothing to add, hence the empty Verbatim for a
    // single find. The count includes the one already shown: with 3 finds the text ends "; 3
    // numbers in all look like this".
    add(m.With("field", FieldAt(list, points, d.firstSplit))
            .With("whole", QuotedForMessage(d.firstSplitWhole))
            .With("more", d.splitNumbers > 1 ? Msg("; {count} numbers in all look like this")
                                                   .With("count", std::to_string(d.splitNumbers))
                                             : Verbatim("")));
  }
}

// Where the first mended name stands: "GAUSSpoints point 1", or its file and
// line.
Message FirstRepairedAt(bool inGauss, const NameRepairs& first, const PointOrigins& origins) {
  // firstPoint is an index from 0 into the list the name came from, so the file and the lines must
  // be taken from that same list. The fallback below adds 1 to it for the reader.
  const std::string at =
      inGauss ? FileLineOf(&origins.gaussFile, &origins.gaussLines, first.firstPoint)
              : FileLineOf(&origins.lonlatFile, &origins.lonlatLines, first.firstPoint);
  if (!at.empty()) return Verbatim(at);
  return Msg("{list} point {point}")
      .With("list", inGauss ? kGaussList.flag : kLonlatList.flag)
      .With("point", std::to_string(first.firstPoint + 1));
}

// One warning covers both lists together, with the totals of each kind of repair and a single
// example. Nothing is said when no name was mended.
void AddNameWarning(const NameRepairs& gauss, const NameRepairs& lonlat,
                    const PointOrigins& origins, std::vector<std::string>* warnings) {
  const std::size_t count = gauss.Count() + lonlat.Count();
  if (count == 0) return;
  const std::size_t fromGb18030 = gauss.fromGb18030 + lonlat.fromGb18030;
  const std::size_t replaced = gauss.replaced + lonlat.replaced;
  // The example comes from the GAUSSpoints list whenever that has a mended name. If it has none,
  // the total above is not zero, so the other list must have one.
  const bool firstInGauss = gauss.Count() > 0;
  const NameRepairs& first = firstInGauss ? gauss : lonlat;
  Message m;
  if (count == 1) {
    // With one mended name in both lists together, the total of converted names tells which repair
    // it had: 1 means converted from GB18030, 0 means its invalid bytes were replaced.
    m = fromGb18030 == 1
            ? Msg("warning: 1 point name is not valid UTF-8 and was converted from GB18030, at "
                  "{where}: \"{original}\" now reads {repaired}")
            : Msg("warning: 1 point name is not valid UTF-8 and had each invalid byte replaced "
                  "by U+FFFD, at {where}: \"{original}\" now reads {repaired}");
  } else {
    m = Msg("warning: {count} point names are not valid UTF-8 and were converted ({converted} "
            "from GB18030, {replaced} with U+FFFD for each invalid byte), the first at {where}: "
            "\"{original}\" now reads {repaired}")
            .With("count", std::to_string(count))
            .With("converted", std::to_string(fromGb18030))
            .With("replaced", std::to_string(replaced));
  }
  // The original is not valid UTF-8, so it is shown through EscapedBytes and the message text
  // itself holds the quotes around it. The repaired name gets its quotes from QuotedForMessage, so
  // the text has none there.
  warnings->push_back(m.With("where", FirstRepairedAt(firstInGauss, first, origins))
                          .With("original", EscapedBytes(first.firstOriginal))
                          .With("repaired", QuotedForMessage(first.firstRepaired))
                          .Translated());
}

// Says why a selected fit cannot run when the lists do not pair by position. It reports with
// "error:" but only adds a text; the caller is to call it only when points are paired by position,
// as names may pair lists of different lengths.
void AddPairingWarning(const RunFlags& flags, const std::vector<ControlPoint>& gauss,
                       const std::vector<ControlPoint>& lonlat,
                       std::vector<std::string>* warnings) {
  // The projected list has one point per geodetic point, so this is the
  // fits' own condition.
  const FitSelection selected = SelectFits(flags);
  // Silent when neither fit is selected, as the lists then need not match, and when the lists
  // pair. The case of two empty lists is taken apart below because it has no first unpaired point
  // to name.
  if (!(selected.similarity || selected.height) || ListsPair(lonlat, gauss)) return;
  if (gauss.empty() && lonlat.empty()) {
    warnings->push_back(Tr("error: no fit runs: neither list holds a complete point"));
    return;
  }
  // The first point of the longer list without a partner in the other.
  const bool gaussLonger = gauss.size() > lonlat.size();
  const std::vector<ControlPoint>& longer = gaussLonger ? gauss : lonlat;
  // The length of the shorter list is also the index, from 0, of the first point in the longer one
  // without a partner. With 5 points in GAUSSpoints and 3 in Lonlatpoints it is 3, shown as point
  // 4 of GAUSSpoints.
  const std::size_t first = gaussLonger ? lonlat.size() : gauss.size();
  warnings->push_back(
      MsgN("error: no fit runs: GAUSSpoints holds {n} point and Lonlatpoints {lonlat}, but the "
           "fits pair the points by position and need as many in both; the first without a "
           "partner is {list} {point}",
           "error: no fit runs: GAUSSpoints holds {n} points and Lonlatpoints {lonlat}, but the "
           "fits pair the points by position and need as many in both; the first without a "
           "partner is {list} {point}",
           gauss.size())
          .With("lonlat", std::to_string(lonlat.size()))
          .With("list", gaussLonger ? kGaussList.flag : kLonlatList.flag)
          .With("point", PointAt(longer, first))
          .Translated());
}

// A selector that says TGO or surface but for its letter case or blanks
// selects nothing, as the selection is exact: said, with its spelling.
void AddSelectorWarnings(const RunFlags& flags, std::vector<std::string>* warnings) {
  // Drops spaces and tabs and lowers the letters A to Z, so " Tgo" and "T G O" both become "tgo".
  // Other bytes stay as they are. It serves the comparison only; the message shows the text as it
  // was given.
  const auto canonical = [](const std::string& text) {
    std::string c;
    for (char ch : text) {
      if (ch == ' ' || ch == '\t') continue;
      c += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
    }
    return c;
  };
  // The selectors each flag knows, with the fit each one selects. The text is held by reference to
  // the flag's value, so the table must not outlive flags. The fit names are only marked for
  // translation with N_ here and are translated when MsgText puts them in the message.
  const struct {
    const char* flag;
    const std::string& text;
    std::vector<std::pair<const char*, const char*>> selectors;  // spelling, fit
  } selectors[] = {
      {"planefitdefine", flags.planefitdefine, {{"TGO", N_("the horizontal similarity")}}},
      {"altfitdefine",
       flags.altfitdefine,
       {{"TGO", N_("the inclined plane")}, {"surface", N_("the quadratic surface")}}},
  };
  for (const auto& s : selectors) {
    for (const auto& [spelling, fit] : s.selectors) {
      // Both halves are needed: "TGO" itself is an exact match and gets no warning, "tgo" differs
      // but has the same canonical form and gets one, and "none" or an empty text matches no
      // canonical form and passes without a word.
      if (s.text != spelling && canonical(s.text) == canonical(spelling)) {
        warnings->push_back(Msg("warning: --{flag}={text} selects no fit: {spelling} selects "
                                "{fit}, spelled exactly so (letter case and blanks count)")
                                .With("flag", s.flag)
                                .With("text", QuotedForMessage(s.text))
                                .With("spelling", spelling)
                                .With("fit", MsgText(fit))
                                .Translated());
      }
    }
  }
}

struct ParameterInfo {
  ProjectionParameter parameter;
  const char* flag;
};

// Ties each projection parameter to the flag that sets it, for FlagOf. A parameter added to the
// enumeration needs a row here and a case in ParameterValue and in Consequence, or its warning
// would lack the flag, the value or the consequence.
const ParameterInfo kParameters[] = {
    {ProjectionParameter::kCentralMeridian, "centralMeridianLongitude"},
    {ProjectionParameter::kOriginLatitude, "centralOriginLatitude"},
    {ProjectionParameter::kProjectionHeight, "surfaceheight"},
    {ProjectionParameter::kFalseEasting, "xoffset"},
    {ProjectionParameter::kFalseNorthing, "yoffset"},
};

// Reads the value a parameter stands for out of info, so that the loop over the non-finite
// parameters can show it. The switch has no default, which lets a compiler that checks
// enumerations report a missing case; the 0.0 after it serves only values outside the cases.
double ParameterValue(const projectinfo& info, ProjectionParameter parameter) {
  switch (parameter) {
    case ProjectionParameter::kCentralMeridian:
      return info.centralMeridian;
    case ProjectionParameter::kOriginLatitude:
      return info.originLatitude;
    case ProjectionParameter::kProjectionHeight:
      return info.projectionHeight;
    case ProjectionParameter::kFalseEasting:
      return info.falseEasting;
    case ProjectionParameter::kFalseNorthing:
      return info.falseNorthing;
  }
  return 0.0;
}

// What a non-finite parameter does to the projection.
Message Consequence(ProjectionParameter parameter, double value) {
  // Not a number and infinity part ways for two parameters. A nan origin latitude leaves the
  // northings counted from the equator and a nan height leaves the ellipsoid as it is, while an
  // infinite one spoils the results. The value must be non-finite: a finite one would be worded as
  // infinite.
  const bool nan = std::isnan(value);
  switch (parameter) {
    case ProjectionParameter::kCentralMeridian:
      return Msg("no projected point is finite");
    case ProjectionParameter::kOriginLatitude:
      return nan ? Msg("the northings count from the equator")
                 : Msg("no projected northing is finite");
    case ProjectionParameter::kProjectionHeight:
      return nan ? Msg("the ellipsoid is not enlarged") : Msg("no projected point is finite");
    case ProjectionParameter::kFalseEasting:
      return Msg("no projected easting is finite");
    case ProjectionParameter::kFalseNorthing:
      return Msg("no projected northing is finite");
  }
  return Message();
}

// Gives an empty text for a parameter that has no row in kParameters, so the warning would then
// read "--" with no name after it.
const char* FlagOf(ProjectionParameter parameter) {
  for (const ParameterInfo& p : kParameters) {
    if (p.parameter == parameter) return p.flag;
  }
  return "";
}

void AddDomainWarnings(const projectinfo& info, const std::vector<ControlPoint>& lonlat,
                       const PointOrigins& origins, std::vector<std::string>* warnings) {
  // Hides the function of the same name within this method, so that points here are named by file
  // and line when they came from a file. PlaceOf still reaches the outer PointAt for a list given
  // as a flag's text.
  const auto PointAt = [&](const std::vector<ControlPoint>& points, std::size_t index) {
    return PlaceOf(points, index, &origins.lonlatFile, &origins.lonlatLines);
  };
  const ProjectionDomain d = CheckProjectionDomain(info, lonlat);
  // One warning for each parameter that is not finite, so that each can state its own value and
  // what follows from it.
  for (const ProjectionParameter parameter : d.notFinite) {
    const double value = ParameterValue(info, parameter);
    warnings->push_back(Msg("warning: --{flag} is {value}, not a finite number: {consequence}, "
                            "and the document shows null for it")
                            .With("flag", FlagOf(parameter))
                            .With("value", Number(value))
                            .With("consequence", Consequence(parameter, value))
                            .Translated());
  }
  if (d.originBeyondPole) {
    // The literal is split before 90 because a hex escape takes every hex digit that follows it:
    // without the break, the 9 and the 0 would become part of the escape. The same holds for the
    // latitude texts below.
    warnings->push_back(Msg("warning: --centralOriginLatitude={value} is beyond \xC2\xB1"
                            "90\xC2\xB0: the northings count from a latitude that does not "
                            "exist")
                            .With("value", Number(info.originLatitude))
                            .Translated());
  }
  if (d.heightCollapsesEllipsoid) {
    // The axis is negated because the text speaks of minus the semi-minor axis, and so shows the
    // bound itself. With an axis of 6356752.314 m it reads -6356752.314, and a height of -7000000
    // lies below it.
    warnings->push_back(Msg("warning: --surfaceheight={value} is at or below minus the "
                            "ellipsoid's semi-minor axis ({axis} m): the enlarged ellipsoid has "
                            "no size left, and the projected points mean nothing")
                            .With("value", Number(info.projectionHeight))
                            .With("axis", PrintfText("%.3f", -d.semiMinorAxis))
                            .Translated());
  }
  // A list's warning names the list; a file's names the file with the point.
  const auto warn = [&](const Message& message) {
    // Puts the common opening around a finished message, which goes in as a placeholder and is
    // translated along with it. The messages passed in therefore begin without "warning:".
    warnings->push_back((origins.lonlatFile.empty()
                             ? Msg("warning: {list}: {message}").With("list", kLonlatList.flag)
                             : Msg("warning: {message}"))
                            .With("message", message)
                            .Translated());
  };
  if (d.beyondPole > 0) {
    // The number of points chooses the singular or plural text, while the place and the latitude
    // are those of the first such point only.
    warn(MsgN("{n} point has a latitude beyond \xC2\xB1"
              "90\xC2\xB0, {point} at {value}\xC2\xB0",
              "{n} points have a latitude beyond \xC2\xB1"
              "90\xC2\xB0, the first {point} at "
              "{value}\xC2\xB0",
              d.beyondPole)
             .With("point", PointAt(lonlat, d.firstBeyondPole.point))
             .With("value", Number(d.firstBeyondPole.value)));
  }
  if (d.farFromMeridian > 0) {
    // The value is the point's distance in longitude from the central meridian, not its longitude,
    // as the closing "from it" says. The limit is filled in from the constant, so the translated
    // texts hold no number that could fall out of step with it.
    warn(MsgN("{n} point lies more than {limit}\xC2\xB0 of longitude from the central meridian "
              "{meridian}\xC2\xB0 (beyond the series' domain: it departs from the exact "
              "projection by decimetres there), {point} at {value}\xC2\xB0 from it",
              "{n} points lie more than {limit}\xC2\xB0 of longitude from the central meridian "
              "{meridian}\xC2\xB0 (beyond the series' domain: it departs from the exact "
              "projection by decimetres there), the first {point} at {value}\xC2\xB0 from it",
              d.farFromMeridian)
             .With("limit", Number(kFarFromCentralMeridian))
             .With("meridian", Number(info.centralMeridian))
             .With("point", PointAt(lonlat, d.firstFarFromMeridian.point))
             .With("value", Number(d.firstFarFromMeridian.value)));
  }
  if (d.beyondTenMillimetres > 0) {
    // Built like the warning before it but with its own limit, count and first point; the three
    // must be taken from the same finding, or the place named would not fit the limit stated.
    warn(MsgN("{n} point lies more than {limit}\xC2\xB0 of longitude from the central meridian "
              "{meridian}\xC2\xB0, where the series departs from the exact projection by more "
              "than 10 mm (docs/accuracy.md), {point} at {value}\xC2\xB0 from it",
              "{n} points lie more than {limit}\xC2\xB0 of longitude from the central meridian "
              "{meridian}\xC2\xB0, where the series departs from the exact projection by more "
              "than 10 mm (docs/accuracy.md), the first {point} at {value}\xC2\xB0 from it",
              d.beyondTenMillimetres)
             .With("limit", Number(kSeriesWithinTenMillimetres))
             .With("meridian", Number(info.centralMeridian))
             .With("point", PointAt(lonlat, d.firstBeyondTenMillimetres.point))
             .With("value", Number(d.firstBeyondTenMillimetres.value)));
  }
}

}  // namespace

// Changes the caller's lists: invalid names in gauss and lonlat are mended in place, so both
// pointers must be valid and later steps see the mended names. An empty result means there was
// nothing to report.
std::vector<std::string> InputWarnings(const RunFlags& flags, const projectinfo& info,
                                       std::vector<ControlPoint>* gauss,
                                       std::vector<ControlPoint>* lonlat, bool pairedByPosition,
                                       const PointOrigins& origins) {
  std::vector<std::string> warnings;
  // Names first, so that every message shows them mended.
  const NameRepairs gaussNames = RepairNames(gauss);
  // Both lists are mended before the first message is made, and what was mended is kept until
  // AddNameWarning, which needs the totals of both and the original bytes of the first.
  const NameRepairs lonlatNames = RepairNames(lonlat);
  AddListWarnings(kGaussList, flags.GAUSSpoints, *gauss, &warnings);
  AddListWarnings(kLonlatList, flags.Lonlatpoints, *lonlat, &warnings);
  AddNameWarning(gaussNames, lonlatNames, origins, &warnings);
  AddSelectorWarnings(flags, &warnings);
  // Skipped when points are not paired by position, since its condition and its wording both speak
  // of position. The domain checks after it run in either case, as they do not depend on pairing.
  if (pairedByPosition) AddPairingWarning(flags, *gauss, *lonlat, &warnings);
  AddDomainWarnings(info, *lonlat, origins, &warnings);
  return warnings;
}

}  // namespace quorvin
