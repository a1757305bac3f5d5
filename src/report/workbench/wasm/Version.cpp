// The program version the calibration files name, in the WebAssembly build
// (the native programs take it from the driver library's
// CalibrationFlags.cpp, which this build leaves out with gflags).
#include "driver/CalibrationFlags.h"

namespace quorvin {

const char kVersion[] = QUORVIN_VERSION;

}  // namespace quorvin
