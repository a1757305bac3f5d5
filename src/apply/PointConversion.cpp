#include "apply/PointConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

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

// What the calibration makes of one point line, apart from what is written
// of it: a run of point lines is computed first, each independently of the
// others, then written in order, up to the first that fails.
struct PointOutcome {
  enum class Failure {
    kNone,
    kFarFromMeridian,  // to local: the longitude read lies too far
    kInvertedTooFar,   // to geodetic: the inverse lies too far
    kNoInverse,        // to geodetic: the projection has no inverse there
    kOutsideGeoid,
  };
  Failure failure = Failure::kNone;
  GridPoint projected;
  double values[3] = {0.0, 0.0, 0.0};
  double away = 0.0;       // degrees of longitude from the central meridian
  double longitude = 0.0;  // for a failure's message: the point's place
  double latitude = 0.0;
  double outsideBy = -1.0;  // distance outside the control area (m); no area: -1
};

// Converts the lines of one block into its result.
class BlockConversion {
 public:
  BlockConversion(const ConversionSettings& settings, BlockResult* result)
      : settings_(settings),
        transform_(*settings.transform),
        toLocal_(settings.direction == Direction::kToLocal),
        degrees_{!toLocal_, !toLocal_, false},
        separator_(Separator(settings.layout.delimiter)),
        result_(result) {
    if (settings.precision != nullptr) {
      for (const char* name : kPrecisionColumnNames) {
        precisionHeader_ += separator_;
        precisionHeader_ += name;
      }
    }
  }

  void Run(std::string_view text, std::size_t firstLine);

 private:
  // A point line read by ReadPlainPointLine, waiting for its run to be
  // converted.
  struct Pending {
    std::string_view line, lineEnd;
    std::size_t number;
    PointLine point;
    PointOutcome outcome;
  };
  static constexpr int kRun = 32;

  PointOutcome Compute(const PointLine& point) const;
  // Writes a computed point line, or records its failure (false).
  bool Finish(std::string_view line, std::string_view lineEnd, std::size_t lineNumber,
              const PointLine& point, const PointOutcome& outcome);
  // Computes and writes the pending lines; false when one failed.
  bool FlushRun();
  void Fail(std::size_t lineNumber, std::string error) {
    result_->failed = true;
    result_->errorLine = lineNumber;
    result_->error = std::move(error);
    // The lines read: up to the bad one, as a line-by-line pass counts them.
    result_->lines = lineNumber - firstLine_ + 1;
  }
  void Header(std::string_view line, std::string_view lineEnd, const PointLine& point);

  const ConversionSettings& settings_;
  const CalibrationTransform& transform_;
  const bool toLocal_;
  const bool degrees_[3];
  const char separator_;
  BlockResult* const result_;
  std::size_t firstLine_ = 0;
  std::string precisionHeader_, sigmas_;
  char sigmaText_[3 * (kMaxFixedText + 1)];
  OutputNumbers numbers_;
  Pending run_[kRun];
  int pending_ = 0;
};

PointOutcome BlockConversion::Compute(const PointLine& point) const {
  PointOutcome o;
  using Failure = PointOutcome::Failure;
  if (toLocal_) {
    o.away = transform_.DegreesFromCentralMeridian(point.east);
    if (!(o.away <= kFarFromCentralMeridian)) {
      o.failure = Failure::kFarFromMeridian;
      return o;
    }
    o.projected = transform_.Project(GeodeticPoint{point.east, point.north, point.height});
    double undulation = 0.0;
    if (!transform_.Undulation(point.east, point.north, &undulation)) {
      o.failure = Failure::kOutsideGeoid;
      o.longitude = point.east;
      o.latitude = point.north;
      return o;
    }
    GridPoint aboveGeoid = o.projected;
    aboveGeoid.height = point.height - undulation;
    const GridPoint local = transform_.ProjectedToLocal(aboveGeoid);
    o.values[0] = local.easting;
    o.values[1] = local.northing;
    o.values[2] = local.height;
  } else {
    o.projected = transform_.LocalToProjected(GridPoint{point.east, point.north, point.height});
    GeodeticPoint geodetic;
    const bool inverted = transform_.Unproject(o.projected, &geodetic);
    o.away = transform_.DegreesFromCentralMeridian(geodetic.longitude);
    if (!inverted || !(o.away <= kFarFromCentralMeridian)) {
      o.failure = inverted ? Failure::kInvertedTooFar : Failure::kNoInverse;
      o.longitude = geodetic.longitude;
      return o;
    }
    double undulation = 0.0;
    if (!transform_.Undulation(geodetic.longitude, geodetic.latitude, &undulation)) {
      o.failure = Failure::kOutsideGeoid;
      o.longitude = geodetic.longitude;
      o.latitude = geodetic.latitude;
      return o;
    }
    o.values[0] = geodetic.longitude;
    o.values[1] = geodetic.latitude;
    o.values[2] = geodetic.height + undulation;
  }
  if (settings_.area != nullptr) {
    o.outsideBy = settings_.area->DistanceOutside(o.projected.easting, o.projected.northing);
  }
  return o;
}

