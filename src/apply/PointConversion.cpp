#include "apply/PointConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "apply/OutputEncoding.h"
#include "geodesy/ProjectionDomain.h"
#include "results/ParameterText.h"
#include "text/FileEncoding.h"
#include "text/Format.h"
#include "text/NumberText.h"
#include "text/TextEncoding.h"
#include "text/Translate.h"

namespace quorvin {

void BlockResult::Clear() {
  output.clear();
  lines = points = outside = 0;
  farthest = -1.0;
  farthestLine = 0;
  farthestName.clear();
  failed = false;
  errorLine = 0;
  error.clear();
  splitLines = 0;
  firstSplitLine = 0;
  firstSplitPhrase.clear();
  beyondSeries = 0;
  firstBeyondLine = 0;
  firstBeyondName.clear();
  firstBeyondDegrees = 0.0;
}

namespace {

// A number for a message: shortest round-trip form.
std::string Shown(double value) {
  std::string text;
  AppendShortest(value, &text);
  return text;
}

// name is marked with N_ (EastFieldName, ...).
Message FieldLabel(const char* name, int index) {
  return Msg("{coordinate} (field {field})")
      .With("coordinate", MsgText(name))
      .With("field", std::to_string(index + 1));
}

// Why a point has no undulation: its place outside the geoid's grid.
Message OutsideGeoid(const CalibrationTransform& transform, double longitude, double latitude) {
  return Msg("longitude {longitude}, latitude {latitude} lies outside the geoid grid {grid}, "
             "which gives no undulation there")
      .With("longitude", PrintfText("%.9f", longitude))
      .With("latitude", PrintfText("%.9f", latitude))
      .With("grid", GeoidTitle(*transform.calibration().geoid));
}

struct Replacement {
  FieldSpan span;
  std::string_view text;
};

// Appends line (without its line end) with the three spans replaced, then
// the line end. Spans that are missing (npos) are left out. after, when not
// empty, follows the last span present (or ends the line when none is).
void AppendRewritten(std::string_view line, Replacement* replacements, std::string_view lineEnd,
                     std::string* out, std::string_view after = {}) {
  const auto order = [replacements](int i, int j) {
    if (replacements[j].span.begin < replacements[i].span.begin) {
      std::swap(replacements[i], replacements[j]);
    }
  };
  order(0, 1);
  order(1, 2);
  order(0, 1);
  int last = -1;
  for (int i = 0; i < 3; ++i) {
    if (replacements[i].span.begin != std::string_view::npos) last = i;
  }
  std::size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    const Replacement& r = replacements[i];
    if (r.span.begin == std::string_view::npos) continue;
    out->append(line.data() + pos, r.span.begin - pos);
    out->append(r.text.data(), r.text.size());
    if (i == last) out->append(after.data(), after.size());
    pos = r.span.end;
  }
  out->append(line.data() + pos, line.size() - pos);
  if (last < 0) out->append(after.data(), after.size());
  out->append(lineEnd.data(), lineEnd.size());
}

// The separator the precision's fields are written with: the file's own.
char Separator(FieldDelimiter delimiter) {
  switch (delimiter) {
    case FieldDelimiter::kComma:
      return ',';
    case FieldDelimiter::kSemicolon:
      return ';';
    case FieldDelimiter::kTab:
      return '\t';
    case FieldDelimiter::kBlank:
      return ' ';
  }
  return ',';
}

// Formats the three output coordinates into one scratch text; views into it.
struct OutputNumbers {
  std::string text;
  std::size_t ends[3];

