/*
 * Starts the two programs in a temporary directory and turns what they write into values a test
 * can compare. A Quorvin run takes its flags from a file and leaves its result document beside it,
 * whose path then goes to the record reader. Delimited text is cut into fields, which become
 * doubles one at a time; the formatter goes the other way, from double to text without loss.
 * Nothing is kept between calls but the files in the directory.
 */
#include "ApplyTestSupport.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace quorvin_test {

std::vector<Record> ReadRecords(const std::string& documentPath) {
  rapidjson::Document d;
  const std::string text = ReadFile(documentPath);
  d.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str());
  std::vector<Record> records;
  // A document that does not parse gives an empty vector, the same as one with no records, so a
  // caller has to check the size before it indexes.
  if (d.HasParseError() || !d.IsObject()) return records;
  for (const auto& r : d["records"].GetArray()) {
    Record rec;
    rec.name = r["llaname"].GetString();
    rec.lon = r["lon"].GetDouble();
    rec.lat = r["lat"].GetDouble();
    rec.alt = r["alt"].GetDouble();
    rec.X = r["X"].GetDouble();
    rec.Y = r["Y"].GetDouble();
    rec.Z = r["Z"].GetDouble();
    if (r.HasMember("deltaX")) rec.deltaX = r["deltaX"].GetDouble();
    if (r.HasMember("deltaY")) rec.deltaY = r["deltaY"].GetDouble();
    if (r.HasMember("deltaZ")) rec.deltaZ = r["deltaZ"].GetDouble();
    records.push_back(rec);
  }
  return records;
}

ProgramResult RunQuorvin(const TempDir& dir, const std::vector<std::string>& flags,
                         const std::string& name) {
  std::string file;
  for (const std::string& f : flags) file += f + "\n";
  file += "--output=" + dir.File(name) + "\n";
  WriteFile(dir.File(name + ".flags"), file);
  return RunProgram(QUORVIN_BINARY, {"Quorvin", "--flagfile=" + dir.File(name + ".flags")},
                    dir.path());
}

ProgramResult RunApplyProgram(const TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"quorvin-apply"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(QUORVIN_APPLY_BINARY, argv, dir.path());
}

std::string Exact(double value) {
  char text[64];
  // Seventeen significant digits tell any two doubles apart: 0.1 becomes 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::vector<std::vector<std::string>> SplitLines(const std::string& text, char sep) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = line.find(sep, start);
      // Empty fields are kept: "a,,b" gives a, an empty string and b, and a blank line gives one
      // empty field.
      fields.push_back(
          line.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    lines.push_back(fields);
  }
  return lines;
}

double Number(const std::string& field) { return std::strtod(field.c_str(), nullptr); }

}  // namespace quorvin_test
