#include "report/ReportRun.h"

#include <cstdio>
#include <vector>

#include "calibration/CalibrationFile.h"
#include "report/ReportHtml.h"
#include "report/ReportText.h"
#include "results/OutputFile.h"

namespace quorvin {

namespace {

int Refuse(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message.c_str());
  return kStatusChoiceRefused;
}

}  // namespace

std::optional<std::string> WhyNotSaved(const CalibrationResult& result) {
  const std::vector<std::string> failures = FitFailures(result);
  if (!failures.empty()) return failures.front();
  const struct {
    const char* label;
    std::optional<FitModel> model;
    const ComponentResult& c;
  } components[] = {{"horizontal", HorizontalModel(result.design), result.horizontal},
                    {"height", HeightModel(result.design), result.height}};
  for (const auto& component : components) {
    if (component.model && !component.c.ran) {
      return std::string("the ") + component.label + " fit did not run";
    }
  }
  return std::nullopt;
}

int RunReport(ReportFlags flags) {
  CalibrationDesign design;
  std::string problem;
  switch (DesignFromFlags(flags.calibration, flags.design, &design, &problem)) {
    case DesignRead::kRead:
      break;
    case DesignRead::kRefused:
      return Refuse(problem);
    case DesignRead::kEmptyInput:
      // A list is empty and no file replaces it: the calibration run's own
      // refusal.
      SayEmptyInput();
      return kStatusEmptyInput;
  }
  if (flags.page && design.geoid) {
    // The workbench calibrates again in the browser, which reads no grid.
    return Refuse("--workbench: the workbench calibrates in the browser, which cannot read the "
                  "geoid grid of --geoid; run without --workbench for the report with the geoid");
  }
  if (design.geoid) {
    if (!flags.openGeoid) return Refuse("--geoid: this build of the report reads no geoid grids");
    if (!flags.openGeoid(&design, &problem)) return Refuse(problem);
  }
  CalibrationDesign asRead;
  if (flags.page) asRead = design;
  // The list texts are parsed: released, so that a long list is held once.
  std::string().swap(flags.calibration.GAUSSpoints);
  std::string().swap(flags.calibration.Lonlatpoints);
  const CalibrationResult result = Calibrate(std::move(design));
  if (result.refusal) return Refuse(*result.refusal);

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
  // The page goes to its file as it is made where the file takes it so (a
  // temporary file beside it, flushed and renamed at the end); otherwise,
  // and for the workbench, it is made whole first.
  FileReplacement page;
  bool written = page.Open(flags.report, &failure, "report file", &warning);
  if (written && !flags.page && page.WritesAsItGoes()) {
    written = WriteReportHtml(result,
                              [&](const char* data, std::size_t size) {
                                return page.Write(data, size, &failure);
                              }) &&
              page.Commit(&failure, &warning);
  } else if (written) {
    const std::string html = flags.page ? flags.page(asRead, result) : ReportHtml(result);
    written = page.CommitWith(html.data(), html.size(), &failure, &warning);
  }
  if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
  if (!written) failures.push_back(failure);

  bool saved = false;
  bool notSaved = false;
  if (!flags.save.empty()) {
    if (const std::optional<std::string> why = WhyNotSaved(result)) {
      failures.push_back("calibration not saved to \"" + flags.save + "\": " + *why);
      notSaved = true;
    } else {
      const std::string text = CalibrationFileText(result, "quorvin-report", kVersion);
      warning.clear();
      saved = WriteTextFile(flags.save, text, &failure, "calibration file", &warning);
      if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
      if (!saved) {
        failures.push_back(failure);
        notSaved = true;
      }
    }
  }

  std::string summary = SummaryText(result, written ? flags.report : std::string());
  if (saved) summary += "saved: " + flags.save + "\n";
  std::fputs(summary.c_str(), summaryStream);
  for (const std::string& f : failures) std::fprintf(stderr, "%s\n", f.c_str());

  if (!written) return kStatusFileNotWritten;
  if (AnyFitFailed(result)) return kStatusFitFailed;
  // A fit asked for that could not run, for lists that do not pair.
  const bool asked = HorizontalModel(result.design) || HeightModel(result.design);
  if (asked && !result.listsPair) return kStatusFitFailed;
  if (notSaved) return kStatusFileNotWritten;
  return AnyGateFailed(result) ? kStatusGateFailed : kStatusOk;
}

}  // namespace quorvin
