// quorvin-report --workbench: the report page becomes the workbench, opened
// on the design the flags give.
#ifndef QUORVIN_REPORT_WORKBENCH_WORKBENCHREPORT_H_
#define QUORVIN_REPORT_WORKBENCH_WORKBENCHREPORT_H_

#include <string>
#include <vector>

#include "report/ReportRun.h"

namespace quorvin {

// Makes the run write the workbench page in place of the static report:
// the page (WorkbenchPageFor) opened on the design as read, with the
// choices of flags->design, those that differ from their defaults counted
// as given, and the command of arguments (the program's argv) without the
// choice flags and --workbench, the program named quorvin-report. In a
// build without the page it says so once on standard error
// (kNoWorkbenchNote) and leaves the run to write the static report.
void OpenWorkbench(const std::vector<std::string>& arguments, ReportFlags* flags);

}  // namespace quorvin

#endif  // QUORVIN_REPORT_WORKBENCH_WORKBENCHREPORT_H_
