// The compact JSON result document of a run: one record object per lonlat
// point and the parameter texts of the stages that ran.
#ifndef QUORVIN_RESULTS_RESULTDOCUMENT_H_
#define QUORVIN_RESULTS_RESULTDOCUMENT_H_

#include <string>
#include <vector>

#include "points/ControlPoints.h"

namespace quorvin {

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
                                const std::string& planeparam,
                                const std::string& verticalparam,
                                const std::string& ellipsoidparam);

}  // namespace quorvin

#endif  // QUORVIN_RESULTS_RESULTDOCUMENT_H_
