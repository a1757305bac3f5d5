#include "fitting/HorizonFit.h"

#include <array>
#include <vector>

#include "fitting/FitProcedure.h"
#include "fitting/Fits.h"
#include "results/ParameterText.h"

namespace quorvin {

std::string HorizonPreLine(const HorizonParameters& p) {
  return PrintfText(" pre:%.8f,%.8f,%.8f,%.8f,%.8f,%.8f\n", p.Offsetx,
                    p.Offsety, p.Startx, p.Starty, p.Scale, p.Rotate);
}

std::string HorizonAfterLine(const HorizonParameters& p) {
  return PrintfText("after:%.8f,%.8f,%.8f,%.8f,%.8f,%.8f\n", p.Offsetx,
                    p.Offsety, p.Startx, p.Starty, p.Scale, p.Rotate);
}

std::string HorizonDeltaLine(double deltaX, double deltaY) {
  return PrintfText("deltax:%f,deltay:%f\n", deltaX, deltaY);
}

std::string PlaneParamText(const HorizonParameters& p,
                           const std::string& planefitdefine) {
  return "{\"Offsetx\":" + FixedOrNull(p.Offsetx, 10) +
         ",\"Offsety\":" + FixedOrNull(p.Offsety, 10) +
         ",\"Startx\":" + FixedOrNull(p.Startx, 10) +
         ",\"Starty\":" + FixedOrNull(p.Starty, 10) +
         ",\"Scale\":" + FixedOrNull(p.Scale, 18) +
         ",\"Rotate\":" + FixedOrNull(p.Rotate, 18) +
         ",\"planetype\":" + JsonQuoted(planefitdefine) + "}";
}

namespace {

// The solve runs in coordinates relative to pair 0: projected points minus
// projected point 0, local points minus gauss point 0. Centred near zero, the
// free centre and the solver's relative step tolerance no longer fight with
// coordinates of millions of metres. The user sees the original frame: the
// centre moves back by projected point 0, the shift by gauss point 0 minus
// projected point 0; the rotation and the scale do not change.
struct HorizonFrame {
  double projx0, projy0, gaussx0, gaussy0;

  HorizonParameters ToOriginal(const std::array<double, 6>& v) const {
    HorizonParameters p;
    p.Startx = v[0] + projx0;
    p.Starty = v[1] + projy0;
    p.Rotate = v[2];
    p.Offsetx = v[3] + (gaussx0 - projx0);
    p.Offsety = v[4] + (gaussy0 - projy0);
    p.Scale = v[5];
    return p;
  }
};

}  // namespace

HorizonParameters RunTGOHorizonFit(const std::vector<ControlPoint>& projected,
                                   const std::vector<ControlPoint>& gauss,
                                   std::vector<OutputRecord>& records,
                                   const std::string& planefitdefine,
                                   std::string* planeparam,
                                   const FitSettings& settings) {
  const HorizonFrame frame{projected[0].x, projected[0].y, gauss[0].x,
                           gauss[0].y};

  // Centre at projected point 0, no rotation, unit scale, and the shift that
  // carries projected point 0 onto gauss point 0 (zero in the relative frame).
  std::array<double, 6> values = {
      0.0,
      0.0,
      0.0,
      (gauss[0].x - frame.gaussx0) - (projected[0].x - frame.projx0),
      (gauss[0].y - frame.gaussy0) - (projected[0].y - frame.projy0),
      1.0};
  Echo(settings, HorizonPreLine(frame.ToOriginal(values)));

  const auto pairFields = [&](std::size_t i) {
    return std::array<double, 4>{
        projected[i].x - frame.projx0, projected[i].y - frame.projy0,
        gauss[i].x - frame.gaussx0, gauss[i].y - frame.gaussy0};
  };

  HorizonParameters result;
  const auto report = [&](const std::array<double, 6>& final) {
    const HorizonParameters p = frame.ToOriginal(final);
    result = p;
    Echo(settings, HorizonAfterLine(p));
    *planeparam = PlaneParamText(p, planefitdefine);
    for (std::size_t i = 0; i < projected.size(); ++i) {
      const TGOHorizonError model(projected[i].x, projected[i].y, gauss[i].x,
                                  gauss[i].y);
      double fitted[2];
      model.Fitted(&p.Startx, &p.Starty, &p.Rotate, &p.Offsetx, &p.Offsety,
                   &p.Scale, fitted);
      const double deltaX = gauss[i].x - fitted[0];
      const double deltaY = gauss[i].y - fitted[1];
      Echo(settings, HorizonDeltaLine(deltaX, deltaY));
      records[i].deltaX = deltaX;
      records[i].deltaY = deltaY;
      PairWithGaussPoint(gauss[i], &records[i]);
    }
  };

  RunLeastSquaresFit<TGOHorizonError>(projected.size(), pairFields, &values,
                                      settings, report);
  return result;
}

void FitTGOHorizon(const std::vector<ControlPoint>& projected,
                   const std::vector<ControlPoint>& gauss,
                   std::vector<OutputRecord>& records,
                   const std::string& planefitdefine, std::string* planeparam) {
  RunTGOHorizonFit(projected, gauss, records, planefitdefine, planeparam,
                   FitSettings{kHorizonIterationLimit, true});
}

}  // namespace quorvin
