// The least-squares procedure shared by the three fits: one automatically
// differentiated residual block per control-point pair over K scalar
// parameters, solved with dense QR, the solver's brief report on standard
// output, then the fit's own reporting while the solver objects still exist.
//
// Units are whatever the functor's fields and parameters carry (metres,
// degrees, ppm); the procedure itself only moves doubles around.
#ifndef QUORVIN_FITTING_FITPROCEDURE_H_
#define QUORVIN_FITTING_FITPROCEDURE_H_

#include <array>
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>

#include <ceres/ceres.h>

#include "fitting/FitSettings.h"

namespace quorvin {

// Writes one of a fit's console lines to standard output if the fit echoes.
inline void Echo(const FitSettings& settings, const std::string& line) {
  if (settings.echo) std::fputs(line.c_str(), stdout);
}

namespace fitting_detail {

template <std::size_t K, std::size_t... I>
void AddPairBlock(ceres::Problem* problem, ceres::CostFunction* cost,
                  std::array<double, K>* parameters,
                  std::index_sequence<I...>) {
  // Each parameter is a block of size 1, always listed in the model's order.
  problem->AddResidualBlock(cost, nullptr, &(*parameters)[I]...);
}

}  // namespace fitting_detail

// Runs one fit with the cost functor Functor over pairCount pairs.
//   pairFields(i)   -> std::array<double, 4>: the four field values of pair i,
//                      in the functor's field order, handed to Functor::Create;
//   parameters      -> the initial values on entry, the solver's final values
//                      on return (whatever the termination);
//   settings        -> the solver's iteration limit, and whether the brief
//                      report goes to standard output;
//   report(params)  -> called once after the brief report with the final
//                      values, to print the after and delta lines and store the
//                      results.
// The solve's outcome is not examined: report is called in every case. The
// summary, the options and the problem are destroyed in that order after
// report returns; the problem owns every cost function and, through it, every
// functor.
template <typename Functor, std::size_t K, typename PairFields, typename Report>
void RunLeastSquaresFit(std::size_t pairCount, const PairFields& pairFields,
                        std::array<double, K>* parameters,
                        const FitSettings& settings, const Report& report) {
  ceres::Problem problem;
  for (std::size_t i = 0; i < pairCount; ++i) {
    const std::array<double, 4> f = pairFields(i);
    fitting_detail::AddPairBlock(&problem,
                                 Functor::Create(f[0], f[1], f[2], f[3]),
                                 parameters, std::make_index_sequence<K>());
  }

  ceres::Solver::Options options;
  options.max_num_iterations = settings.maxIterations;
  options.linear_solver_type = ceres::DENSE_QR;
  options.minimizer_progress_to_stdout = false;

  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);
  if (settings.echo) std::cout << summary.BriefReport() << "\n";

  report(static_cast<const std::array<double, K>&>(*parameters));
}

}  // namespace quorvin

#endif  // QUORVIN_FITTING_FITPROCEDURE_H_
