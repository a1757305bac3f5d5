// How one least-squares fit is run: the solver's iteration limit and whether
// the fit echoes its console lines. A calibration run echoes every fit; a
// quiet refit (a check with one control point left out, say) echoes nothing
// and only returns its parameters and residuals.
#ifndef QUORVIN_FITTING_FITSETTINGS_H_
#define QUORVIN_FITTING_FITSETTINGS_H_

namespace quorvin {

struct FitSettings {
  int maxIterations = 0;  // the solver's iteration limit
  bool echo = true;  // pre line, brief report, after line and delta lines on
                     // standard output
};

}  // namespace quorvin

#endif  // QUORVIN_FITTING_FITSETTINGS_H_
