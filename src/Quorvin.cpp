// Quorvin: derives a site calibration from control points known both as
// longitude, latitude and ellipsoidal height and in a local grid. This file
// holds the command-line flags and the entry point; the run itself is
// RunCalibration.
//
// The flag variables are the executable's only exported symbols: everything is
// compiled with hidden visibility, gflags marks each flag variable with
// GFLAGS_DLL_DEFINE_FLAG, and the link exports just these (Quorvin.exports).
#define GFLAGS_DLL_DEFINE_FLAG __attribute__((visibility("default")))
#include <gflags/gflags.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/FlagFiles.h"
#include "driver/RunDriver.h"
#include "results/OutputFile.h"

// Help texts are GBK bytes, printed unchanged in gflags' help listing.
DEFINE_string(GAUSSpoints, "",
              "\xc5\xe4\xd7\xbc\xb5\xe3\xd4\xb4\xd7\xf8\xb1\xea\x2d\x2d\x2d\x2d"
              "\x2d\x2d\xb8\xdf\xcb\xb9");  // 配准点源坐标------高斯
DEFINE_string(Lonlatpoints, "",
              "\xc5\xe4\xd7\xbc\xb5\xe3\xc4\xbf\xb1\xea\xd7\xf8\xb1\xea\x2d\x2d"
              "\xbe\xad\xce\xb3\xb6\xc8");  // 配准点目标坐标--经纬度
DEFINE_string(planefitdefine, "",
              "\xcb\xae\xc6\xbd\xc4\xe2\xba\xcf\xb6\xa8\xd2\xe5");  // 水平拟合定义
DEFINE_string(altfitdefine, "",
              "\xb8\xdf\xb3\xcc\xc4\xe2\xba\xcf\xb6\xa8\xd2\xe5");  // 高程拟合定义
DEFINE_string(ellipsoid, "WGS84", "\xcd\xd6\xc7\xf2\xb6\xa8\xd2\xe5");  // 椭球定义
DEFINE_double(centralMeridianLongitude, 117,
              "\xd6\xd0\xd1\xeb\xbe\xad\xcf\xdf");  // 中央经线
DEFINE_double(centralOriginLatitude, 0,
              "\xce\xb3\xb6\xc8\xd4\xad\xb5\xe3");  // 纬度原点
DEFINE_double(surfaceheight, 0, "\xb5\xd6\xb3\xa5\xb8\xdf");  // 抵偿高
DEFINE_double(xoffset, 500000, "\xb6\xab\xc6\xab\xd2\xc6");   // 东偏移
DEFINE_double(yoffset, 0, "\xb1\xb1\xc6\xab\xd2\xc6");        // 北偏移
DEFINE_string(output, "", "\xca\xe4\xb3\xf6\xc2\xb7\xbe\xb6");  // 输出路径

namespace {

// The flags of this program and of the others of the suite, for the check of
// flag files (a file shared with quorvin-report may hold its flags).
quorvin::FlagVocabulary Vocabulary() {
  quorvin::FlagVocabulary vocabulary;
  for (const char* name :
       {"GAUSSpoints", "Lonlatpoints", "planefitdefine", "altfitdefine", "ellipsoid",
        "centralMeridianLongitude", "centralOriginLatitude", "surfaceheight", "xoffset",
        "yoffset", "output"}) {
    vocabulary.own.push_back({name, false});
  }
  vocabulary.otherFlags = {"report", "htol", "vtol"};
  vocabulary.otherPrograms = {"quorvin-report"};
  return vocabulary;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string outputDirectory = quorvin::OutputDirectoryOf(argc > 0 ? argv[0] : nullptr);

  google::SetUsageMessage(
      "Test CMake configuration of gflags library (gflags-config.cmake)");
  google::SetVersionString("0.0.8");
  // Flag files are checked before gflags reads them; a file that must not be
  // read stops the run here, with status 1.
  if (!quorvin::PrintFlagFileCheck(quorvin::CheckFlagFiles(
          std::vector<std::string>(argv, argv + argc), Vocabulary()))) {
    return 1;
  }
  google::ParseCommandLineFlags(&argc, &argv, true);

  quorvin::RunFlags flags;
  flags.GAUSSpoints = FLAGS_GAUSSpoints;
  flags.Lonlatpoints = FLAGS_Lonlatpoints;
  flags.planefitdefine = FLAGS_planefitdefine;
  flags.altfitdefine = FLAGS_altfitdefine;
  flags.ellipsoid = FLAGS_ellipsoid;
  flags.centralMeridianLongitude = FLAGS_centralMeridianLongitude;
  flags.centralOriginLatitude = FLAGS_centralOriginLatitude;
  flags.surfaceheight = FLAGS_surfaceheight;
  flags.xoffset = FLAGS_xoffset;
  flags.yoffset = FLAGS_yoffset;
  flags.output = FLAGS_output;
  google::ShutDownCommandLineFlags();

  int status = quorvin::RunCalibration(outputDirectory, flags);
  std::string failure;
  if (!quorvin::StandardOutputWritten(&failure)) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    if (status == 0) status = 1;
  }
  return status;
}
