#include "driver/CalibrationFlags.h"

#include <gflags/gflags.h>

namespace quorvin {

const char kVersion[] = QUORVIN_VERSION;

void QuietenSolverLog() {
  google::SetCommandLineOption("minloglevel", "3");  // 3: FATAL only
}

#define QUORVIN_FLAG_NAME(kind, name, value, gbk, english) #name,
std::vector<std::string> CalibrationFlagNames() {
  return {QUORVIN_CALIBRATION_FLAGS(QUORVIN_FLAG_NAME)};
}

std::vector<std::string> CalibrationInputFlagNames() {
  return {QUORVIN_CALIBRATION_INPUT_FLAGS(QUORVIN_FLAG_NAME)};
}
#undef QUORVIN_FLAG_NAME

FitSelection SelectFits(const RunFlags& flags) {
  FitSelection selection;
  selection.similarity = flags.planefitdefine == "TGO";
  // "TGO" is compared first: only a text other than it can select the surface.
  if (flags.altfitdefine == "TGO") {
    selection.height = FitModel::kInclinedPlane;
  } else if (flags.altfitdefine == "surface") {
    selection.height = FitModel::kQuadraticSurface;
  }
  return selection;
}

}  // namespace quorvin
