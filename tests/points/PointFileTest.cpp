// The point-file reader: separators, header, comments and CRLF line by line,
// the column lists, the numbers (against the C library's strtod), the
// messages naming the field, and whole files read at once; lines ended by
// LF, CRLF or a lone CR, split whole or in blocks; numbers that read as
// split at a thousands separator.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "points/PointFile.h"
#include "support/RunProgram.h"

using namespace quorvin;

namespace {

// Builds the layout as a caller would: the column list first, since DetectDelimiter takes the
// number of listed columns along with the line. A bad column list is only recorded as a failure,
// because the ASSERT macros cannot be used in a function that returns a value.
PointFileLayout Layout(PointKind kind, const std::string& columns, std::string_view firstLine) {
  PointFileLayout layout;
  layout.kind = kind;
  std::string error;
  EXPECT_TRUE(ParsePointColumns(columns, &layout.columns, &error)) << error;
  layout.delimiter = DetectDelimiter(firstLine, layout.columns.listed);
  return layout;
}

// Each row finds its delimiter from its own line. All the point rows carry the same three
// coordinates, so only the separators, the column order, the blanks and the way of writing the
// numbers differ.
TEST(PointFile, LinesOfEveryForm) {
  struct Case {
    const char* line;
    const char* columns;
    LineKind kind;
    // The name without the blanks around it but with those inside, so " P 1 " gives "P 1"; empty
    // where the column list names none.
    const char* name;
    double east, north, height;
  };
  const Case cases[] = {
      {"P1,115.5,39.25,-3.227", "name,E,N,H", LineKind::kPoint, "P1", 115.5, 39.25, -3.227},
      {"P1,115.5,39.25,-3.227\r", "name,E,N,H", LineKind::kPoint, "P1", 115.5, 39.25, -3.227},
      {" P 1 , 115.5 ,39.25,\t-3.227 ,code", "name,E,N,H", LineKind::kPoint, "P 1", 115.5, 39.25,
       -3.227},
      {"P1\t115.5\t39.25\t-3.227\tiron pin", "name,E,N,H", LineKind::kPoint, "P1", 115.5, 39.25,
       -3.227},
      {"   P1  115.5   39.25 -3.227  ", "name,E,N,H", LineKind::kPoint, "P1", 115.5, 39.25, -3.227},
      {"P1,39.25,115.5,-3.227", "name,N,E,H", LineKind::kPoint, "P1", 115.5, 39.25, -3.227},
      {"115.5,39.25,-3.227,P1", "lon,lat,h,name", LineKind::kPoint, "P1", 115.5, 39.25, -3.227},
      {"CODE,P1,+115.5,3.925e1,-3227E-3", "-,name,e,n,z", LineKind::kPoint, "P1", 115.5, 39.25,
       -3.227},
      {"115.5 39.25 -3.227", "E,N,H", LineKind::kPoint, "", 115.5, 39.25, -3.227},
      {"", "name,E,N,H", LineKind::kBlank, "", 0, 0, 0},
      {" \t\r", "name,E,N,H", LineKind::kBlank, "", 0, 0, 0},
      {"  # P1,1,2,3", "name,E,N,H", LineKind::kComment, "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const PointFileLayout layout = Layout(PointKind::kGeodetic, c.columns, c.line);
    PointLine p;
    std::string error;
    // True also for blank and comment lines, which are told apart by kind alone. The false says
    // that this is not the first data line, so no row can pass as a header.
    ASSERT_TRUE(ReadPointLine(c.line, layout, false, &p, &error)) << error;
    EXPECT_EQ(p.kind, c.kind);
    // Blank and comment rows have no coordinates to compare; their zeros in the table are only
    // fillers.
    if (c.kind != LineKind::kPoint) continue;
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(p.east, c.east);
    EXPECT_EQ(p.north, c.north);
    EXPECT_EQ(p.height, c.height);
  }
}

TEST(PointFile, HeaderOnlyAsTheFirstDataLineAndOnlyWithoutNumbers) {
  const PointFileLayout layout = Layout(PointKind::kGrid, "name,E,N,H", "a,b");
  PointLine p;
  std::string error;
  ASSERT_TRUE(ReadPointLine("Point,East,North,Elev,Code", layout, true, &p, &error));
  EXPECT_EQ(p.kind, LineKind::kHeader);
  // Offsets into the line, counted from 0, with the end one past the last character: "East" starts
  // at 6, after "Point,", and "Elev" covers 17 to 20.
  EXPECT_EQ(p.eastField.begin, 6u);
  EXPECT_EQ(p.heightField.end, 21u);
  ASSERT_TRUE(ReadPointLine("name,E", layout, true, &p, &error));  // short header
  EXPECT_EQ(p.kind, LineKind::kHeader);
  // A column that a short header does not reach is marked by npos, so a caller must test for it
  // before cutting the field out of the line.
  EXPECT_EQ(p.northField.begin, std::string_view::npos);
  // The same kind of words is an error once the line can no longer be the header.
  EXPECT_FALSE(ReadPointLine("Point,East,North,Elev", layout, false, &p, &error));
  EXPECT_EQ(error, "easting (field 2) is not a number: \"East\"");
  // One coordinate that is a number makes the line data even in first place: 100 is read as the
  // easting, and the northing is then reported.
  EXPECT_FALSE(ReadPointLine("P1,100,North,Elev", layout, true, &p, &error));
  EXPECT_EQ(error, "northing (field 3) is not a number: \"North\"");
}

// The kind of point chooses the words, longitude and latitude or easting and northing, and the
// field number is the position in the line counted from 1. In "P1,x,y,3" two fields are bad and
// the one further left is named.
TEST(PointFile, MessagesNameTheField) {
  struct Case {
    PointKind kind;
    const char* columns;
    const char* line;
    const char* error;
  };
  // The last two rows fix how a field is quoted: quotes and backslashes are escaped, a control
  // byte is written as \x01, and a long text is cut after 40 characters and followed by three
  // dots.
  const Case cases[] = {
      {PointKind::kGeodetic, "name,E,N,H", "P1,115.5,39.25",
       "height (field 4) is missing: the line has 3 fields"},
      {PointKind::kGeodetic, "name,E,N,H", "P1",
       "longitude (field 2) is missing: the line has 1 field"},
      {PointKind::kGrid, "name,E,N,H", "P1,,2,3", "easting (field 2) is empty"},
      {PointKind::kGrid, "name,E,N,H", "P1,1,2,3m", "height (field 4) is not a number: \"3m\""},
      {PointKind::kGrid, "name,E,N,H", "P1,1,2,1e999", "height (field 4) is not finite: \"1e999\""},
      {PointKind::kGrid, "name,E,N,H", "P1,-inf,2,3", "easting (field 2) is not finite: \"-inf\""},
      {PointKind::kGeodetic, "name,E,N,H", "P1,115,-90.5,3",
       "latitude (field 3) is beyond 90 degrees: \"-90.5\""},
      {PointKind::kGeodetic, "name,N,E,H", "P1,x,y,3", "latitude (field 2) is not a number: \"x\""},
      {PointKind::kGrid, "E,N,H,name", "1,2,3", "name (field 4) is missing: the line has 3 fields"},
      {PointKind::kGrid, "name,E,N,H", "P1,1,2,\"a\\\x01\"",
       "height (field 4) is not a number: \"\\\"a\\\\\\x01\\\"\""},
      {PointKind::kGrid, "name,E,N,H", "P1,1,2,0123456789012345678901234567890123456789xyz",
       "height (field 4) is not a number: \"0123456789012345678901234567890123456789...\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const PointFileLayout layout = Layout(c.kind, c.columns, c.line);
    PointLine p;
    std::string error;
    EXPECT_FALSE(ReadPointLine(c.line, layout, false, &p, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(PointFile, ColumnLists) {
  struct Case {
    const char* text;
    bool ok;
    // Positions count from 0, and -1 means that the list has no name column. The last number
    // counts every entry, with each "-" included, so "-,-,Easting,Northing,Height" lists 5.
    int name, east, north, height, listed;
    const char* error;
  };
  // Blanks around an entry and the case of its letters do not matter, as "P, n, e, z" shows. X is
  // refused and not guessed at, since either reading could silently swap the two axes.
  const Case cases[] = {
      {"name,E,N,H", true, 0, 1, 2, 3, 4, ""},
      {"P, n, e, z", true, 0, 2, 1, 3, 4, ""},
      {"name,lat,lon,h", true, 0, 2, 1, 3, 4, ""},
      {"-,-,Easting,Northing,Height", true, -1, 2, 3, 4, 5, ""},
      {"E,N,H", true, -1, 0, 1, 2, 3, ""},
      {"name,X,Y,H", false, 0, 0, 0, 0, 0,
       "\"X\" is ambiguous (surveyors write X for the northing, this program's lists for the "
       "easting): write E or N (lon or lat)"},
      {"name,E,N", false, 0, 0, 0, 0, 0, "no height column (H, h, Z or height)"},
      {"name,N,H", false, 0, 0, 0, 0, 0, "no east column (E, lon, easting or longitude)"},
      {"name,E,E,N,H", false, 0, 0, 0, 0, 0, "\"E\" names a column given before"},
      {"name,,E,N,H", false, 0, 0, 0, 0, 0,
       "entry 2 is empty (write - for a field that is no coordinate)"},
      {"name,E,N,H,code", false, 0, 0, 0, 0, 0,
       "unknown column \"code\" (known: name, E, N, H, lon, lat, h, -)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PointColumns columns;
    std::string error;
    ASSERT_EQ(ParsePointColumns(c.text, &columns, &error), c.ok);
    // After a refusal only the message is checked; nothing is promised about what the columns then
    // hold.
    if (!c.ok) {
      EXPECT_EQ(error, c.error);
      continue;
    }
    EXPECT_EQ(columns.name, c.name);
    EXPECT_EQ(columns.east, c.east);
    EXPECT_EQ(columns.north, c.north);
    EXPECT_EQ(columns.height, c.height);
    EXPECT_EQ(columns.listed, c.listed);
  }
}

TEST(PointFile, NumbersAreCorrectlyRounded) {
  std::mt19937_64 rng(11);
  for (int i = 0; i < 200000; ++i) {
    // Digit strings of every length, with points and exponents.
    std::string text = (rng() % 4 == 0) ? "-" : "";
    // One to 24 digits, which goes well past the 17 that a double can tell apart, so many of these
    // texts need real rounding.
    const int digits = 1 + static_cast<int>(rng() % 24);
    // Zero puts the point before the first digit. A value equal to the number of digits is never
    // reached by the loop and leaves the text without a point; "5." is tried separately below.
    const int point = static_cast<int>(rng() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point && rng() % 2) text += '.';
      text += static_cast<char>('0' + rng() % 10);
    }
    // Exponents from -30 to 29 keep these values far inside the range of a double; overflow and
    // underflow have their own checks below.
    if (rng() % 5 == 0) text += "e" + std::to_string(static_cast<int>(rng() % 60) - 30);
    double value = 0;
    ASSERT_TRUE(ParseDecimal(text, &value)) << text;
    // Exact equality: a result one unit off in the last place fails.
    ASSERT_EQ(value, std::strtod(text.c_str(), nullptr)) << text;
  }
  double v = 0;
  // The whole text must be the number. Even a blank at either end is refused, so whoever calls
  // ParseDecimal has to trim the field first.
  for (const char* bad :
       {"", "-", "+", ".", "1.2.3", "1e", "1e+", "--1", "+-1", "0x10", " 1", "1 ", "1,5", "inf1"}) {
    EXPECT_FALSE(ParseDecimal(bad, &v)) << bad;
  }
  ASSERT_TRUE(ParseDecimal("+.5", &v));
  EXPECT_EQ(v, 0.5);
  ASSERT_TRUE(ParseDecimal("5.", &v));
  EXPECT_EQ(v, 5.0);
  // Numbers out of range still count as read, 1e-400 as zero and -1e400 as minus infinity. A
  // caller that needs finite values must test for them, as ReadPointLine does with its "not
  // finite" message.
  ASSERT_TRUE(ParseDecimal("1e-400", &v));
  EXPECT_EQ(v, 0.0);
  ASSERT_TRUE(ParseDecimal("-1e400", &v));
  EXPECT_EQ(v, -INFINITY);
  ASSERT_TRUE(ParseDecimal("NaN", &v));
  EXPECT_TRUE(std::isnan(v));
}

TEST(PointFile, WholeFilesAndStreams) {
  TempDir dir;
  WriteFile(dir.File("local.csv"),
            "# control points\r\nPoint,E,N,H\r\nA,493991.668,4319161.398,7.683\r\n\r\n"
            "B,494232.703,4319276.821,7.257\r\n");
  // Left as constructed for the first three reads, which expect the order name, E, N, H from it.
  PointColumns columns;
  std::vector<FilePoint> points;
  std::string error;
  ASSERT_TRUE(ReadPointFile(dir.File("local.csv"), PointKind::kGrid, columns, &points, &error))
      << error;
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].name, "A");
  EXPECT_EQ(points[0].line, 3u);
  EXPECT_EQ(points[1].north, 4319276.821);
  EXPECT_EQ(points[1].line, 5u);

  WriteFile(dir.File("bad.txt"), "A 1 2 3\nB 1 x 3\n");
  // Emptied so that the count checked below belongs to this file alone.
  points.clear();
  EXPECT_FALSE(ReadPointFile(dir.File("bad.txt"), PointKind::kGrid, columns, &points, &error));
  EXPECT_EQ(error, dir.File("bad.txt") + ":2: northing (field 3) is not a number: \"x\"");
  // The point read before the bad line stays in the vector, so the return value must be checked,
  // not whether points arrived.
  EXPECT_EQ(points.size(), 1u);

  EXPECT_FALSE(ReadPointFile(dir.File("none.txt"), PointKind::kGrid, columns, &points, &error));
  EXPECT_EQ(error,
            "cannot read point file \"" + dir.File("none.txt") + "\": No such file or directory");

  std::istringstream in("lon\tlat\th\n115.5\t39.25\t1\n");
  ASSERT_TRUE(ParsePointColumns("E,N,H", &columns, &error));
  // The second argument is only a label for messages; the text comes from the stream.
  PointFileReader reader(in, "<stdin>", PointKind::kGeodetic, columns);
  FilePoint p;
  ASSERT_TRUE(reader.Next(&p));
  EXPECT_EQ(p.east, 115.5);
  // Asked after the first Next, which has passed over the header on its way to the first point.
  EXPECT_TRUE(reader.hasHeader());
  EXPECT_EQ(reader.header(), "lon\tlat\th");
  // Next returns false both at the end and at a bad line; an empty error() is what marks a proper
  // end.
  EXPECT_FALSE(reader.Next(&p));
  EXPECT_EQ(reader.error(), "");
}

// Lines and their ends, as every reader of point files splits them.
struct SplitLine {
  std::string line;
  // "\n", "\r\n" or "\r", or empty for a last line that nothing ends. Line and end together give
  // back the text, with no character lost.
  std::string end;
  bool operator==(const SplitLine& o) const { return line == o.line && end == o.end; }
};

// Writes CR and LF as visible escapes, so a line "a" ended by CRLF prints as {a|\r\n}. GoogleTest
// uses it for failures and for PrintToString, and finds it through the namespace of SplitLine.
std::ostream& operator<<(std::ostream& os, const SplitLine& l) {
  os << "{";
  for (const char c : l.line + "|" + l.end) {
    if (c == '\r')
      os << "\\r";
    else if (c == '\n')
      os << "\\n";
    else
      os << c;
  }
  return os << "}";
}

// The splitter hands out views; copying them into strings lets the result outlive the text, which
// the block test below needs for its short-lived pieces.
std::vector<SplitLine> Split(std::string_view text) {
  std::vector<SplitLine> lines;
  LineSplitter splitter(text);
  std::string_view line, end;
  while (splitter.Next(&line, &end)) lines.push_back({std::string(line), std::string(end)});
  return lines;
}

struct LineCase {
  std::string text;
  std::vector<SplitLine> lines;
};

// Shared by the two tests that follow and built on first use. The order of the two characters
// matters: "\r\n" is one end, "\n\r" is two with an empty line between them. A text that finishes
// with an end has no further empty line after it.
const std::vector<LineCase>& LineCases() {
  static const std::vector<LineCase> cases = {
      {"", {}},
      {"a", {{"a", ""}}},
      {"a\n", {{"a", "\n"}}},
      {"a\r\n", {{"a", "\r\n"}}},
      {"a\r", {{"a", "\r"}}},
      {"\n", {{"", "\n"}}},
      {"\r", {{"", "\r"}}},
      {"\r\n", {{"", "\r\n"}}},
      {"\n\r", {{"", "\n"}, {"", "\r"}}},
      {"a\rb\rc", {{"a", "\r"}, {"b", "\r"}, {"c", ""}}},
      {"a\rb\r", {{"a", "\r"}, {"b", "\r"}}},
      {"a\r\rb", {{"a", "\r"}, {"", "\r"}, {"b", ""}}},
      {"a\r\r\n", {{"a", "\r"}, {"", "\r\n"}}},
      {"a\nb\r\nc\rd", {{"a", "\n"}, {"b", "\r\n"}, {"c", "\r"}, {"d", ""}}},
      {"name,lon\rP1,1\rP2,2\r", {{"name,lon", "\r"}, {"P1,1", "\r"}, {"P2,2", "\r"}}},
  };
  return cases;
}

TEST(LineSplitter, EndsLinesAtLfCrlfAndALoneCr) {
  for (const LineCase& c : LineCases()) {
    // Wrapped in a SplitLine only so that the trace shows the control characters as escapes.
    SCOPED_TRACE(testing::PrintToString(SplitLine{c.text, ""}));
    EXPECT_EQ(Split(c.text), c.lines);
    std::size_t ends = 0;
    // Lines and ends can differ by one: "a\rb\rc" has three lines but two ends, as nothing ends
    // the last.
    for (const SplitLine& l : c.lines) ends += l.end.empty() ? 0 : 1;
    EXPECT_EQ(CountLineEnds(c.text), ends);
  }
}

// Split into blocks of whole lines as the streaming reader does (a block's
// last CR waits for the next block, which may begin with its LF), any text
// gives the lines it gives whole.
TEST(LineSplitter, BlocksOfWholeLinesGiveTheSameLines) {
  std::mt19937 random(11);
  std::vector<std::string> texts;
  for (const LineCase& c : LineCases()) texts.push_back(c.text);
  // Half of the characters are CR or LF on average, so runs such as CR CR LF, and empty lines,
  // come up often.
  const char pieces[] = {'a', ',', '\r', '\n'};
  for (int k = 0; k < 300; ++k) {
    std::string text;
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) text += pieces[random() % 4];
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    // With blocks of one byte every CRLF is cut in two; the larger sizes move the cut to other
    // places.
    for (std::size_t block = 1; block <= 5; ++block) {
      std::vector<SplitLine> lines;
      std::size_t lineEnds = 0;
      std::string pending;
      std::size_t at = 0;
      while (true) {
        // Taken before the next block is added, so one last round runs with nothing new. It also
        // keeps substr from starting beyond the end, which would throw, since the position may
        // step past the size.
        const bool atEnd = at >= text.size();
        if (!atEnd) {
          pending += text.substr(at, block);
          at += block;
        }
        // The second argument says that no more text will come, and is already true in the round
        // that takes the last bytes. For "a\r\n" in blocks of two, "a\r" is held back whole in the
        // first round, as an LF may follow, and all three bytes are released in the second.
        // Without that flag a last line that nothing ends would never be released.
        const std::size_t whole = WholeLinesLength(pending, at >= text.size());
        const std::string ready = pending.substr(0, whole);
        pending.erase(0, whole);
        for (const SplitLine& l : Split(ready)) lines.push_back(l);
        lineEnds += CountLineEnds(ready);
        if (atEnd) break;
      }
      // Anything left here would be text that a streaming reader silently loses.
      EXPECT_EQ(pending, "");
      EXPECT_EQ(lines, Split(text))
          << testing::PrintToString(SplitLine{text, ""}) << " in blocks of " << block;
      // Summed over the blocks, so a CRLF counted once on each side of a cut would show up here.
      EXPECT_EQ(lineEnds, CountLineEnds(text));
    }
  }
}

TEST(PointFile, ALoneCrEndsALineAsExcelForTheMacWritesThem) {
  PointColumns columns;
  std::string error;
  ASSERT_TRUE(ParsePointColumns("name,lon,lat,h", &columns, &error));
  // The same four lines each time, a header, P1, an empty line and P2, ended by CR, by CRLF with
  // nothing after the last, and by a mixture of LF and CR within one text.
  for (const char* text : {"name,lon,lat,h\rP1,115.5,39.25,1\r\rP2,115.6,39.5,2\r",
                           "name,lon,lat,h\r\nP1,115.5,39.25,1\r\n\r\nP2,115.6,39.5,2",
                           "name,lon,lat,h\nP1,115.5,39.25,1\r\rP2,115.6,39.5,2\n"}) {
    SCOPED_TRACE(testing::PrintToString(SplitLine{text, ""}));
    std::istringstream in(text);
    PointFileReader reader(in, "mac.csv", PointKind::kGeodetic, columns);
    FilePoint p;
    ASSERT_TRUE(reader.Next(&p)) << reader.error();
    EXPECT_EQ(p.name, "P1");
    EXPECT_EQ(p.line, 2u);
    ASSERT_TRUE(reader.Next(&p)) << reader.error();
    EXPECT_EQ(p.name, "P2");
    EXPECT_EQ(p.east, 115.6);
    // The empty third line counts, although no point comes from it.
    EXPECT_EQ(p.line, 4u);
    EXPECT_FALSE(reader.Next(&p));
    EXPECT_EQ(reader.error(), "");
    // The header is kept without its line end, so the CRLF text must not leave a CR behind.
    EXPECT_EQ(reader.header(), "name,lon,lat,h");
  }
  std::istringstream bad("name,lon,lat,h\rP1,115.5,39.25,1\rP2,115.6,x,2\r");
  PointFileReader reader(bad, "mac.csv", PointKind::kGeodetic, columns);
  FilePoint p;
  // The good line is delivered before the bad one is looked at; the error comes only with the next
  // call.
  ASSERT_TRUE(reader.Next(&p));
  EXPECT_FALSE(reader.Next(&p));
  EXPECT_EQ(reader.error(), "mac.csv:3: latitude (field 3) is not a number: \"x\"");
}

TEST(PointFile, NumbersSplitAtAThousandsSeparatorAreFlagged) {
  struct Case {
    const char* line;
    const char* columns;
    // Position of the column whose number looks split, counted from 0, while the phrase counts
    // fields from 1.
    int field;  // -1: not flagged
    const char* phrase;
  };
  // A flag changes no value. In "T1,4,319,161.398,..." with the columns name,N,E,H the latitude
  // stays 4, the longitude 319 and the height 161.398. One group needs a fraction to look like
  // part of a number, as in "1,234.5", but two groups do without, as in "1,234,567". The same
  // fields separated by tabs are not flagged.
  const Case cases[] = {
      {"T1,115.94,39.01,1,234.5", "name,lon,lat,h", 3,
       "height (field 4) and the field after it read like one number with a thousands "
       "separator, \"1,234.5\": the height is taken as 1"},
      {"T1,115.94,39.01,-1, 234.5 ,code", "name,lon,lat,h", 3,
       "height (field 4) and the field after it read like one number with a thousands "
       "separator, \"-1, 234.5\": the height is taken as -1"},
      {"T1,115.94,39,010.5,7", "name,lon,lat,h", 2,
       "latitude (field 3) and the field after it read like one number with a thousands "
       "separator, \"39,010.5\": the latitude is taken as 39"},
      {"T1,4,319,161.398,493991.668,7.6", "name,N,E,H", 1,
       "latitude (field 2) and the fields after it read like one number with a thousands "
       "separator, \"4,319,161.398\": the latitude is taken as 4"},
      {"T1,115.94,39.01,1,234,567", "name,lon,lat,h", 3,
       "height (field 4) and the fields after it read like one number with a thousands "
       "separator, \"1,234,567\": the height is taken as 1"},
      // Not flagged: no field more than the list names, a group without a
      // fraction alone (a code), four digits, a fraction in the head.
      {"T1,115.94,39.01,1", "name,lon,lat,h", -1, ""},
      {"T1,115.94,39,100.5", "name,lon,lat,h", -1, ""},
      {"T1,115.94,39.01,1,234", "name,lon,lat,h", -1, ""},
      {"T1,115.94,39.01,1,2345.5", "name,lon,lat,h", -1, ""},
      {"T1,115.94,39.01,1.5,234.5", "name,lon,lat,h", -1, ""},
      {"T1,115.94,39.01,1,234.", "name,lon,lat,h", -1, ""},
      {"T1\t115.94\t39.01\t1\t234.5", "name,lon,lat,h", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const PointFileLayout layout = Layout(PointKind::kGeodetic, c.columns, c.line);
    PointLine p;
    std::string error;
    // A line that looks split is still read successfully; the suspicion is reported only through
    // splitField.
    ASSERT_TRUE(ReadPointLine(c.line, layout, false, &p, &error)) << error;
    EXPECT_EQ(p.splitField, c.field);
    if (c.field >= 0) {
      EXPECT_EQ(SplitNumberPhrase(c.line, p, layout), c.phrase);
    }
  }
}

TEST(PointFile, TheReaderWarnsOnceOfSplitNumbers) {
  PointColumns columns;
  std::string error;
  std::istringstream in("P0,115.9,39.0,7.5\nT1,115.94,39.01,1,234.5\nT2,115.94,39.01,2,345.5\n");
  PointFileReader reader(in, "geo.csv", PointKind::kGeodetic, columns);
  FilePoint p;
  // Read to the end before the warnings are asked for, because their text holds the total of such
  // lines.
  while (reader.Next(&p)) {
  }
  EXPECT_EQ(reader.error(), "");
  // One warning for the whole input: it quotes the first such line, number 2, and only counts the
  // other.
  EXPECT_EQ(reader.warnings(),
            std::vector<std::string>{
                "warning: geo.csv:2: height (field 4) and the field after it read like one "
                "number with a thousands separator, \"1,234.5\": the height is taken as 1; 2 "
                "lines in all look like this (write numbers without separators)"});
  std::istringstream clean("P0,115.9,39.0,7.5\n");
  PointFileReader quiet(clean, "geo.csv", PointKind::kGeodetic, columns);
  while (quiet.Next(&p)) {
  }
  EXPECT_EQ(quiet.warnings(), std::vector<std::string>{});
}

// The one-pass reader of plain point lines (ReadPlainPointLine) against the
// general one (ReadPointLine) over random lines of every separator, column
// order and kind, fields plain and not (signs, points, long digit strings,
// exponents, names, blanks around, empty and missing fields, numbers that
// could be split at a thousands separator, latitudes beyond 90): wherever the
// plain reader takes a line, the general one reads the same point from it,
// every value to the bit and every field at the same place.
TEST(PointFile, PlainLinesReadAsTheGeneralReaderReadsThem) {
  std::mt19937_64 random(5150);
  // A number from 0 to n - 1; n must be above zero.
  const auto pick = [&random](int n) { return static_cast<int>(random() % n); };
  const auto digits = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + pick(10));
    return text;
  };
  const auto field = [&]() -> std::string {
    // Thirteen odd shapes and, for the two remaining draws, a plain decimal. A "#" text that comes
    // first can turn the line into a comment, and the decimal comma makes two fields where the
    // comma separates.
    switch (pick(15)) {
      case 0:
        return "";
      case 1:
        return "P" + digits(1 + pick(4));
      case 2:
        return digits(1 + pick(3));  // a thousands head
      case 3:
        return digits(1 + pick(12)) + "e" + std::to_string(pick(7) - 3);
      case 4:
        return std::string(pick(2) ? "-" : "+") + "." + digits(1 + pick(8));
      case 5:
        return digits(1 + pick(6)) + ".";
      case 6:
        return digits(15 + pick(8)) + "." + digits(pick(6));  // 15 to 28 digits
      case 7:
        return pick(2) ? "inf" : "nan";
      case 8:
        return digits(1 + pick(3)) + "." + digits(1 + pick(3)) + "." + digits(1);
      case 9:
        return "#" + digits(2);
      case 10:
        // None or one digit before the point, so both "-.5" and "-3.5" occur.
        return "-" + digits(pick(2)) + "." + digits(1 + pick(10));
      case 11:
        return std::string(1, "-+"[pick(2)]);
      case 12:
        return digits(1 + pick(7)) + "," + digits(1 + pick(4));  // a decimal comma
      default:
        return digits(1 + pick(7)) + "." + digits(1 + pick(10));
    }
  };
  // The orders put the name first, in the middle, last or nowhere, and let ignored columns stand
  // between the coordinates.
  const char* const columnLists[] = {"name,E,N,H",   "E,N,H",          "N,E,H,name",
                                     "H,-,N,name,E", "-,name,E,-,N,H", "E,N,H,name"};
  int plain = 0;
  for (int i = 0; i < 200000; ++i) {
    PointFileLayout layout;
    layout.kind = pick(2) ? PointKind::kGeodetic : PointKind::kGrid;
    std::string error;
    ASSERT_TRUE(ParsePointColumns(columnLists[pick(6)], &layout.columns, &error)) << error;
    const int delimiter = pick(4);
    layout.delimiter = delimiter == 0   ? FieldDelimiter::kComma
                       : delimiter == 1 ? FieldDelimiter::kBlank
                       : delimiter == 2 ? FieldDelimiter::kTab
                                        : FieldDelimiter::kSemicolon;
    const std::string separator = delimiter == 0   ? ","
                                  : delimiter == 1 ? " "
                                  : delimiter == 2 ? "\t"
                                                   : ";";
    // In one draw of four, a run of none to two equal blanks. A tab drawn here can also act as a
    // separator on a line separated by tabs, and both readers must then still agree on the fields.
    const auto blanks = [&] { return pick(4) == 0 ? std::string(pick(3), " \t"[pick(2)]) : ""; };
    std::string line = blanks();
    // From one field too few to two more than the columns list.
    const int fields = layout.columns.listed - 1 + pick(4);
    for (int k = 0; k < fields; ++k) {
      // Where blanks separate, the extra ones go here, to make runs between fields; with the other
      // separators they go around the field text instead.
      if (k > 0) line += separator + (delimiter == 1 ? blanks() : "");
      std::string text = field();
      // Two times in three a coordinate is replaced by a plain decimal. With the odd shapes alone,
      // few lines would be ones that the plain reader takes, and little would be compared.
      if (pick(3) > 0 &&
          (k == layout.columns.east || k == layout.columns.north || k == layout.columns.height)) {
        text = (pick(5) == 0 ? "-" : "") + digits(1 + pick(7)) + "." + digits(1 + pick(9));
      }
      line += (delimiter == 1 ? "" : blanks()) + text + (delimiter == 1 ? "" : blanks());
    }
    line += blanks();
    PointLine fast;
    // Refusing a line is allowed and proves nothing either way; only lines that are taken get
    // compared.
    if (!ReadPlainPointLine(line, layout, &fast)) continue;
    ++plain;
    PointLine general;
    // The general reader must take the line too: a point from a line it would reject counts as a
    // failure.
    ASSERT_TRUE(ReadPointLine(line, layout, false, &general, &error)) << line << ": " << error;
    // Bytes are compared so that -0.0 and 0.0 count as different.
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    ASSERT_EQ(fast.kind, general.kind) << line;
    ASSERT_EQ(fast.name, general.name) << line;
    ASSERT_TRUE(same(fast.east, general.east)) << line;
    ASSERT_TRUE(same(fast.north, general.north)) << line;
    ASSERT_TRUE(same(fast.height, general.height)) << line;
    for (auto [a, b] : {std::pair{fast.eastField, general.eastField},
                        std::pair{fast.northField, general.northField},
                        std::pair{fast.heightField, general.heightField}}) {
      ASSERT_EQ(a.begin, b.begin) << line;
      ASSERT_EQ(a.end, b.end) << line;
    }
    // SplitNumberPhrase works from a PointLine, so the plain reader has to leave these members
    // just as the general one does, and not only the coordinates.
    ASSERT_EQ(fast.commaDecimals, general.commaDecimals) << line;
    ASSERT_EQ(fast.splitField, general.splitField) << line;
    ASSERT_EQ(fast.splitEnd, general.splitEnd) << line;
  }
  // Guards against an empty success: a plain reader that refused every line would pass all the
  // checks above.
  EXPECT_GT(plain, 20000);
  // Lines it leaves to the general reader.
  PointLine point;
  const PointFileLayout comma = Layout(PointKind::kGeodetic, "name,E,N,H", "a,1.5,2.5,3.5");
  // A refusal gives no message, it only leaves the line to ReadPointLine. The height 12 is refused
  // although it is a good number: on a comma line it has the shape of a thousands head. The test
  // below shows whole numbers being taken where blanks separate.
  for (const char* line :
       {"", "  ", "# P1,117.1,39.2,10", "P1,117.1,39.2", "P1,117.1,39.2,1e1", "P1,117.1,95.5,10",
        "P1,117.1,39.2,12", "P1,117.1,39.2,10\r", "\r#,117.1,39.2,10",
        "P1,117.1,39.2,12345678901234567890", "P1,117 .1,39.2,10"}) {
    EXPECT_FALSE(ReadPlainPointLine(line, comma, &point)) << line;
  }
  // Blanks around the fields and a field beyond the listed columns do not stop the plain reader.
  ASSERT_TRUE(ReadPlainPointLine(" P1 , -117.25 ,39.5,0.125,x", comma, &point));
  EXPECT_EQ(point.name, "P1");
  EXPECT_EQ(point.east, -117.25);
  EXPECT_EQ(point.north, 39.5);
  EXPECT_EQ(point.height, 0.125);
}

// The plain reader takes digits eight at a time while eight bytes of the
// line remain, one at a time after: every count of integer and decimal
// digits (up to the 19 it takes), at every place in the line (so that the
// eight-byte steps fall anywhere across the number, the point and the line's
// end), with every digit value in every place, reads as from_chars reads the
// same text, to the bit.
TEST(PointFile, PlainNumbersAtEveryPlaceReadAsFromChars) {
  std::mt19937_64 random(808);
  // A grid layout, because the latitude limit of geodetic points would reject most of these
  // numbers as a northing.
  const PointFileLayout layout = Layout(PointKind::kGrid, "E,N,H", "1 2 3");
  int checked = 0;
  for (int integer = 0; integer <= 19; ++integer) {
    for (int decimals = 0; integer + decimals <= 19; ++decimals) {
      // No digits at all would leave at most a sign and a point, which is no number.
      if (integer + decimals == 0) continue;
      // Nine starting places move the number through every position relative to an eight-byte
      // step, and the ten tails below put the end of the line from 0 to 9 bytes after it.
      for (int lead = 0; lead < 9; ++lead) {
        for (int trail = 0; trail < 10; ++trail) {
          std::string number = random() % 2 ? "-" : "";
          for (int i = 0; i < integer; ++i) number += static_cast<char>('0' + random() % 10);
          // A whole number gets a bare point half of the time, so both "123" and "123." are read.
          if (decimals > 0 || random() % 2) number += '.';
          for (int i = 0; i < decimals; ++i) number += static_cast<char>('0' + random() % 10);
          // The number as the last field too, followed by trail blanks or
          // nothing, and as the first, with more digits after it.
          const std::string tail = trail == 0 ? "" : std::string(trail, ' ');
          const std::string line = std::string(lead, ' ') + "7.25 " + number + " " + number + tail;
          double expected = 0.0;
          const char* const first = number.data() + (number[0] == '-' ? 1 : 0);
          const auto r = std::from_chars(first, number.data() + number.size(), expected);
          ASSERT_EQ(r.ec, std::errc()) << number;
          // The digits are read without the sign and negated afterwards, so "-0" expects -0.0,
          // which the byte comparison below tells from 0.0.
          if (number[0] == '-') expected = -expected;
          PointLine point;
          if (!ReadPlainPointLine(line, layout, &point)) {
            // Only where the digits exceed a double's 2^53 is it left to
            // the general reader.
            std::string digits = number;
            digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
            if (digits[0] == '-') digits.erase(0, 1);
            // The number without its point, taken as one integer, must be above 9007199254740992;
            // a refusal for any other reason fails here. Nineteen digits still fit in 64 unsigned
            // bits, so stoull cannot overflow.
            ASSERT_GT(std::stoull(digits), std::uint64_t{1} << 53) << line;
            continue;
          }
          const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
          ASSERT_EQ(point.east, 7.25) << line;
          ASSERT_TRUE(same(point.north, expected)) << line << ": " << point.north;
          ASSERT_TRUE(same(point.height, expected)) << line << ": " << point.height;
          ++checked;
        }
      }
    }
  }
  // The loops make 209 pairs of digit counts at 90 places each, 18810 lines, so more than half of
  // them must have been taken and compared.
  EXPECT_GT(checked, 10000);
}

}  // namespace
