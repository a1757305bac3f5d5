// Run under node, in the WebAssembly build of the core (which has no solver):
// a design fitted by the solver is refused with kNoSolverRefusal, and the same
// design in closed form calibrates. Prints "N passed, N failed".
#include <cstdio>
#include <string>

#include "calibration/Calibrate.h"

// Calibrates one four-point design twice, changing only the fit method between the two calls, so a
// different outcome can come only from the method. Each call decides one of two checks, and the
// exit status is 1 if either fails, so a script need not read the printed counts.
int main() {
  quorvin::CalibrationDesign design;
  design.projection.ellipsoidName = "CGCS2000";
  design.projection.centralMeridian = 116;
  const double lonlat[4][3] = {{115.93063518, 39.00590114, -3.227},
                               {115.95163518, 39.01790114, -3.571},
                               {115.91263518, 39.03090114, -2.179},
                               {115.96463518, 38.99990114, -3.924}};
  const double local[4][3] = {{493991.668, 4319161.398, 7.683},
                              {495811.376, 4320492.410, 7.355},
                              {492435.190, 4321938.140, 8.654},
                              {496936.464, 4318493.609, 7.054}};
  // Both lists get their point under the same name and index, so P1 in one is P1 in the other.
  for (int i = 0; i < 4; ++i) {
    const std::string name = "P" + std::to_string(i + 1);
    design.geodetic.push_back(
        quorvin::ControlPoint{lonlat[i][0], lonlat[i][1], lonlat[i][2], name});
    design.local.push_back(quorvin::ControlPoint{local[i][0], local[i][1], local[i][2], name});
  }
  design.selected.similarity = true;
  // Four points give 8 horizontal equations for the 4 unknowns of a similarity and 4 heights for
  // the 3 of a plane, so both fits are overdetermined.
  design.selected.height = quorvin::FitModel::kInclinedPlane;
  int passed = 0, failed = 0;
  design.method = quorvin::FitMethod::kSolver;
  const quorvin::CalibrationResult solved = quorvin::Calibrate(design);
  // The refusal is tested before it is dereferenced, and a refusal with another text fails too.
  if (solved.refusal && solved.refusal->English() == quorvin::kNoSolverRefusal) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAIL: the solver was not refused\n");
  }
  design.method = quorvin::FitMethod::kClosedForm;
  const quorvin::CalibrationResult closed = quorvin::Calibrate(design);
  // Not being refused is not enough: each fit must also have run without a failure of its own.
  if (!closed.refusal && closed.horizontal.ran && closed.height.ran && !closed.horizontal.failure &&
      !closed.height.failure) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAIL: the closed form did not calibrate\n");
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
