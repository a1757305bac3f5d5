// The geoid grids of --geoid read through PROJ, against an independent
// reading of the same file: the GTX format parsed here (a big-endian header
// of lower-left latitude and longitude, spacings, rows and columns, then the
// rows of 32-bit floats from the south) and interpolated bilinearly, the
// longitude wrapping round a grid that spans the globe. EGM96 (Debian's
// proj-data) agrees to 1 mm at nodes, between them, across the date line and
// at the poles; a GeoTIFF of it (GDAL's gdal_translate) reads the same; a
// regional grid covers what it covers and nothing else; finding, opening and
// refusing grids say what happened.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "crs/GeoidGrid.h"
#include "support/RunProgram.h"
#include "text/Sha256.h"

namespace quorvin {
namespace {

// A GTX grid as its bytes say.
struct GtxGrid {
  double lat0 = 0, lon0 = 0, dlat = 0, dlon = 0;
  int rows = 0, cols = 0;
  std::vector<float> values;  // row by row from the south

  bool Global() const { return std::fabs(cols * dlon - 360.0) < 1e-9; }

  // Bilinear between the four nodes around the point; false outside.
  bool Interpolate(double lon, double lat, double* n) const {
    double x = (lon - lon0) / dlon;
    if (Global()) {
      x = std::fmod(x, cols);
      if (x < 0) x += cols;
    }
    const double y = (lat - lat0) / dlat;
    if (y < 0 || y > rows - 1 || x < 0 || (!Global() && x > cols - 1)) return false;
    int i = static_cast<int>(std::floor(y)), j = static_cast<int>(std::floor(x));
    if (i == rows - 1) --i;
    if (!Global() && j == cols - 1) --j;
    const double fy = y - i, fx = x - j;
    const int j1 = (j + 1) % cols;
    const auto v = [this](int r, int c) { return static_cast<double>(values[r * cols + c]); };
    *n = v(i, j) * (1 - fx) * (1 - fy) + v(i, j1) * fx * (1 - fy) + v(i + 1, j) * (1 - fx) * fy +
         v(i + 1, j1) * fx * fy;
    return true;
  }
};

std::uint64_t BigEndian(const std::string& bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int k = 0; k < size; ++k) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
  return value;
}

GtxGrid ReadGtx(const std::string& path) {
  const std::string bytes = ReadFile(path);
  GtxGrid g;
  double* header[4] = {&g.lat0, &g.lon0, &g.dlat, &g.dlon};
  for (int k = 0; k < 4; ++k) {
    const std::uint64_t bits = BigEndian(bytes, 8 * k, 8);
    std::memcpy(header[k], &bits, 8);
  }
  g.rows = static_cast<int>(BigEndian(bytes, 32, 4));
  g.cols = static_cast<int>(BigEndian(bytes, 36, 4));
  g.values.resize(static_cast<std::size_t>(g.rows) * g.cols);
  for (std::size_t k = 0; k < g.values.size(); ++k) {
    const std::uint32_t bits = static_cast<std::uint32_t>(BigEndian(bytes, 40 + 4 * k, 4));
    std::memcpy(&g.values[k], &bits, 4);
  }
  if (g.lon0 >= 180) g.lon0 -= 360;
  return g;
}

// The bytes of a GTX grid written here.
std::string GtxBytes(double lat0, double lon0, double dlat, double dlon, int rows, int cols,
                     const std::vector<float>& values) {
  std::string bytes;
  const auto put = [&bytes](std::uint64_t value, int size) {
    for (int k = size - 1; k >= 0; --k) bytes += static_cast<char>(value >> (8 * k));
  };
  for (double d : {lat0, lon0, dlat, dlon}) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    put(bits, 8);
  }
  put(static_cast<std::uint32_t>(rows), 4);
  put(static_cast<std::uint32_t>(cols), 4);
  for (float f : values) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put(bits, 4);
  }
  return bytes;
}

// EGM96's place, or nothing (the test skips) without proj-data.
std::string Egm96Path() {
  std::string path, error;
  return FindGeoidGrid("egm96_15.gtx", &path, &error) ? path : "";
}

#define REQUIRE_EGM96(path)             \
  const std::string path = Egm96Path(); \
  if (path.empty()) GTEST_SKIP() << "egm96_15.gtx is not installed (proj-data)";

// Points to read: nodes, mid-cells, the date line from both sides, the
// poles, and scattered ones.
std::vector<std::pair<double, double>> TestPoints() {
  std::vector<std::pair<double, double>> points = {
      {116.0, 39.0},   {116.125, 39.125}, {103.1, 31.09}, {0.0, 0.0},         {179.9, 10.0},
      {179.99, -45.3}, {-179.99, -45.3},  {180.0, 12.5},  {-180.0, 12.5},     {179.875, 60.1},
      {179.93, 60.1},  {-179.93, 60.1},   {0.0, 89.9},    {45.0, 89.99},      {-120.0, 90.0},
      {10.0, -89.9},   {-75.3, -89.99},   {33.3, -90.0},  {359.5 - 360, 1.0}, {-0.01, -0.01}};
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> lon(-180, 180), lat(-90, 90);
  for (int k = 0; k < 2000; ++k) points.push_back({lon(rng), lat(rng)});
  return points;
}

