// Point files: one point per line, as survey software and spreadsheets write
// them. Read line by line (the layout decided once from the first line that
// holds data) so that a huge file streams through, or whole into a list of
// points for a small one.
//
// The format:
//  - UTF-8 text; a UTF-8 byte-order mark before it (Excel's "CSV UTF-8") is
//    dropped, and UTF-16 or UTF-32 text (Excel's "Unicode Text") is refused
//    by name;
//  - fields separated by semicolons, commas, tabs or blanks: semicolons that
//    split the first line with data into as many fields as the column list
//    names make the file semicolon-separated (as spreadsheets write CSV
//    where the comma is the decimal separator), else
//    a comma makes it comma-separated, else a tab tab-separated, otherwise
//    runs of spaces and tabs separate the fields; blanks around a
//    semicolon-, comma- or tab-separated field are not part of it;
//  - lines end in LF, CRLF or a lone CR (as Excel's "CSV (Macintosh)" and
//    old Mac programs write them), in any mixture; the last line may lack
//    its end;
//  - blank lines and lines whose first non-blank character is '#' hold no
//    point;
//  - the first line with data is a header when none of its coordinate fields
//    reads as a number;
//  - the columns are given by a list such as "name,E,N,H" (the default) or
//    "name,lat,lon,h": the name (optional), the east coordinate (longitude
//    or easting), the north coordinate (latitude or northing) and the height,
//    in the order they stand; '-' marks a field that is no coordinate. Fields
//    after the listed ones (codes, descriptions) are carried along unread;
//  - numbers are decimal, with an optional sign, fraction and exponent
//    ("4319161.398", "-3.227", "1.5e3"), with a full stop as the decimal
//    separator, and must be finite; in a semicolon-separated file a comma
//    may stand for the full stop ("4319161,398"). A field is read whole:
//    "12.5m" is not a number.
// Quoted fields are not understood: a name holding the separator moves the
// fields after it. So does a number written with a comma as thousands
// separator ("1,234.5") in a comma-separated file: a coordinate field of one
// to three digits followed by fields of three digits, the last with a
// fraction (or two or more such fields), in a line with more fields than
// the column list names, is read as it stands and flagged
// (PointLine::splitField) for a warning.
//
// Errors name the line and the field, as
//   FILE:LINE: latitude (field 3) is not a number: "39.0o59"
#ifndef QUORVIN_POINTS_POINTFILE_H_
#define QUORVIN_POINTS_POINTFILE_H_

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace quorvin {

// What the coordinates of a file are; decides the fields' names in messages
// and the checks: a geodetic latitude must lie within +-90 degrees.
enum class PointKind {
  kGeodetic,  // longitude, latitude (degrees), ellipsoidal height (m)
  kGrid,      // easting, northing, height (m)
};

// Positions (from 0) of the fields of a point line.
struct PointColumns {
  int name = 0;   // -1: the lines hold no name
  int east = 1;   // longitude or easting
  int north = 2;  // latitude or northing
  int height = 3;
  int listed = 4;  // fields the column list names
};

// Reads a column list: comma-separated, one entry per field from the first:
//   name (or point, P, id)         the point's name
//   E, lon, longitude, easting     the east coordinate
//   N, lat, latitude, northing     the north coordinate
//   H, h, Z, z, height, alt        the height
//   -                              a field that is no coordinate
// in any letter case. Each coordinate exactly once, the name at most once.
// X and Y are refused: surveying writes X for the northing where this
// program writes it for the easting. On failure returns false with *error
// saying why, e.g. "no height column".
bool ParsePointColumns(const std::string& text, PointColumns* columns, std::string* error);

enum class FieldDelimiter {
  kComma,
  kSemicolon,  // as spreadsheets of locales with a decimal comma write CSV
  kTab,
  kBlank,  // runs of spaces and tabs
};

// How the lines of one file are read.
struct PointFileLayout {
  PointKind kind = PointKind::kGrid;
  PointColumns columns;
  FieldDelimiter delimiter = FieldDelimiter::kComma;
};

// The separator that the first line with data shows (see the format above):
// semicolons only when they split the line into at least `listed` fields
// (the column list's, PointColumns::listed), so that a name or code holding
// one does not turn a comma-separated file.
FieldDelimiter DetectDelimiter(std::string_view line, int listed = 4);

// What a line holds.
enum class LineKind { kBlank, kComment, kHeader, kPoint };

// A field's place in its line: bytes [begin, end), blanks around it left out.
struct FieldSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// One line read. Coordinates and spans are set for a point line; the spans
// (and name) for a header line as far as it has the fields.
struct PointLine {
  LineKind kind = LineKind::kBlank;
  std::string_view name;  // the name field, empty without a name column
  double east = 0.0;      // longitude (degrees) or easting (m)
  double north = 0.0;     // latitude (degrees) or northing (m)
  double height = 0.0;    // m
  // Where the three coordinate fields stand, for rewriting them in place;
  // a span with begin == end == npos is missing (only in a header).
  FieldSpan eastField, northField, heightField;
  // A coordinate field of the line was written with a decimal comma (a
  // semicolon-separated file): numbers written back into it take one too.
  bool commaDecimals = false;
  // A point line's coordinate field that, with the fields after it, reads
  // like one number split at thousands separators ("1" then "234.5"): its
  // index among the line's fields (from 0), and where the last of those
  // fields ends; -1 when there is none (see the format above).
  int splitField = -1;
  std::size_t splitEnd = 0;
};

// Splits a text into lines at LF, CRLF and lone CR, as the format reads
// them.
class LineSplitter {
 public:
  explicit LineSplitter(std::string_view text) : text_(text) {}
  // The next line without its end, and the end ("\n", "\r\n", "\r", or
  // empty for a last line without one). False when the text is used up.
  bool Next(std::string_view* line, std::string_view* end);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t newline_ = 0;  // the next LF at or after pos_ (or the size)
  bool newlineKnown_ = false;
};

// How many leading bytes of block are whole lines: up to and including its
// last line end. A CR that is block's last byte counts as a line end only
// when atEnd (otherwise an LF may follow in the next block, making a CRLF);
// at the end the whole block counts.
std::size_t WholeLinesLength(std::string_view block, bool atEnd);

// The line ends in text (a CRLF counts once, a lone CR once).
std::size_t CountLineEnds(std::string_view text);

// The line without its line end: a trailing CR (of CRLF) is dropped.
std::string_view WithoutCarriageReturn(std::string_view line);

// Whether the line holds data: not blank and not a '#' comment.
LineKind ClassifyLine(std::string_view line);

// Reads one line (without its LF; a trailing CR is ignored). mayBeHeader
// tells whether it is the first line with data of its file. Returns false on
// a bad point line, with *error saying which field and why, e.g.
//   height (field 4) is missing: the line has 3 fields
//   latitude (field 3) is not a number: "39.0o59"
//   longitude (field 2) is not finite: "inf"
//   latitude (field 3) is beyond 90 degrees: "91.5"
// Thread-safe; allocates only for an error.
bool ReadPointLine(std::string_view line, const PointFileLayout& layout, bool mayBeHeader,
                   PointLine* out, std::string* error);

// The common point line, read in one pass: true, with *out exactly as
// ReadPointLine gives it, for a point line (no header: mayBeHeader false)
// whose coordinates are plain decimals ([+-]digits[.digits] with 19 digits
// at most, no exponent, a full stop as the decimal separator, a latitude
// within 90 degrees) and, in a comma-separated file, none of them a number of
// 1 to 3 digits (which could start one split at a thousands separator). False for any other line,
// with *out unspecified: ReadPointLine then reads it.
bool ReadPlainPointLine(std::string_view line, const PointFileLayout& layout, PointLine* out);

// What a warning says of a point line with a split number
// (PointLine::splitField set), e.g.
//   height (field 4) and the field after it read like one number with a
//   thousands separator, "1,234.5": the height is taken as 1
std::string SplitNumberPhrase(std::string_view line, const PointLine& point,
                              const PointFileLayout& layout);

// The warning about count lines of file holding a split number, the first
// at line `first` (phrase: SplitNumberPhrase), one line:
//   warning: FILE:LINE: PHRASE (write numbers without separators)
// with "; N lines in all look like this" before the parenthesis when count
// is more than 1.
std::string SplitNumberWarning(const std::string& file, std::size_t count, std::size_t first,
                               const std::string& phrase);

// Reads a decimal number as the format above defines it (the whole text, no
// blanks), correctly rounded. False when text is not one; a number too large
// for a double reads as an infinity.
bool ParseDecimal(std::string_view text, double* value);

// The names of the coordinate fields of a kind: "longitude", "latitude",
// "height" or "easting", "northing", "height".
const char* EastFieldName(PointKind kind);
const char* NorthFieldName(PointKind kind);
const char* HeightFieldName(PointKind kind);

// One point of a file, as ReadPointFile and PointFileReader give it.
struct FilePoint {
  std::string name;      // empty without a name column
  double east = 0.0;     // longitude (degrees) or easting (m)
  double north = 0.0;    // latitude (degrees) or northing (m)
  double height = 0.0;   // m
  std::size_t line = 0;  // its line number, from 1
};

// Streams the points of a file, one line at a time, in constant memory.
class PointFileReader {
 public:
  // Reads from in, which must outlive the reader; fileName is used in
  // messages ("<stdin>" for standard input, say).
  PointFileReader(std::istream& in, std::string fileName, PointKind kind,
                  const PointColumns& columns);

  // The next point; false at the end of the file or at the first bad line,
  // which leaves a message in error().
  bool Next(FilePoint* point);

  // "FILE:LINE: ..." after a bad line (or a read failure); empty otherwise.
  const std::string& error() const { return error_; }
  // The header line, when the file has one (without its line end).
  const std::string& header() const { return header_; }
  bool hasHeader() const { return hasHeader_; }
  // The warnings about what the points read so far hold (a number split at
  // a thousands separator), one line each; none when all is well.
  std::vector<std::string> warnings() const;

 private:
  // The next line of the input without its end; false at the end.
  bool NextLine(std::string_view* line);

  std::istream& in_;
  std::string fileName_;
  PointFileLayout layout_;
  bool layoutKnown_ = false;
  std::size_t lineNumber_ = 0;
  // The text up to the next LF, which may hold several lines ended by a
  // lone CR, and how much of it has been given out.
  std::string chunk_;
  std::size_t chunkPos_ = 0;
  bool chunkOpen_ = false;
  bool started_ = false;  // the file's first bytes were looked at
  bool chunkEndsWithNewline_ = false;
  std::string header_;
  bool hasHeader_ = false;
  std::string error_;
  std::size_t splitLines_ = 0;
  std::size_t firstSplitLine_ = 0;
  std::string firstSplitPhrase_;
};

// Reads every point of the file at path. Returns false, with *error as
// "FILE:LINE: ..." or "cannot read point file "FILE": REASON", at the first
// problem; *points then holds the points before it. *warnings (when given)
// receives the reader's warnings.
bool ReadPointFile(const std::string& path, PointKind kind, const PointColumns& columns,
                   std::vector<FilePoint>* points, std::string* error,
                   std::vector<std::string>* warnings = nullptr);

}  // namespace quorvin

#endif  // QUORVIN_POINTS_POINTFILE_H_
