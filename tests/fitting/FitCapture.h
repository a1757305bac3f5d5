// Runs one fit on a site with standard output and standard error captured,
// and splits what it printed into lines.
#ifndef QUORVIN_TESTS_FITTING_FITCAPTURE_H_
#define QUORVIN_TESTS_FITTING_FITCAPTURE_H_

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SyntheticSites.h"
#include "points/ControlPoints.h"

namespace quorvin {

struct FitOutcome {
  std::string out;                 // everything written to standard output
  std::string err;                 // everything written to standard error
  std::vector<std::string> lines;  // out split after each "\n" (kept)
  std::string text;                // the parameter text the fit filled
  std::vector<OutputRecord> records;
};

using FitOperation = void (*)(const std::vector<ControlPoint>&,
                              const std::vector<ControlPoint>&,
                              std::vector<OutputRecord>&, const std::string&,
                              std::string*);

inline std::vector<std::string> SplitLines(const std::string& out) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < out.size()) {
    const std::string::size_type end = out.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(out.substr(start));
      break;
    }
    lines.push_back(out.substr(start, end + 1 - start));
    start = end + 1;
  }
  return lines;
}

// Runs fit on records (one default record per projected point unless given).
inline FitOutcome RunCaptured(FitOperation fit,
                              const std::vector<ControlPoint>& projected,
                              const std::vector<ControlPoint>& gauss,
                              const std::string& selector,
                              std::vector<OutputRecord> records = {}) {
  if (records.empty()) records.resize(projected.size());
  FitOutcome outcome;
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  fit(projected, gauss, records, selector, &outcome.text);
  std::fflush(stdout);
  outcome.err = testing::internal::GetCapturedStderr();
  outcome.out = testing::internal::GetCapturedStdout();
  outcome.lines = SplitLines(outcome.out);
  outcome.records = records;
  return outcome;
}

// Records as the record-building pass leaves them: geodetic values only.
inline std::vector<OutputRecord> BuiltRecords(const Site& site) {
  std::vector<OutputRecord> records(site.projected.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i].lon = 116.0 + i * 0.001;
    records[i].lat = 39.0;
    records[i].alt = site.projected[i].z;
    records[i].llaname = site.projected[i].name;
  }
  return records;
}

inline FitOutcome RunCaptured(FitOperation fit, const Site& site,
                              const std::string& selector) {
  return RunCaptured(fit, site.projected, site.gauss, selector,
                     BuiltRecords(site));
}

// The iteration count of a brief report line, or -1.
inline int ReportedIterations(const std::string& reportLine) {
  const std::string key = "Iterations: ";
  const std::string::size_type at = reportLine.find(key);
  if (at == std::string::npos) return -1;
  return std::atoi(reportLine.c_str() + at + key.size());
}

}  // namespace quorvin

#endif  // QUORVIN_TESTS_FITTING_FITCAPTURE_H_