  void Format(const double values[3], const bool degrees[3], const Decimals& d) {
    text.clear();
    for (int i = 0; i < 3; ++i) {
      if (d.shortest) {
        AppendShortest(values[i], &text);
      } else {
        AppendFixed(values[i], degrees[i] ? d.degrees : d.metres, &text);
      }
      ends[i] = text.size();
    }
  }
  std::string_view Get(int i) const {
    const std::size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(text).substr(begin, ends[i] - begin);
  }
};

// Copies the few bytes of a field or separator (no library call).
inline char* CopyShort(char* to, const char* from, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  return to + n;
}

// The rewritten point line of AppendRewritten with the numbers of
// OutputNumbers::Format, made in one buffer and appended at once; false
// (nothing appended) where a number or the line needs the longer way.
bool AppendFixedLine(std::string_view line, const PointLine& point, const double values[3],
                     const bool degrees[3], const Decimals& d, std::string_view lineEnd,
                     std::string* out) {
  constexpr std::size_t kRoom = 512;
  if (d.shortest || line.size() + lineEnd.size() + 3 * kPrintfFixedRoom > kRoom) return false;
  struct Piece {
    FieldSpan span;
    int number;
  } pieces[3] = {{point.eastField, 0}, {point.northField, 1}, {point.heightField, 2}};
  const auto order = [&pieces](int i, int j) {
    if (pieces[j].span.begin < pieces[i].span.begin) std::swap(pieces[i], pieces[j]);
  };
  order(0, 1);
  order(1, 2);
  order(0, 1);
  char buffer[kRoom];
  char* p = buffer;
  std::size_t pos = 0;
  for (const Piece& piece : pieces) {
    if (piece.span.begin == std::string_view::npos) continue;
    p = CopyShort(p, line.data() + pos, piece.span.begin - pos);
    const int i = piece.number;
    p = WritePrintfFixed(values[i], degrees[i] ? d.degrees : d.metres, p, false);
    if (p == nullptr) return false;
    pos = piece.span.end;
  }
  p = CopyShort(p, line.data() + pos, line.size() - pos);
  p = CopyShort(p, lineEnd.data(), lineEnd.size());
  out->append(buffer, static_cast<std::size_t>(p - buffer));
  return true;
}

}  // namespace

