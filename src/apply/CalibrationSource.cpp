/*
 * Rebuilds a calibration from a calibration file, a result document or flags, and refuses it when
 * the rebuilt one cannot be applied or does not match what was stored. The three ways in meet at
 * Calibrate: each fills a CalibrationDesign, runs the fit again and asks WhyNotApplicable whether
 * the chosen fits succeeded. A calibration file is then compared as text, a result document by its
 * parameters and its residuals, both against the rebuilt values, which are the ones handed on.
 * LoadApplySource picks the way in from the options and adds the grid and the name. On failure the
 * functions set a message and leave the caller's object as it was.
 */
#include "apply/CalibrationSource.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>
#include <vector>

#include "calibration/CalibrationFile.h"
#include "calibration/FitMessages.h"
#include "crs/CrsFlags.h"
#include "crs/GeoidGrid.h"
#include "geodesy/Ellipsoid.h"
#include "results/DocumentFile.h"
#include "results/ResultDocumentReader.h"
#include "text/Format.h"
#include "text/Quoting.h"
#include "text/Terminal.h"
#include "text/Translate.h"

namespace quorvin {

namespace {

// Wraps a finished fit for its callers. An ellipsoid name SelectEllipsoid does not recognise gives
// a warning, not a refusal, so the load goes on.
LoadedCalibration Loaded(CalibrationResult result) {
  LoadedCalibration loaded;
  // Taken while result still holds its points: the move further down empties it, so this and the
  // ellipsoid check have to come first.
  loaded.controlPoints = FittedPositions(result);
  bool recognised = false;
  SelectEllipsoid(result.calibration.projection.ellipsoidName, &recognised);
  if (!recognised) {
    loaded.warnings.push_back(Msg("warning: {message}")
                                  .With("message", UnrecognisedEllipsoidWarning(
                                                       result.calibration.projection.ellipsoidName))
                                  .Translated());
  }
  loaded.result = std::move(result);
  return loaded;
}

// Why a calibration cannot be applied as its design asks: a fit failed, or
// a chosen fit did not run.
std::optional<Message> WhyNotApplicable(const CalibrationResult& result) {
  // The horizontal fit is asked first, so when both fits failed its message is the one returned. A
  // failure counts only where the fit ran.
  for (const ComponentResult* c : {&result.horizontal, &result.height}) {
    if (c->ran && c->failure) return *c->failure;
  }
  // A model chosen in the design whose fit did not run would leave that part of the calibration
  // without parameters. A fit that was not chosen is no obstacle, so a calibration of heights
  // alone or of the plane alone passes.
  if (HorizontalModel(result.design) && !result.horizontal.ran) {
    return Msg("the horizontal fit does not run");
  }
  if (HeightModel(result.design) && !result.height.ran) {
    return Msg("the height fit does not run");
  }
  return std::nullopt;
}

// The first parameter of a result document that differs from the rebuilt
// calibration's by more than its text's rounding (half its last decimal) and
// by more than kRebuildTolerance of effect at the farthest control point,
// as "planeparam: "Scale" is 1.5, not the 1.0000211319" (the caller says
// whose); nothing when all agree.
std::optional<Message> ParameterDifference(const ResultDocumentContent& document,
                                           const CalibrationResult& result) {
  // The farthest distance of a projected control point from (e, n), m.
  const auto reach = [&result](double e, double n) {
    // Starts at 1 m, so the distance is never zero or tiny even when the points lie on the origin
    // or there are none; the tolerance below divides by values derived from it.
    double farthest = 1.0;
    for (const ControlPoint& p : result.projected) {
      const double d = std::hypot(p.x - e, p.y - n);
      // A point whose projection is not finite is passed over, or it would make the reach infinite
      // and the tolerances of the distance-dependent parameters shrink to the rounding alone.
      if (std::isfinite(d)) farthest = std::max(farthest, d);
    }
    return farthest;
  };
  // One parameter as stored and as rebuilt, with what is needed to judge the gap between them in
  // metres on the ground rather than in the parameter's own unit.
  struct Parameter {
    const char* key;
    double written;
    double rebuilt;
    int decimals;          // as the document writes it
    double metresPerUnit;  // what a unit of it moves a point at the farthest control point
  };
  std::vector<std::pair<const char*, std::vector<Parameter>>> texts;
  const Calibration& c = result.calibration;
  if (document.hasPlaneparam && c.similarity) {
    const SimilarityParameters& w = document.planeparam;
    const SimilarityParameters& r = *c.similarity;
    // Measured from the rebuilt origin, about which scale and rotation act, so that changes in
    // them are weighed where they move a control point most.
    const double far = reach(r.Startx, r.Starty);
    // Offsets and origins are in metres and count one to one. A change in Scale moves a point by
    // its distance from the origin: 0.000001 at 2000 m is 2 mm. A change in Rotate moves it along
    // an arc, hence the distance times the rebuilt scale.
    texts.push_back({"planeparam",
                     {{"Offsetx", w.Offsetx, r.Offsetx, 10, 1.0},
                      {"Offsety", w.Offsety, r.Offsety, 10, 1.0},
                      {"Startx", w.Startx, r.Startx, 10, 1.0},
                      {"Starty", w.Starty, r.Starty, 10, 1.0},
                      {"Scale", w.Scale, r.Scale, 18, far},
                      {"Rotate", w.Rotate, r.Rotate, 18, SimilarityRadians(far) * r.Scale}}});
  }
  if (document.hasVerticalparam && c.inclinedPlane) {
    const InclinedPlaneParameters& w = document.inclinedPlane;
    const InclinedPlaneParameters& r = *c.inclinedPlane;
    // Parts per million of the distance: with the farthest point 2000 m away this is 0.002, so one
    // ppm more of tilt changes the height there by 2 mm.
    const double far = reach(r.Startx, r.Starty) / 1000000.0;
    texts.push_back({"verticalparam",
                     {{"Startx", w.Startx, r.Startx, 10, 1.0},
                      {"Starty", w.Starty, r.Starty, 10, 1.0},
                      {"ppmE", w.ppmE, r.ppmE, 18, far},
                      {"ppmN", w.ppmN, r.ppmN, 18, far},
                      {"altbase", w.altbase, r.altbase, 10, 1.0}}});
  }
  if (document.hasVerticalparam && c.quadraticSurface) {
    const QuadraticSurfaceParameters& w = document.quadraticSurface;
    const QuadraticSurfaceParameters& r = *c.quadraticSurface;
    const double far = reach(r.Y0, r.X0);  // X0 is the origin's northing
    // A and B multiply a distance, C, D and E a product of two distances, and F is a height by
    // itself. With a reach of 1000 m, a unit of A therefore counts for 1000 m and a unit of C for
    // 1,000,000 m, which leaves the second-order terms the narrowest tolerance.
    texts.push_back({"verticalparam",
                     {{"A", w.A, r.A, 6, far},
                      {"B", w.B, r.B, 6, far},
                      {"C", w.C, r.C, 6, far * far},
                      {"D", w.D, r.D, 6, far * far},
                      {"E", w.E, r.E, 6, far * far},
                      {"F", w.F, r.F, 6, 1.0},
                      {"X0", w.X0, r.X0, 6, 1.0},
                      {"Y0", w.Y0, r.Y0, 6, 1.0}}});
  }
  for (const auto& [text, parameters] : texts) {
    for (const Parameter& p : parameters) {
      // The first term allows for the rounding of the text, the second for an effect of
      // kRebuildTolerance metres at the farthest point. For a parameter with 10 decimals and one
      // metre per unit that is 0.00000000005 + kRebuildTolerance; for Scale with a reach of 2000 m
      // the second term is kRebuildTolerance / 2000.
      const double tolerance =
          0.5 * std::pow(10.0, -p.decimals) + kRebuildTolerance / p.metresPerUnit;
      // Written so that a NaN on either side fails the comparison and is reported as a difference
      // instead of passing as agreement.
      if (std::fabs(p.written - p.rebuilt) <= tolerance) continue;
      // Stops at the first difference, in the order of the lists above. Both values are shown with
      // the document's own number of decimals, so they can be compared with its text.
      return Msg("{parameters}: \"{key}\" is {written}, not the {rebuilt}")
          .With("parameters", text)
          .With("key", p.key)
          .With("written", FixedOrNull(p.written, p.decimals))
          .With("rebuilt", FixedOrNull(p.rebuilt, p.decimals));
    }
  }
  return std::nullopt;
}

// Whether text reads like a flag file: its first line that is neither blank
// nor a # comment starts with "--" or "-" and a letter (no JSON text does).
bool LooksLikeFlagFile(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    // A last line without a newline ends at the size of the text, as find then gives npos.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    // The search does not skip a newline, so on a blank line it stops at the line's end, and on
    // trailing blanks at the end of the text it gives npos; either way first is not below end and
    // the line is skipped. Counting \r as blank does the same for lines ending in \r\n.
    const std::size_t first = text.find_first_not_of(" \t\r", at);
    if (first < end && text[first] != '#') {
      // The first line with content decides, whatever follows it. "-crs=..." counts as a flag but
      // "-5" does not, since a letter must follow a single dash. The cast is needed because
      // isalpha is undefined for negative char values.
      return text.compare(first, 2, "--") == 0 ||
             (text[first] == '-' && first + 1 < end &&
              std::isalpha(static_cast<unsigned char>(text[first + 1])));
    }
    at = end + 1;
  }
  return false;
}

// The grid a calibration file was saved with, opened: by the name it saved,
// or at the place given names; either way with the checksum it saved.
bool OpenSavedGeoid(const std::string& path, const std::string& given, CalibrationDesign* design,
                    std::string* error) {
  // A calibration saved without a grid stays without one; naming a grid for it is refused rather
  // than ignored.
  if (!design->geoid) {
    if (given.empty()) return true;
    *error = Msg("--geoid: {file} was saved without a geoid; with the grid {grid} its heights "
                 "would not be the ones it was checked for: leave --geoid out, or save the "
                 "calibration again with --geoid")
                 .With("file", FromTerminal(path))
                 .With("grid", JsonQuoted(given))
                 .Translated();
    return false;
  }
  // Kept as a copy because the messages below need the saved name and checksum, and the opened
  // model is given the saved name before it takes this one's place in the design.
  const GeoidModel saved = *design->geoid;
  GeoidModel opened;
  std::string problem;
  // The problem without its flag: the file's grid may not have come from one.
  if (!OpenGeoidGridAsGiven(given.empty() ? saved.grid : given, &opened, &problem)) {
    *error = (given.empty()
                  ? Msg("--geoid: {file} was saved with the geoid grid {grid} (SHA-256 {sha256}), "
                        "which cannot be opened here: {problem}; give the same grid's place with "
                        "--geoid=PATH")
                  : Msg("--geoid: {file} was saved with the geoid grid {grid} (SHA-256 {sha256}), "
                        "which cannot be opened here: {problem}"))
                 .With("file", FromTerminal(path))
                 .With("grid", JsonQuoted(saved.grid))
                 .With("sha256", saved.sha256)
                 .With("problem", problem)
                 .Translated();
    return false;
  }
  // The checksum decides, not the name or the place: a renamed or moved copy of the same grid is
  // accepted, and another grid under the saved name is refused.
  if (opened.sha256 != saved.sha256) {
    *error = (opened.path == opened.grid
                  ? Msg("--geoid: {file} was saved with the geoid grid {grid} (SHA-256 {sha256}), "
                        "but the grid {other} is another grid (SHA-256 {othersha256}); apply the "
                        "calibration with the grid it was made with")
                  : Msg("--geoid: {file} was saved with the geoid grid {grid} (SHA-256 {sha256}), "
                        "but the grid {other} at {path} is another grid (SHA-256 {othersha256}); "
                        "apply the calibration with the grid it was made with")
                        .With("path", JsonQuoted(opened.path)))
                 .With("file", FromTerminal(path))
                 .With("grid", JsonQuoted(saved.grid))
                 .With("sha256", saved.sha256)
                 .With("other", JsonQuoted(opened.grid))
                 .With("othersha256", opened.sha256)
                 .Translated();
    return false;
  }
  // The same grid, under the name the file saved.
  opened.grid = saved.grid;
  // With the saved name restored, a grid given from another place does not bring its own name into
  // the rebuilt calibration, whose text is compared with the file later.
  design->geoid = std::move(opened);
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* text, std::string* error) {
  return ReadDocumentFile(path, N_("calibration"), text, error);
}

std::string Decimal10(double value) { return FixedOrNull(value, 10); }

// For gaps and tolerances, which are often too small for fixed decimals: 0.00012 is shown as
// 1.2e-04.
std::string Scientific(double value) { return PrintfText("%.1e", value); }

}  // namespace

