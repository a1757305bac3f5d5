// The conversion of point-file lines through a calibration, one block of
// lines at a time: each point line has its three coordinate fields replaced
// by the converted coordinates, every other byte (names, separators, further
// columns, comments, blank lines, line ends) is copied as it stands, and a
// header has its coordinate columns renamed, in English or, when one of them
// holds Chinese (HoldsChinese of OutputEncoding.h), in Chinese. With the
// precision, three fields more follow the last of the coordinate fields (in
// a header, their names), separated as the file separates its fields: a
// comma, a semicolon, a tab or a space. Then the lines are written in the
// output's encoding (OutputEncoding.h).
//
// Blocks are independent, so that several threads can convert blocks of one
// file at once; joined in order, their output is that of one pass.
#ifndef QUORVIN_APPLY_POINTCONVERSION_H_
#define QUORVIN_APPLY_POINTCONVERSION_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "apply/CoordinateText.h"
#include "apply/OutputEncoding.h"
#include "calibration/Calibration.h"
#include "calibration/ControlArea.h"
#include "calibration/PointPrecision.h"
#include "points/PointFile.h"

namespace quorvin {

enum class Direction {
  kToLocal,     // name,longitude,latitude,height -> name,easting,northing,height
  kToGeodetic,  // name,easting,northing,height -> name,longitude,latitude,height
};

// The names a header's coordinate columns get in the output (in English;
// ChineseColumnName of OutputEncoding.h gives them in Chinese).
constexpr const char* kLocalColumnNames[3] = {"easting", "northing", "height"};
constexpr const char* kGeodeticColumnNames[3] = {"longitude", "latitude", "ellipsoidal_height"};
// The names of the precision's columns, in both directions: the standard
// deviations along the grid's easting and northing and of the height, in
// the local unit (PointPrecision's ToLocal and ToGeodetic).
constexpr const char* kPrecisionColumnNames[3] = {"sigma_east", "sigma_north", "sigma_height"};

// Everything a block's conversion reads; shared by all blocks of a run.
struct ConversionSettings {
  Direction direction = Direction::kToLocal;
  PointFileLayout layout;  // its kind follows the direction
  Decimals decimals;
  const CalibrationTransform* transform = nullptr;
  // The control points' area in the projected grid, and how far outside it
  // a point may lie before it counts (m); no area: no count.
  const ControlArea* area = nullptr;
  double margin = 0.0;
  // The line (from 1) that holds the file's first data, which may be a
  // header; 0 while no block has shown one.
  std::size_t firstDataLine = 0;
  // The encoding of the converted lines; the byte-order mark that
  // kUtf8WithMark puts first is the caller's.
  OutputEncoding encoding = OutputEncoding::kUtf8;
  // The input is in GB18030 (InputIsGb18030 of its first block): a Chinese
  // header gets its names in GB18030, and kGb18030 copies every line.
  bool inputGb18030 = false;
  // The predicted precision to write after each point's coordinates; none:
  // no precision columns.
  const PointPrecision* precision = nullptr;
};

// What converting a block gave.
struct BlockResult {
  std::string output;       // the converted lines (up to a bad one)
  std::size_t lines = 0;    // lines read
  std::size_t points = 0;   // point lines converted
  std::size_t outside = 0;  // points beyond the margin outside the area
  double farthest = -1.0;   // the largest distance outside (m), -1: none
  std::size_t farthestLine = 0;
  std::string farthestName;
  bool failed = false;        // a bad line stopped the block
  std::size_t errorLine = 0;  // its number
  std::string error;          // what is wrong with it (no FILE:LINE prefix)
  // Point lines with a number that reads as split at a thousands separator
  // (PointLine::splitField), the first one's number and SplitNumberPhrase.
  std::size_t splitLines = 0;
  std::size_t firstSplitLine = 0;
  std::string firstSplitPhrase;
  // Points more than kSeriesWithinTenMillimetres (but at most
  // kFarFromCentralMeridian) of longitude from the central meridian, and the
  // first of them: its line, name and distance (degrees).
  std::size_t beyondSeries = 0;
  std::size_t firstBeyondLine = 0;
  std::string firstBeyondName;
  double firstBeyondDegrees = 0.0;

  void Clear();
};

// Converts the whole lines of text (each ending in LF, CRLF or a lone CR,
// the last one may lack its end) whose first is line number firstLine, appending to result (which
// the caller clears). Stops at the first bad line: a point line whose fields
// cannot be read (ReadPointLine), whose longitude lies more than
// kMaxDegreesFromCentralMeridian from the central meridian, or, to geodetic,
// whose grid position the projection cannot invert or that inverts that far;
// with a geoid, a point outside its grid. The geoid's undulation is taken
// from the ellipsoidal height before the height model, and added back after
// its inverse.
void ConvertLines(std::string_view text, std::size_t firstLine, const ConversionSettings& settings,
                  BlockResult* result);

// The first line with data (a point line or a header: not blank, not a
// comment) of text, whose first line is number firstLine: its number and
// the separator of its fields (DetectDelimiter with the column list's
// `listed`), which settings take for the whole file (firstDataLine,
// layout.delimiter). False when text has none.
bool FindFirstDataLine(std::string_view text, std::size_t firstLine, int listed, std::size_t* line,
                       FieldDelimiter* delimiter);

// What the first bytes of a point file to convert say of its encoding:
// false, with *error (UnreadEncodingRefusal: "it is UTF-16LE text ..."), for
// one that is not read; otherwise true, with *mark the length of a UTF-8
// byte-order mark at its start (0 without one), which is no part of the
// first line and which the output begins with, as the input did.
bool ReadableStart(std::string_view start, std::size_t* mark, std::string* error);

}  // namespace quorvin

#endif  // QUORVIN_APPLY_POINTCONVERSION_H_
