// Reading a result document back: its records at full precision, which fits
// ran, and the projection's parameters.
#ifndef QUORVIN_RESULTS_RESULTDOCUMENTREADER_H_
#define QUORVIN_RESULTS_RESULTDOCUMENTREADER_H_

#include <string>
#include <vector>

#include "fitting/Models.h"
#include "results/ResultDocument.h"

namespace quorvin {

// What a result document holds, as written (see docs/result-format.md).
struct ResultDocumentContent {
  std::vector<OutputRecord> records;  // numbers exactly as written
  bool hasPlaneparam = false;         // the horizontal fit ran: records carry deltaX, deltaY
  bool hasVerticalparam = false;      // a height fit ran: records carry deltaZ
  std::string verticaltype;           // verticalparam's "verticaltype" ("TGO", "surface")
  // The fits' parameters as written (planeparam with 10 and 18 decimals,
  // an inclined plane's with 10 and 18, a quadratic surface's with 6).
  SimilarityParameters planeparam;              // when hasPlaneparam
  InclinedPlaneParameters inclinedPlane;        // when verticaltype is "TGO"
  QuadraticSurfaceParameters quadraticSurface;  // when verticaltype is "surface"
  // ellipsoidparam, as written (six decimals).
  double centralMeridianLongitude = 0.0;  // degrees
  double centralOriginLatitude = 0.0;     // degrees
  double Eastoffset = 0.0;                // m
  double Northoffset = 0.0;               // m
  std::string Ellipsoid;
  double Projectalt = 0.0;  // m
};

// Parses the text of a result document. Numbers are read correctly rounded,
// so each record's values are the doubles the program wrote. Returns false,
// with *error saying what is wrong (not JSON, at which byte; a member missing
// or of the wrong type, naming the record; a fit type Quorvin does not
// write; residuals of a fit whose parameters the document lacks), e.g.
//   not JSON: Missing a comma or '}' after an object member. (at byte 412)
//   record 3: "lat" is not a number
//   no "ellipsoidparam" member
//   planeparam: "planetype" is "affine": not TGO, the similarity Quorvin fits
//   record 1 carries "deltaX", but the document has no planeparam: the horizontal fit's
//     parameters were removed
// A number written as null (not finite) counts as not a number.
bool ParseResultDocument(const std::string& text, ResultDocumentContent* content,
                         std::string* error);

}  // namespace quorvin

#endif  // QUORVIN_RESULTS_RESULTDOCUMENTREADER_H_
