/*
 * Arranges for the run to write the workbench as its page. The choices and the trimmed command
 * line are fixed when OpenWorkbench is called; the design and the language reach the stored
 * function later, when the run asks it for a page.
 */
#include "report/workbench/WorkbenchReport.h"

#include <cstdio>

#include "report/workbench/WorkbenchPage.h"
#include "text/Terminal.h"
#include "text/Translate.h"

namespace quorvin {

namespace {

// Compares values, not what was typed: a flag given with its default value is not listed.
std::vector<std::string> ChangedChoices(const DesignFlags& choices) {
  const DesignFlags defaults;
  std::vector<std::string> changed;
  if (choices.use != defaults.use) changed.push_back("use");
  if (choices.horizontal_model != defaults.horizontal_model) changed.push_back("horizontal_model");
  if (choices.height_model != defaults.height_model) changed.push_back("height_model");
  if (choices.pairing != defaults.pairing) changed.push_back("pairing");
  if (choices.local_unit != defaults.local_unit) changed.push_back("local_unit");
  if (choices.htol != defaults.htol) changed.push_back("htol");
  if (choices.vtol != defaults.vtol) changed.push_back("vtol");
  if (choices.max_scale_ppm != defaults.max_scale_ppm) changed.push_back("max_scale_ppm");
  if (choices.max_slope_ppm != defaults.max_slope_ppm) changed.push_back("max_slope_ppm");
  return changed;
}

}  // namespace

void OpenWorkbench(const std::vector<std::string>& arguments, ReportFlags* flags) {
  if (!WorkbenchPageBuilt()) {
    PrintLine(stderr, Tr(kNoWorkbenchNote));
    return;
  }
  std::vector<std::string> command = WithoutFlags(
      std::vector<std::string>(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end()),
      {"workbench"});
  command.insert(command.begin(), "quorvin-report");
  const DesignFlags choices = flags->design;
  // The captures are copies because this function has returned, and its locals are gone, by the
  // time the page is made. The CalibrationResult goes unused: the page is opened on the design
  // alone.
  flags->page = [choices, command](const CalibrationDesign& design, const CalibrationResult&,
                                   const PageLanguage& language) {
    return WorkbenchPageFor(WorkbenchDesignOf(design, choices, ChangedChoices(choices), command),
                            language.tag);
  };
}

}  // namespace quorvin
