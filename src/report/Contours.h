// Contours of a function sampled on a regular grid, for the report's
// precision map: the lines where it equals a level (marching squares, the
// value taken as linear along each grid edge, cells' segments joined into
// polylines), the region where it exceeds a level (each cell cut along the
// same lines, whole cells merged into runs), and round levels to draw.
// Coordinates are those of the grid (x right, y down or up as the caller
// lays it out); nothing here knows of pixels or units.
#ifndef QUORVIN_REPORT_CONTOURS_H_
#define QUORVIN_REPORT_CONTOURS_H_

#include <cstddef>
#include <vector>

namespace quorvin {

struct ContourPoint {
  double x = 0.0;
  double y = 0.0;
};

// Values at the nodes of a grid of columns x rows nodes: node (i, j) at
// x0 + i dx, y0 + j dy, its value values[j * columns + i]. A node whose
// value is not finite leaves its cells out of every contour and region.
struct ContourGrid {
  int columns = 0;
  int rows = 0;
  double x0 = 0.0, y0 = 0.0, dx = 1.0, dy = 1.0;
  std::vector<double> values;

  double At(int i, int j) const { return values[static_cast<std::size_t>(j) * columns + i]; }
};

// One contour line: points in order; closed when it returns to its start
// (the last point then repeats the first).
struct ContourLine {
  std::vector<ContourPoint> points;
  bool closed = false;
};

// The lines where the grid's function equals level. A node exactly at the
// level counts as above it. A saddle cell (two opposite corners above) is
// resolved by the mean of its corners, so that lines never cross.
std::vector<ContourLine> ContourLines(const ContourGrid& grid, double level);

// Polygons that together cover where the function exceeds level (a node at
// it counts as above): per cell the part above, cut along the contour's
// segments, with the cells wholly above merged into one rectangle per run
// along a row. Counter-clockwise in the grid's coordinates when dx and dy
// are positive.
std::vector<std::vector<ContourPoint>> RegionAbove(const ContourGrid& grid, double level);

// Round levels strictly between low and high, at most `most` of them (at
// least 1 when there is room): when high is more than ten times low (> 0),
// the numbers 1, 2 and 5 times a power of ten, thinned to 1 and 5 and then
// to the powers alone while there are too many; otherwise the multiples of
// a step of 1, 2 or 5 times a power of ten, the smallest that gives at most
// `most`. Empty when high is not above low or either is not finite.
std::vector<double> ContourLevels(double low, double high, int most);

}  // namespace quorvin

#endif  // QUORVIN_REPORT_CONTOURS_H_