namespace {

void ConvertLinesAsRead(std::string_view text, std::size_t firstLine,
                        const ConversionSettings& settings, BlockResult* result) {
  const CalibrationTransform& transform = *settings.transform;
  const bool toLocal = settings.direction == Direction::kToLocal;
  const bool degrees[3] = {!toLocal, !toLocal, false};
  const char* const* columnNames = toLocal ? kLocalColumnNames : kGeodeticColumnNames;
  const PointKind kind = settings.layout.kind;
  const PointColumns& columns = settings.layout.columns;
  const double centralMeridian = transform.calibration().projection.centralMeridian;

  OutputNumbers numbers;
  const PointPrecision* precision = settings.precision;
  const char separator = Separator(settings.layout.delimiter);
  std::string precisionHeader, sigmas;
  char sigmaText[3 * (kMaxFixedText + 1)];
  if (precision != nullptr) {
    for (const char* name : kPrecisionColumnNames) {
      precisionHeader += separator;
      precisionHeader += name;
    }
  }
  PointLine point;
  std::string problem;
  std::size_t lineNumber = firstLine;
  LineSplitter lines(text);
  std::string_view line, lineEnd;
  while (lines.Next(&line, &lineEnd)) {
    ++result->lines;

    const bool mayBeHeader = lineNumber == settings.firstDataLine;
    if ((mayBeHeader || !ReadPlainPointLine(line, settings.layout, &point)) &&
        !ReadPointLine(line, settings.layout, mayBeHeader, &point, &problem)) {
      result->failed = true;
      result->errorLine = lineNumber;
      result->error = problem;
      return;
    }
    if (point.kind == LineKind::kBlank || point.kind == LineKind::kComment) {
      result->output.append(line.data(), line.size());
      result->output.append(lineEnd.data(), lineEnd.size());
      ++lineNumber;
      continue;
    }
    if (point.kind == LineKind::kHeader) {
      // The renamed columns keep the header's language: Chinese names when
      // one of the coordinate fields holds Chinese, in the header's encoding.
      const FieldSpan spans[3] = {point.eastField, point.northField, point.heightField};
      bool chinese = false;
      for (const FieldSpan& f : spans) {
        if (f.begin != std::string_view::npos &&
            HoldsChinese(line.substr(f.begin, f.end - f.begin), settings.inputGb18030)) {
          chinese = true;
        }
      }
      const bool gb18030 = chinese && (settings.inputGb18030 || !IsValidUtf8(std::string(line)));
      std::string names[3];
      for (int k = 0; k < 3; ++k) {
        names[k] = chinese ? ChineseColumnName(toLocal, k, gb18030) : columnNames[k];
      }
      Replacement r[3] = {
          {point.eastField, names[0]}, {point.northField, names[1]}, {point.heightField, names[2]}};
      AppendRewritten(line, r, lineEnd, &result->output, precisionHeader);
      ++lineNumber;
      continue;
    }

    GridPoint projected;
    double values[3];
    double away = 0.0;  // degrees of longitude from the central meridian
    if (toLocal) {
      away = transform.DegreesFromCentralMeridian(point.east);
      if (!(away <= kFarFromCentralMeridian)) {
        result->failed = true;
        result->errorLine = lineNumber;
        result->error = Msg("{field} {value} lies {away} degrees from the central meridian "
                            "{meridian}; at most {limit} are accepted")
                            .With("field", FieldLabel(EastFieldName(kind), columns.east))
                            .With("value", Shown(point.east))
                            .With("away", Shown(away))
                            .With("meridian", Shown(centralMeridian))
                            .With("limit", Shown(kFarFromCentralMeridian))
                            .Translated();
        return;
      }
      projected = transform.Project(GeodeticPoint{point.east, point.north, point.height});
      double undulation = 0.0;
      if (!transform.Undulation(point.east, point.north, &undulation)) {
        result->failed = true;
        result->errorLine = lineNumber;
        result->error = OutsideGeoid(transform, point.east, point.north).Translated();
        return;
      }
      GridPoint aboveGeoid = projected;
      aboveGeoid.height = point.height - undulation;
      const GridPoint local = transform.ProjectedToLocal(aboveGeoid);
      values[0] = local.easting;
      values[1] = local.northing;
      values[2] = local.height;
    } else {
      projected = transform.LocalToProjected(GridPoint{point.east, point.north, point.height});
      GeodeticPoint geodetic;
      const bool inverted = transform.Unproject(projected, &geodetic);
      away = transform.DegreesFromCentralMeridian(geodetic.longitude);
      if (!inverted || !(away <= kFarFromCentralMeridian)) {
        result->failed = true;
        result->errorLine = lineNumber;
        const Message east = FieldLabel(EastFieldName(kind), columns.east);
        const Message north = FieldLabel(NorthFieldName(kind), columns.north);
        if (inverted) {
          // Computed, not read: three decimals say it.
          result->error = Msg("{east} and {north} lie {away} degrees from the central meridian "
                              "{meridian} (longitude {longitude}); at most {limit} are accepted")
                              .With("east", east)
                              .With("north", north)
                              .With("away", PrintfText("%.3f", away))
                              .With("meridian", Shown(centralMeridian))
                              .With("longitude", PrintfText("%.3f", geodetic.longitude))
                              .With("limit", Shown(kFarFromCentralMeridian))
                              .Translated();
        } else {
          result->error = Msg("{east} and {north} lie where the projection has no inverse")
                              .With("east", east)
                              .With("north", north)
                              .Translated();
        }
        return;
      }
      double undulation = 0.0;
      if (!transform.Undulation(geodetic.longitude, geodetic.latitude, &undulation)) {
        result->failed = true;
        result->errorLine = lineNumber;
        result->error = OutsideGeoid(transform, geodetic.longitude, geodetic.latitude).Translated();
        return;
      }
      values[0] = geodetic.longitude;
      values[1] = geodetic.latitude;
      values[2] = geodetic.height + undulation;
    }

    if (away > kSeriesWithinTenMillimetres && result->beyondSeries++ == 0) {
      result->firstBeyondLine = lineNumber;
      result->firstBeyondName.assign(point.name.data(), point.name.size());
      result->firstBeyondDegrees = away;
    }

    if (settings.area != nullptr) {
      const double distance = settings.area->DistanceOutside(projected.easting, projected.northing);
      if (distance > settings.margin) {
        ++result->outside;
        if (distance > result->farthest) {
          result->farthest = distance;
          result->farthestLine = lineNumber;
          result->farthestName.assign(point.name.data(), point.name.size());
        }
      }
    }

    if (point.splitField >= 0 && result->splitLines++ == 0) {
      result->firstSplitLine = lineNumber;
      result->firstSplitPhrase = SplitNumberPhrase(line, point, settings.layout);
    }

    // The common line (no precision columns, no decimal commas) made in one
    // buffer; any other the longer way.
    if (precision != nullptr || point.commaDecimals ||
        !AppendFixedLine(line, point, values, degrees, settings.decimals, lineEnd,
                         &result->output)) {
      numbers.Format(values, degrees, settings.decimals);
      if (point.commaDecimals) std::replace(numbers.text.begin(), numbers.text.end(), '.', ',');
      Replacement r[3] = {{point.eastField, numbers.Get(0)},
                          {point.northField, numbers.Get(1)},
                          {point.heightField, numbers.Get(2)}};
      std::string_view after;
      if (precision != nullptr) {
        const PointSigma sigma = toLocal
                                     ? precision->ToLocal(projected.easting, projected.northing)
                                     : precision->ToGeodetic(projected.easting, projected.northing);
        const double values[3] = {sigma.east, sigma.north, sigma.height};
        if (settings.decimals.shortest) {
          sigmas.clear();
          for (const double v : values) {
            sigmas.push_back(separator);
            AppendShortest(v, &sigmas);
          }
          after = sigmas;
        } else {
          // Into one buffer, the three of every point.
          char* p = sigmaText;
          for (const double v : values) {
            *p++ = separator;
            p = WriteFixed(v, settings.decimals.metres, p);
          }
          after = std::string_view(sigmaText, static_cast<std::size_t>(p - sigmaText));
        }
        // Written as the line writes its coordinates: with decimal commas
        // in a line that has them (its separator is then a semicolon).
        if (point.commaDecimals) {
          char* text = settings.decimals.shortest ? sigmas.data() : sigmaText;
          std::replace(text, text + after.size(), '.', ',');
        }
      }
      AppendRewritten(line, r, lineEnd, &result->output, after);
    }
    ++result->points;
    ++lineNumber;
  }
}

}  // namespace

