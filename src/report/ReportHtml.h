// The calibration report as one self-contained HTML page: summary, gates,
// suspects, the refit without them and per-point tables, and the plan of
// the control points (ReportPlan.h). Nothing is fetched from the network;
// the page is also well-formed XML, so strict parsers read it.
#ifndef QUORVIN_REPORT_REPORTHTML_H_
#define QUORVIN_REPORT_REPORTHTML_H_

#include <string>

#include "calibration/Calibrate.h"
#include "report/PageText.h"

namespace quorvin {

// bytes as HTML text: & < > " ' as character references; valid UTF-8 passes
// through, and every byte that is not part of a printable UTF-8 character
// (control characters, stray or truncated sequences) reads "\xNN".
std::string HtmlText(const std::string& bytes);
// The same text, appended to *html.
void AppendHtmlText(const std::string& bytes, std::string* html);

// The whole report page.
std::string ReportHtml(const CalibrationResult& check);

// The same page handed to put in pieces of about a megabyte as it is made;
// false when put refused a piece (the page is then incomplete).
bool WriteReportHtml(const CalibrationResult& check, const PageText::Put& put);

}  // namespace quorvin

#endif  // QUORVIN_REPORT_REPORTHTML_H_
