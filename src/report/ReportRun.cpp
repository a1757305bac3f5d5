#include "report/ReportRun.h"

#include <cstdio>
#include <vector>

#include "calibration/CalibrationFile.h"
#include "text/TextEncoding.h"
#include "report/CalibrationReview.h"
#include "report/ReportChoices.h"
#include "report/ReportHtml.h"
#include "report/ReportText.h"
#include "report/ReviewFile.h"
#include "results/OutputFile.h"

namespace quorvin {

namespace {

int Refuse(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message.c_str());
  return kStatusChoiceRefused;
}

// The points of one list: from its flag's text or from its point file.
struct PointSource {
  const std::string& list;      // the list flag's text
  const char* listFlag;         // "--Lonlatpoints"
  const std::string& file;      // the file flag's path
  const char* fileFlag;         // "--geodetic-file"
  const std::string& columns;   // the file's column list
  PointKind kind;
};

bool ReadPoints(const PointSource& source, std::vector<ControlPoint>* points,
                std::string* error) {
  if (source.file.empty()) {
    *points = ParseControlPoints(source.list);
    return true;
  }
  std::vector<std::string> warnings;
  const bool read = ReadControlPointFile(source.file, source.kind, source.columns,
                                         source.fileFlag, points, error, &warnings);
  for (const std::string& warning : warnings) std::fprintf(stderr, "%s\n", warning.c_str());
  return read;
}

}  // namespace

int RunReport(const ReportFlags& flags) {
  // The choices first: nothing is read before they are all good.
  std::string problem;
  ReviewSettings settings = SettingsFromFlags(flags.calibration, flags.htol, flags.vtol);
  settings.gates.maxScalePpm = flags.maxScalePpm;
  settings.gates.maxSlopePpm = flags.maxSlopePpm;
  std::vector<UseEntry> useEntries;
  Pairing pairing = Pairing::kPosition;
  if (!ParseModelChoice(flags.horizontalModel, true, &settings.horizontal, &problem) ||
      !ParseModelChoice(flags.heightModel, false, &settings.height, &problem) ||
      !ParsePairing(flags.pairing, &pairing, &problem) ||
      !ParseUseList(flags.use, &useEntries, &problem)) {
    return Refuse(problem);
  }
  const PointSource geodetic{flags.calibration.Lonlatpoints, "--Lonlatpoints",
                             flags.geodeticFile,             "--geodetic-file",
                             flags.geodeticColumns,          PointKind::kGeodetic};
  const PointSource local{flags.calibration.GAUSSpoints, "--GAUSSpoints", flags.localFile,
                          "--local-file",                flags.localColumns, PointKind::kGrid};
  for (const PointSource* source : {&geodetic, &local}) {
    if (!source->file.empty() && !source->list.empty()) {
      return Refuse(std::string("give the ") +
                    (source == &geodetic ? "geodetic" : "local") + " points either as " +
                    source->listFlag + " or as " + source->fileFlag +
                    ", not both (an empty " + source->listFlag +
                    "= on the command line clears a flag file's list)");
    }
  }
  if ((geodetic.file.empty() && geodetic.list.empty()) ||
      (local.file.empty() && local.list.empty())) {
    // A list is empty and no file replaces it: the calibration run's own
    // refusal (one of its two list texts is empty, so it refuses).
    PreparedRun unused;
    PrepareRun(flags.calibration, &unused);
    return kStatusEmptyInput;
  }

  std::vector<ControlPoint> lonlat, gauss;
  if (!ReadPoints(geodetic, &lonlat, &problem) || !ReadPoints(local, &gauss, &problem)) {
    return Refuse(problem);
  }

  // The calibration run's preparation, with its warnings about the input
  // (names are mended to UTF-8 there). Its warning that lists of unequal
  // length do not pair by position is for lists given as lists and paired
  // so; otherwise the report's own notes say what pairs.
  RunFlags preparation = flags.calibration;
  if (pairing == Pairing::kName || !flags.geodeticFile.empty() || !flags.localFile.empty()) {
    preparation.planefitdefine.clear();
    preparation.altfitdefine.clear();
  }
  PreparedRun run;
  PrepareParsedRun(preparation, std::move(lonlat), std::move(gauss), &run);

  std::vector<std::string> pairingWarnings;
  if (pairing == Pairing::kName) {
    NamePairing paired;
    if (!PairByName(run.lonlat, run.gauss, &paired, &problem)) return Refuse(problem);
    PreparedRun byName;
    byName.ellipsoidparam = run.ellipsoidparam;
    byName.projection = run.projection;
    for (std::size_t k = 0; k < paired.geodetic.size(); ++k) {
      byName.lonlat.push_back(std::move(run.lonlat[paired.geodetic[k]]));
      byName.projected.push_back(std::move(run.projected[paired.geodetic[k]]));
      byName.gauss.push_back(std::move(run.gauss[paired.local[k]]));
    }
    run = std::move(byName);
    pairingWarnings = std::move(paired.warnings);
  }

  // Names given in --use are compared with the names as mended.
  for (UseEntry& entry : useEntries) entry.name = RepairedUtf8(entry.name);
  std::vector<std::string> geodeticNames, localNames;
  for (const ControlPoint& p : run.lonlat) geodeticNames.push_back(p.name);
  for (const ControlPoint& p : run.gauss) localNames.push_back(p.name);
  if (!ResolveUse(useEntries, geodeticNames, localNames, &settings.use, &problem)) {
    return Refuse(problem);
  }

  CalibrationReview review = AnalyseCalibration(run, settings);
  review.warnings.insert(review.warnings.begin(), pairingWarnings.begin(),
                         pairingWarnings.end());

  // A page or calibration that goes to standard output keeps it to itself:
  // the summary then goes to standard error.
  FILE* summaryStream = DescriptorNamedBy(flags.report) == 1 ||
                                (!flags.save.empty() && DescriptorNamedBy(flags.save) == 1)
                            ? stderr
                            : stdout;
  std::fflush(stdout);
  std::vector<std::string> failures;
  std::string failure;
  std::string warning;
  const bool written =
      WriteTextFile(flags.report, ReportHtml(review), &failure, "report file", &warning);
  if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
  if (!written) failures.push_back(failure);

  bool saved = false;
  bool notSaved = false;
  if (!flags.save.empty()) {
    if (const std::optional<std::string> why = WhyNotSaved(review)) {
      failures.push_back("calibration not saved to \"" + flags.save + "\": " + *why);
      notSaved = true;
    } else {
      const std::string text = CalibrationFileText(
          SavedFromReview(review, run, "quorvin-report", kVersion));
      warning.clear();
      saved = WriteTextFile(flags.save, text, &failure, "calibration file", &warning);
      if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
      if (!saved) {
        failures.push_back(failure);
        notSaved = true;
      }
    }
  }

  std::string summary = SummaryText(review, written ? flags.report : std::string());
  if (saved) summary += "saved: " + flags.save + "\n";
  std::fputs(summary.c_str(), summaryStream);
  for (const std::string& f : failures) std::fprintf(stderr, "%s\n", f.c_str());

  if (!written) return kStatusFileNotWritten;
  if (AnyFitFailed(review)) return kStatusFitFailed;
  if (notSaved) return kStatusFileNotWritten;
  return AnyGateFailed(review) ? kStatusGateFailed : kStatusOk;
}

}  // namespace quorvin
