/*
 * Turns the start values, solver report, fitted values and residuals of a fit into text and
 * returns it; nothing is printed here. The helpers in the unnamed namespace append to a string the
 * caller owns. The one-line functions call such a helper on an empty string, and the ConsoleText
 * overloads chain the same helpers over one buffer, so a line has the same bytes whichever way it
 * is made.
 */
#include "driver/FitConsole.h"

#include "text/NumberText.h"

namespace quorvin {

namespace {

// Appends prefix, then the values as "%.8f" separated by commas, then "\n".
void AppendParameterLine(const char* prefix, std::initializer_list<double> values,
                         std::string* text) {
  text->append(prefix);
  bool first = true;
  for (double v : values) {
    // The comma goes before every value but the first, so none trails: the prefix "pre:" with 1
    // and 2.5 gives "pre:1.00000000,2.50000000" and the line feed.
    if (!first) text->push_back(',');
    first = false;
    AppendPrintfFixed(v, 8, text);
  }
  text->push_back('\n');
}

void AppendSimilarityLine(const char* prefix, const SimilarityParameters& p, std::string* text) {
  // The order in the braces is the order in the line. All six are doubles, so a swap here would
  // compile and change the output unnoticed.
  AppendParameterLine(prefix, {p.Offsetx, p.Offsety, p.Startx, p.Starty, p.Scale, p.Rotate}, text);
}

void AppendInclinedPlaneLine(const char* prefix, const InclinedPlaneParameters& p,
                             std::string* text) {
  AppendParameterLine(prefix, {p.Startx, p.Starty, p.ppmE, p.ppmN, p.altbase}, text);
}

void AppendQuadraticSurfaceLine(const char* prefix, const QuadraticSurfaceParameters& p,
                                std::string* text) {
  AppendParameterLine(prefix, {p.A, p.B, p.C, p.D, p.E, p.F, p.X0, p.Y0}, text);
}

// "deltax:%f,deltay:%f\n"
void AppendSimilarityDelta(double east, double north, std::string* text) {
  text->append("deltax:");
  AppendPrintfFixed(east, 6, text);
  text->append(",deltay:");
  AppendPrintfFixed(north, 6, text);
  text->push_back('\n');
}

// "deltaz:%f\n"
void AppendHeightDelta(double up, std::string* text) {
  text->append("deltaz:");
  AppendPrintfFixed(up, 6, text);
  text->push_back('\n');
}

// Room for the delta lines of n pairs (a line is some 40 bytes).
void Reserve(std::size_t n, std::string* text) { text->reserve(text->size() + 48 * n + 512); }

}  // namespace

std::string SimilarityPreLine(const SimilarityParameters& p) {
  std::string text;
  AppendSimilarityLine(" pre:", p, &text);
  return text;
}

std::string SimilarityAfterLine(const SimilarityParameters& p) {
  std::string text;
  AppendSimilarityLine("after:", p, &text);
  return text;
}

std::string SimilarityDeltaLine(const PlanarResidual& r) {
  std::string text;
  AppendSimilarityDelta(r.east, r.north, &text);
  return text;
}

std::string InclinedPlanePreLine(const InclinedPlaneParameters& p) {
  std::string text;
  AppendInclinedPlaneLine("pre:", p, &text);
  return text;
}

std::string InclinedPlaneAfterLine(const InclinedPlaneParameters& p) {
  std::string text;
  AppendInclinedPlaneLine("after:", p, &text);
  return text;
}

std::string QuadraticSurfacePreLine(const QuadraticSurfaceParameters& p) {
  std::string text;
  AppendQuadraticSurfaceLine("pre:", p, &text);
  return text;
}

std::string QuadraticSurfaceAfterLine(const QuadraticSurfaceParameters& p) {
  std::string text;
  AppendQuadraticSurfaceLine("after:", p, &text);
  return text;
}

std::string HeightDeltaLine(double deltaZ) {
  std::string text;
  AppendHeightDelta(deltaZ, &text);
  return text;
}

std::string ConsoleText(const SimilarityFit& fit) {
  std::string text;
  // Sized once from the number of residuals: 100 of them ask for 48 * 100 + 512 = 5312 bytes, the
  // 512 being for the lines that are not deltas. It is a hint, and a longer text still grows the
  // string.
  Reserve(fit.residuals.size(), &text);
  AppendSimilarityLine(" pre:", fit.start, &text);
  text += fit.solver.briefReport;
  text += '\n';
  AppendSimilarityLine("after:", fit.fitted, &text);
  for (const PlanarResidual& r : fit.residuals) AppendSimilarityDelta(r.east, r.north, &text);
  return text;
}

std::string ConsoleText(const InclinedPlaneFit& fit) {
  std::string text;
  Reserve(fit.residuals.size(), &text);
  AppendInclinedPlaneLine("pre:", fit.start, &text);
  text += fit.solver.briefReport;
  text += '\n';
  AppendInclinedPlaneLine("after:", fit.fitted, &text);
  for (double r : fit.residuals) AppendHeightDelta(r, &text);
  return text;
}

std::string ConsoleText(const QuadraticSurfaceFit& fit) {
  std::string text;
  Reserve(fit.residuals.size(), &text);
  AppendQuadraticSurfaceLine("pre:", fit.start, &text);
  text += fit.solver.briefReport;
  text += '\n';
  AppendQuadraticSurfaceLine("after:", fit.fitted, &text);
  for (double r : fit.residuals) AppendHeightDelta(r, &text);
  return text;
}

// Picks the parameter block that belongs to c.model. The switch has no default, so a model without
// a case of its own would give height delta lines alone.
std::string ConsoleText(const ComponentResult& c) {
  // A component without a solver still gets the line feed, so an empty line stands between its pre
  // and after lines.
  const std::string report = (c.solver ? c.solver->briefReport : std::string()) + "\n";
  std::string text;
  Reserve(c.fitted.size(), &text);
  switch (c.model) {
    case FitModel::kSimilarity:
    // A rigid fit keeps its values in the similarity block too, so both models share these lines.
    case FitModel::kRigid:
      AppendSimilarityLine(" pre:", c.start.similarity, &text);
      text += report;
      AppendSimilarityLine("after:", c.parameters.similarity, &text);
      for (const Residual& r : c.fitted) AppendSimilarityDelta(r.east, r.north, &text);
      // Returns here because the loop after the switch writes r.up as deltaz lines, which belong
      // to the height models that break out.
      return text;
    case FitModel::kInclinedPlane:
      AppendInclinedPlaneLine("pre:", c.start.inclinedPlane, &text);
      text += report;
      AppendInclinedPlaneLine("after:", c.parameters.inclinedPlane, &text);
      break;
    case FitModel::kQuadraticSurface:
      AppendQuadraticSurfaceLine("pre:", c.start.quadraticSurface, &text);
      text += report;
      AppendQuadraticSurfaceLine("after:", c.parameters.quadraticSurface, &text);
      break;
    case FitModel::kHeightShift:
      // A constant shift has no pre, report or after line; its text is the delta lines alone.
      break;
  }
  for (const Residual& r : c.fitted) AppendHeightDelta(r.up, &text);
  return text;
}

}  // namespace quorvin