void ConvertLines(std::string_view text, std::size_t firstLine, const ConversionSettings& settings,
                  BlockResult* result) {
  const std::size_t start = result->output.size();
  ConvertLinesAsRead(text, firstLine, settings, result);
  if (settings.encoding == OutputEncoding::kUtf8) return;  // the bytes as read
  if (start == 0) {
    EncodeLines(settings.encoding, settings.inputGb18030, firstLine == 1, &result->output);
  } else {
    std::string added = result->output.substr(start);
    EncodeLines(settings.encoding, settings.inputGb18030, false, &added);
    result->output.resize(start);
    result->output += added;
  }
}

bool FindFirstDataLine(std::string_view text, std::size_t firstLine, int listed, std::size_t* line,
                       FieldDelimiter* delimiter) {
  LineSplitter lines(text);
  std::string_view content, lineEnd;
  for (std::size_t number = firstLine; lines.Next(&content, &lineEnd); ++number) {
    if (ClassifyLine(content) == LineKind::kPoint) {
      *line = number;
      *delimiter = DetectDelimiter(content, listed);
      return true;
    }
  }
  return false;
}

bool ReadableStart(std::string_view start, std::size_t* mark, std::string* error) {
  const std::string encoding = UnreadEncoding(start);
  if (!encoding.empty()) {
    *error = UnreadEncodingRefusal(encoding);
    return false;
  }
  *mark = Utf8MarkLength(start);
  return true;
}

}  // namespace quorvin
