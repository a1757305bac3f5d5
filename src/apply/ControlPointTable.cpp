/*
 * Joins the parallel arrays of a CalibrationResult (geodetic points, local points, uses,
 * residuals) by index into one row per point, so that a writer needs no index arithmetic, and
 * gives the wording for a point's use.
 */
#include "apply/ControlPointTable.h"

namespace quorvin {

const char* UseText(PointUse use) {
  switch (use) {
    case PointUse::kBoth:
      return "horizontal and height";
    case PointUse::kHorizontal:
      return "horizontal";
    case PointUse::kHeight:
      return "height";
    case PointUse::kCheck:
      return "check";
    case PointUse::kNone:
      return "not used";
  }
  return "";
}

std::vector<ControlPointRow> ControlPointRows(const CalibrationResult& result) {
  std::vector<ControlPointRow> rows;
  // Index i means the same point in both lists only when they pair; otherwise the result is empty.
  if (!result.listsPair) return rows;
  rows.reserve(result.pointCount());
  for (std::size_t i = 0; i < result.pointCount(); ++i) {
    const ControlPoint& g = result.geodetic[i];
    const ControlPoint& l = result.local[i];
    ControlPointRow row;
    row.name = g.name;
    row.localName = l.name;
    row.geodetic = GeodeticPoint{g.x, g.y, g.z};
    row.local = GridPoint{l.x, l.y, l.z};
    row.use = result.use[i];
    // Without a fit, the row's residuals stay default-constructed and the fit's vectors are not
    // indexed.
    if (result.horizontal.ran) {
      row.horizontal = result.horizontal.fitted[i];
      row.horizontalCheck = result.horizontal.firstCheck[i];
    }
    if (result.height.ran) {
      row.height = result.height.fitted[i];
      row.heightCheck = result.height.firstCheck[i];
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace quorvin
