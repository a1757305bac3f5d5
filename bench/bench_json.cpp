// What the documents' own JSON reader (text/Json.h) costs against plain
// RapidJSON, which read them before, on a result document of 100,000
// records (some 26 MB, the size of a large site's run), and what reading
// its numbers with std::from_chars costs against strtod_l in the C locale.
// Compare the lines: BM_JsonDocument against BM_RapidJsonFullPrecision (the
// flags the readers used) and BM_RapidJsonDefault; BM_ParseResultDocument
// is the whole reader, records copied out; BM_LooksLikeCalibrationFile the
// scan that tells the two documents apart; BM_FromChars against BM_Strtod.
#include <benchmark/benchmark.h>
#include <locale.h>
#include <rapidjson/document.h>
#include <stdlib.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "results/ParameterText.h"
#include "results/ResultDocument.h"
#include "results/ResultDocumentReader.h"
#include "text/Json.h"

using namespace quorvin;

namespace {

// A result document as a run over `records` points writes it: names,
// coordinates with their input decimals, residuals in full precision.
std::string MakeDocument(int records) {
  std::vector<OutputRecord> r(static_cast<std::size_t>(records));
  for (int i = 0; i < records; ++i) {
    OutputRecord& o = r[static_cast<std::size_t>(i)];
    o.lon = 115.93063518 + 1.3e-7 * i;
    o.lat = 39.00590114 + 0.7e-7 * i;
    o.alt = -3.227 + 1e-3 * (i % 1000);
    o.llaname = "GP" + std::to_string(i);
    o.X = 493991.668 + 0.013 * i;
    o.Y = 4319161.398 + 0.007 * i;
    o.Z = 7.683 + 1e-3 * (i % 997);
    o.gaussname = o.llaname;
    o.deltaX = -0.0002533147926442325 * (1 + i % 13);
    o.deltaY = 0.0016287071630358697 / (1 + i % 7);
    o.deltaZ = 0.0035602694386209778 * (i % 2 ? 1 : -1);
  }
  projectinfo info;
  info.centralMeridian = 116;
  info.ellipsoidName = "CGCS2000";
  info.falseEasting = 500000;
  return BuildResultDocument(r, "{\"planetype\":\"TGO\"}", "{\"verticaltype\":\"TGO\"}",
                             FormatEllipsoidParam(info));
}

const std::string& Document() {
  static const std::string text = MakeDocument(100000);
  return text;
}

void Report(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(Document().size()));
  state.counters["MB"] = static_cast<double>(Document().size()) / 1e6;
}

void BM_JsonDocument(benchmark::State& state) {
  const std::string& text = Document();
  for (auto _ : state) {
    JsonDocument document;
    std::string error;
    if (!document.Parse(text, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(document.Root());
  }
  Report(state);
}
BENCHMARK(BM_JsonDocument)->Unit(benchmark::kMillisecond);

void BM_RapidJsonFullPrecision(benchmark::State& state) {
  const std::string& text = Document();
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
    if (document.HasParseError()) state.SkipWithError("RapidJSON refused the document");
    benchmark::DoNotOptimize(document.IsObject());
  }
  Report(state);
}
BENCHMARK(BM_RapidJsonFullPrecision)->Unit(benchmark::kMillisecond);

void BM_RapidJsonDefault(benchmark::State& state) {
  const std::string& text = Document();
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    if (document.HasParseError()) state.SkipWithError("RapidJSON refused the document");
    benchmark::DoNotOptimize(document.IsObject());
  }
  Report(state);
}
BENCHMARK(BM_RapidJsonDefault)->Unit(benchmark::kMillisecond);

void BM_ParseResultDocument(benchmark::State& state) {
  const std::string& text = Document();
  for (auto _ : state) {
    ResultDocumentContent content;
    std::string error;
    if (!ParseResultDocument(text, &content, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(content.records.data());
  }
  Report(state);
}
BENCHMARK(BM_ParseResultDocument)->Unit(benchmark::kMillisecond);

// How quorvin-apply tells a calibration file from a result document before
// it reads one: a scan of the top level, against the whole parse RapidJSON
// made of it before.
void BM_LooksLikeCalibrationFile(benchmark::State& state) {
  const std::string& text = Document();
  for (auto _ : state) {
    std::string format;
    benchmark::DoNotOptimize(JsonTopLevelString(text, "format", &format));
  }
  Report(state);
}
BENCHMARK(BM_LooksLikeCalibrationFile)->Unit(benchmark::kMillisecond);

// The document's number texts, each ended by a zero byte for strtod.
std::vector<std::string> NumberTexts() {
  std::vector<std::string> numbers;
  const std::string& text = Document();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ':') continue;
    std::size_t end = i + 1;
    while (end < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-' ||
            text[end] == '.' || text[end] == 'e' || text[end] == 'E' || text[end] == '+')) {
      ++end;
    }
    if (end > i + 1) numbers.push_back(text.substr(i + 1, end - i - 1));
  }
  return numbers;
}

void BM_FromChars(benchmark::State& state) {
  const std::vector<std::string> numbers = NumberTexts();
  for (auto _ : state) {
    double sum = 0;
    for (const std::string& n : numbers) {
      double value = 0;
      std::from_chars(n.data(), n.data() + n.size(), value);
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(numbers.size()));
}
BENCHMARK(BM_FromChars)->Unit(benchmark::kMillisecond);

void BM_Strtod(benchmark::State& state) {
  const std::vector<std::string> numbers = NumberTexts();
  const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  for (auto _ : state) {
    double sum = 0;
    for (const std::string& n : numbers) sum += strtod_l(n.c_str(), nullptr, c);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(numbers.size()));
  freelocale(c);
}
BENCHMARK(BM_Strtod)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
