// The calibration report as one self-contained HTML page: summary, gates,
// suspects, the refit without them and per-point tables, and the plan of
// the control points (ReportPlan.h). Nothing is fetched from the network;
// the page is also well-formed XML, so strict parsers read it.
#ifndef QUORVIN_REPORT_REPORTHTML_H_
#define QUORVIN_REPORT_REPORTHTML_H_

#include <string>

#include "calibration/Calibrate.h"
#include "text/Translate.h"

namespace quorvin {

// bytes as HTML text: & < > " ' as character references; valid UTF-8 passes
// through, and every byte that is not part of a printable UTF-8 character
// (control characters, stray or truncated sequences) reads "\xNN".
std::string HtmlText(const std::string& bytes);

// The language of a page: its words (a catalogue; English by default) and
// the page's lang attribute ("en", "zh-CN"). A page in a language other than
// English also names the fonts that show Chinese.
struct PageLanguage {
  Catalogue words;
  std::string tag = "en";
};

// The whole report page.
std::string ReportHtml(const CalibrationResult& check, const PageLanguage& language = {});

}  // namespace quorvin

#endif  // QUORVIN_REPORT_REPORTHTML_H_