// Reads the text once and passes it on by what it contains; the file's name and extension play no
// part. An empty geoid means that none was given.
bool CalibrationFromFile(const std::string& path, LoadedCalibration* loaded, std::string* error,
                         const std::string& geoid) {
  std::string text;
  if (!ReadWholeFile(path, &text, error)) return false;
  // Tested first, so that a flag file given by mistake gets a message naming the right flag
  // instead of a parser's complaint.
  if (LooksLikeFlagFile(text)) {
    *error = Msg("{file}: a flag file, not a calibration file or result document: give it as "
                 "--flagfile={file}")
                 .With("file", FromTerminal(path))
                 .Translated();
    return false;
  }
  if (LooksLikeCalibrationFile(text)) {
    return CalibrationFromCalibrationFile(path, text, loaded, error, geoid);
  }
  // From here on the text is taken for a result document, and one that is not is left for
  // ParseResultDocument to refuse. A given grid is refused before parsing, since it would have no
  // effect on the heights.
  if (!geoid.empty()) {
    *error = Msg("--geoid: {file} is a result document of Quorvin, whose heights take no geoid; "
                 "leave --geoid out, or apply the calibration from its flags with it "
                 "(--flagfile=site.flags --geoid={grid})")
                 .With("file", FromTerminal(path))
                 .With("grid", geoid)
                 .Translated();
    return false;
  }
  return CalibrationFromResultDocument(path, text, loaded, error);
}

