/*
 * Turns the flags of a calibration design into a CalibrationDesign. DesignFromFlags leads: choices
 * and limits are parsed first, then each point list is taken from its flag or its file, and
 * PrepareParsedRun, the calibration run's own preparation, supplies the projection and the final
 * points. The small parsers fill their output only on success and otherwise leave one message in
 * *error, while ReadDesignChoices writes into the design as it goes, so a refused design must be
 * discarded.
 */
#include "driver/DesignFlags.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "driver/RunDriver.h"
#include "text/NumberText.h"
#include "text/Quoting.h"
#include "text/Terminal.h"
#include "text/Translate.h"

namespace quorvin {

namespace {

// Used in the --use messages only; ParsePointUseName decides what is accepted, so a change to the
// uses has to be made in both places.
const char kUses[] = "both, horizontal, height, check, none";

// A limit's value in a message: its shortest decimal, or nan, inf, -inf.
std::string ShortestDecimalOrWord(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  return ShortestDecimal(value);
}

bool Digits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The points of one list: from its flag's text or from its point file.
struct PointSource {
  // The string members refer to the caller's flag texts and copy nothing, so the flag structs must
  // outlive the source.
  const std::string& list;     // the list flag's text
  const char* listFlag;        // "--Lonlatpoints"
  const std::string& file;     // the file flag's path
  const char* fileFlag;        // "--geodetic-file"
  const std::string& columns;  // the file's column list
  PointKind kind;
};

bool ReadPoints(const PointSource& source, std::vector<ControlPoint>* points,
                std::vector<std::size_t>* lines, std::string* error) {
  // A file would win if both were set, which DesignFromFlags rules out beforehand. A list has no
  // file lines, so lines stays untouched.
  if (source.file.empty()) {
    *points = ParseControlPoints(source.list);
    return true;
  }
  std::vector<std::string> warnings;
  const bool read = ReadControlPointFile(source.file, source.kind, source.columns, source.fileFlag,
                                         points, error, &warnings, lines);
  // Printed before the result is returned, so the warnings appear even when the read failed.
  for (const std::string& warning : warnings) PrintLine(stderr, warning);
  return read;
}

}  // namespace

// Tests the limits in table order and reports only the first refused; an empty result means that
// all passed. given maps a flag's gflags name to its text, which is quoted in preference to the
// number.
std::string RefusedDesignLimit(const DesignFlags& design,
                               const std::map<std::string, std::string>& given) {
  const struct {
    const char* name;   // as gflags knows it
    const char* shown;  // as the usage writes it
    double value;
    bool tolerance;
  } limits[] = {{"htol", "--htol", design.htol, true},
                {"vtol", "--vtol", design.vtol, true},
                {"max_scale_ppm", "--max-scale-ppm", design.max_scale_ppm, false},
                {"max_slope_ppm", "--max-slope-ppm", design.max_slope_ppm, false}};
  for (const auto& limit : limits) {
    // NaN and the infinities fail the first test, zero and negative values the second.
    if (std::isfinite(limit.value) && limit.value > 0) continue;
    const auto text = given.find(limit.name);
    return (limit.tolerance ? Msg("{flag}: {value} is not a tolerance above 0 m")
                            : Msg("{flag}: {value} is not a limit above 0 ppm"))
        .With("flag", limit.shown)
        .With("value",
              JsonQuoted(text == given.end() ? ShortestDecimalOrWord(limit.value) : text->second))
        .Translated();
  }
  return "";
}

#define QUORVIN_DESIGN_FLAG_NAME(kind, name, value, help) #name,
std::vector<std::string> DesignFlagNames() {
  return {QUORVIN_DESIGN_FLAGS(QUORVIN_DESIGN_FLAG_NAME)};
}
std::vector<std::string> DesignChoiceFlagNames() {
  return {QUORVIN_DESIGN_CHOICE_FLAGS(QUORVIN_DESIGN_FLAG_NAME)};
}
#undef QUORVIN_DESIGN_FLAG_NAME

// Empty text is valid and empties *entries, but "P1:check," is refused, since the piece after the
// last comma counts as entry 2 and is empty. Repeated points are kept in order, not merged, and
// whether a point exists is not tested here.
bool ParseUseList(const std::string& text, std::vector<UseEntry>* entries, std::string* error) {
  std::vector<UseEntry> parsed;
  if (!text.empty()) {
    std::size_t start = 0, number = 0;
    for (;;) {
      const std::size_t comma = text.find(',', start);
      const std::string entry =
          text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      ++number;
      if (entry.empty()) {
        *error = Msg("--use: entry {number} is empty")
                     .With("number", std::to_string(number))
                     .Translated();
        return false;
      }
      // Split at the last colon, so a point name may hold colons: A:1:check gives the point A:1
      // and the use check. A comma in a name cannot be written, as entries are cut there first.
      const std::size_t colon = entry.rfind(':');
      if (colon == std::string::npos) {
        *error = Msg("--use: {entry} gives no use: write POINT:USE, as {example}:check (uses: "
                     "{uses})")
                     .With("entry", JsonQuoted(entry))
                     .With("example", FromTerminal(entry))
                     .With("uses", kUses)
                     .Translated();
        return false;
      }
      UseEntry e;
      e.text = entry;
      const std::string point = entry.substr(0, colon);
      const std::string use = entry.substr(colon + 1);
      if (!ParsePointUseName(use, &e.use)) {
        *error = Msg("--use: {entry}: {use} is not a use ({uses})")
                     .With("entry", JsonQuoted(entry))
                     .With("use", JsonQuoted(use))
                     .With("uses", kUses)
                     .Translated();
        return false;
      }
      // #12 is a position, while # alone or #A1 falls through and is taken as a name.
      if (point.size() > 1 && point[0] == '#' && Digits(point.substr(1))) {
        e.byPosition = true;
        const std::string digits = point.substr(1);
        // A number of up to 18 digits is below 10^18 and fits 64 bits, so std::stoull cannot
        // overflow and throw; a longer one becomes SIZE_MAX, beyond the length of a real list.
        e.position = digits.size() > 18 ? SIZE_MAX : std::stoull(digits);
        if (e.position == 0) {
          *error = Msg("--use: {entry}: positions count from #1")
                       .With("entry", JsonQuoted(entry))
                       .Translated();
          return false;
        }
      } else if (point.empty()) {
        *error = Msg("--use: {entry} names no point").With("entry", JsonQuoted(entry)).Translated();
        return false;
      } else {
        e.name = point;
      }
      parsed.push_back(e);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  *entries = std::move(parsed);
  return true;
}

// Gives the same choiceName that ParseModelChoice compares with, so the text can be read back as a
// choice.
const char* ModelChoiceText(std::optional<FitModel> model) {
  return model ? FactsOf(*model).choiceName : "none";
}

// Success has three forms: empty text leaves given false, "none" sets given without choosing a
// model, and a choice name sets both. A caller can so tell a flag left empty from a deliberate
// none.
bool ParseModelChoice(const std::string& text, bool horizontal, ModelChoice* choice,
                      std::string* error) {
  ModelChoice c;
  if (text.empty()) {
    *choice = c;
    return true;
  }
  c.given = true;
  if (text == "none") {
    *choice = c;
    return true;
  }
  for (const ModelFacts& m : AllModels()) {
    // Matching horizontal as well keeps the two families apart: a height model's name given to
    // --horizontal-model is refused.
    if (m.horizontal == horizontal && text == m.choiceName) {
      c.model = m.model;
      *choice = c;
      return true;
    }
  }
  *error = (horizontal ? Msg("--horizontal-model: {value} is not similarity, rigid or none")
                       : Msg("--height-model: {value} is not plane, surface, shift or none"))
               .With("value", JsonQuoted(text))
               .Translated();
  return false;
}

// Unlike the model choices, empty text is refused here, so the flag needs one of the two words as
// its value.
bool ParsePairing(const std::string& text, Pairing* pairing, std::string* error) {
  if (text == "position") {
    *pairing = Pairing::kPosition;
  } else if (text == "name") {
    *pairing = Pairing::kName;
  } else {
    *error = Msg("--pairing: {value} is neither position nor name")
                 .With("value", JsonQuoted(text))
                 .Translated();
    return false;
  }
  return true;
}

// The columns are parsed before the file is read, so a bad layout is reported even if the file is
// missing. *points changes only on success; lines may be null and otherwise gets one line number
// per point, at the same index.
bool ReadControlPointFile(const std::string& path, PointKind kind, const std::string& columns,
                          const std::string& flag, std::vector<ControlPoint>* points,
                          std::string* error, std::vector<std::string>* warnings,
                          std::vector<std::size_t>* lines) {
  PointColumns layout;
  std::string problem;
  // For the message --geodetic-file is cut at "-file" and "-columns" is added, which names
  // --geodetic-columns, the flag that holds the text.
  if (!ParsePointColumns(columns, &layout, &problem)) {
    *error = Msg("{flag}-columns: {problem}")
                 .With("flag", flag.substr(0, flag.find("-file")))
                 .With("problem", problem)
                 .Translated();
    return false;
  }
  std::vector<FilePoint> read;
  if (!ReadPointFile(path, kind, layout, &read, error, warnings)) return false;
  if (read.empty()) {
    *error = Msg("{flag}: \"{file}\" holds no points")
                 .With("flag", flag)
                 .With("file", FromTerminal(path))
                 .Translated();
    return false;
  }
  std::vector<ControlPoint> result;
  result.reserve(read.size());
  if (lines != nullptr) lines->clear();
  for (FilePoint& p : read) {
    if (lines != nullptr) lines->push_back(p.line);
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

bool ReadDesignChoices(const DesignFlags& flags, CalibrationDesign* design, std::string* error) {
  // The chain stops at the first failure, so *error describes that flag and the later ones are not
  // parsed.
  if (!ParseModelChoice(flags.horizontal_model, true, &design->horizontal, error) ||
      !ParseModelChoice(flags.height_model, false, &design->height, error) ||
      !ParsePairing(flags.pairing, &design->pairing, error) ||
      !ParseUseList(flags.use, &design->use, error)) {
    return false;
  }
  if (!ParseLocalUnitName(flags.local_unit, &design->unit)) {
    *error = Msg("--local-unit: {value} is not metre, foot (0.3048 m) or us-foot (1200/3937 m)")
                 .With("value", JsonQuoted(flags.local_unit))
                 .Translated();
    return false;
  }
  // The programs refuse these before, quoting the text given; the
  // workbench's values have no text but their number.
  const std::string refused = RefusedDesignLimit(flags, {});
  if (!refused.empty()) {
    *error = refused;
    return false;
  }
  design->htol = flags.htol;
  design->vtol = flags.vtol;
  design->gates.maxScalePpm = flags.max_scale_ppm;
  design->gates.maxSlopePpm = flags.max_slope_ppm;
  return true;
}

// Gives kRefused with *error set, or kEmptyInput, with *error left alone, when either point list
// has neither text nor file. *out is written only for kRead. A bad choice or limit is refused even
// when there are no points.
DesignRead DesignFromFlags(const RunFlags& calibration, const DesignFlags& flags,
                           CalibrationDesign* out, std::string* error) {
  CalibrationDesign design;
  design.selected = SelectFits(calibration);
  if (!ReadDesignChoices(flags, &design, error)) return DesignRead::kRefused;
  const PointSource geodetic{calibration.Lonlatpoints, "--Lonlatpoints",
                             flags.geodetic_file,      "--geodetic-file",
                             flags.geodetic_columns,   PointKind::kGeodetic};
  const PointSource local{calibration.GAUSSpoints, "--GAUSSpoints",     flags.local_file,
                          "--local-file",          flags.local_columns, PointKind::kGrid};
  for (const PointSource* source : {&geodetic, &local}) {
    if (!source->file.empty() && !source->list.empty()) {
      *error = (source == &geodetic
                    ? Msg("give the geodetic points either as {list} or as {file}, not both (an "
                          "empty {list}= on the command line clears a flag file's list)")
                    : Msg("give the local points either as {list} or as {file}, not both (an "
                          "empty {list}= on the command line clears a flag file's list)"))
                   .With("list", source->listFlag)
                   .With("file", source->fileFlag)
                   .Translated();
      return DesignRead::kRefused;
    }
  }
  if ((geodetic.file.empty() && geodetic.list.empty()) ||
      (local.file.empty() && local.list.empty())) {
    return DesignRead::kEmptyInput;
  }

  std::vector<ControlPoint> lonlat, gauss;
  PointOrigins origins;
  origins.lonlatFile = flags.geodetic_file;
  origins.gaussFile = flags.local_file;
  // The geodetic points come first; when they fail, the local ones are not read and a single error
  // is given.
  if (!ReadPoints(geodetic, &lonlat, &origins.lonlatLines, error) ||
      !ReadPoints(local, &gauss, &origins.gaussLines, error)) {
    return DesignRead::kRefused;
  }

  // The calibration run's preparation, with its warnings about the input
  // (names are mended to UTF-8 there). Its error that lists of unequal
  // length do not pair by position is for lists given as lists and paired
  // so.
  const bool byPosition = design.pairing == Pairing::kPosition && flags.geodetic_file.empty() &&
                          flags.local_file.empty();
  PreparedRun run;
  PrepareParsedRun(calibration, std::move(lonlat), std::move(gauss), &run, byPosition, origins);
  // The lists were moved into the preparation, so the design takes its points from run, as the
  // preparation left them.
  design.projection = run.projection;
  design.geodetic = std::move(run.lonlat);
  design.local = std::move(run.gauss);
  design.method = FitMethod::kClosedForm;
  design.review = true;
  // Only the text that names the grid is stored; nothing is looked up or read here.
  // OpenDesignGeoid is the step that opens the grid.
  if (!flags.geoid.empty()) {
    GeoidModel geoid;
    geoid.grid = flags.geoid;
    design.geoid = std::move(geoid);
  }
  *out = std::move(design);
  return DesignRead::kRead;
}

}  // namespace quorvin
