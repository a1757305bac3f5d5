/*
 * Takes one report run from its flags to an exit status: the page's language is settled, the
 * design read, its geoid grid opened and the calibration computed, then the page, the calibration
 * file and the summary are written in that order. Refusals come before the page is opened, so a
 * refused run leaves both output files alone. After that point a failure no longer ends the run:
 * it is added to a list, printed after the summary, and the status is picked at the end by a fixed
 * precedence.
 */
#include "report/ReportRun.h"

#include <cstdio>
#include <vector>

#include "calibration/CalibrationFile.h"
#include "report/ReportHtml.h"
#include "report/ReportText.h"
#include "results/OutputFile.h"
#include "text/Quoting.h"
#include "text/Terminal.h"
#include "text/Translate.h"

namespace quorvin {

namespace {

int Refuse(const std::string& message) {
  // Text already buffered for standard output goes out first, so the refusal follows it when both
  // streams share a terminal.
  std::fflush(stdout);
  PrintLine(stderr, message);
  return kStatusChoiceRefused;
}

}  // namespace

bool ChoosePageLanguage(const std::string& flag, PageLanguage* language, std::string* problem,
                        std::string* warning) {
  std::string chosen = flag;
  if (flag.empty()) {
    // Only the first two characters count: messages in "zh_CN" give the Chinese page, and an empty
    // or one-letter language compares unequal and gives English.
    chosen = MessagesLanguage().compare(0, 2, "zh") == 0 ? "zh" : "en";
  } else if (flag != "zh" && flag != "en") {
    *problem = Msg("--language: {value} is neither zh (Chinese) nor en (English)")
                   .With("value", JsonQuoted(flag))
                   .Translated();
    return false;
  }
  *language = PageLanguage();
  if (chosen == "en") return true;
  const std::string path = LocaleDirectory() + "/zh_CN/LC_MESSAGES/" + kTextDomain + ".mo";
  std::string why;
  Catalogue words;
  if (!Catalogue::Load(path, &words, &why)) {
    *warning = Msg("warning: the report page is in English: the Chinese catalogue cannot be "
                   "read ({why})")
                   .With("why", FromTerminal(why))
                   .Translated();
    return true;
  }
  // Set only once the catalogue has loaded, so a page in English words never carries the Chinese
  // tag.
  language->words = words;
  language->tag = "zh-CN";
  return true;
}

std::optional<std::string> WhyNotSaved(const CalibrationResult& result) {
  // A failed fit is named before one that did not run, and only the first reason is given: when
  // both fits failed, the horizontal one's.
  const std::vector<std::string> failures = FitFailures(result, Catalogue::Process());
  if (!failures.empty()) return failures.front();
  if (HorizontalModel(result.design) && !result.horizontal.ran) {
    return std::string(Tr("the horizontal fit did not run"));
  }
  if (HeightModel(result.design) && !result.height.ran) {
    return std::string(Tr("the height fit did not run"));
  }
  return std::nullopt;
}

int RunReport(ReportFlags flags) {
  PageLanguage language;
  std::string problem;
  std::string warning;
  if (!ChoosePageLanguage(flags.language, &language, &problem, &warning)) return Refuse(problem);
  CalibrationDesign design;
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
    return Refuse(
        Tr("--workbench: the workbench calibrates in the browser, which cannot read "
           "the geoid grid of --geoid; run without --workbench for the report with "
           "the geoid"));
  }
  if (design.geoid) {
    // Calling an unset std::function throws, so this test has to come before the call below.
    if (!flags.openGeoid)
      return Refuse(Tr("--geoid: this build of the report reads no geoid grids"));
    if (!flags.openGeoid(&design, &problem)) return Refuse(problem);
  }
  CalibrationDesign asRead;
  // Calibrate takes the design by move, so the page builder's copy has to be made now. From the
  // move on, the code reads result.design and not design.
  if (flags.page) asRead = design;
  // The list texts are parsed: released, so that a long list is held once.
  std::string().swap(flags.calibration.GAUSSpoints);
  std::string().swap(flags.calibration.Lonlatpoints);
  const CalibrationResult result = Calibrate(std::move(design));
  if (result.refusal) return Refuse(result.refusal->Translated());
  // The language warning is held until the last refusal is past, so a refused run does not print
  // it.
  if (!warning.empty()) PrintLine(stderr, warning);

  // A page or calibration that goes to standard output keeps it to itself:
  // the summary then goes to standard error.
  FILE* summaryStream = DescriptorNamedBy(flags.report) == 1 ||
                                (!flags.save.empty() && DescriptorNamedBy(flags.save) == 1)
                            ? stderr
                            : stdout;
  std::fflush(stdout);
  std::vector<std::string> failures;
  std::string failure;
  warning.clear();
  // The page goes to its file as it is made where the file takes it so (a
  // temporary file beside it, flushed and renamed at the end); otherwise,
  // and for the workbench, it is made whole first.
  FileReplacement page;
  bool written = page.Open(flags.report, &failure, N_("report file"), &warning);
  if (written && !flags.page && page.WritesAsItGoes()) {
    // Commit runs only after the whole page was accepted; a write that fails skips it and leaves
    // its reason in failure.
    written =
        WriteReportHtml(
            result,
            [&](const char* data, std::size_t size) { return page.Write(data, size, &failure); },
            language) &&
        page.Commit(&failure, &warning);
  } else if (written) {
    const std::string html =
        flags.page ? flags.page(asRead, result, language) : ReportHtml(result, language);
    written = page.CommitWith(html.data(), html.size(), &failure, &warning);
  }
  if (!warning.empty()) PrintLine(stderr, warning);
  if (!written) failures.push_back(failure);

  bool saved = false;
  bool notSaved = false;
  if (!flags.save.empty()) {
    // Saving does not depend on the page: it is tried even when written is false, and each output
    // adds its own line to failures.
    if (const std::optional<std::string> why = WhyNotSaved(result)) {
      failures.push_back(Msg("calibration not saved to \"{file}\": {why}")
                             .With("file", FromTerminal(flags.save))
                             .With("why", *why)
                             .Translated());
      notSaved = true;
    } else {
      const std::string text = CalibrationFileText(result, "quorvin-report", kVersion);
      warning.clear();
      saved = WriteTextFile(flags.save, text, &failure, N_("calibration file"), &warning);
      if (!warning.empty()) PrintLine(stderr, warning);
      if (!saved) {
        failures.push_back(failure);
        notSaved = true;
      }
    }
  }

  std::string summary =
      SummaryText(result, written ? flags.report : std::string(), Catalogue::Process());
  if (saved) {
    summary += Msg("saved: {path}").With("path", FromTerminal(flags.save)).Translated() + "\n";
  }
  PrintText(summaryStream, summary);
  for (const std::string& f : failures) PrintLine(stderr, f);

  // The order is the precedence. A failed fit with a save path given also sets notSaved, yet the
  // run returns kStatusFitFailed, because the fits are tested before notSaved; a failed gate
  // counts only when nothing else went wrong.
  if (!written) return kStatusFileNotWritten;
  if (AnyFitFailed(result)) return kStatusFitFailed;
  // A fit asked for that could not run, for lists that do not pair.
  const bool asked = HorizontalModel(result.design) || HeightModel(result.design);
  if (asked && !result.listsPair) return kStatusFitFailed;
  if (notSaved) return kStatusFileNotWritten;
  return AnyGateFailed(result) ? kStatusGateFailed : kStatusOk;
}

}  // namespace quorvin
