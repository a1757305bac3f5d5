#include "fitting/SurfaceFit.h"

#include <array>
#include <vector>

#include "fitting/FitProcedure.h"
#include "fitting/Fits.h"
#include "fitting/VerticalFit.h"
#include "results/ParameterText.h"

namespace quorvin {

std::string SurfacePreLine(const SurfaceParameters& p) {
  return PrintfText("pre:%.8f,%.8f,%.8f,%.8f,%.8f,%.8f,%.8f,%.8f\n", p.A, p.B,
                    p.C, p.D, p.E, p.F, p.X0, p.Y0);
}

std::string SurfaceAfterLine(const SurfaceParameters& p) {
  return PrintfText("after:%.8f,%.8f,%.8f,%.8f,%.8f,%.8f,%.8f,%.8f\n", p.A, p.B,
                    p.C, p.D, p.E, p.F, p.X0, p.Y0);
}

std::string SurfaceParamText(const SurfaceParameters& p,
                             const std::string& altfitdefine) {
  return "{\"A\":" + FixedOrNull(p.A, 6) + ",\"B\":" + FixedOrNull(p.B, 6) +
         ",\"C\":" + FixedOrNull(p.C, 6) + ",\"D\":" + FixedOrNull(p.D, 6) +
         ",\"E\":" + FixedOrNull(p.E, 6) + ",\"F\":" + FixedOrNull(p.F, 6) +
         ",\"X0\":" + FixedOrNull(p.X0, 6) + ",\"Y0\":" + FixedOrNull(p.Y0, 6) +
         ",\"verticaltype\":" + JsonQuoted(altfitdefine) + "}";
}

namespace {

// The solve runs with eastings and northings relative to projected point 0
// (heights unchanged), so that the free origin starts beside the points and
// the squared terms stay of the size of the site, not of the grid. The
// reported origin moves back by projected point 0 (X0 by its northing, Y0 by
// its easting); the coefficients do not change.
struct SurfaceFrame {
  double projx0, projy0;

  SurfaceParameters ToOriginal(const std::array<double, 8>& v) const {
    SurfaceParameters p;
    p.A = v[0];
    p.B = v[1];
    p.C = v[2];
    p.D = v[3];
    p.E = v[4];
    p.F = v[5];
    p.X0 = v[6] + projy0;
    p.Y0 = v[7] + projx0;
    return p;
  }
};

}  // namespace

SurfaceParameters RunSurfaceVerticalFit(
    const std::vector<ControlPoint>& projected,
    const std::vector<ControlPoint>& gauss, std::vector<OutputRecord>& records,
    const std::string& altfitdefine, std::string* verticalparam,
    const FitSettings& settings) {
  const SurfaceFrame frame{projected[0].x, projected[0].y};

  // A flat surface with its origin at projected point 0.
  std::array<double, 8> values = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  Echo(settings, SurfacePreLine(frame.ToOriginal(values)));

  const auto pairFields = [&](std::size_t i) {
    return std::array<double, 4>{projected[i].x - frame.projx0,
                                 projected[i].y - frame.projy0, projected[i].z,
                                 gauss[i].z};
  };

  SurfaceParameters result;
  const auto report = [&](const std::array<double, 8>& final) {
    const SurfaceParameters p = frame.ToOriginal(final);
    result = p;
    Echo(settings, SurfaceAfterLine(p));
    *verticalparam = SurfaceParamText(p, altfitdefine);
    for (std::size_t i = 0; i < projected.size(); ++i) {
      const SurfaceVerticalError model(projected[i].x, projected[i].y,
                                       projected[i].z, gauss[i].z);
      const double deltaZ = gauss[i].z - model.Fitted(&p.A, &p.B, &p.C, &p.D,
                                                      &p.E, &p.F, &p.X0, &p.Y0);
      ReportHeightResidual(deltaZ, gauss[i], &records[i], settings);
    }
  };

  RunLeastSquaresFit<SurfaceVerticalError>(projected.size(), pairFields,
                                           &values, settings, report);
  return result;
}

void FitSurfaceVertical(const std::vector<ControlPoint>& projected,
                        const std::vector<ControlPoint>& gauss,
                        std::vector<OutputRecord>& records,
                        const std::string& altfitdefine,
                        std::string* verticalparam) {
  RunSurfaceVerticalFit(projected, gauss, records, altfitdefine, verticalparam,
                        FitSettings{kSurfaceIterationLimit, true});
}

}  // namespace quorvin
