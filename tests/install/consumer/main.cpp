// Uses the installed headers and libraries: parses a control-point list,
// projects it on CGCS2000 about central meridian 117 and prints the grid
// points (m, 3 decimals) and the ellipsoidparam text; then runs a whole
// calibration without fits that writes its result document to the path given
// as the only argument, and prints the run's exit status.
#include <cstdio>
#include <string>
#include <vector>

#include "driver/RunDriver.h"
#include "geodesy/GridProjector.h"
#include "points/ControlPoints.h"
#include "results/ParameterText.h"

using namespace quorvin;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvin_consumer RESULT-FILE\n");
    return 2;
  }
  std::printf("Quorvin %s\n", QUORVIN_PACKAGE_VERSION);

  const std::vector<ControlPoint> points =
      ParseControlPoints("M0,117,0,5.5,M1,117,0.5,6.5,P2,118,30,-7.25");
  std::printf("%zu points\n", points.size());

  GridProjector projector;
  projector.info.centralMeridian = 117;
  projector.info.ellipsoidName = "CGCS2000";
  for (const ControlPoint& point : points) {
    CoordinateTriple grid;
    projector.GeodeticToGrid(CoordinateTriple(point.x, point.y, point.z), &grid);
    std::printf("%s %.3f %.3f %.3f\n", point.name.c_str(), grid.first, grid.second, grid.third);
  }
  std::printf("%s\n", FormatEllipsoidParam(projector.info).c_str());

  RunFlags flags;
  flags.Lonlatpoints = "name1,115.93063518,39.00590114,-3.227";
  flags.GAUSSpoints = "name1,493991.668,4319161.398,7.683";
  flags.output = argv[1];
  std::printf("status %d\n", RunCalibration("", flags));
  return 0;
}
