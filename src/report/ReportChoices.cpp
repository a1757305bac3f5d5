/*
 * Turns option text and point files into typed choices for a calibration, and words the message
 * when it cannot. ParseUseList checks the form of the POINT:USE entries without knowing the
 * points, and ResolveUse then matches those entries to the point names, so it has to run second.
 * PairByName works on two point lists such as ReadControlPointFile produces and matches them by
 * name. The parsers, ResolveUse, PairByName and ReadControlPointFile build their result in a local
 * or assign it last, so after a false return the caller's result is as it was and *error holds the
 * reason.
 */
#include "report/ReportChoices.h"

#include <cstdint>
#include <map>

#include "results/ParameterText.h"
#include "text/Quoting.h"

namespace quorvin {

namespace {

// Text for the messages of ParseUseList. ParsePointUseName decides what is accepted, so a new use
// has to be added here as well.
const char kUses[] = "both, horizontal, height, check, none";

// Stricter than std::stoull, which would take leading spaces, a sign or trailing text. Empty text
// is not a number.
bool Digits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Writes zero-based indices as the positions counted from 1 that messages use: {0, 2, 4} becomes
// "1, 3 and 5".
std::string Positions(const std::vector<std::size_t>& points) {
  std::string text;
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (k > 0) text += k + 1 == points.size() ? " and " : ", ";
    text += std::to_string(points[k] + 1);
  }
  return text;
}

// Up to ten names, JSON-quoted, then how many more.
std::string SomeNames(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t k = 0; k < names.size() && k < 10; ++k) {
    text += (k ? ", " : "") + JsonQuoted(names[k]);
  }
  // Twelve names give ten quoted ones and then " and 2 more".
  if (names.size() > 10) text += " and " + std::to_string(names.size() - 10) + " more";
  return text;
}

// Refuses a list with an unnamed point or a name twice; fills where.
bool IndexNames(const std::vector<ControlPoint>& points, const char* list,
                std::map<std::string, std::size_t>* where, std::string* error) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::string& name = points[i].name;
    if (name.empty()) {
      *error = std::string("pairing by name: point ") + std::to_string(i + 1) + " of the " +
               list + " list has no name";
      return false;
    }
    // emplace leaves an existing key alone and returns its entry, so a repeated name still yields
    // the position of its first point for the message.
    const auto inserted = where->emplace(name, i);
    if (!inserted.second) {
      *error = std::string("pairing by name: the ") + list + " list holds " + JsonQuoted(name) +
               " twice (points " + std::to_string(inserted.first->second + 1) + " and " +
               std::to_string(i + 1) + ")";
      return false;
    }
  }
  return true;
}

}  // namespace

