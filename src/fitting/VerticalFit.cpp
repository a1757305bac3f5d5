/*
 * Fits a tilted plane that turns projected heights into local ones, and produces the texts and
 * records that report it. RunTGOVerticalFit shifts the points to a local frame, echoes the
 * starting values and passes the solver helper two callbacks: one supplies each pair's numbers,
 * the other publishes the solution. Publishing moves the tilt centre back to grid coordinates
 * before anything is written, so the texts and residuals use one set of parameters.
 */
#include "fitting/VerticalFit.h"

#include <array>
#include <vector>

#include "fitting/FitProcedure.h"
#include "fitting/Fits.h"
#include "results/ParameterText.h"

namespace quorvin {

std::string VerticalPreLine(const VerticalParameters& p) {
  return PrintfText("pre:%.8f,%.8f,%.8f,%.8f,%.8f\n", p.Startx, p.Starty,
                    p.ppmE, p.ppmN, p.altbase);
}

std::string VerticalAfterLine(const VerticalParameters& p) {
  return PrintfText("after:%.8f,%.8f,%.8f,%.8f,%.8f\n", p.Startx, p.Starty,
                    p.ppmE, p.ppmN, p.altbase);
}

std::string HeightDeltaLine(double deltaZ) {
  return PrintfText("deltaz:%f\n", deltaZ);
}

void ReportHeightResidual(double deltaZ, const ControlPoint& gauss,
                          OutputRecord* record, const FitSettings& settings) {
  Echo(settings, HeightDeltaLine(deltaZ));
  record->deltaZ = deltaZ;
  PairWithGaussPoint(gauss, record);
}

std::string InclinedPlaneParamText(const VerticalParameters& p,
                                   const std::string& altfitdefine) {
  return "{\"Startx\":" + FixedOrNull(p.Startx, 10) +
         ",\"Starty\":" + FixedOrNull(p.Starty, 10) +
         ",\"ppmE\":" + FixedOrNull(p.ppmE, 18) +
         ",\"ppmN\":" + FixedOrNull(p.ppmN, 18) +
         ",\"altbase\":" + FixedOrNull(p.altbase, 10) +
         ",\"verticaltype\":" + JsonQuoted(altfitdefine) + "}";
}

namespace {

// The solve runs with eastings and northings relative to projected point 0
// (heights unchanged), so that the free tilt centre starts beside the points
// instead of millions of metres away. The reported centre moves back by
// projected point 0; the slopes and altbase do not change.
struct PlaneFrame {
  double projx0, projy0;

  // v holds Startx, Starty, ppmE, ppmN, altbase. The model uses only differences such as projx -
  // Startx, so a local centre of 12 with projx0 = 500000 becomes 500012 and the modelled heights
  // stay the same apart from rounding.
  VerticalParameters ToOriginal(const std::array<double, 5>& v) const {
    VerticalParameters p;
    p.Startx = v[0] + projx0;
    p.Starty = v[1] + projy0;
    p.ppmE = v[2];
    p.ppmN = v[3];
    p.altbase = v[4];
    return p;
  }
};

}  // namespace

// Needs at least one pair, since point 0 sets both the frame and the starting shift; gauss and
// records must be at least as long as projected, and verticalparam must not be null.
VerticalParameters RunTGOVerticalFit(const std::vector<ControlPoint>& projected,
                                     const std::vector<ControlPoint>& gauss,
                                     std::vector<OutputRecord>& records,
                                     const std::string& altfitdefine,
                                     std::string* verticalparam,
                                     const FitSettings& settings) {
  const PlaneFrame frame{projected[0].x, projected[0].y};

  // Tilt centre at projected point 0, no tilt, and the height shift of pair 0.
  std::array<double, 5> values = {0.0, 0.0, 0.0, 0.0,
                                  gauss[0].z - projected[0].z};
  Echo(settings, VerticalPreLine(frame.ToOriginal(values)));

  // The order follows the arguments of TGOVerticalError::Create: easting, northing, height, gauss
  // height.
  const auto pairFields = [&](std::size_t i) {
    return std::array<double, 4>{projected[i].x - frame.projx0,
                                 projected[i].y - frame.projy0, projected[i].z,
                                 gauss[i].z};
  };

  VerticalParameters result;
  const auto report = [&](const std::array<double, 5>& final) {
    const VerticalParameters p = frame.ToOriginal(final);
    result = p;
    Echo(settings, VerticalAfterLine(p));
    *verticalparam = InclinedPlaneParamText(p, altfitdefine);
    for (std::size_t i = 0; i < projected.size(); ++i) {
      const TGOVerticalError model(projected[i].x, projected[i].y,
                                   projected[i].z, gauss[i].z);
      // Gauss minus model, the opposite sign to the solver's residual: projz 10, altbase 2.4 and a
      // gauss height of 12.5 at the tilt centre give +0.1.
      const double deltaZ =
          gauss[i].z -
          model.Fitted(&p.Startx, &p.Starty, &p.ppmE, &p.ppmN, &p.altbase);
      ReportHeightResidual(deltaZ, gauss[i], &records[i], settings);
    }
  };

  // The callbacks capture locals by reference, so they must not be kept beyond this call; result
  // is filled through report.
  RunLeastSquaresFit<TGOVerticalError>(projected.size(), pairFields, &values,
                                       settings, report);
  return result;
}

void FitTGOVertical(const std::vector<ControlPoint>& projected,
                    const std::vector<ControlPoint>& gauss,
                    std::vector<OutputRecord>& records,
                    const std::string& altfitdefine,
                    std::string* verticalparam) {
  RunTGOVerticalFit(projected, gauss, records, altfitdefine, verticalparam,
                    FitSettings{kInclinedPlaneIterationLimit, true});
}

}  // namespace quorvin
