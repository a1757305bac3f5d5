/*
 * Turns the text of a result document back into the fits' parameters, the projection's parameters
 * and the records, refusing it at the first fault with a message in *error. The parameter objects
 * are read before the records, because the presence of planeparam and verticalparam decides which
 * deltas a record must carry and which it may not. Everything is gathered in a local value that is
 * moved to the caller's only once the last record has passed, so a failed parse leaves *content as
 * it was.
 */
#include "results/ResultDocumentReader.h"

#include "text/Json.h"
#include "text/Quoting.h"
#include "text/Translate.h"

namespace quorvin {

namespace {

// planeparam: the similarity, whose planetype is the one selector text that
// fits it.
bool ReadPlaneparam(const JsonObjectReader& r, ResultDocumentContent* parsed) {
  std::string type;
  if (!r.Text("planetype", &type)) return false;
  // The type is checked before the numbers, so a document of another fit is refused for its type
  // and not for some member it lacks. The text itself is not kept: past this point it can only be
  // TGO.
  if (type != "TGO") {
    return r.Fail(Msg("\"planetype\" is {type}: not TGO, the similarity Quorvin fits")
                      .With("type", QuotedForMessage(type)));
  }
  SimilarityParameters& p = parsed->planeparam;
  // The chain stops at the first member that fails, so the message is about that one.
  return r.Number("Offsetx", &p.Offsetx) && r.Number("Offsety", &p.Offsety) &&
         r.Number("Startx", &p.Startx) && r.Number("Starty", &p.Starty) &&
         r.Number("Scale", &p.Scale) && r.Number("Rotate", &p.Rotate);
}

// verticalparam: an inclined plane (TGO) or a quadratic surface (surface).
bool ReadVerticalparam(const JsonObjectReader& r, ResultDocumentContent* parsed) {
  // Stored before it is checked, since this text later tells the caller which of the two parameter
  // structures was filled; the other keeps its initial values. An unknown text goes no further
  // than the local result.
  if (!r.Text("verticaltype", &parsed->verticaltype)) return false;
  if (parsed->verticaltype == "TGO") {
    InclinedPlaneParameters& p = parsed->inclinedPlane;
    return r.Number("Startx", &p.Startx) && r.Number("Starty", &p.Starty) &&
           r.Number("ppmE", &p.ppmE) && r.Number("ppmN", &p.ppmN) &&
           r.Number("altbase", &p.altbase);
  }
  if (parsed->verticaltype == "surface") {
    QuadraticSurfaceParameters& p = parsed->quadraticSurface;
    return r.Number("A", &p.A) && r.Number("B", &p.B) && r.Number("C", &p.C) &&
           r.Number("D", &p.D) && r.Number("E", &p.E) && r.Number("F", &p.F) &&
           r.Number("X0", &p.X0) && r.Number("Y0", &p.Y0);
  }
  return r.Fail(Msg("\"verticaltype\" is {type}: not TGO (the inclined plane) or surface (the "
                    "quadratic surface)")
                    .With("type", QuotedForMessage(parsed->verticaltype)));
}

}  // namespace

bool ParseResultDocument(const std::string& text, ResultDocumentContent* content,
                         std::string* error) {
  JsonDocument document;
  if (!document.Parse(text, error)) return false;
  if (!document.Root().IsObject()) {
    *error = Tr("not a JSON object");
    return false;
  }
  const JsonObjectReader top(document.Root(), "", error);
  ResultDocumentContent parsed;

  // Required whichever fits ran, unlike the two parameter objects below.
  const JsonValue ellipsoid = top.Object("ellipsoidparam");
  if (!ellipsoid) return false;
  const JsonObjectReader e(ellipsoid, "ellipsoidparam: ", error);
  if (!e.Number("centralMeridianLongitude", &parsed.centralMeridianLongitude) ||
      !e.Number("centralOriginLatitude", &parsed.centralOriginLatitude) ||
      !e.Number("Eastoffset", &parsed.Eastoffset) ||
      !e.Number("Northoffset", &parsed.Northoffset) || !e.Text("Ellipsoid", &parsed.Ellipsoid) ||
      !e.Number("Projectalt", &parsed.Projectalt)) {
    return false;
  }

  // planeparam and verticalparam are there exactly when their fit ran.
  const JsonValue plane = top.Find("planeparam", false);
  // A missing planeparam is accepted and means no horizontal fit; one that is present but not an
  // object ends the parse instead of passing for absent.
  if (plane && !top.Object("planeparam")) return false;
  parsed.hasPlaneparam = static_cast<bool>(plane);
  if (plane && !ReadPlaneparam(JsonObjectReader(plane, "planeparam: ", error), &parsed)) {
    return false;
  }
  const JsonValue vertical = top.Find("verticalparam", false);
  if (vertical && !top.Object("verticalparam")) return false;
  parsed.hasVerticalparam = static_cast<bool>(vertical);
  if (vertical &&
      !ReadVerticalparam(JsonObjectReader(vertical, "verticalparam: ", error), &parsed)) {
    return false;
  }

  // Here a missing member is an error. An empty array is accepted and gives a result without
  // records.
  const JsonValue records = top.Find("records");
  if (!records) return false;
  if (!records.IsArray()) return top.Fail(Msg("\"records\" is not an array"));
  parsed.records.reserve(records.Size());
  for (std::size_t index = 0; index < records.Size(); ++index) {
    // Counted from 1 for the reader of the message: index 2 gives "record 3: ", the prefix of what
    // is reported about that record.
    const std::string where =
        Msg("record {number}: ").With("number", std::to_string(index + 1)).Translated();
    const JsonValue record = records.Element(index);
    if (!record.IsObject()) {
      *error = where + Tr("not an object");
      return false;
    }
    const JsonObjectReader r(record, where, error);
    OutputRecord o;
    if (!r.Number("lon", &o.lon) || !r.Number("lat", &o.lat) || !r.Number("alt", &o.alt) ||
        !r.Text("llaname", &o.llaname) || !r.Number("X", &o.X) || !r.Number("Y", &o.Y) ||
        !r.Number("Z", &o.Z) || !r.Text("gaussname", &o.gaussname)) {
      return false;
    }
    // Without planeparam the deltas stay at the 0.0 a fresh record starts with, so hasPlaneparam
    // has to be asked before they are taken for residuals.
    if (parsed.hasPlaneparam &&
        (!r.Number("deltaX", &o.deltaX) || !r.Number("deltaY", &o.deltaY))) {
      return false;
    }
    if (parsed.hasVerticalparam && !r.Number("deltaZ", &o.deltaZ)) return false;
    // Residuals without their fit's parameters: the parameters were taken
    // out, and the calibration without them is not the one written.
    const struct {
      // Whether the parameters belonging to key are in the document; if so, the check above has
      // already read the residual.
      bool has;
      const char* key;
      const char* parameters;
      const char* fit;
    } orphans[] = {{parsed.hasPlaneparam, "deltaX", "planeparam", N_("the horizontal fit")},
                   {parsed.hasPlaneparam, "deltaY", "planeparam", N_("the horizontal fit")},
                   {parsed.hasVerticalparam, "deltaZ", "verticalparam", N_("the height fit")}};
    // With planeparam absent, a record holding both deltaX and deltaY is refused for deltaX, the
    // earlier entry. The table's fit words are only marked by N_ and are translated when the
    // message is made.
    for (const auto& orphan : orphans) {
      if (orphan.has || !r.Find(orphan.key, false)) continue;
      *error = Msg("record {number} carries \"{key}\", but the document has no {parameters}: "
                   "{fit}'s parameters were removed")
                   .With("number", std::to_string(index + 1))
                   .With("key", orphan.key)
                   .With("parameters", orphan.parameters)
                   .With("fit", MsgText(orphan.fit))
                   .Translated();
      return false;
    }
    parsed.records.push_back(o);
  }
  *content = std::move(parsed);
  return true;
}

}  // namespace quorvin
