/*
 * Reconciles a Gauss-Kruger CRS chosen by its code with the five projection flags. Compare sets
 * each parameter beside the CRS's value, and both CrsDisagreement and ApplyCrsToFlags draw on its
 * list, so they judge agreement by the same rules. ResolveCrsFlag looks the code up first and then
 * applies the result, passing on the error of whichever step fails. CrsFlagLines goes the other
 * way and writes a CRS out as flags.
 */
#include "crs/CrsFlags.h"

#include <algorithm>
#include <cmath>

#include "geodesy/Ellipsoid.h"
#include "text/Translate.h"

namespace quorvin {

// The names carry no leading dashes and match the flag members that Compare fills in.
const char* const kProjectionFlagNames[5] = {"ellipsoid", "centralMeridianLongitude",
                                             "centralOriginLatitude", "xoffset", "yoffset"};

namespace {

// Two spellings are the same ellipsoid when they select equal constants, as with two names for one
// ellipsoid. An unrecognised name agrees with nothing, not even itself.
bool SameEllipsoidName(const std::string& a, const std::string& b) {
  bool aKnown = false, bKnown = false;
  const EllipsoidConstants ea = SelectEllipsoid(a, &aKnown);
  const EllipsoidConstants eb = SelectEllipsoid(b, &bKnown);
  return aKnown && bKnown && ea.a == eb.a && ea.f == eb.f;
}

// The tolerance itself still counts as near. A NaN on either side compares false, so it is
// reported as a disagreement.
bool Near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

// One projection parameter as a flag and as the CRS has it.
struct Comparison {
  const char* flag;
  // Marked with N_ where it is set and translated only when a sentence uses it, through MsgText.
  const char* words;  // its name in a sentence
  bool agrees;
  std::string given;  // the flag's value
  std::string ours;   // the CRS's
};

std::vector<Comparison> Compare(const GaussKrugerCrs& crs, const std::string& ellipsoid,
                                double centralMeridian, double originLatitude, double falseEasting,
                                double falseNorthing) {
  // Infinities are written "nan" too, so only finite values reach ShortDecimal.
  auto number = [](double value) {
    return std::isfinite(value) ? ShortDecimal(value) : std::string("nan");
  };
  return {
      {"ellipsoid", N_("ellipsoid"), SameEllipsoidName(ellipsoid, crs.ellipsoid), ellipsoid,
       crs.ellipsoid},
      {"centralMeridianLongitude", N_("central meridian"),
       Near(centralMeridian, crs.centralMeridian, kCrsAngleTolerance), number(centralMeridian),
       number(crs.centralMeridian)},
      {"centralOriginLatitude", N_("origin latitude"),
       Near(originLatitude, crs.originLatitude, kCrsAngleTolerance), number(originLatitude),
       number(crs.originLatitude)},
      {"xoffset", N_("false easting"), Near(falseEasting, crs.falseEasting, kCrsOffsetTolerance),
       number(falseEasting), number(crs.falseEasting)},
      {"yoffset", N_("false northing"), Near(falseNorthing, crs.falseNorthing, kCrsOffsetTolerance),
       number(falseNorthing), number(crs.falseNorthing)},
  };
}

}  // namespace

std::string CrsTitle(const GaussKrugerCrs& crs) {
  return "EPSG:" + std::to_string(crs.code) + " (" + crs.name + ")";
}

// Lists every parameter that differs, whoever set it; the text is empty when all five agree.
std::string CrsDisagreement(const GaussKrugerCrs& crs, const projectinfo& projection) {
  std::string text;
  for (const Comparison& c :
       Compare(crs, projection.ellipsoidName, projection.centralMeridian, projection.originLatitude,
               projection.falseEasting, projection.falseNorthing)) {
    if (c.agrees) continue;
    if (!text.empty()) text += ", ";
    text += Msg("{what} {given} (the CRS: {ours})")
                .With("what", MsgText(c.words))
                .With("given", c.given)
                .With("ours", c.ours)
                .Translated();
  }
  return text;
}

bool ApplyCrsToFlags(const GaussKrugerCrs& crs, const std::vector<std::string>& given,
                     RunFlags* flags, std::string* error,
                     const std::map<std::string, std::string>* texts) {
  std::vector<std::string> disagreements;
  for (const Comparison& c :
       Compare(crs, flags->ellipsoid, flags->centralMeridianLongitude, flags->centralOriginLatitude,
               flags->xoffset, flags->yoffset)) {
    // A flag that differs but is not in given is no conflict: its value is simply replaced below.
    if (c.agrees || std::find(given.begin(), given.end(), c.flag) == given.end()) continue;
    std::string shown = c.given;
    // texts, which may be null, maps a flag's name to the text to show for it in place of the
    // formatted value.
    if (texts != nullptr) {
      const auto text = texts->find(c.flag);
      if (text != texts->end()) shown = text->second;
    }
    disagreements.push_back(Msg("--{flag}={given} (the CRS: {ours})")
                                .With("flag", c.flag)
                                .With("given", shown)
                                .With("ours", c.ours)
                                .Translated());
  }
  // All conflicts are gathered before returning, so one message names them all, and flags is still
  // untouched at this point.
  if (!disagreements.empty()) {
    std::string list;
    for (std::size_t i = 0; i < disagreements.size(); ++i) {
      if (i == 0) {
        list = disagreements[i];
      } else if (i + 1 == disagreements.size()) {
        // The last item takes "and" instead of a comma: a, b and c become "a, b" and then "a, b
        // and c". A single item never gets here.
        list =
            Msg("{some} and {last}").With("some", list).With("last", disagreements[i]).Translated();
      } else {
        list += ", " + disagreements[i];
      }
    }
    *error = Msg("--crs=EPSG:{code} ({name}) disagrees with {list} given with it; leave those "
                 "projection flags out or make them agree")
                 .With("code", std::to_string(crs.code))
                 .With("name", crs.name)
                 .With("list", list)
                 .Translated();
    return false;
  }
  // Flags that agreed within the tolerance are overwritten as well, so the run uses the CRS's
  // exact values.
  flags->ellipsoid = crs.ellipsoid;
  flags->centralMeridianLongitude = crs.centralMeridian;
  flags->centralOriginLatitude = crs.originLatitude;
  flags->xoffset = crs.falseEasting;
  flags->yoffset = crs.falseNorthing;
  return true;
}

bool ResolveCrsFlag(const std::string& text, const std::vector<std::string>& given, RunFlags* flags,
                    GaussKrugerCrs* crs, std::string* error,
                    const std::map<std::string, std::string>* texts) {
  // Looked up into a local, so that *crs is written only once both steps have succeeded; crs may
  // be null, but error must not be.
  GaussKrugerCrs resolved;
  std::string problem;
  if (!LookUpGaussKrugerCrs(text, &resolved, &problem)) {
    *error = Msg("--crs: {problem}").With("problem", problem).Translated();
    return false;
  }
  if (!ApplyCrsToFlags(resolved, given, flags, error, texts)) return false;
  if (crs != nullptr) *crs = resolved;
  return true;
}

// The first line is a # comment with the title and EPSG's axis order; the flags follow one to a
// line, in the order of kProjectionFlagNames.
std::string CrsFlagLines(const GaussKrugerCrs& crs) {
  std::string text = "# " + CrsTitle(crs) + "; EPSG lists " +
                     (crs.northingFirst ? "the northing (X) first and the easting (Y) second"
                                        : "the easting first and the northing second") +
                     ", Quorvin's lists the easting first\n";
  text += "--ellipsoid=" + crs.ellipsoid + "\n";
  text += "--centralMeridianLongitude=" + ShortDecimal(crs.centralMeridian) + "\n";
  text += "--centralOriginLatitude=" + ShortDecimal(crs.originLatitude) + "\n";
  text += "--xoffset=" + ShortDecimal(crs.falseEasting) + "\n";
  text += "--yoffset=" + ShortDecimal(crs.falseNorthing) + "\n";
  return text;
}

}  // namespace quorvin
