#include "apply/ExportRun.h"

#include <cstdio>
#include <string>

#include "apply/CalibrationSource.h"
#include "apply/Exports.h"
#include "crs/CrsFlags.h"
#include "driver/CalibrationFlags.h"
#include "results/OutputFile.h"
#include "text/Quoting.h"
#include "text/TextEncoding.h"

namespace quorvin {

namespace {

void Say(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

int Refuse(const std::string& message) {
  Say(message);
  return 1;
}

// text to the output of options: a file replaced whole, or standard output.
int Write(const ApplyOptions& options, const std::string& text, const char* fileKind) {
  if (options.output.empty() || options.output == "-") {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
      return Refuse("cannot write standard output");
    }
    return 0;
  }
  std::string failure;
  std::string warning;
  const bool written = WriteTextFile(options.output, text, &failure, fileKind, &warning);
  if (!warning.empty()) Say(warning + InPlaceWindowNote());
  if (!written) return Refuse(failure);
  return 0;
}

}  // namespace

int RunExport(const ApplyOptions& options) {
  ExportKind kind;
  std::string problem;
  if (!ParseExportKind(options.exportKind, &kind, &problem)) {
    return Refuse("--export: " + problem);
  }
  const std::string flag = "--export=" + options.exportKind;
  if (!options.input.empty()) {
    return Refuse(flag + " writes the calibration and converts no points: --input has no use "
                  "with it");
  }
  Decimals decimals;
  if (!ParseDecimals(options.decimals, &decimals, &problem)) {
    return Refuse("--decimals: " + problem);
  }
  ApplySource source;
  if (!LoadApplySource(options, &source, &problem)) return Refuse(problem);
  const LoadedCalibration& loaded = source.loaded;
  const Calibration& calibration = loaded.calibration();
  for (const std::string& warning : loaded.warnings) Say(warning);
  // The site grid's name, mended to UTF-8 as point names are (a GBK
  // terminal or file name gives GB18030 bytes).
  const char* const whose = options.name.empty() ? "the calibration's file name" : "--name";
  NameRepair repair = NameRepair::kNone;
  const std::string name =
      RepairedUtf8(options.name.empty() ? source.name : options.name, &repair);
  if (repair == NameRepair::kFromGb18030) {
    Say(std::string("note: ") + whose + " is not UTF-8; read as GB18030 it is " +
        JsonQuoted(name));
  } else if (repair == NameRepair::kReplaced) {
    Say(std::string("warning: ") + whose + " is not UTF-8; the bytes that are not have become "
        "U+FFFD: " + JsonQuoted(name));
  }

  std::string text;
  switch (kind) {
    case ExportKind::kProj:
      if (!ProjPipeline(calibration, &text, &problem)) return Refuse(flag + ": " + problem);
      if (!calibration.similarity) {
        Say("note: the calibration has no horizontal fit: the pipeline ends on the "
            "projection's grid");
      }
      if (!calibration.HasHeightModel()) {
        Say("note: the calibration has no height fit: the pipeline passes heights through "
            "unchanged");
      }
      break;
    case ExportKind::kWkt: {
      WktNames names;
      names.site = name;
      names.version = kVersion;
      if (source.crs) {
        names.baseName = source.crs->name;
        names.baseCode = source.crs->code;
      }
      if (!WktCrs(calibration, names, &text, &problem)) return Refuse(flag + ": " + problem);
      if (calibration.geoid) {
        Say("note: the WKT CRS is horizontal: the calibration's geoid" +
            std::string(calibration.HasHeightModel()
                            ? " and height model are not part of it (--export=proj carries them)"
                            : " is not part of it (--export=proj carries it)"));
      } else if (calibration.HasHeightModel()) {
        Say("note: the WKT CRS is horizontal: the calibration's height model is not part of "
            "it (--export=proj carries the inclined plane or the height shift)");
      }
      break;
    }
    case ExportKind::kGeoJson:
    case ExportKind::kCsv: {
      const std::vector<ControlPointRow> rows = ControlPointRows(loaded.result);
      if (rows.empty()) {
        return Refuse(flag + ": the calibration has no control points to export (its lists "
                      "do not pair)");
      }
      if (kind == ExportKind::kCsv) {
        text = ResidualCsv(rows, decimals);
      } else {
        bool replaced = false;
        text = ControlPointsGeoJson(rows, name, calibration.projection, &replaced);
        if (const std::optional<int> code = GeoJsonDatumCode(calibration.projection)) {
          Say("note: the GeoJSON names its datum, EPSG:" + std::to_string(*code) +
              ", in a \"crs\" member, which GDAL and QGIS read; readers that keep strictly "
              "to RFC 7946 take its coordinates for WGS 84 ones");
        }
        if (replaced) {
          Say("warning: names that are not UTF-8 are written with U+FFFD in place of their "
              "bad bytes");
        }
      }
      break;
    }
  }
  return Write(options, text, "export file");
}

int RunFlagsFor(const ApplyOptions& options) {
  GaussKrugerCrs crs;
  std::string problem;
  if (!LookUpGaussKrugerCrs(options.flagsFor, &crs, &problem)) {
    return Refuse("--flags-for: " + problem);
  }
  return Write(options, CrsFlagLines(crs), "flag file");
}

}  // namespace quorvin