// Fits the file's own design again and requires the result, written out as a calibration file, to
// match the text that was read. A file whose points, settings or values no longer belong together
// is refused by this.
bool CalibrationFromCalibrationFile(const std::string& path, const std::string& text,
                                    LoadedCalibration* loaded, std::string* error,
                                    const std::string& geoid) {
  CalibrationFileContent content;
  std::string problem;
  const std::string file = FromTerminal(path);
  if (!ParseCalibrationFile(text, &content, &problem)) {
    *error = Msg("{file}: {problem}").With("file", file).With("problem", problem).Translated();
    return false;
  }
  // Has to come before Calibrate, which takes the design with its grid opened; until then the
  // design holds the grid only as the file describes it.
  if (!OpenSavedGeoid(path, geoid, &content.design, error)) return false;
  // Only the design is moved out of content; its program, version and formatVersion are still
  // needed to write the rebuilt text.
  CalibrationResult result = Calibrate(std::move(content.design));
  if (result.refusal) {
    *error =
        Msg("{file}: {problem}").With("file", file).With("problem", *result.refusal).Translated();
    return false;
  }
  // A separate question from the refusal above: Calibrate can return a result without refusing the
  // design and still have a fit that failed or did not run.
  if (const std::optional<Message> why = WhyNotApplicable(result)) {
    *error = Msg("{file}: its calibration cannot have been saved: {why}; the file was changed "
                 "after it was saved")
                 .With("file", file)
                 .With("why", *why)
                 .Translated();
    return false;
  }
  // Written with the program, version and format version the file itself states, so that a file
  // saved by another version does not differ for that reason alone.
  const std::string rebuilt =
      CalibrationFileText(result, content.program, content.version, content.formatVersion);
  if (const std::optional<std::string> difference = RebuiltFileDifference(text, rebuilt)) {
    *error = Msg("{file}: the calibration does not reproduce its own values: {difference} when "
                 "rebuilt from the file's own points; the file was changed after it was saved")
                 .With("file", file)
                 .With("difference", *difference)
                 .Translated();
    return false;
  }

  // The file has passed its checks here. What follows adds warnings and no longer refuses: a
  // calibration that failed its gates is still loaded.
  LoadedCalibration done = Loaded(std::move(result));
  std::string failed;
  for (const Gate& gate : done.result.gates) {
    if (gate.verdict == GateVerdict::kFail) {
      // Joins the keys of the failed gates with a comma, the separator being left out before the
      // first one; failed stays empty when no gate failed, and then there is no warning.
      failed += (failed.empty() ? "" : ", ") + std::string(GateKey(gate.kind));
    }
  }
  if (!failed.empty()) {
    done.warnings.push_back(Msg("warning: {file}: the calibration failed its gates when it was "
                                "saved ({gates}); quorvin-report shows why")
                                .With("file", file)
                                .With("gates", failed)
                                .Translated());
  }
  *loaded = std::move(done);
  return true;
}

