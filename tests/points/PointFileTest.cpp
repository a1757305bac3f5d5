// The point-file reader: separators, header, comments and CRLF line by line,
// the column lists, the numbers (against the C library's strtod), the
// messages naming the field, and whole files read at once.
#include "points/PointFile.h"

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/RunProgram.h"

using namespace quorvin;

namespace {

PointFileLayout Layout(PointKind kind, const std::string& columns, std::string_view firstLine) {
  PointFileLayout layout;
  layout.kind = kind;
  std::string error;
  EXPECT_TRUE(ParsePointColumns(columns, &layout.columns, &error)) << error;
  layout.delimiter = DetectDelimiter(firstLine);
  return layout;
}

TEST(PointFile, LinesOfEveryForm) {
  struct Case {
    const char* line;
    const char* columns;
    LineKind kind;
    const char* name;
    double east, north, height;
  };
  const Case cases[] = {
      {"P1,115.5,39.25,-3.227", "name,E,N,H", LineKind::kPoint, "P1", 115.5, 39.25, -3.227},
      {"P1,115.5,39.25,-3.227\r", "name,E,N,H", LineKind::kPoint, "P1", 115.5, 39.25, -3.227},
      {" P 1 , 115.5 ,39.25,\t-3.227 ,code", "name,E,N,H", LineKind::kPoint, "P 1", 115.5, 39.25, -3.227},
      {"P1\t115.5\t39.25\t-3.227\tiron pin", "name,E,N,H", LineKind::kPoint, "P1", 115.5, 39.25, -3.227},
      {"   P1  115.5   39.25 -3.227  ", "name,E,N,H", LineKind::kPoint, "P1", 115.5, 39.25, -3.227},
      {"P1,39.25,115.5,-3.227", "name,N,E,H", LineKind::kPoint, "P1", 115.5, 39.25, -3.227},
      {"115.5,39.25,-3.227,P1", "lon,lat,h,name", LineKind::kPoint, "P1", 115.5, 39.25, -3.227},
      {"CODE,P1,+115.5,3.925e1,-3227E-3", "-,name,e,n,z", LineKind::kPoint, "P1", 115.5, 39.25, -3.227},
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
    ASSERT_TRUE(ReadPointLine(c.line, layout, false, &p, &error)) << error;
    EXPECT_EQ(p.kind, c.kind);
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
  EXPECT_EQ(p.eastField.begin, 6u);
  EXPECT_EQ(p.heightField.end, 21u);
  ASSERT_TRUE(ReadPointLine("name,E", layout, true, &p, &error));  // short header
  EXPECT_EQ(p.kind, LineKind::kHeader);
  EXPECT_EQ(p.northField.begin, std::string_view::npos);
  EXPECT_FALSE(ReadPointLine("Point,East,North,Elev", layout, false, &p, &error));
  EXPECT_EQ(error, "easting (field 2) is not a number: \"East\"");
  EXPECT_FALSE(ReadPointLine("P1,100,North,Elev", layout, true, &p, &error));
  EXPECT_EQ(error, "northing (field 3) is not a number: \"North\"");
}

TEST(PointFile, MessagesNameTheField) {
  struct Case {
    PointKind kind;
    const char* columns;
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {PointKind::kGeodetic, "name,E,N,H", "P1,115.5,39.25", "height (field 4) is missing: the line has 3 fields"},
      {PointKind::kGeodetic, "name,E,N,H", "P1", "longitude (field 2) is missing: the line has 1 field"},
      {PointKind::kGrid, "name,E,N,H", "P1,,2,3", "easting (field 2) is empty"},
      {PointKind::kGrid, "name,E,N,H", "P1,1,2,3m", "height (field 4) is not a number: \"3m\""},
      {PointKind::kGrid, "name,E,N,H", "P1,1,2,1e999", "height (field 4) is not finite: \"1e999\""},
      {PointKind::kGrid, "name,E,N,H", "P1,-inf,2,3", "easting (field 2) is not finite: \"-inf\""},
      {PointKind::kGeodetic, "name,E,N,H", "P1,115,-90.5,3", "latitude (field 3) is beyond 90 degrees: \"-90.5\""},
      {PointKind::kGeodetic, "name,N,E,H", "P1,x,y,3", "latitude (field 2) is not a number: \"x\""},
      {PointKind::kGrid, "E,N,H,name", "1,2,3", "name (field 4) is missing: the line has 3 fields"},
      {PointKind::kGrid, "name,E,N,H", "P1,1,2,\"a\\\x01\"", "height (field 4) is not a number: \"\\\"a\\\\\\x01\\\"\""},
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
    int name, east, north, height, listed;
    const char* error;
  };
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
      {"name,,E,N,H", false, 0, 0, 0, 0, 0, "entry 2 is empty (write - for a field that is no coordinate)"},
      {"name,E,N,H,code", false, 0, 0, 0, 0, 0, "unknown column \"code\" (known: name, E, N, H, lon, lat, h, -)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PointColumns columns;
    std::string error;
    ASSERT_EQ(ParsePointColumns(c.text, &columns, &error), c.ok);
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
    const int digits = 1 + static_cast<int>(rng() % 24);
    const int point = static_cast<int>(rng() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point && rng() % 2) text += '.';
      text += static_cast<char>('0' + rng() % 10);
    }
    if (rng() % 5 == 0) text += "e" + std::to_string(static_cast<int>(rng() % 60) - 30);
    double value = 0;
    ASSERT_TRUE(ParseDecimal(text, &value)) << text;
    ASSERT_EQ(value, std::strtod(text.c_str(), nullptr)) << text;
  }
  double v = 0;
  for (const char* bad : {"", "-", "+", ".", "1.2.3", "1e", "1e+", "--1", "+-1", "0x10", " 1", "1 ", "1,5", "inf1"}) {
    EXPECT_FALSE(ParseDecimal(bad, &v)) << bad;
  }
  ASSERT_TRUE(ParseDecimal("+.5", &v));
  EXPECT_EQ(v, 0.5);
  ASSERT_TRUE(ParseDecimal("5.", &v));
  EXPECT_EQ(v, 5.0);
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
  PointColumns columns;
  std::vector<FilePoint> points;
  std::string error;
  ASSERT_TRUE(ReadPointFile(dir.File("local.csv"), PointKind::kGrid, columns, &points, &error)) << error;
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].name, "A");
  EXPECT_EQ(points[0].line, 3u);
  EXPECT_EQ(points[1].north, 4319276.821);
  EXPECT_EQ(points[1].line, 5u);

  WriteFile(dir.File("bad.txt"), "A 1 2 3\nB 1 x 3\n");
  points.clear();
  EXPECT_FALSE(ReadPointFile(dir.File("bad.txt"), PointKind::kGrid, columns, &points, &error));
  EXPECT_EQ(error, dir.File("bad.txt") + ":2: northing (field 3) is not a number: \"x\"");
  EXPECT_EQ(points.size(), 1u);

  EXPECT_FALSE(ReadPointFile(dir.File("none.txt"), PointKind::kGrid, columns, &points, &error));
  EXPECT_EQ(error, "cannot read point file \"" + dir.File("none.txt") + "\": No such file or directory");

  std::istringstream in("lon\tlat\th\n115.5\t39.25\t1\n");
  ASSERT_TRUE(ParsePointColumns("E,N,H", &columns, &error));
  PointFileReader reader(in, "<stdin>", PointKind::kGeodetic, columns);
  FilePoint p;
  ASSERT_TRUE(reader.Next(&p));
  EXPECT_EQ(p.east, 115.5);
  EXPECT_TRUE(reader.hasHeader());
  EXPECT_EQ(reader.header(), "lon\tlat\th");
  EXPECT_FALSE(reader.Next(&p));
  EXPECT_EQ(reader.error(), "");
}

}  // namespace
