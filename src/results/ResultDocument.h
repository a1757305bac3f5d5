// The result document of a run and its rows: one record per geodetic point,
// begun from the point and completed by the fits that run, then written as
// one compact JSON text with the parameter texts of the stages that ran.
#ifndef QUORVIN_RESULTS_RESULTDOCUMENT_H_
#define QUORVIN_RESULTS_RESULTDOCUMENT_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "fitting/Models.h"
#include "points/ControlPoints.h"

namespace quorvin {

// One row of the result document, one per geodetic point, in the order of the
// geodetic list. lon/lat/alt/llaname come from the geodetic point; X/Y/Z/
// gaussname from the local point of the same position and the deltas (local
// value minus fitted value) are set only by the fits that run.
struct OutputRecord {
  double lon = 0.0;  // degrees
  double lat = 0.0;  // degrees
  double alt = 0.0;  // m
  std::string llaname;
  double X = 0.0;  // m
  double Y = 0.0;  // m
  double Z = 0.0;  // m
  std::string gaussname;
  double deltaX = 0.0;  // m
  double deltaY = 0.0;  // m
  double deltaZ = 0.0;  // m
};

// One record per geodetic point (longitude, latitude, height, name), in
// order, with every other field at its initial value.
std::vector<OutputRecord> BeginRecords(const std::vector<ControlPoint>& lonlat);

// Completes a record with the local point paired with it: X, Y, Z and
// gaussname become the local point's x, y, z and name.
void PairWithGaussPoint(const ControlPoint& gauss, OutputRecord* record);

// What a fit leaves in the records: record i gets residual i's east and north
// as its deltaX and deltaY (horizontal) or its up as deltaZ (height) and is
// paired with gauss[i]. A
// horizontal and a height fit in one run pair every record twice, the same.
void StoreHorizontalResiduals(const std::vector<Residual>& residuals,
                              const std::vector<ControlPoint>& gauss,
                              std::vector<OutputRecord>* records);
void StoreHeightResiduals(const std::vector<Residual>& residuals,
                          const std::vector<ControlPoint>& gauss,
                          std::vector<OutputRecord>* records);

// {"records":[{"lon":..,"lat":..,"alt":..,"llaname":"..","X":..,"Y":..,"Z":..,
// "gaussname":"..",("deltaX":..,"deltaY":..)("deltaZ":..)},...],
// ("planeparam":{..},)("verticalparam":{..},)"ellipsoidparam":{..}}
// The delta members and the planeparam/verticalparam members appear exactly
// when the matching parameter text is non-empty; parameter texts are embedded
// verbatim, each up to its first zero byte (an empty ellipsoidparam gives
// null). Numbers are RapidJSON's shortest round-trip form (117.0, 1e21,
// 0.000001, 1e-7, -0.0); a non-finite number is written as null. Strings are
// escaped (\" \\ \b \t \n \f \r, \u00XX below 0x20), other bytes copied as they
// are; a name that is not valid UTF-8 is first mended by RepairedUtf8
// (points/TextEncoding.h), so the document is always UTF-8 as JSON text must
// be. No line break at the end.
std::string BuildResultDocument(const std::vector<OutputRecord>& records,
                                const std::string& planeparam, const std::string& verticalparam,
                                const std::string& ellipsoidparam);

// The same document handed to put in pieces of about a megabyte, in order,
// as it is made, so that a document of a million records need not be held
// whole. put gives false to stop; WriteResultDocument then gives false.
bool WriteResultDocument(const std::vector<OutputRecord>& records, const std::string& planeparam,
                         const std::string& verticalparam, const std::string& ellipsoidparam,
                         const std::function<bool(const char* data, std::size_t size)>& put);

}  // namespace quorvin

#endif  // QUORVIN_RESULTS_RESULTDOCUMENT_H_