TEST(GeoidGrid, Egm96ThroughProjIsTheBilinearReadingOfItsBytes) {
  REQUIRE_EGM96(path);
  const GtxGrid oracle = ReadGtx(path);
  ASSERT_EQ(oracle.rows, 721);
  ASSERT_EQ(oracle.cols, 1440);
  ASSERT_TRUE(oracle.Global());
  GeoidModel geoid;
  std::string error;
  ASSERT_TRUE(OpenGeoidGrid("egm96_15.gtx", &geoid, &error)) << error;
  EXPECT_EQ(geoid.grid, "egm96_15.gtx");
  EXPECT_EQ(geoid.path, path);
  EXPECT_EQ(geoid.bytes, 40u + 4u * 721 * 1440);
  double largest = 0;
  for (const auto& [lon, lat] : TestPoints()) {
    double expected = 0, n = 0;
    ASSERT_TRUE(oracle.Interpolate(lon, lat, &expected)) << lon << " " << lat;
    ASSERT_TRUE(geoid.reader->Undulation(lon, lat, &n)) << lon << " " << lat;
    EXPECT_NEAR(n, expected, 0.001) << lon << " " << lat;
    largest = std::max(largest, std::fabs(n - expected));
  }
  // Far better than the millimetre: PROJ interpolates the same floats.
  EXPECT_LT(largest, 1e-5);
  // The undulation is the geoid above the ellipsoid: about -12 m at Beijing.
  double beijing = 0;
  ASSERT_TRUE(geoid.reader->Undulation(116.4, 39.9, &beijing));
  EXPECT_NEAR(beijing, -10.0, 3.0);
  double none = 0;
  EXPECT_FALSE(geoid.reader->Undulation(std::nan(""), 39.9, &none));
}

TEST(GeoidGrid, TheChecksumIsSha256sumsOfTheFile) {
  REQUIRE_EGM96(path);
  GeoidModel geoid;
  std::string error;
  ASSERT_TRUE(OpenGeoidGrid(path, &geoid, &error)) << error;
  TempDir dir;
  const ProgramResult sum = RunProgram("/usr/bin/sha256sum", {"sha256sum", path}, dir.path());
  ASSERT_EQ(sum.status, 0) << sum.err;
  EXPECT_EQ(geoid.sha256, sum.out.substr(0, 64));
  // By its path, the grid is the same file as by its name.
  EXPECT_EQ(geoid.grid, path);
  EXPECT_EQ(geoid.path, path);
}

TEST(GeoidGrid, AGeoTiffOfTheGridReadsTheSame) {
  REQUIRE_EGM96(path);
  TempDir dir;
  const std::string tif = dir.File("egm96.tif");
  const ProgramResult made = RunProgram("/bin/sh",
                                        {"sh", "-c",
                                         "command -v gdal_translate >/dev/null || exit 77; "
                                         "gdal_translate -q -of GTiff \"$0\" \"$1\"",
                                         path, tif},
                                        dir.path());
  if (made.status == 77) GTEST_SKIP() << "GDAL's gdal_translate is not installed (gdal-bin)";
  ASSERT_EQ(made.status, 0) << made.err;
  const GtxGrid oracle = ReadGtx(path);
  GeoidModel geoid;
  std::string error;
  ASSERT_TRUE(OpenGeoidGrid(tif, &geoid, &error)) << error;
  EXPECT_NE(geoid.sha256, Sha256Hex(ReadFile(path)));
  for (const auto& [lon, lat] : TestPoints()) {
    double expected = 0, n = 0;
    ASSERT_TRUE(oracle.Interpolate(lon, lat, &expected));
    ASSERT_TRUE(geoid.reader->Undulation(lon, lat, &n)) << lon << " " << lat;
    EXPECT_NEAR(n, expected, 0.001) << lon << " " << lat;
  }
}

