// The calibration report as one self-contained HTML page: summary, gates,
// suspects, the refit without them and per-point tables, and the plan of
// the control points (ReportPlan.h). Nothing is fetched from the network;
// the page is also well-formed XML, so strict parsers read it.
#ifndef QUORVIN_REPORT_REPORTHTML_H_
#define QUORVIN_REPORT_REPORTHTML_H_

#include <cstddef>
#include <string>

#include "calibration/Calibrate.h"
#include "report/PageText.h"
#include "text/Translate.h"

namespace quorvin {

// bytes as HTML text: & < > " ' as character references; valid UTF-8 passes
// through, and every byte that is not part of a printable UTF-8 character
// (control characters, stray or truncated sequences) reads "\xNN".
std::string HtmlText(const std::string& bytes);
// The same text, appended to *html.
void AppendHtmlText(const std::string& bytes, std::string* html);

// The language of a page: its words (a catalogue; English by default) and
// the page's lang attribute ("en", "zh-CN"). A page in a language other than
// English also names the fonts that show Chinese.
struct PageLanguage {
  Catalogue words;
  std::string tag = "en";
};

// The whole report page.
std::string ReportHtml(const CalibrationResult& check, const PageLanguage& language = {});

// The same page handed to put in pieces of about a megabyte as it is made;
// false when put refused a piece (the page is then incomplete).
bool WriteReportHtml(const CalibrationResult& check, const PageText::Put& put,
                     const PageLanguage& language = {});

// The page's parts between its introduction and its point table, as HTML in
// the page's order, each empty where the page has none (the workbench shows
// them one by one, beside its own table and plan), in the catalogue's words.
struct ReportSections {
  std::string warnings;  // the diagnoses, failures, warnings and unusable points
  std::string notes;     // the models chosen, why a fit or a check did not run
  std::string summary;   // the summary table (its heading is the page's)
  std::string gates;     // heading, words and table; empty when no fit ran
  std::string suspects;  // heading and the suspects, or why there are none
  std::string refit;     // heading and the refit without the suspects, or empty
  // Heading and the height fit with the geoid beside it without, or empty
  // (no geoid, or no height fit).
  std::string geoid;
};
ReportSections ReportPageSections(const CalibrationResult& check,
                                  const Catalogue& words = Catalogue());

// The point table's header row, and the row of point i (from 0), each a
// "<tr>" line: the table of the page is its header and every point's row.
std::string PointTableHead(const CalibrationResult& check, const Catalogue& words = Catalogue());
std::string PointTableRow(const CalibrationResult& check, std::size_t point,
                          const Catalogue& words = Catalogue());

}  // namespace quorvin

#endif  // QUORVIN_REPORT_REPORTHTML_H_