// Rebuilds the calibration from the document's records, then checks it twice: its parameters
// against the stored ones, and its residuals record by record. The stored parameters serve for
// comparison and to tell which fits ran; the ones handed on are the refitted ones.
bool CalibrationFromResultDocument(const std::string& path, const std::string& text,
                                   LoadedCalibration* loaded, std::string* error) {
  ResultDocumentContent document;
  std::string problem;
  const std::string file = FromTerminal(path);
  if (!ParseResultDocument(text, &document, &problem)) {
    *error = Msg("{file}: {problem}").With("file", file).With("problem", problem).Translated();
    return false;
  }

  // The projection comes straight from the document and is not fitted, so any rounding in its text
  // goes into the refit and may show up in the residuals checked below.
  CalibrationDesign design;
  design.projection.centralMeridian = document.centralMeridianLongitude;
  design.projection.originLatitude = document.centralOriginLatitude;
  design.projection.ellipsoidName = document.Ellipsoid;
  design.projection.projectionHeight = document.Projectalt;
  design.projection.falseEasting = document.Eastoffset;
  design.projection.falseNorthing = document.Northoffset;
  // A parameter block in the document is the sign that its fit ran, so the same fits are chosen
  // here and no others.
  design.selected.similarity = document.hasPlaneparam;
  if (document.hasVerticalparam) {
    // The reader knows no other verticaltype.
    design.selected.height =
        document.verticaltype == "TGO" ? FitModel::kInclinedPlane : FitModel::kQuadraticSurface;
  }
  // A document in which no fit ran may have no records; with a fit chosen there would be nothing
  // to compute it from.
  if ((design.selected.similarity || design.selected.height) && document.records.empty()) {
    *error = Msg("{file}: a fit ran, but the document has no records to refit it from")
                 .With("file", file)
                 .Translated();
    return false;
  }
  // The two lists grow together, so the same index in both is the same record: its geodetic point
  // and its site grid point, under their own names.
  for (const OutputRecord& r : document.records) {
    design.geodetic.push_back(ControlPoint{r.lon, r.lat, r.alt, r.llaname});
    design.local.push_back(ControlPoint{r.X, r.Y, r.Z, r.gaussname});
  }
  // As Quorvin computed it: every point in both fits, by the solver; the
  // checks for the exports.
  design.method = FitMethod::kSolver;
  design.review = true;
  LoadedCalibration result = Loaded(Calibrate(std::move(design)));
  // Asked before the comparisons, because ParameterDifference passes over a model the rebuilt
  // calibration lacks and would find nothing to object to there.
  if (const std::optional<Message> why = WhyNotApplicable(result.result)) {
    *error = Msg("{file}: the calibration does not fit again from the document's records: {why}")
                 .With("file", file)
                 .With("why", *why)
                 .Translated();
    return false;
  }
  // Where the rebuilt fit was polished, an earlier Quorvin, whose solver
  // stopped where it stopped, wrote other values; the document is refused,
  // but not as an edited one.
  const bool polished = result.result.horizontal.polished || result.result.height.polished;
  // Kept for both refusals below, so that a polished fit gets the same explanation whether a
  // parameter or a residual differs. Where nothing was polished each refusal puts its own reason
  // in its place.
  const Message why =
      polished ? Msg("; the document's solver stopped short of the least-squares optimum, as an "
                     "earlier Quorvin left it: run Quorvin again, or apply the calibration from "
                     "its flags (--flagfile)")
               : Verbatim("");
  if (const std::optional<Message> difference = ParameterDifference(document, result.result)) {
    *error =
        Msg("{file}: {difference} the calibration rebuilt from the records gives{why}")
            .With("file", file)
            .With("difference", *difference)
            .With("why", polished ? why : Msg("; the document was changed after Quorvin wrote it"))
            .Translated();
    return false;
  }

  // The rebuilt calibration, applied to each record's geodetic point, must
  // give the document's residuals.
  const CalibrationTransform transform(result.calibration());
  // A second check, on the points themselves rather than on the parameters. The first residual out
  // of tolerance ends the load, and its record is counted from 1 in the message.
  for (std::size_t i = 0; i < document.records.size(); ++i) {
    const OutputRecord& r = document.records[i];
    // A result document's calibration has no geoid: ToLocal cannot fail.
    GridPoint local;
    transform.ToLocal(GeodeticPoint{r.lon, r.lat, r.alt}, &local);
    struct Check {
      bool applies;
      const char* key;
      double written;
      double rebuilt;
    };
    // A residual is the record's value minus the rebuilt one: an X of 500000.012 against a
    // computed easting of 500000.010 gives a deltaX of 0.002. The plane and the height are checked
    // separately, as either fit may be absent from the document.
    const Check checks[3] = {
        {document.hasPlaneparam, "deltaX", r.deltaX, r.X - local.easting},
        {document.hasPlaneparam, "deltaY", r.deltaY, r.Y - local.northing},
        {document.hasVerticalparam, "deltaZ", r.deltaZ, r.Z - local.height},
    };
    for (const Check& c : checks) {
      if (!c.applies) continue;
      const double apart = std::fabs(c.written - c.rebuilt);
      // The negated form also refuses a NaN, for which a plain "greater than" would be false and
      // let the record through.
      if (!(apart <= kRebuildTolerance)) {
        *error = Msg("{file}: the calibration rebuilt from the records does not reproduce the "
                     "document's residuals: record {record} ({name}) has {key} {written} m, the "
                     "rebuilt calibration gives {rebuilt} m ({apart} m apart, more than "
                     "{tolerance} m){why}")
                     .With("file", file)
                     .With("record", std::to_string(i + 1))
                     .With("name", JsonQuoted(r.llaname))
                     .With("key", c.key)
                     .With("written", Decimal10(c.written))
                     .With("rebuilt", Decimal10(c.rebuilt))
                     .With("apart", Scientific(apart))
                     .With("tolerance", Scientific(kRebuildTolerance))
                     .With("why", polished ? why
                                           : Msg(". Projection parameters with more decimals "
                                                 "than ellipsoidparam's six do this: apply the "
                                                 "calibration from its flags instead "
                                                 "(--flagfile)"))
                     .Translated();
        return false;
      }
    }
  }
  *loaded = std::move(result);
  return true;
}

