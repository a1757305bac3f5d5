#include "apply/CalibrationSource.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "calibration/CalibrationFile.h"
#include "fitting/Fits.h"
#include "geodesy/Ellipsoid.h"
#include "results/DocumentFile.h"
#include "results/ParameterText.h"
#include "results/ResultDocumentReader.h"
#include "text/Format.h"
#include "text/Quoting.h"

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
  return ReadDocumentFile(path, "calibration", text, error);
}

std::string Decimal10(double value) { return FixedOrNull(value, 10); }

std::string Scientific(double value) { return PrintfText("%.1e", value); }

bool ResultDocumentFromText(const std::string& path, const std::string& text,
                            LoadedCalibration* loaded, std::string* error);

}  // namespace

bool CalibrationFromResultDocument(const std::string& path, LoadedCalibration* loaded,
                                   std::string* error) {
  std::string text;
  if (!ReadWholeFile(path, &text, error)) return false;
  return ResultDocumentFromText(path, text, loaded, error);
}

bool CalibrationFromFile(const std::string& path, LoadedCalibration* loaded,
                         std::string* error) {
  std::string text;
  if (!ReadWholeFile(path, &text, error)) return false;
  if (LooksLikeCalibrationFile(text)) {
    return CalibrationFromCalibrationFile(path, text, loaded, error);
  }
  return ResultDocumentFromText(path, text, loaded, error);
}

bool CalibrationFromCalibrationFile(const std::string& path, const std::string& text,
                                    LoadedCalibration* loaded, std::string* error) {
  SavedCalibration saved;
  std::string problem;
  if (!ParseCalibrationFile(text, &saved, &problem)) {
    *error = path + ": " + problem;
    return false;
  }
  LoadedCalibration result;
  result.calibration = saved.calibration;
  NoteEllipsoid(&result);

  // The parameters as read must give the file's own projected positions and
  // residuals.
  const CalibrationTransform transform(result.calibration);
  for (std::size_t i = 0; i < saved.points.size(); ++i) {
    const SavedPoint& p = saved.points[i];
    const GridPoint projected = transform.Project(p.geodetic);
    const GridPoint local = transform.ProjectedToLocal(projected);
    struct Check {
      bool applies;
      const char* what;
      double written;
      double rebuilt;
    };
    const SavedResidual& h = p.horizontal.residual;
    const SavedResidual& v = p.height.residual;
    const Check checks[] = {
        {true, "projected easting", p.projected.easting, projected.easting},
        {true, "projected northing", p.projected.northing, projected.northing},
        {saved.horizontal && h.available, "east residual", h.east, p.local.easting - local.easting},
        {saved.horizontal && h.available, "north residual", h.north,
         p.local.northing - local.northing},
        {saved.height && v.available, "height residual", v.up, p.local.height - local.height},
    };
    for (const Check& c : checks) {
      // Values that were not finite when saved (null) stay unchecked.
      if (!c.applies || !std::isfinite(c.written)) continue;
      const double apart = std::fabs(c.written - c.rebuilt);
      if (!(apart <= kSavedResidualTolerance)) {
        *error = path + ": the calibration does not reproduce its own values: point " +
                 std::to_string(i + 1) + " (" + JsonQuoted(p.geodeticName) + ") has " + c.what +
                 " " + Decimal10(c.written) + " m in the file, the calibration gives " +
                 Decimal10(c.rebuilt) + " m here (" + Scientific(apart) +
                 " m apart, more than " + Scientific(kSavedResidualTolerance) +
                 " m); the file was changed after it was saved";
        return false;
      }
    }
    const bool fitted = (saved.horizontal && p.horizontal.role == PointRole::kFit) ||
                        (saved.height && p.height.role == PointRole::kFit);
    if (fitted) result.controlPoints.push_back(PlanePoint{projected.easting, projected.northing});
    // The exports' control points: those the calibration fits or checks (a
    // point not used at all is none of its control points).
    if (p.use != PointUse::kNone) {
      CalibrationControlPoint c;
      c.name = p.geodeticName;
      c.localName = p.localName;
      c.geodetic = p.geodetic;
      c.local = p.local;
      c.horizontalFit = p.horizontal.role == PointRole::kFit;
      c.heightFit = p.height.role == PointRole::kFit;
      result.controls.push_back(c);
    }
  }
  if (saved.horizontal) result.models.horizontal = saved.horizontal->model;
  if (saved.height) result.models.height = saved.height->model;

  std::string failed;
  for (const SavedGate& gate : saved.gates) {
    if (gate.verdict == GateVerdict::kFail) failed += (failed.empty() ? "" : ", ") + gate.name;
  }
  if (!failed.empty()) {
    result.warnings.push_back("warning: " + path +
                              ": the calibration failed its gates when it was saved (" +
                              failed + "); quorvin-report shows why");
  }
  *loaded = std::move(result);
  return true;
}

namespace {

bool ResultDocumentFromText(const std::string& path, const std::string& text,
                            LoadedCalibration* loaded, std::string* error) {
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

}  // namespace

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
