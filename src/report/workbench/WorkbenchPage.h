// The workbench page that quorvin-report writes with --workbench: the page
// built with the WebAssembly core (src/report/workbench/page/, docs/workbench.md),
// carried inside the program, opened on a design.
#ifndef QUORVIN_REPORT_WORKBENCH_WORKBENCHPAGE_H_
#define QUORVIN_REPORT_WORKBENCH_WORKBENCHPAGE_H_

#include <string>

#include "report/workbench/WorkbenchDesign.h"
#include "text/Translate.h"

namespace quorvin {

// Whether this build carries the page: it is built where emscripten was
// found (QUORVIN_BUILD_WORKBENCH).
bool WorkbenchPageBuilt();

// The page as built, without a design (the installed workbench.html); empty
// when the build has none.
std::string WorkbenchPageText();

// The page opened on design: the design's document (WorkbenchDesignJson)
// in the page's design element, with every '<' written \u003c so that no
// text of it can end the element, and, when language is given (a language
// tag: "en", "zh-CN"), the page set to open in it (the html element's
// data-language, its primary subtag) unless its reader chose another on the
// page. Empty when the build has no page.
std::string WorkbenchPageFor(const WorkbenchDesign& design, const std::string& language = "");

// The line quorvin-report says (once, on standard error) when --workbench
// is asked of a build without the page.
// (English; the program says it in the locale's language, Translate.h.)
constexpr const char kNoWorkbenchNote[] =
    N_("note: this quorvin-report was built without emscripten, so it has no workbench: "
       "--workbench writes the static report page");

}  // namespace quorvin

#endif  // QUORVIN_REPORT_WORKBENCH_WORKBENCHPAGE_H_
