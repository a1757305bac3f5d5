#include "apply/CalibrationSource.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "fitting/Fits.h"
#include "geodesy/Ellipsoid.h"
#include "results/ParameterText.h"
#include "results/ResultDocumentReader.h"

namespace quorvin {

Calibration FitCalibration(const CalibrationFitInputs& inputs) {
  Calibration calibration;
  calibration.projection = inputs.projection;

  GridProjector projector;
  projector.info = inputs.projection;
  const std::vector<ControlPoint> projected = ProjectPoints(inputs.lonlat, projector);
  if (!ListsPair(projected, inputs.gauss)) return calibration;

  if (inputs.fits.similarity) {
    calibration.similarity = FitSimilarity(projected, inputs.gauss).fitted;
  }
  if (inputs.fits.height == FitModel::kInclinedPlane) {
    calibration.inclinedPlane = FitInclinedPlane(projected, inputs.gauss).fitted;
  } else if (inputs.fits.height == FitModel::kQuadraticSurface) {
    calibration.quadraticSurface =
        FitQuadraticSurface(projected, inputs.gauss).fitted;
  }
  return calibration;
}

namespace {

// The control points' projected positions, when a fit ran.
std::vector<PlanePoint> ControlPositions(const Calibration& calibration,
                                         const std::vector<ControlPoint>& lonlat) {
  std::vector<PlanePoint> positions;
  if (!calibration.similarity && !calibration.HasHeightModel()) return positions;
  const CalibrationTransform transform(calibration);
  for (const ControlPoint& p : lonlat) {
    const GridPoint g = transform.Project(GeodeticPoint{p.x, p.y, p.z});
    positions.push_back(PlanePoint{g.easting, g.northing});
  }
  return positions;
}

// The control points of both lists, paired by position, when they pair;
// every point in every fit.
std::vector<CalibrationControlPoint> ControlsOf(const CalibrationFitInputs& inputs) {
  std::vector<CalibrationControlPoint> controls;
  if (!ListsPair(inputs.lonlat, inputs.gauss)) return controls;
  for (std::size_t i = 0; i < inputs.lonlat.size(); ++i) {
    CalibrationControlPoint c;
    c.name = inputs.lonlat[i].name;
    c.localName = inputs.gauss[i].name;
    c.geodetic = GeodeticPoint{inputs.lonlat[i].x, inputs.lonlat[i].y, inputs.lonlat[i].z};
    c.local = GridPoint{inputs.gauss[i].x, inputs.gauss[i].y, inputs.gauss[i].z};
    controls.push_back(c);
  }
  return controls;
}

void NoteEllipsoid(LoadedCalibration* loaded) {
  bool recognised = false;
  SelectEllipsoid(loaded->calibration.projection.ellipsoidName, &recognised);
  loaded->ellipsoidRecognised = recognised;
  if (!recognised) {
    loaded->warnings.push_back("warning: unrecognised ellipsoid " +
                               JsonQuoted(loaded->calibration.projection.ellipsoidName) +
                               ", projecting on WGS 84 instead");
  }
}

bool ReadWholeFile(const std::string& path, std::string* text, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (in) {
    std::ostringstream content;
    content << in.rdbuf();
    if (!in.bad()) {
      *text = content.str();
      return true;
    }
  }
  *error = "cannot read calibration \"" + path + "\": " + std::strerror(errno);
  return false;
}

std::string Decimal10(double value) { return FixedOrNull(value, 10); }

std::string Scientific(double value) { return PrintfText("%.1e", value); }

}  // namespace

bool CalibrationFromResultDocument(const std::string& path, LoadedCalibration* loaded,
                                   std::string* error) {
  std::string text;
  if (!ReadWholeFile(path, &text, error)) return false;
  ResultDocumentContent document;
  std::string problem;
  if (!ParseResultDocument(text, &document, &problem)) {
    *error = path + ": " + problem;
    return false;
  }

  CalibrationFitInputs inputs;
  inputs.projection.centralMeridian = document.centralMeridianLongitude;
  inputs.projection.originLatitude = document.centralOriginLatitude;
  inputs.projection.ellipsoidName = document.Ellipsoid;
  inputs.projection.projectionHeight = document.Projectalt;
  inputs.projection.falseEasting = document.Eastoffset;
  inputs.projection.falseNorthing = document.Northoffset;
  inputs.fits.similarity = document.hasPlaneparam;
  if (document.hasVerticalparam) {
    if (document.verticaltype == "TGO") {
      inputs.fits.height = FitModel::kInclinedPlane;
    } else if (document.verticaltype == "surface") {
      inputs.fits.height = FitModel::kQuadraticSurface;
    } else {
      *error = path + ": verticalparam: unknown verticaltype " + JsonQuoted(document.verticaltype) +
               " (TGO or surface)";
      return false;
    }
  }
  if ((inputs.fits.similarity || inputs.fits.height) && document.records.empty()) {
    *error = path + ": a fit ran, but the document has no records to refit it from";
    return false;
  }
  for (const OutputRecord& r : document.records) {
    ControlPoint geodetic;
    geodetic.x = r.lon;
    geodetic.y = r.lat;
    geodetic.z = r.alt;
    geodetic.name = r.llaname;
    inputs.lonlat.push_back(geodetic);
    ControlPoint local;
    local.x = r.X;
    local.y = r.Y;
    local.z = r.Z;
    local.name = r.gaussname;
    inputs.gauss.push_back(local);
  }

  LoadedCalibration result;
  result.calibration = FitCalibration(inputs);
  result.controlPoints = ControlPositions(result.calibration, inputs.lonlat);
  result.controls = ControlsOf(inputs);
  result.models = ModelsOf(result.calibration);
  NoteEllipsoid(&result);

  // The rebuilt calibration, applied to each record's geodetic point, must
  // give the document's residuals.
  const CalibrationTransform transform(result.calibration);
  for (std::size_t i = 0; i < document.records.size(); ++i) {
    const OutputRecord& r = document.records[i];
    const GridPoint local = transform.ToLocal(GeodeticPoint{r.lon, r.lat, r.alt});
    struct Check {
      bool applies;
      const char* key;
      double written;
      double rebuilt;
    };
    const Check checks[3] = {
        {document.hasPlaneparam, "deltaX", r.deltaX, r.X - local.easting},
        {document.hasPlaneparam, "deltaY", r.deltaY, r.Y - local.northing},
        {document.hasVerticalparam, "deltaZ", r.deltaZ, r.Z - local.height},
    };
    for (const Check& c : checks) {
      if (!c.applies) continue;
      const double apart = std::fabs(c.written - c.rebuilt);
      if (!(apart <= kRebuildTolerance)) {
        *error = path + ": the calibration rebuilt from the records does not reproduce the "
                 "document's residuals: record " + std::to_string(i + 1) + " (" +
                 JsonQuoted(r.llaname) + ") has " + c.key + " " + Decimal10(c.written) +
                 " m, the rebuilt calibration gives " + Decimal10(c.rebuilt) + " m (" +
                 Scientific(apart) + " m apart, more than " + Scientific(kRebuildTolerance) +
                 " m). Projection parameters with more decimals than ellipsoidparam's six "
                 "do this: apply the calibration from its flags instead (--flagfile)";
        return false;
      }
    }
  }
  *loaded = std::move(result);
  return true;
}

bool CalibrationFromFlags(const RunFlags& flags, LoadedCalibration* loaded,
                          std::string* error) {
  if (flags.Lonlatpoints.empty() || flags.GAUSSpoints.empty()) {
    *error = "the calibration's flags need both --Lonlatpoints and --GAUSSpoints";
    return false;
  }
  CalibrationFitInputs inputs;
  inputs.projection = ProjectionFromFlags(flags);
  inputs.lonlat = ParseControlPoints(flags.Lonlatpoints);
  inputs.gauss = ParseControlPoints(flags.GAUSSpoints);
  inputs.fits = SelectFits(flags);

  LoadedCalibration result;
  const bool selected = inputs.fits.similarity || inputs.fits.height.has_value();
  if (selected && (inputs.lonlat.empty() || inputs.lonlat.size() != inputs.gauss.size())) {
    result.warnings.push_back(
        "warning: the calibration's flags select a fit, but --Lonlatpoints holds " +
        std::to_string(inputs.lonlat.size()) + " points and --GAUSSpoints " +
        std::to_string(inputs.gauss.size()) + ": no fit runs (as in Quorvin)");
  }
  result.calibration = FitCalibration(inputs);
  result.controlPoints = ControlPositions(result.calibration, inputs.lonlat);
  result.controls = ControlsOf(inputs);
  result.models = ModelsOf(result.calibration);
  NoteEllipsoid(&result);
  *loaded = std::move(result);
  return true;
}

}  // namespace quorvin
