// The point-file reader on arbitrary bytes, read the two ways the programs
// read point files: line by line from a stream (PointFileReader, as
// quorvin-report reads its point files) and split into lines in memory
// (LineSplitter and ReadPointLine, as quorvin-apply converts blocks). Both
// must give the same points, bit for bit, on the same lines, and stop at the
// same bad line with the same message; every point is finite, a geodetic
// latitude within 90 degrees. Cut into blocks of whole lines at any size, as
// quorvin-apply streams its input, the text gives the same lines again.
// Wherever the one-pass reader of plain point lines (ReadPlainPointLine, as
// quorvin-apply tries first) takes a line, the general reader reads the same
// point from it, to the bit and with every field at the same place.
//
// The first byte chooses the kind of coordinates, the column list and a
// block size; the rest is the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "points/PointFile.h"
#include "text/FileEncoding.h"

using namespace quorvin;

namespace {

const char* const kColumnLists[] = {
    "name,E,N,H",       "E,N,H",          "name,N,E,H",
    "-,name,E,N,H",     "lon,lat,h,name", "name,lat,lon,h,-,-",
    "h,-,name,lon,lat", "name,E,-,-,N,H",
};

struct Read {
  std::vector<FilePoint> points;
  std::string error;
  std::size_t splitLines = 0;
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What the streaming reader gives.
Read ByStream(const std::string& text, PointKind kind, const PointColumns& columns) {
  Read read;
  std::istringstream in(text);
  PointFileReader reader(in, "f", kind, columns);
  FilePoint point;
  while (reader.Next(&point)) read.points.push_back(point);
  read.error = reader.error();
  const std::vector<std::string> warnings = reader.warnings();
  if (warnings.size() > 1) std::abort();
  read.splitLines = warnings.size();
  return read;
}

// What splitting in memory and reading line by line gives, with the layout
// decided from the first line with data.
Read ByLines(std::string_view text, PointKind kind, const PointColumns& columns) {
  Read read;
  // The file's first line says its encoding, as the stream reader reads it.
  const std::string encoding = UnreadEncoding(text.substr(0, text.find('\n')));
  if (!encoding.empty()) {
    read.error = "cannot read point file \"f\": " + UnreadEncodingRefusal(encoding);
    return read;
  }
  text.remove_prefix(Utf8MarkLength(text));
  PointFileLayout layout;
  layout.kind = kind;
  layout.columns = columns;
  bool layoutKnown = false;
  LineSplitter lines(text);
  std::string_view line, end;
  std::size_t number = 0;
  while (lines.Next(&line, &end)) {
    ++number;
    if (line.find('\r') != std::string_view::npos || line.find('\n') != std::string_view::npos) {
      std::abort();  // a line holds no line end
    }
    const bool first = !layoutKnown && ClassifyLine(line) == LineKind::kPoint;
    if (first) {
      layout.delimiter = DetectDelimiter(line, layout.columns.listed);
      layoutKnown = true;
    }
    PointLine point;
    std::string problem;
    PointLine plain;
    const bool plainRead = !first && ReadPlainPointLine(line, layout, &plain);
    if (!ReadPointLine(line, layout, first, &point, &problem)) {
      if (plainRead) std::abort();  // the general reader refuses what it took
      read.error = "f:" + std::to_string(number) + ": " + problem;
      return read;
    }
    if (plainRead) {
      const auto same = [](FieldSpan a, FieldSpan b) {
        return a.begin == b.begin && a.end == b.end;
      };
      if (plain.kind != point.kind || plain.name != point.name ||
          !SameBits(plain.east, point.east) || !SameBits(plain.north, point.north) ||
          !SameBits(plain.height, point.height) || !same(plain.eastField, point.eastField) ||
          !same(plain.northField, point.northField) ||
          !same(plain.heightField, point.heightField) ||
          plain.commaDecimals != point.commaDecimals || plain.splitField != point.splitField ||
          plain.splitEnd != point.splitEnd) {
        std::abort();
      }
    }
    if (point.kind != LineKind::kPoint) continue;
    if (point.splitField >= 0) {
      if (point.splitField != columns.east && point.splitField != columns.north &&
          point.splitField != columns.height) {
        std::abort();
      }
      if (SplitNumberPhrase(line, point, layout).empty()) std::abort();
      read.splitLines = 1;
    }
    FilePoint p;
    p.name = std::string(point.name);
    p.east = point.east;
    p.north = point.north;
    p.height = point.height;
    p.line = number;
    read.points.push_back(p);
  }
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const PointKind kind = choice & 1 ? PointKind::kGeodetic : PointKind::kGrid;
  PointColumns columns;
  std::string error;
  if (!ParsePointColumns(kColumnLists[(choice >> 1) & 7], &columns, &error)) std::abort();

  const Read stream = ByStream(text, kind, columns);
  const Read lines = ByLines(text, kind, columns);
  if (stream.error != lines.error) std::abort();
  if (stream.points.size() != lines.points.size()) std::abort();
  if (stream.splitLines != lines.splitLines) std::abort();
  const std::size_t lineEnds = CountLineEnds(text);
  std::size_t previous = 0;
  for (std::size_t k = 0; k < stream.points.size(); ++k) {
    const FilePoint& a = stream.points[k];
    const FilePoint& b = lines.points[k];
    if (a.name != b.name || a.line != b.line || !SameBits(a.east, b.east) ||
        !SameBits(a.north, b.north) || !SameBits(a.height, b.height)) {
      std::abort();
    }
    if (!std::isfinite(a.east) || !std::isfinite(a.north) || !std::isfinite(a.height)) {
      std::abort();
    }
    if (kind == PointKind::kGeodetic && std::fabs(a.north) > 90) std::abort();
    if (a.line <= previous || a.line > lineEnds + 1) std::abort();
    previous = a.line;
  }

  // Blocks of whole lines, carried over as the streaming input does.
  const std::size_t block = 1 + (choice >> 4);
  std::vector<std::string> whole, blocked;
  {
    LineSplitter all(text);
    std::string_view line, end;
    while (all.Next(&line, &end)) whole.push_back(std::string(line) + "|" + std::string(end));
  }
  std::string pending;
  std::size_t at = 0, counted = 0;
  for (;;) {
    const bool atEnd = at >= text.size();
    if (!atEnd) {
      pending.append(text, at, block);
      at += block;
    }
    const std::size_t length = WholeLinesLength(pending, at >= text.size());
    const std::string ready = pending.substr(0, length);
    pending.erase(0, length);
    LineSplitter part(ready);
    std::string_view line, end;
    while (part.Next(&line, &end)) blocked.push_back(std::string(line) + "|" + std::string(end));
    counted += CountLineEnds(ready);
    if (atEnd) break;
  }
  if (!pending.empty() || blocked != whole || counted != lineEnds) std::abort();
  return 0;
}