// Builds the calibration from control points named by flags. There are no stored values to compare
// with, so the checks end with whether the fit can be applied.
bool CalibrationFromFlags(const RunFlags& flags, const DesignFlags& designFlags,
                          LoadedCalibration* loaded, std::string* error) {
  CalibrationDesign design;
  // DesignFromFlags is handed error for the refusals it makes itself; missing input is a separate
  // outcome, worded here because applying a calibration cannot do without the points.
  switch (DesignFromFlags(flags, designFlags, &design, error)) {
    case DesignRead::kRead:
      break;
    case DesignRead::kRefused:
      return false;
    case DesignRead::kEmptyInput:
      *error = Tr("the calibration's flags need both --Lonlatpoints and --GAUSSpoints");
      return false;
  }
  // As with a saved file, the grid has to be open before Calibrate takes the design.
  if (!OpenDesignGeoid(&design, error)) return false;
  CalibrationResult result = Calibrate(std::move(design));
  if (result.refusal) {
    *error = result.refusal->Translated();
    return false;
  }
  if (const std::optional<Message> why = WhyNotApplicable(result)) {
    *error = Msg("the calibration's flags give no calibration to apply: {why}")
                 .With("why", *why)
                 .Translated();
    return false;
  }
  LoadedCalibration done = Loaded(std::move(result));
  // Doubts about how the control points were paired do not stop the run; they are added after any
  // warning about the ellipsoid.
  for (const Message& w : done.result.pairingWarnings) {
    done.warnings.push_back(Msg("warning: {message}").With("message", w).Translated());
  }
  *loaded = std::move(done);
  return true;
}

