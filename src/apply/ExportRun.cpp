/*
 * Turns a calibration into one text and writes it to the output that the options name, or does the
 * same with the flag lines of a CRS. RunExport checks the option values first, then loads the
 * calibration, settles the site name, builds the text for the chosen kind and writes it last. Each
 * step that fails returns through Refuse, so a refused export has not touched the output file.
 * Notes and warnings go to standard error, which keeps standard output down to the exported text.
 */
#include "apply/ExportRun.h"

#include <cstdio>
#include <string>

#include "apply/CalibrationSource.h"
#include "apply/Exports.h"
#include "apply/OutputEncoding.h"
#include "crs/CrsFlags.h"
#include "driver/CalibrationFlags.h"
#include "results/OutputFile.h"
#include "text/Quoting.h"
#include "text/Terminal.h"
#include "text/TextEncoding.h"
#include "text/Translate.h"

namespace quorvin {

namespace {

void Say(const std::string& line) { PrintLine(stderr, line); }

// Gives the status 1, against 0 for success, so that a caller can print the reason and leave in
// one return statement.
int Refuse(const std::string& message) {
  Say(message);
  return 1;
}

// Puts the flag in front of a builder's message: the flag "--export=wkt" with problem P reads
// "--export=wkt: P".
std::string FlagProblem(const std::string& flag, const std::string& problem) {
  return Msg("{flag}: {problem}").With("flag", flag).With("problem", problem).Translated();
}

// text to the output of options: a file replaced whole, or standard output.
int Write(const ApplyOptions& options, const std::string& text, const char* fileKind) {
  if (options.output.empty() || options.output == "-") {
    // fwrite may only fill the stream's buffer, so a full disk or closed pipe can first show at
    // fflush; both must succeed before 0 is returned.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
      return Refuse(Tr("cannot write standard output"));
    }
    return 0;
  }
  std::string failure;
  std::string warning;
  const bool written = WriteTextFile(options.output, text, &failure, fileKind, &warning);
  // Printed before the result is looked at, so a warning is not lost when the write also fails.
  if (!warning.empty()) Say(warning + InPlaceWindowNote());
  if (!written) return Refuse(failure);
  return 0;
}

}  // namespace