bool BlockConversion::Finish(std::string_view line, std::string_view lineEnd,
                             std::size_t lineNumber, const PointLine& point,
                             const PointOutcome& o) {
  const PointKind kind = settings_.layout.kind;
  const PointColumns& columns = settings_.layout.columns;
  const double centralMeridian = transform_.calibration().projection.centralMeridian;
  switch (o.failure) {
    case PointOutcome::Failure::kNone:
      break;
    case PointOutcome::Failure::kFarFromMeridian:
      Fail(lineNumber, Msg("{field} {value} lies {away} degrees from the central meridian "
                           "{meridian}; at most {limit} are accepted")
                           .With("field", FieldLabel(EastFieldName(kind), columns.east))
                           .With("value", Shown(point.east))
                           .With("away", Shown(o.away))
                           .With("meridian", Shown(centralMeridian))
                           .With("limit", Shown(kFarFromCentralMeridian))
                           .Translated());
      return false;
    case PointOutcome::Failure::kInvertedTooFar:
      // Computed, not read: three decimals say it.
      Fail(lineNumber, Msg("{east} and {north} lie {away} degrees from the central meridian "
                           "{meridian} (longitude {longitude}); at most {limit} are accepted")
                           .With("east", FieldLabel(EastFieldName(kind), columns.east))
                           .With("north", FieldLabel(NorthFieldName(kind), columns.north))
                           .With("away", PrintfText("%.3f", o.away))
                           .With("meridian", Shown(centralMeridian))
                           .With("longitude", PrintfText("%.3f", o.longitude))
                           .With("limit", Shown(kFarFromCentralMeridian))
                           .Translated());
      return false;
    case PointOutcome::Failure::kNoInverse:
      Fail(lineNumber, Msg("{east} and {north} lie where the projection has no inverse")
                           .With("east", FieldLabel(EastFieldName(kind), columns.east))
                           .With("north", FieldLabel(NorthFieldName(kind), columns.north))
                           .Translated());
      return false;
    case PointOutcome::Failure::kOutsideGeoid:
      Fail(lineNumber, OutsideGeoid(transform_, o.longitude, o.latitude).Translated());
      return false;
  }

  BlockResult* const result = result_;
  if (o.away > kSeriesWithinTenMillimetres && result->beyondSeries++ == 0) {
    result->firstBeyondLine = lineNumber;
    result->firstBeyondName.assign(point.name.data(), point.name.size());
    result->firstBeyondDegrees = o.away;
  }

  if (settings_.area != nullptr && o.outsideBy > settings_.margin) {
    ++result->outside;
    if (o.outsideBy > result->farthest) {
      result->farthest = o.outsideBy;
      result->farthestLine = lineNumber;
      result->farthestName.assign(point.name.data(), point.name.size());
    }
  }

  if (point.splitField >= 0 && result->splitLines++ == 0) {
    result->firstSplitLine = lineNumber;
    result->firstSplitPhrase = SplitNumberPhrase(line, point, settings_.layout);
  }

  // The common line (no precision columns, no decimal commas) made in one
  // buffer; any other the longer way.
  const PointPrecision* const precision = settings_.precision;
  if (precision != nullptr || point.commaDecimals ||
      !AppendFixedLine(line, point, o.values, degrees_, settings_.decimals, lineEnd,
                       &result->output)) {
    numbers_.Format(o.values, degrees_, settings_.decimals);
    if (point.commaDecimals) std::replace(numbers_.text.begin(), numbers_.text.end(), '.', ',');
    Replacement r[3] = {{point.eastField, numbers_.Get(0)},
                        {point.northField, numbers_.Get(1)},
                        {point.heightField, numbers_.Get(2)}};
    std::string_view after;
    if (precision != nullptr) {
      const PointSigma sigma =
          toLocal_ ? precision->ToLocal(o.projected.easting, o.projected.northing)
                   : precision->ToGeodetic(o.projected.easting, o.projected.northing);
      const double values[3] = {sigma.east, sigma.north, sigma.height};
      if (settings_.decimals.shortest) {
        sigmas_.clear();
        for (const double v : values) {
          sigmas_.push_back(separator_);
          AppendShortest(v, &sigmas_);
        }
        after = sigmas_;
      } else {
        // Into one buffer, the three of every point.
        char* p = sigmaText_;
        for (const double v : values) {
          *p++ = separator_;
          p = WriteFixed(v, settings_.decimals.metres, p);
        }
        after = std::string_view(sigmaText_, static_cast<std::size_t>(p - sigmaText_));
      }
      // Written as the line writes its coordinates: with decimal commas
      // in a line that has them (its separator is then a semicolon).
      if (point.commaDecimals) {
        char* text = settings_.decimals.shortest ? sigmas_.data() : sigmaText_;
        std::replace(text, text + after.size(), '.', ',');
      }
    }
    AppendRewritten(line, r, lineEnd, &result->output, after);
  }
  ++result->points;
  return true;
}