namespace {

// "site" for "dir/site.json" or "site.flags"; empty for an empty path.
std::string Stem(const std::string& path) {
  // For a path without a slash, npos + 1 is 0 and the whole path is taken; a path ending in a
  // slash gives an empty name.
  std::string name = path.substr(path.find_last_of('/') + 1);
  const std::size_t dot = name.find_last_of('.');
  // Only the last extension goes, so "site.v2.json" gives "site.v2"; a dot in first place is part
  // of the name.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace

// Works on a local result and moves it out at the end, so a refusal at any step leaves the
// caller's source untouched.
bool LoadApplySource(const ApplyOptions& options, ApplySource* source, std::string* error) {
  ApplySource result;
  if (!options.calibration.empty() && options.calibrationFlagsGiven) {
    *error =
        Tr("give the calibration either as --calibration=FILE or as its flags "
           "(--Lonlatpoints, --GAUSSpoints, ...), not both");
    return false;
  }
  GaussKrugerCrs crs;
  if (!options.calibration.empty()) {
    // The code is looked up before the file is read, so an unknown one is refused without the work
    // of rebuilding the calibration.
    if (!options.crs.empty() && !LookUpGaussKrugerCrs(options.crs, &crs, error)) {
      *error = Msg("--crs: {problem}").With("problem", *error).Translated();
      return false;
    }
    if (!CalibrationFromFile(options.calibration, &result.loaded, error, options.design.geoid)) {
      return false;
    }
    if (!options.crs.empty()) {
      // Here the CRS changes nothing in the calibration: the projection stays the loaded one, and
      // any disagreement is a refusal, as the points were fitted in that projection.
      const std::string disagreement = CrsDisagreement(crs, result.loaded.calibration().projection);
      if (!disagreement.empty()) {
        *error = Msg("--crs: {crs} disagrees with the projection of {file}: {disagreement}")
                     .With("crs", CrsTitle(crs))
                     .With("file", FromTerminal(options.calibration))
                     .With("disagreement", disagreement)
                     .Translated();
        return false;
      }
      result.crs = crs;
    }
    result.name = Stem(options.calibration);
  } else if (options.calibrationFlagsGiven) {
    // Works on a copy, as ResolveCrsFlag fills in the projection flags and the options are const.
    // It must run before the flags are loaded, or the fit would use a projection without the CRS.
    RunFlags flags = options.calibrationFlags;
    if (!options.crs.empty()) {
      if (!ResolveCrsFlag(options.crs, options.givenCalibrationFlags, &flags, &crs, error,
                          &options.flagTexts)) {
        return false;
      }
      result.crs = crs;
    }
    if (!CalibrationFromFlags(flags, options.design, &result.loaded, error)) return false;
    // Flags from the command line have no file, so the stem is empty here and the fallback below
    // supplies the name.
    result.name = Stem(options.flagFile);
  } else {
    *error =
        Tr("no calibration: give --calibration=FILE (a calibration file of quorvin-report "
           "--save, or a result document of Quorvin) or the calibration's flags "
           "(--flagfile=site.flags)");
    return false;
  }
  if (result.name.empty()) result.name = "site";
  *source = std::move(result);
  return true;
}

}  // namespace quorvin
