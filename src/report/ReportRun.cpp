#include "report/ReportRun.h"

#include <cstdio>
#include <vector>

#include "calibration/CalibrationFile.h"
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
  return ReadControlPointFile(source.file, source.kind, source.columns, source.fileFlag, points,
                              error);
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
  std::vector<std::string> pairingWarnings;
  if (pairing == Pairing::kName) {
    NamePairing paired;
    if (!PairByName(lonlat, gauss, &paired, &problem)) return Refuse(problem);
    lonlat = std::move(paired.lonlat);
    gauss = std::move(paired.gauss);
    pairingWarnings = std::move(paired.warnings);
  }

  std::vector<std::string> geodeticNames, localNames;
  for (const ControlPoint& p : lonlat) geodeticNames.push_back(p.name);
  for (const ControlPoint& p : gauss) localNames.push_back(p.name);
  if (!ResolveUse(useEntries, geodeticNames, localNames, &settings.use, &problem)) {
    return Refuse(problem);
  }

  PreparedRun run;
  PrepareParsedRun(flags.calibration, lonlat, std::move(gauss), &run);
  CalibrationReview review = AnalyseCalibration(run, settings);
  review.warnings.insert(review.warnings.begin(), pairingWarnings.begin(),
                         pairingWarnings.end());

  std::vector<std::string> failures;
  std::string failure;
  const bool written =
      WriteTextFile(flags.report, ReportHtml(review), &failure, "report file");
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
      saved = WriteTextFile(flags.save, text, &failure, "calibration file");
      if (!saved) {
        failures.push_back(failure);
        notSaved = true;
      }
    }
  }

  std::string summary = SummaryText(review, written ? flags.report : std::string());
  if (saved) summary += "saved: " + flags.save + "\n";
  std::fputs(summary.c_str(), stdout);
  std::fflush(stdout);
  for (const std::string& f : failures) std::fprintf(stderr, "%s\n", f.c_str());

  if (!written) return kStatusFileNotWritten;
  if (AnyFitFailed(review)) return kStatusFitFailed;
  if (notSaved) return kStatusFileNotWritten;
  return AnyGateFailed(review) ? kStatusGateFailed : kStatusOk;
}

}  // namespace quorvin