int RunExport(const ApplyOptions& options) {
  // Has no initial value: it may be read only after ParseExportKind has succeeded.
  ExportKind kind;
  std::string problem;
  if (!ParseExportKind(options.exportKind, &kind, &problem)) {
    return Refuse(Msg("--export: {problem}").With("problem", problem).Translated());
  }
  const std::string flag = "--export=" + options.exportKind;
  if (!options.input.empty()) {
    return Refuse(Msg("{flag} writes the calibration and converts no points: --input has no use "
                      "with it")
                      .With("flag", flag)
                      .Translated());
  }
  Decimals decimals;
  // Parsed for every kind although only the CSV uses it, so a malformed --decimals is refused with
  // the other kinds too.
  if (!ParseDecimals(options.decimals, &decimals, &problem)) {
    return Refuse(Msg("--decimals: {problem}").With("problem", problem).Translated());
  }
  OutputEncoding encoding = OutputEncoding::kUtf8;
  if (!ParseOutputEncoding(options.encoding, &encoding, &problem)) {
    return Refuse(Msg("--encoding: {problem}").With("problem", problem).Translated());
  }
  // PROJ, WKT and GeoJSON text is UTF-8 by its own rules.
  if (encoding != OutputEncoding::kUtf8 && kind != ExportKind::kCsv) {
    return Refuse(Msg("--encoding={encoding} applies to the converted points and to "
                      "--export=csv; {flag} is always UTF-8")
                      .With("encoding", options.encoding)
                      .With("flag", flag)
                      .Translated());
  }
  ApplySource source;
  // Comes after the option checks, so a mistyped option is reported without reading or computing a
  // calibration.
  if (!LoadApplySource(options, &source, &problem)) return Refuse(problem);
  const LoadedCalibration& loaded = source.loaded;
  const Calibration& calibration = loaded.calibration();
  // Said before the text is built, so they appear even when the export itself is then refused.
  for (const std::string& warning : loaded.warnings) Say(warning);
  // The site grid's name, read in the terminal's character set and mended
  // to UTF-8 as point names are (a GBK file name in a UTF-8 terminal gives
  // GB18030 bytes).
  const Message whose =
      options.name.empty() ? Msg("the calibration's file name") : Verbatim("--name");
  NameRepair repair = NameRepair::kNone;
  // --name wins; without it the name is the source's, for example "site" for dir/site.json. repair
  // records what was done to the bytes, and the message below quotes the mended name, not the
  // original.
  const std::string name =
      RepairedUtf8(FromTerminal(options.name.empty() ? source.name : options.name), &repair);
  if (repair == NameRepair::kFromGb18030) {
    Say(Msg("note: {whose} is not UTF-8; read as GB18030 it is {name}")
            .With("whose", whose)
            .With("name", JsonQuoted(name))
            .Translated());
  } else if (repair == NameRepair::kReplaced) {
    Say(Msg("warning: {whose} is not UTF-8; the bytes that are not have become U+FFFD: {name}")
            .With("whose", whose)
            .With("name", JsonQuoted(name))
            .Translated());
  }

  std::string text;
  // Each case either fills text or returns, so the write after the switch gets a finished export.
  switch (kind) {
    case ExportKind::kProj:
      if (!ProjPipeline(calibration, &text, &problem)) return Refuse(FlagProblem(flag, problem));
      if (!calibration.similarity) {
        Say(
            Tr("note: the calibration has no horizontal fit: the pipeline ends on the "
               "projection's grid"));
      }
      if (!calibration.HasHeightModel()) {
        Say(
            Tr("note: the calibration has no height fit: the pipeline passes heights through "
               "unchanged"));
      }
      break;
    case ExportKind::kWkt: {
      WktNames names;
      names.site = name;
      names.version = kVersion;
      // Set only when --crs was given; otherwise baseName and baseCode keep the defaults of
      // WktNames.
      if (source.crs) {
        names.baseName = source.crs->name;
        names.baseCode = source.crs->code;
      }
      if (!WktCrs(calibration, names, &text, &problem)) return Refuse(FlagProblem(flag, problem));
      // The geoid is tested first so that a calibration with both a geoid and a height model gets
      // one note covering both, not two.
      if (calibration.geoid) {
        Say(calibration.HasHeightModel()
                ? Tr("note: the WKT CRS is horizontal: the calibration's geoid and height model "
                     "are not part of it (--export=proj carries them)")
                : Tr("note: the WKT CRS is horizontal: the calibration's geoid is not part of it "
                     "(--export=proj carries it)"));
      } else if (calibration.HasHeightModel()) {
        Say(
            Tr("note: the WKT CRS is horizontal: the calibration's height model is not part of "
               "it (--export=proj carries the inclined plane or the height shift)"));
      }
      break;
    }
    case ExportKind::kGeoJson:
    case ExportKind::kCsv: {
      const std::vector<ControlPointRow> rows = ControlPointRows(loaded.result);
      // Refused here because a table without rows would otherwise be written as a successful
      // export.
      if (rows.empty()) {
        return Refuse(Msg("{flag}: the calibration has no control points to export (its lists "
                          "do not pair)")
                          .With("flag", flag)
                          .Translated());
      }
      if (kind == ExportKind::kCsv) {
        text = ResidualCsv(rows, decimals);
        EncodeLines(encoding, false, true, &text);
        // The order matters: OutputStart is given the text already encoded, and what it returns
        // goes in front without passing through EncodeLines itself.
        text = OutputStart(encoding, text) + text;
      } else {
        bool replaced = false;
        text = ControlPointsGeoJson(rows, name, calibration.projection, &replaced);
        // The note depends on the projection having a datum code; without one nothing is said
        // about a "crs" member.
        if (const std::optional<int> code = GeoJsonDatumCode(calibration.projection)) {
          Say(Msg("note: the GeoJSON names its datum, EPSG:{code}, in a \"crs\" member, which "
                  "GDAL and QGIS read; readers that keep strictly to RFC 7946 take its "
                  "coordinates for WGS 84 ones")
                  .With("code", std::to_string(*code))
                  .Translated());
        }
        if (replaced) {
          Say(
              Tr("warning: names that are not UTF-8 are written with U+FFFD in place of their "
                 "bad bytes"));
        }
      }
      break;
    }
  }
  return Write(options, text, N_("export file"));
}

// Needs no calibration: the CRS is looked up and its flag lines are written through the same Write
// as the exports, so the output option and the 0 or 1 result work alike.
int RunFlagsFor(const ApplyOptions& options) {
  GaussKrugerCrs crs;
  std::string problem;
  if (!LookUpGaussKrugerCrs(options.flagsFor, &crs, &problem)) {
    return Refuse(Msg("--flags-for: {problem}").With("problem", problem).Translated());
  }
  return Write(options, CrsFlagLines(crs), N_("flag file"));
}

}  // namespace quorvin