TEST(GeoidGrid, ARegionalGridCoversItsOwnAreaOnly) {
  TempDir dir;
  // 2 degrees by 3 at half a degree: undulation -10 + 0.1 row + 0.01 column.
  std::vector<float> values;
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 7; ++c) values.push_back(static_cast<float>(-10.0 + 0.1 * r + 0.01 * c));
  }
  const std::string path = dir.File("region.gtx");
  WriteFile(path, GtxBytes(30.0, 110.0, 0.5, 0.5, 5, 7, values));
  const GtxGrid oracle = ReadGtx(path);
  GeoidModel geoid;
  std::string error;
  ASSERT_TRUE(OpenGeoidGrid(path, &geoid, &error)) << error;
  struct Case {
    double lon, lat;
    bool covered;
  };
  const Case cases[] = {
      {111.25, 31.25, true}, {110.0, 30.0, true},   {113.0, 32.0, true},
      {110.3, 31.9, true},   {109.99, 31.0, false}, {113.01, 31.0, false},
      {111.0, 29.99, false}, {111.0, 32.01, false}, {-70.0, 31.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lon) + " " + std::to_string(c.lat));
    double n = 0, expected = 0;
    EXPECT_EQ(geoid.reader->Undulation(c.lon, c.lat, &n), c.covered);
    EXPECT_EQ(oracle.Interpolate(c.lon, c.lat, &expected), c.covered);
    if (c.covered) {
      EXPECT_NEAR(n, expected, 1e-6);
    }
  }
  double mid = 0;
  ASSERT_TRUE(geoid.reader->Undulation(111.25, 31.25, &mid));
  EXPECT_NEAR(mid, -10.0 + 0.1 * 2.5 + 0.01 * 2.5, 1e-6);
}

TEST(GeoidGrid, ManyThreadsReadTheSameValues) {
  REQUIRE_EGM96(path);
  GeoidModel geoid;
  std::string error;
  ASSERT_TRUE(OpenGeoidGrid(path, &geoid, &error)) << error;
  const std::vector<std::pair<double, double>> points = TestPoints();
  std::vector<double> serial(points.size());
  for (std::size_t k = 0; k < points.size(); ++k) {
    ASSERT_TRUE(geoid.reader->Undulation(points[k].first, points[k].second, &serial[k]));
  }
  std::vector<std::vector<double>> read(6, std::vector<double>(points.size()));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < read.size(); ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t k = 0; k < points.size(); ++k) {
        geoid.reader->Undulation(points[k].first, points[k].second, &read[t][k]);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::vector<double>& r : read) EXPECT_EQ(r, serial);
}

TEST(GeoidGrid, WhatCannotBeOpenedSaysWhy) {
  TempDir dir;
  WriteFile(dir.File("notes.gtx"), "not a grid\n");
  struct Case {
    std::string grid;
    std::string error;
  };
  const Case cases[] = {
      {"", "--geoid: give a grid's name or path"},
      {"no-such-geoid.gtx",
       "--geoid: no grid \"no-such-geoid.gtx\" is in PROJ's search path (PROJ_DATA, PROJ's user "
       "and installed data directories; Debian's proj-data holds egm96_15.gtx): give its path, "
       "as ./no-such-geoid.gtx"},
      {dir.File("missing.gtx"), "--geoid: cannot open the grid \"" + dir.File("missing.gtx") +
                                    "\": No such file or directory"},
      {"/dev/zero", "--geoid: \"/dev/zero\" is not a regular file, so no grid"},
      {dir.path() + "/", "--geoid: \"" + dir.path() + "\" is not a regular file, so no grid"},
  };
  for (const Case& c : cases) {
    GeoidModel geoid;
    std::string error;
    EXPECT_FALSE(OpenGeoidGrid(c.grid, &geoid, &error));
    EXPECT_EQ(error, c.error);
  }
  GeoidModel geoid;
  std::string error;
  EXPECT_FALSE(OpenGeoidGrid(dir.File("notes.gtx"), &geoid, &error));
  EXPECT_EQ(error.rfind("--geoid: \"" + dir.File("notes.gtx") +
                            "\": PROJ does not read it as a vertical grid (",
                        0),
            0u)
      << error;
}

// A design read back from a calibration file holds the checksum it saved:
// the grid found must have it.
TEST(GeoidGrid, ADesignsGridMustHaveItsSavedChecksum) {
  REQUIRE_EGM96(path);
  CalibrationDesign design;
  GeoidModel saved;
  saved.grid = "egm96_15.gtx";
  saved.sha256 = std::string(64, '0');
  design.geoid = saved;
  std::string error;
  EXPECT_FALSE(OpenDesignGeoid(&design, &error));
  EXPECT_EQ(error, "--geoid: the grid \"egm96_15.gtx\" found at \"" + path + "\" has SHA-256 " +
                       Sha256Hex(ReadFile(path)) + ", not the " + std::string(64, '0') +
                       " of the grid the calibration was made with");
  design.geoid->sha256 = Sha256Hex(ReadFile(path));
  ASSERT_TRUE(OpenDesignGeoid(&design, &error)) << error;
  EXPECT_NE(design.geoid->reader, nullptr);
  // Without a geoid there is nothing to open.
  CalibrationDesign plain;
  EXPECT_TRUE(OpenDesignGeoid(&plain, &error));
  EXPECT_FALSE(plain.geoid);
}

}  // namespace
}  // namespace quorvin
