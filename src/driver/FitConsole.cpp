#include "driver/FitConsole.h"

#include "text/Format.h"

namespace quorvin {

std::string SimilarityPreLine(const SimilarityParameters& p) {
  return PrintfText(" pre:%.8f,%.8f,%.8f,%.8f,%.8f,%.8f\n", p.Offsetx,
                    p.Offsety, p.Startx, p.Starty, p.Scale, p.Rotate);
}

std::string SimilarityAfterLine(const SimilarityParameters& p) {
  return PrintfText("after:%.8f,%.8f,%.8f,%.8f,%.8f,%.8f\n", p.Offsetx,
                    p.Offsety, p.Startx, p.Starty, p.Scale, p.Rotate);
}

std::string SimilarityDeltaLine(const PlanarResidual& r) {
  return PrintfText("deltax:%f,deltay:%f\n", r.east, r.north);
}

std::string InclinedPlanePreLine(const InclinedPlaneParameters& p) {
  return PrintfText("pre:%.8f,%.8f,%.8f,%.8f,%.8f\n", p.Startx, p.Starty,
                    p.ppmE, p.ppmN, p.altbase);
}

std::string InclinedPlaneAfterLine(const InclinedPlaneParameters& p) {
  return PrintfText("after:%.8f,%.8f,%.8f,%.8f,%.8f\n", p.Startx, p.Starty,
                    p.ppmE, p.ppmN, p.altbase);
}

std::string QuadraticSurfacePreLine(const QuadraticSurfaceParameters& p) {
  return PrintfText("pre:%.8f,%.8f,%.8f,%.8f,%.8f,%.8f,%.8f,%.8f\n", p.A, p.B,
                    p.C, p.D, p.E, p.F, p.X0, p.Y0);
}

std::string QuadraticSurfaceAfterLine(const QuadraticSurfaceParameters& p) {
  return PrintfText("after:%.8f,%.8f,%.8f,%.8f,%.8f,%.8f,%.8f,%.8f\n", p.A, p.B,
                    p.C, p.D, p.E, p.F, p.X0, p.Y0);
}

std::string HeightDeltaLine(double deltaZ) {
  return PrintfText("deltaz:%f\n", deltaZ);
}

std::string ConsoleText(const SimilarityFit& fit) {
  std::string text = SimilarityPreLine(fit.start) + fit.solver.briefReport +
                     "\n" + SimilarityAfterLine(fit.fitted);
  for (const PlanarResidual& r : fit.residuals) text += SimilarityDeltaLine(r);
  return text;
}

std::string ConsoleText(const InclinedPlaneFit& fit) {
  std::string text = InclinedPlanePreLine(fit.start) + fit.solver.briefReport +
                     "\n" + InclinedPlaneAfterLine(fit.fitted);
  for (double r : fit.residuals) text += HeightDeltaLine(r);
  return text;
}

std::string ConsoleText(const QuadraticSurfaceFit& fit) {
  std::string text = QuadraticSurfacePreLine(fit.start) +
                     fit.solver.briefReport + "\n" +
                     QuadraticSurfaceAfterLine(fit.fitted);
  for (double r : fit.residuals) text += HeightDeltaLine(r);
  return text;
}

std::string ConsoleText(const ComponentResult& c) {
  const std::string report = (c.solver ? c.solver->briefReport : std::string()) + "\n";
  std::string text;
  switch (c.model) {
    case FitModel::kSimilarity:
    case FitModel::kRigid:
      text = SimilarityPreLine(c.start.similarity) + report +
             SimilarityAfterLine(c.parameters.similarity);
      for (const Residual& r : c.fitted) text += SimilarityDeltaLine({r.east, r.north});
      return text;
    case FitModel::kInclinedPlane:
      text = InclinedPlanePreLine(c.start.inclinedPlane) + report +
             InclinedPlaneAfterLine(c.parameters.inclinedPlane);
      break;
    case FitModel::kQuadraticSurface:
      text = QuadraticSurfacePreLine(c.start.quadraticSurface) + report +
             QuadraticSurfaceAfterLine(c.parameters.quadraticSurface);
      break;
    case FitModel::kHeightShift:
      break;
  }
  for (const Residual& r : c.fitted) text += HeightDeltaLine(r.up);
  return text;
}

}  // namespace quorvin
