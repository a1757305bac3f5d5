#include "driver/InputWarnings.h"

#include <cmath>
#include <cstddef>

#include "driver/RunDriver.h"
#include "geodesy/ProjectionDomain.h"
#include "points/ControlPoints.h"
#include "points/ListDiagnostics.h"
#include "text/Format.h"
#include "text/Quoting.h"
#include "results/ParameterText.h"

namespace quorvin {

namespace {

// "1 point" / "3 points".
std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A number as a message shows it: up to 10 significant digits, no trailing
// zeros (116, 13.07, -7000000, 1e+300, nan, inf).
std::string Number(double value) { return PrintfText("%.10g", value); }

// The name of point index (0-based) of a list, for a message.
std::string PointAt(const std::vector<ControlPoint>& points, std::size_t index) {
  const std::string name = index < points.size() ? points[index].name : std::string();
  return "point " + std::to_string(index + 1) + " (" + QuotedForMessage(name) + ")";
}

// Where point index of a list came from: its point file and line
// ("control.csv:3"), or nothing when the list was a flag's text.
std::string FileLineOf(const std::string* file, const std::vector<std::size_t>* lines,
                       std::size_t index) {
  if (file == nullptr || file->empty() || lines == nullptr || index >= lines->size()) return "";
  return *file + ":" + std::to_string((*lines)[index]);
}

// Point index of a list for a message: "control.csv:3 ("GP03")" for a point
// of a file, "point 3 ("GP03")" for one of a list.
std::string PlaceOf(const std::vector<ControlPoint>& points, std::size_t index,
                    const std::string* file, const std::vector<std::size_t>* lines) {
  const std::string at = FileLineOf(file, lines, index);
  if (at.empty()) return PointAt(points, index);
  const std::string name = index < points.size() ? points[index].name : std::string();
  return at + " (" + QuotedForMessage(name) + ")";
}

struct ListInfo {
  const char* flag;           // "GAUSSpoints"
  const char* fieldNames[4];  // name and the three coordinates
};

const ListInfo kGaussList = {"GAUSSpoints", {"name", "easting", "northing", "height"}};
const ListInfo kLonlatList = {"Lonlatpoints", {"name", "longitude", "latitude", "height"}};

std::string FieldAt(const ListInfo& list, const std::vector<ControlPoint>& points,
                    const FieldNote& note) {
  return PointAt(points, note.point) + ", field " + list.fieldNames[note.field] + " " +
         QuotedForMessage(note.text);
}

void AddListWarnings(const ListInfo& list, const std::string& text,
                     const std::vector<ControlPoint>& points,
                     std::vector<std::string>* warnings) {
  // A list read from a point file has no list text; the file's reader
  // refuses what it cannot read.
  if (text.empty()) return;
  const ListDiagnosis d = DiagnoseList(text);
  const std::string prefix = std::string("warning: ") + list.flag + ": ";
  if (d.notNumbers == 1) {
    warnings->push_back(prefix + "1 field is not a number and reads as " +
                        Number(d.firstNotNumber.value) + ": " +
                        FieldAt(list, points, d.firstNotNumber));
  } else if (d.notNumbers > 1) {
    std::string line = prefix + std::to_string(d.notNumbers) + " fields are not numbers and read as " +
                       (d.allNotNumbersReadZero ? "0" : "the number they begin with (or 0)") +
                       ", the first at " + FieldAt(list, points, d.firstNotNumber);
    if (!d.allNotNumbersReadZero) line += " read as " + Number(d.firstNotNumber.value);
    warnings->push_back(line);
  }
  if (d.notFinite > 0) {
    const char* what = d.notFinite == 1
                           ? " reads as a number that is not finite (inf, nan or beyond "
                             "the range of a double): "
                           : " read as numbers that are not finite (inf, nan or beyond "
                             "the range of a double), the first at ";
    warnings->push_back(prefix + Count(d.notFinite, "field", "fields") + what +
                        FieldAt(list, points, d.firstNotFinite));
  }
  if (!d.leftover.empty()) {
    std::string shown;
    for (const std::string& field : d.leftover) {
      if (!shown.empty()) shown += ", ";
      shown += QuotedForMessage(field);
    }
    warnings->push_back(prefix + Count(d.leftover.size(), "field", "fields") +
                        " left over at the end " + (d.leftover.size() == 1 ? "was" : "were") +
                        " dropped (" + shown + "); a point takes four fields: " +
                        list.fieldNames[0] + "," + list.fieldNames[1] + "," +
                        list.fieldNames[2] + "," + list.fieldNames[3]);
  }
  if (d.splitNumbers > 0) {
    const bool several = d.firstSplitWhole.find(',') != d.firstSplitWhole.rfind(',');
    warnings->push_back(prefix + FieldAt(list, points, d.firstSplit) + " and the " +
                        (several ? "fields" : "field") +
                        " after it read like one number with a thousands separator, " +
                        QuotedForMessage(d.firstSplitWhole) +
                        ": the fields after it are read out of place" +
                        (d.splitNumbers > 1
                             ? "; " + std::to_string(d.splitNumbers) + " numbers in all look like this"
                             : std::string()) +
                        " (write numbers without separators)");
  }
}

// Where the first mended name stands: "GAUSSpoints point 1", or its file and
// line.
std::string FirstRepairedAt(bool inGauss, const NameRepairs& first, const PointOrigins& origins) {
  const std::string at =
      inGauss ? FileLineOf(&origins.gaussFile, &origins.gaussLines, first.firstPoint)
              : FileLineOf(&origins.lonlatFile, &origins.lonlatLines, first.firstPoint);
  if (!at.empty()) return at;
  return std::string(inGauss ? kGaussList.flag : kLonlatList.flag) + " point " +
         std::to_string(first.firstPoint + 1);
}

void AddNameWarning(const NameRepairs& gauss, const NameRepairs& lonlat,
                    const PointOrigins& origins, std::vector<std::string>* warnings) {
  const std::size_t count = gauss.Count() + lonlat.Count();
  if (count == 0) return;
  const std::size_t fromGb18030 = gauss.fromGb18030 + lonlat.fromGb18030;
  const std::size_t replaced = gauss.replaced + lonlat.replaced;
  const bool firstInGauss = gauss.Count() > 0;
  const NameRepairs& first = firstInGauss ? gauss : lonlat;
  std::string how;
  if (count == 1) {
    how = fromGb18030 == 1 ? "was converted from GB18030"
                           : "had each invalid byte replaced by U+FFFD";
  } else {
    how = "were converted (" + std::to_string(fromGb18030) + " from GB18030, " +
          std::to_string(replaced) + " with U+FFFD for each invalid byte)";
  }
  warnings->push_back(
      "warning: " + Count(count, "point name is", "point names are") + " not valid UTF-8 and " +
      how + (count == 1 ? ", at " : ", the first at ") + FirstRepairedAt(firstInGauss, first, origins) +
      ": \"" + EscapedBytes(first.firstOriginal) +
      "\" now reads " + QuotedForMessage(first.firstRepaired));
}

void AddPairingWarning(const RunFlags& flags, const std::vector<ControlPoint>& gauss,
                       const std::vector<ControlPoint>& lonlat,
                       std::vector<std::string>* warnings) {
  // The projected list has one point per geodetic point, so this is the
  // fits' own condition.
  const FitSelection selected = SelectFits(flags);
  if (!(selected.similarity || selected.height) || ListsPair(lonlat, gauss)) return;
  if (gauss.empty() && lonlat.empty()) {
    warnings->push_back("error: no fit runs: neither list holds a complete point");
    return;
  }
  // The first point of the longer list without a partner in the other.
  const bool gaussLonger = gauss.size() > lonlat.size();
  const std::vector<ControlPoint>& longer = gaussLonger ? gauss : lonlat;
  const std::size_t first = gaussLonger ? lonlat.size() : gauss.size();
  warnings->push_back("error: no fit runs: GAUSSpoints holds " +
                      Count(gauss.size(), "point", "points") + " and Lonlatpoints " +
                      std::to_string(lonlat.size()) +
                      ", but the fits pair the points by position and need as many in both; "
                      "the first without a partner is " +
                      (gaussLonger ? kGaussList.flag : kLonlatList.flag) + " " +
                      PointAt(longer, first));
}

// A selector that says TGO or surface but for its letter case or blanks
// selects nothing, as the selection is exact: said, with its spelling.
void AddSelectorWarnings(const RunFlags& flags, std::vector<std::string>* warnings) {
  const auto canonical = [](const std::string& text) {
    std::string c;
    for (char ch : text) {
      if (ch == ' ' || ch == '\t') continue;
      c += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
    }
    return c;
  };
  const struct {
    const char* flag;
    const std::string& text;
    std::vector<std::pair<const char*, const char*>> selectors;  // spelling, fit
  } selectors[] = {
      {"planefitdefine", flags.planefitdefine, {{"TGO", "the horizontal similarity"}}},
      {"altfitdefine",
       flags.altfitdefine,
       {{"TGO", "the inclined plane"}, {"surface", "the quadratic surface"}}},
  };
  for (const auto& s : selectors) {
    for (const auto& [spelling, fit] : s.selectors) {
      if (s.text != spelling && canonical(s.text) == canonical(spelling)) {
        warnings->push_back(std::string("warning: --") + s.flag + "=" + QuotedForMessage(s.text) +
                            " selects no fit: " + spelling + " selects " + fit +
                            ", spelled exactly so (letter case and blanks count)");
      }
    }
  }
}

struct ParameterInfo {
  ProjectionParameter parameter;
  const char* flag;
};

const ParameterInfo kParameters[] = {
    {ProjectionParameter::kCentralMeridian, "centralMeridianLongitude"},
    {ProjectionParameter::kOriginLatitude, "centralOriginLatitude"},
    {ProjectionParameter::kProjectionHeight, "surfaceheight"},
    {ProjectionParameter::kFalseEasting, "xoffset"},
    {ProjectionParameter::kFalseNorthing, "yoffset"},
};

double ParameterValue(const projectinfo& info, ProjectionParameter parameter) {
  switch (parameter) {
    case ProjectionParameter::kCentralMeridian: return info.centralMeridian;
    case ProjectionParameter::kOriginLatitude: return info.originLatitude;
    case ProjectionParameter::kProjectionHeight: return info.projectionHeight;
    case ProjectionParameter::kFalseEasting: return info.falseEasting;
    case ProjectionParameter::kFalseNorthing: return info.falseNorthing;
  }
  return 0.0;
}

// What a non-finite parameter does to the projection.
const char* Consequence(ProjectionParameter parameter, double value) {
  const bool nan = std::isnan(value);
  switch (parameter) {
    case ProjectionParameter::kCentralMeridian: return "no projected point is finite";
    case ProjectionParameter::kOriginLatitude:
      return nan ? "the northings count from the equator" : "no projected northing is finite";
    case ProjectionParameter::kProjectionHeight:
      return nan ? "the ellipsoid is not enlarged" : "no projected point is finite";
    case ProjectionParameter::kFalseEasting: return "no projected easting is finite";
    case ProjectionParameter::kFalseNorthing: return "no projected northing is finite";
  }
  return "";
}

const char* FlagOf(ProjectionParameter parameter) {
  for (const ParameterInfo& p : kParameters) {
    if (p.parameter == parameter) return p.flag;
  }
  return "";
}

void AddDomainWarnings(const projectinfo& info, const std::vector<ControlPoint>& lonlat,
                       const PointOrigins& origins, std::vector<std::string>* warnings) {
  const auto PointAt = [&](const std::vector<ControlPoint>& points, std::size_t index) {
    return PlaceOf(points, index, &origins.lonlatFile, &origins.lonlatLines);
  };
  const ProjectionDomain d = CheckProjectionDomain(info, lonlat);
  for (const ProjectionParameter parameter : d.notFinite) {
    const double value = ParameterValue(info, parameter);
    warnings->push_back(std::string("warning: --") + FlagOf(parameter) + " is " + Number(value) +
                        ", not a finite number: " + Consequence(parameter, value) +
                        ", and the document shows null for it");
  }
  if (d.originBeyondPole) {
    warnings->push_back("warning: --centralOriginLatitude=" + Number(info.originLatitude) +
                        " is beyond \xC2\xB1" "90\xC2\xB0: the northings count from a latitude "
                        "that does not exist");
  }
  if (d.heightCollapsesEllipsoid) {
    warnings->push_back("warning: --surfaceheight=" + Number(info.projectionHeight) +
                        " is at or below minus the ellipsoid's semi-minor axis (" +
                        PrintfText("%.3f", -d.semiMinorAxis) +
                        " m): the enlarged ellipsoid has no size left, and the projected "
                        "points mean nothing");
  }
  // A list's warning names the list; a file's names the file with the point.
  const std::string prefix =
      origins.lonlatFile.empty() ? std::string("warning: ") + kLonlatList.flag + ": "
                                 : std::string("warning: ");
  if (d.beyondPole > 0) {
    warnings->push_back(prefix + Count(d.beyondPole, "point has", "points have") +
                        " a latitude beyond \xC2\xB1" "90\xC2\xB0" +
                        (d.beyondPole == 1 ? ", " : ", the first ") +
                        PointAt(lonlat, d.firstBeyondPole.point) + " at " +
                        Number(d.firstBeyondPole.value) + "\xC2\xB0");
  }
  if (d.farFromMeridian > 0) {
    warnings->push_back(prefix + Count(d.farFromMeridian, "point lies", "points lie") +
                        " more than " + Number(kFarFromCentralMeridian) +
                        "\xC2\xB0 of longitude from the central meridian " +
                        Number(info.centralMeridian) +
                        "\xC2\xB0 (beyond the series' domain: it departs from the exact projection "
                        "by decimetres there)" +
                        (d.farFromMeridian == 1 ? ", " : ", the first ") +
                        PointAt(lonlat, d.firstFarFromMeridian.point) + " at " +
                        Number(d.firstFarFromMeridian.value) + "\xC2\xB0 from it");
  }
  if (d.beyondTenMillimetres > 0) {
    warnings->push_back(prefix + Count(d.beyondTenMillimetres, "point lies", "points lie") +
                        " more than " + Number(kSeriesWithinTenMillimetres) +
                        "\xC2\xB0 of longitude from the central meridian " +
                        Number(info.centralMeridian) +
                        "\xC2\xB0, where the series departs from the exact projection by more "
                        "than 10 mm (docs/accuracy.md)" +
                        (d.beyondTenMillimetres == 1 ? ", " : ", the first ") +
                        PointAt(lonlat, d.firstBeyondTenMillimetres.point) + " at " +
                        Number(d.firstBeyondTenMillimetres.value) + "\xC2\xB0 from it");
  }
}

}  // namespace

std::vector<std::string> InputWarnings(const RunFlags& flags, const projectinfo& info,
                                       std::vector<ControlPoint>* gauss,
                                       std::vector<ControlPoint>* lonlat, bool pairedByPosition,
                                       const PointOrigins& origins) {
  std::vector<std::string> warnings;
  // Names first, so that every message shows them mended.
  const NameRepairs gaussNames = RepairNames(gauss);
  const NameRepairs lonlatNames = RepairNames(lonlat);
  AddListWarnings(kGaussList, flags.GAUSSpoints, *gauss, &warnings);
  AddListWarnings(kLonlatList, flags.Lonlatpoints, *lonlat, &warnings);
  AddNameWarning(gaussNames, lonlatNames, origins, &warnings);
  AddSelectorWarnings(flags, &warnings);
  if (pairedByPosition) AddPairingWarning(flags, *gauss, *lonlat, &warnings);
  AddDomainWarnings(info, *lonlat, origins, &warnings);
  return warnings;
}

}  // namespace quorvin
