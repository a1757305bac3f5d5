#include "report/Contours.h"

#include <cmath>

namespace quorvin {

namespace {

// The corners of cell (i, j) counter-clockwise from (i, j), and its edges:
// edge k joins corner k and corner k + 1 (mod 4). An edge of the grid has
// one id whichever cell names it: 2 (j columns + i) for the one from node
// (i, j) along x, one more for the one along y.
struct Cell {
  int i, j;
  double v[4];
  int edge[4];
  ContourPoint corner[4];
};

Cell CellAt(const ContourGrid& g, int i, int j) {
  Cell c{i, j, {g.At(i, j), g.At(i + 1, j), g.At(i + 1, j + 1), g.At(i, j + 1)}, {}, {}};
  const int base = 2 * (j * g.columns + i);
  c.edge[0] = base;                             // (i, j) to (i + 1, j)
  c.edge[1] = 2 * (j * g.columns + i + 1) + 1;  // (i + 1, j) to (i + 1, j + 1)
  c.edge[2] = 2 * ((j + 1) * g.columns + i);    // (i, j + 1) to (i + 1, j + 1)
  c.edge[3] = base + 1;                         // (i, j) to (i, j + 1)
  // Each node's place is computed the same way from every cell it is in.
  const double x = g.x0 + i * g.dx, y = g.y0 + j * g.dy;
  const double x1 = g.x0 + (i + 1) * g.dx, y1 = g.y0 + (j + 1) * g.dy;
  c.corner[0] = {x, y};
  c.corner[1] = {x1, y};
  c.corner[2] = {x1, y1};
  c.corner[3] = {x, y1};
  return c;
}

// Whether cell (i, j) lies wholly on one side of level (or has a value that
// is not finite), read from the values alone: most cells of a map do.
bool Untouched(const ContourGrid& g, int i, int j, double level) {
  const double a = g.At(i, j), b = g.At(i + 1, j), c = g.At(i + 1, j + 1), d = g.At(i, j + 1);
  const bool above = a >= level;
  return (b >= level) == above && (c >= level) == above && (d >= level) == above &&
         std::isfinite(a + b + c + d);
}

bool Finite(const Cell& c) {
  for (double v : c.v) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Where the level crosses edge k of the cell, interpolated from the edge's
// node with the smaller id, so that both cells beside it give the same bits.
ContourPoint Crossing(const Cell& c, int k, double level) {
  int a = k, b = (k + 1) % 4;
  // Edges 2 and 3 run against the corners' order from their lower node.
  if (k >= 2) {
    a = (k + 1) % 4;
    b = k;
  }
  const double t = (level - c.v[a]) / (c.v[b] - c.v[a]);
  return {c.corner[a].x + t * (c.corner[b].x - c.corner[a].x),
          c.corner[a].y + t * (c.corner[b].y - c.corner[a].y)};
}

int CaseOf(const Cell& c, double level) {
  int index = 0;
  for (int k = 0; k < 4; ++k) {
    if (c.v[k] >= level) index |= 1 << k;
  }
  return index;
}

bool Above(int index, int corner) { return (index >> corner & 1) != 0; }

bool CentreAbove(const Cell& c, double level) {
  return (c.v[0] + c.v[1] + c.v[2] + c.v[3]) / 4 >= level;
}

struct Segment {
  int a, b;  // edge ids
};

}  // namespace

std::vector<ContourLine> ContourLines(const ContourGrid& g, double level) {
  std::vector<ContourLine> lines;
  if (g.columns < 2 || g.rows < 2) return lines;
  const std::size_t edges = 2 * static_cast<std::size_t>(g.columns) * g.rows;
  std::vector<ContourPoint> at(edges);
  std::vector<int> first(edges, -1), second(edges, -1);
  std::vector<Segment> segments;
  const auto add = [&](const Cell& c, int k, int m) {
    const int id = static_cast<int>(segments.size());
    segments.push_back({c.edge[k], c.edge[m]});
    for (int e : {k, m}) {
      const int edge = c.edge[e];
      at[edge] = Crossing(c, e, level);
      (first[edge] < 0 ? first[edge] : second[edge]) = id;
    }
  };
  for (int j = 0; j + 1 < g.rows; ++j) {
    for (int i = 0; i + 1 < g.columns; ++i) {
      if (Untouched(g, i, j, level)) continue;
      const Cell c = CellAt(g, i, j);
      if (!Finite(c)) continue;
      const int index = CaseOf(c, level);
      if (index == 0 || index == 15) continue;
      int crossing[4], n = 0;
      for (int k = 0; k < 4; ++k) {
        if (Above(index, k) != Above(index, (k + 1) % 4)) crossing[n++] = k;
      }
      if (n == 2) {
        add(c, crossing[0], crossing[1]);
      } else if ((index == 5) == CentreAbove(c, level)) {
        // Corners 1 and 3 cut off: below them (case 5), or above (case 10).
        add(c, 0, 1);
        add(c, 2, 3);
      } else {
        // Corners 0 and 2 cut off.
        add(c, 3, 0);
        add(c, 1, 2);
      }
    }
  }

  std::vector<bool> used(segments.size(), false);
  const auto walk = [&](int edge, int segment) {
    ContourLine line;
    line.points.push_back(at[edge]);
    const int start = edge;
    while (segment >= 0 && !used[segment]) {
      used[segment] = true;
      edge = segments[segment].a == edge ? segments[segment].b : segments[segment].a;
      line.points.push_back(at[edge]);
      if (edge == start) {
        line.closed = true;
        break;
      }
      const int next = first[edge] == segment ? second[edge] : first[edge];
      segment = next;
    }
    lines.push_back(std::move(line));
  };
  // Open lines first, from the edges with one segment (the grid's border,
  // or beside cells left out), then the loops.
  for (std::size_t e = 0; e < edges; ++e) {
    if (first[e] >= 0 && second[e] < 0 && !used[first[e]]) walk(static_cast<int>(e), first[e]);
  }
  for (std::size_t s = 0; s < segments.size(); ++s) {
    if (!used[s]) walk(segments[s].a, static_cast<int>(s));
  }
  return lines;
}

std::vector<std::vector<ContourPoint>> RegionAbove(const ContourGrid& g, double level) {
  std::vector<std::vector<ContourPoint>> polygons;
  for (int j = 0; j + 1 < g.rows; ++j) {
    int run = -1;  // the first cell of a run of cells wholly above
    const auto endRun = [&](int end) {
      if (run < 0) return;
      const double x0 = g.x0 + run * g.dx, x1 = g.x0 + end * g.dx;
      const double y0 = g.y0 + j * g.dy, y1 = g.y0 + (j + 1) * g.dy;
      polygons.push_back({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
      run = -1;
    };
    for (int i = 0; i + 1 < g.columns; ++i) {
      if (Untouched(g, i, j, level) && !(g.At(i, j) >= level)) {
        endRun(i);
        continue;
      }
      const Cell c = CellAt(g, i, j);
      const int index = Finite(c) ? CaseOf(c, level) : 0;
      if (index == 15) {
        if (run < 0) run = i;
        continue;
      }
      endRun(i);
      if (index == 0) continue;
      const bool saddle = index == 5 || index == 10;
      if (saddle && !CentreAbove(c, level)) {
        // Two corners above, apart: a triangle at each.
        const int a = index == 5 ? 0 : 1;
        for (int corner : {a, a + 2}) {
          const int before = (corner + 3) % 4;
          polygons.push_back(
              {c.corner[corner], Crossing(c, corner, level), Crossing(c, before, level)});
        }
        continue;
      }
      std::vector<ContourPoint> polygon;
      for (int k = 0; k < 4; ++k) {
        if (Above(index, k)) polygon.push_back(c.corner[k]);
        if (Above(index, k) != Above(index, (k + 1) % 4)) polygon.push_back(Crossing(c, k, level));
      }
      polygons.push_back(std::move(polygon));
    }
    endRun(g.columns - 1);
  }
  return polygons;
}

std::vector<double> ContourLevels(double low, double high, int most) {
  std::vector<double> levels;
  if (!std::isfinite(low) || !std::isfinite(high) || !(high > low) || most < 1) return levels;
  if (low > 0 && high > 10 * low) {
    // 1, 2, 5 times the powers of ten between them; thinned while too many.
    for (int keep = 3; keep >= 1; --keep) {
      const double multiples[3][3] = {{1, 0, 0}, {1, 5, 0}, {1, 2, 5}};
      levels.clear();
      for (int power = static_cast<int>(std::floor(std::log10(low)));
           power <= static_cast<int>(std::ceil(std::log10(high))); ++power) {
        for (double m : multiples[keep - 1]) {
          if (m == 0) continue;
          const double level = m * std::pow(10.0, power);
          if (level > low && level < high) levels.push_back(level);
        }
      }
      if (static_cast<int>(levels.size()) <= most) return levels;
    }
    levels.resize(static_cast<std::size_t>(most));
    return levels;
  }
  // The smallest round step that leaves at most `most` levels. The levels
  // are counted before any is made, so that a step too fine for the
  // doubles' integers (levels of 1e20 a unit apart) is never walked.
  double step = std::pow(10.0, std::floor(std::log10((high - low) / most)));
  for (int tries = 0; tries < 64 && step > 0 && std::isfinite(step); ++tries) {
    const double first = std::floor(low / step) + 1, last = std::ceil(high / step) - 1;
    if (last - first + 1 <= most) {
      if (!(first + 1 > first)) return levels;  // beyond the doubles' integers
      const int count = static_cast<int>(last - first) + 1;
      for (int k = 0; k < count; ++k) {
        const double level = (first + k) * step;
        if (level > low && level < high) levels.push_back(level);
      }
      return levels;
    }
    const double leading = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    step *= leading < 1.5 ? 2.0 : leading < 3.0 ? 2.5 : 2.0;
  }
  return levels;
}

}  // namespace quorvin