bool BlockConversion::FlushRun() {
  const int n = pending_;
  pending_ = 0;
  // Each point's projection is a long chain of dependent operations;
  // computed one after the other, the chains of neighbouring points overlap.
  for (int i = 0; i < n; ++i) run_[i].outcome = Compute(run_[i].point);
  for (int i = 0; i < n; ++i) {
    const Pending& p = run_[i];
    if (!Finish(p.line, p.lineEnd, p.number, p.point, p.outcome)) return false;
  }
  return true;
}

void BlockConversion::Header(std::string_view line, std::string_view lineEnd,
                             const PointLine& point) {
  // The renamed columns keep the header's language: Chinese names when
  // one of the coordinate fields holds Chinese, in the header's encoding.
  const char* const* columnNames = toLocal_ ? kLocalColumnNames : kGeodeticColumnNames;
  const FieldSpan spans[3] = {point.eastField, point.northField, point.heightField};
  bool chinese = false;
  for (const FieldSpan& f : spans) {
    if (f.begin != std::string_view::npos &&
        HoldsChinese(line.substr(f.begin, f.end - f.begin), settings_.inputGb18030)) {
      chinese = true;
    }
  }
  const bool gb18030 = chinese && (settings_.inputGb18030 || !IsValidUtf8(std::string(line)));
  std::string names[3];
  for (int k = 0; k < 3; ++k) {
    names[k] = chinese ? ChineseColumnName(toLocal_, k, gb18030) : columnNames[k];
  }
  Replacement r[3] = {
      {point.eastField, names[0]}, {point.northField, names[1]}, {point.heightField, names[2]}};
  AppendRewritten(line, r, lineEnd, &result_->output, precisionHeader_);
}

void BlockConversion::Run(std::string_view text, std::size_t firstLine) {
  firstLine_ = firstLine;
  PointLine point;
  std::string problem;
  std::size_t lineNumber = firstLine;
  LineSplitter lines(text);
  std::string_view line, lineEnd;
  for (; lines.Next(&line, &lineEnd); ++lineNumber) {
    ++result_->lines;
    const bool mayBeHeader = lineNumber == settings_.firstDataLine;
    // A plain point line waits in the run; any other line is taken in
    // turn, once the run before it is written.
    if (!mayBeHeader) {
      Pending& p = run_[pending_];
      if (ReadPlainPointLine(line, settings_.layout, &p.point)) {
        p.line = line;
        p.lineEnd = lineEnd;
        p.number = lineNumber;
        if (++pending_ == kRun && !FlushRun()) return;
        continue;
      }
    }
    if (pending_ > 0 && !FlushRun()) return;
    if (!ReadPointLine(line, settings_.layout, mayBeHeader, &point, &problem)) {
      Fail(lineNumber, problem);
      return;
    }
    if (point.kind == LineKind::kBlank || point.kind == LineKind::kComment) {
      result_->output.append(line.data(), line.size());
      result_->output.append(lineEnd.data(), lineEnd.size());
      continue;
    }
    if (point.kind == LineKind::kHeader) {
      Header(line, lineEnd, point);
      continue;
    }
    if (!Finish(line, lineEnd, lineNumber, point, Compute(point))) return;
  }
  if (pending_ > 0) FlushRun();
}

void ConvertLinesAsRead(std::string_view text, std::size_t firstLine,
                        const ConversionSettings& settings, BlockResult* result) {
  // Large (the pending run of lines): on the heap, once per block.
  const auto conversion = std::make_unique<BlockConversion>(settings, result);
  conversion->Run(text, firstLine);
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