// Empty text is a valid list without entries. The split at commas comes first, so a name that
// itself holds a comma cannot be written here and its point has to be given by position.
bool ParseUseList(const std::string& text, std::vector<UseEntry>* entries,
                  std::string* error) {
  std::vector<UseEntry> parsed;
  if (!text.empty()) {
    std::size_t start = 0, number = 0;
    for (;;) {
      const std::size_t comma = text.find(',', start);
      const std::string entry =
          text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      ++number;
      if (entry.empty()) {
        *error = "--use: entry " + std::to_string(number) + " is empty";
        return false;
      }
      // The last colon separates the use, so a name may hold colons: "A:1:check" is point "A:1"
      // with use "check".
      const std::size_t colon = entry.rfind(':');
      if (colon == std::string::npos) {
        *error = "--use: " + JsonQuoted(entry) + " gives no use: write POINT:USE, as " +
                 entry + ":check (uses: " + kUses + ")";
        return false;
      }
      UseEntry e;
      e.text = entry;
      const std::string point = entry.substr(0, colon);
      const std::string use = entry.substr(colon + 1);
      if (!ParsePointUseName(use, &e.use)) {
        *error = "--use: " + JsonQuoted(entry) + ": " + JsonQuoted(use) + " is not a use (" +
                 kUses + ")";
        return false;
      }
      // "#12" is a position, while "#" alone or "#A" falls through and is taken as a name. A point
      // actually named "#3" is therefore reached by its position.
      if (point.size() > 1 && point[0] == '#' && Digits(point.substr(1))) {
        e.byPosition = true;
        const std::string digits = point.substr(1);
        // Eighteen digits stay below 10^18 and fit 64 bits, so stoull cannot throw. Anything
        // longer becomes SIZE_MAX, which ResolveUse refuses as beyond the number of points.
        e.position = digits.size() > 18 ? SIZE_MAX : std::stoull(digits);
        if (e.position == 0) {
          *error = "--use: " + JsonQuoted(entry) + ": positions count from #1";
          return false;
        }
      } else if (point.empty()) {
        *error = "--use: " + JsonQuoted(entry) + " names no point";
        return false;
      } else {
        e.name = point;
      }
      parsed.push_back(e);
      // The test comes after the entry is stored, so a comma at the very end leads to one more
      // round with an empty entry, which is refused.
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  *entries = std::move(parsed);
  return true;
}

// Gives one use per geodetic name, in that order; points no entry mentions stay kBoth.
bool ResolveUse(const std::vector<UseEntry>& entries,
                const std::vector<std::string>& geodeticNames,
                const std::vector<std::string>& localNames, std::vector<PointUse>* use,
                std::string* error) {
  const std::size_t n = geodeticNames.size();
  std::vector<PointUse> resolved(n, PointUse::kBoth);
  std::vector<const UseEntry*> givenBy(n, nullptr);
  for (const UseEntry& e : entries) {
    std::size_t point = 0;
    if (e.byPosition) {
      if (e.position > n) {
        *error = "--use: " + JsonQuoted(e.text) + ": there " +
                 (n == 1 ? std::string("is 1 point") : "are " + std::to_string(n) + " points");
        return false;
      }
      point = e.position - 1;
    } else {
      std::vector<std::size_t> matches;
      for (std::size_t i = 0; i < n; ++i) {
        // Either name of a point will do, and a point with the same name in both lists counts
        // once. With geodetic names A, B and local names B, C, the entry B matches points 1 and 2
        // and is refused as ambiguous.
        if (geodeticNames[i] == e.name || (i < localNames.size() && localNames[i] == e.name)) {
          matches.push_back(i);
        }
      }
      if (matches.empty()) {
        *error = "--use: no point is named " + JsonQuoted(e.name) +
                 " (names are compared exactly, letter case included)";
        return false;
      }
      if (matches.size() > 1) {
        *error = "--use: " + JsonQuoted(e.name) + " names " + std::to_string(matches.size()) +
                 " points (" + Positions(matches) +
                 "); give the one you mean by its position, as #" +
                 std::to_string(matches[0] + 1);
        return false;
      }
      point = matches[0];
    }
    // Catches a point reached in two ways, as in "A:check,#1:none" where A is point 1. It is
    // refused even when both uses agree. The pointers stay valid because entries does not change
    // during the call.
    if (givenBy[point] != nullptr) {
      *error = "--use: point " + std::to_string(point + 1) + " (" +
               JsonQuoted(geodeticNames[point]) + ") is given twice: " +
               JsonQuoted(givenBy[point]->text) + " and " + JsonQuoted(e.text);
      return false;
    }
    givenBy[point] = &e;
    resolved[point] = e.use;
  }
  *use = std::move(resolved);
  return true;
}

namespace {

// The values of --horizontal-model and --height-model.
struct ModelChoiceName {
  const char* text;
  // Tells which of the two options the row belongs to.
  bool horizontal;
  std::optional<FitModel> model;
};
// "none" needs a row for each option, because ParseModelChoice looks at the rows of one option at
// a time.
const ModelChoiceName kModelChoiceNames[] = {
    {"similarity", true, FitModel::kSimilarity},
    {"rigid", true, FitModel::kRigid},
    {"plane", false, FitModel::kInclinedPlane},
    {"surface", false, FitModel::kQuadraticSurface},
    {"shift", false, FitModel::kHeightShift},
    {"none", true, std::nullopt},
    {"none", false, std::nullopt}};

}  // namespace

// An empty optional equals the empty model of the "none" rows and so gives "none". A model without
// a row gives an empty string.
const char* ModelChoiceText(std::optional<FitModel> model) {
  for (const ModelChoiceName& name : kModelChoiceNames) {
    if (name.model == model) return name.text;
  }
  return "";
}

// Empty text succeeds with a default ModelChoice, whereas "none" sets given and carries no model,
// so the two can be told apart.
bool ParseModelChoice(const std::string& text, bool horizontal, ModelChoice* choice,
                      std::string* error) {
  ModelChoice c;
  if (text.empty()) {
    *choice = c;
    return true;
  }
  c.given = true;
  for (const ModelChoiceName& name : kModelChoiceNames) {
    if (name.horizontal == horizontal && text == name.text) {
      c.model = name.model;
      *choice = c;
      return true;
    }
  }
  *error = horizontal ? "--horizontal-model: " + JsonQuoted(text) +
                            " is not similarity, rigid or none"
                      : "--height-model: " + JsonQuoted(text) +
                            " is not plane, surface, shift or none";
  return false;
}

// Unlike ParseModelChoice, this refuses empty text.
bool ParsePairing(const std::string& text, Pairing* pairing, std::string* error) {
  if (text == "position") {
    *pairing = Pairing::kPosition;
  } else if (text == "name") {
    *pairing = Pairing::kName;
  } else {
    *error = "--pairing: " + JsonQuoted(text) + " is neither position nor name";
    return false;
  }
  return true;
}

// geodetic and local in the result run in parallel, in the order of lonlat. With lonlat A, B, C
// and gauss C, A, D they become {0, 2} and {1, 0}, and B and D are named in warnings.
bool PairByName(const std::vector<ControlPoint>& lonlat,
                const std::vector<ControlPoint>& gauss, NamePairing* paired,
                std::string* error) {
  std::map<std::string, std::size_t> geodeticAt, localAt;
  // Repeated names are refused before any matching, so a name has at most one partner.
  if (!IndexNames(lonlat, "geodetic", &geodeticAt, error) ||
      !IndexNames(gauss, "local", &localAt, error)) {
    return false;
  }
  NamePairing result;
  std::vector<std::string> geodeticAlone, localAlone;
  for (std::size_t i = 0; i < lonlat.size(); ++i) {
    const auto partner = localAt.find(lonlat[i].name);
    if (partner == localAt.end()) {
      geodeticAlone.push_back(lonlat[i].name);
      continue;
    }
    result.geodetic.push_back(i);
    result.local.push_back(partner->second);
  }
  for (const ControlPoint& p : gauss) {
    if (geodeticAt.find(p.name) == geodeticAt.end()) localAlone.push_back(p.name);
  }
  // Points left over are a warning as long as one pair exists; without a pair, which includes an
  // empty list, the call fails.
  if (result.geodetic.empty()) {
    *error = "pairing by name: no geodetic point has a local point of the same name "
             "(names are compared exactly, letter case included)";
    return false;
  }
  // Adds at most one warning per list to result, so it has to be called before result is moved
  // out.
  const auto alone = [&](const std::vector<std::string>& names, const char* list,
                         const char* other) {
    if (names.empty()) return;
    result.warnings.push_back(
        "pairing by name: " + std::to_string(names.size()) + " " + list +
        (names.size() == 1 ? " point has" : " points have") + " no " + other +
        " point of the same name and " + (names.size() == 1 ? "is" : "are") +
        " left out: " + SomeNames(names));
  };
  alone(geodeticAlone, "geodetic", "local");
  alone(localAlone, "local", "geodetic");
  *paired = std::move(result);
  return true;
}

bool ReadControlPointFile(const std::string& path, PointKind kind,
                          const std::string& columns, const std::string& flag,
                          std::vector<ControlPoint>* points, std::string* error,
                          std::vector<std::string>* warnings) {
  PointColumns layout;
  std::string problem;
  // The column layout is checked before the file is read. Its message names the sibling option: a
  // flag "--x-file" is reported as "--x-columns".
  if (!ParsePointColumns(columns, &layout, &problem)) {
    *error = flag.substr(0, flag.find("-file")) + "-columns: " + problem;
    return false;
  }
  std::vector<FilePoint> read;
  if (!ReadPointFile(path, kind, layout, &read, error, warnings)) return false;
  if (read.empty()) {
    *error = flag + ": \"" + path + "\" holds no points";
    return false;
  }
  std::vector<ControlPoint> result;
  result.reserve(read.size());
  // The loop variable is not const so that the names can be moved out of read, which is not used
  // afterwards.
  for (FilePoint& p : read) {
    ControlPoint c;
    c.x = p.east;
    c.y = p.north;
    c.z = p.height;
    c.name = std::move(p.name);
    result.push_back(std::move(c));
  }
  *points = std::move(result);
  return true;
}

}  // namespace quorvin
