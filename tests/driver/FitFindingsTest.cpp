// What a calibration run says about its fits besides their values, end to
// end: warnings when the control points cannot determine a model or the
// similarity is implausible, and one error line with status 2 when a fit
// fails. A warning leaves standard output, the document and the status as
// they are.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace {

// Runs the program on variations of the sample's control points and compares its standard error
// with the expected text to the letter. Helpers read the two point lists out of the sample flag
// file, then swap, rescale, spoil or shorten them. Cases() turns the results into a table of
// flags, status and message, and one parameterised test runs every row in a directory of its own.
// The same test also checks that the messages stay out of standard output and that the document
// can still be parsed.
const std::string kBinary = QUORVIN_BINARY;

// The sample's two lists, from its flag file.
struct Lists {
  std::string lonlat, gauss;
};

// Takes the lists from the sample itself, so the edited rows follow any change to it. If the file
// cannot be opened the loop does not run and both lists stay empty.
Lists SampleLists() {
  std::ifstream in(std::string(QUORVIN_EXAMPLES) + "/site-calibration.flags");
  Lists lists;
  for (std::string line; std::getline(in, line);) {
    // rfind with position 0 can match only at the start of the line, so it is a prefix test. The
    // 15 and the 14 below are the lengths of the two prefixes, up to and including the equals
    // sign.
    if (line.rfind("--Lonlatpoints=", 0) == 0) lists.lonlat = line.substr(15);
    if (line.rfind("--GAUSSpoints=", 0) == 0) lists.gauss = line.substr(14);
  }
  return lists;
}

// Splits at commas and keeps empty fields between them: "a,,b" gives three. An empty field after a
// final comma is dropped, because getline finds nothing more to read.
std::vector<std::string> Fields(const std::string& list) {
  std::vector<std::string> fields;
  std::stringstream in(list);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  return fields;
}

// The local list with each point's fields rewritten by edit(name, E, N, H).
std::string EditedLocal(const std::function<std::string(const std::vector<std::string>&)>& edit) {
  const std::vector<std::string> f = Fields(SampleLists().gauss);
  std::string out;
  // A point is four fields: name, easting, northing, height. The i + 3 bound leaves out an
  // incomplete group at the end, so edit() always gets four.
  for (std::size_t i = 0; i + 3 < f.size(); i += 4) {
    // A comma goes before every group but the first, so the result has none at either end.
    out += (i ? "," : "") + edit({f[i], f[i + 1], f[i + 2], f[i + 3]});
  }
  return out;
}

// The first count points of a list.
std::string FirstPoints(const std::string& list, std::size_t count) {
  const std::vector<std::string> f = Fields(list);
  std::string out;
  // A count beyond the end of the list gives the whole list. For count 1 the loop copies fields 0
  // to 3, one complete point.
  for (std::size_t i = 0; i < 4 * count && i < f.size(); ++i) {
    out += (i ? "," : "") + f[i];
  }
  return out;
}

// One run of the program and what it must say. An empty err means that standard error must be
// empty, not that it goes unchecked.
struct FindingCase {
  const char* what;
  std::vector<std::string> flags;  // besides the sample's projection flags
  int status;
  std::string err;  // exactly
};

// GoogleTest finds this by argument-dependent lookup and shows the description of a failing row
// instead of its raw bytes.
void PrintTo(const FindingCase& c, std::ostream* os) { *os << c.what; }

std::vector<FindingCase> Cases() {
  const Lists sample = SampleLists();
  // Exchanges fields 1 and 2, easting and northing, and leaves name and height where they are.
  const std::string swapped = EditedLocal([](const std::vector<std::string>& p) {
    return p[0] + "," + p[2] + "," + p[1] + "," + p[3];
  });
  const std::string feet = EditedLocal([](const std::vector<std::string>& p) {
    char e[64], n[64];
    // Dividing by 0.3048 stretches the horizontal grid by 3.2808399, which is 2280839.9 ppm above
    // 1; with the sample's own scale this becomes the 2280839.6 ppm expected below. Heights stay
    // in metres.
    std::snprintf(e, sizeof e, "%.4f", std::atof(p[1].c_str()) / 0.3048);
    std::snprintf(n, sizeof n, "%.4f", std::atof(p[2].c_str()) / 0.3048);
    return p[0] + "," + e + "," + n + "," + p[3];
  });
  const std::string nanHeight = EditedLocal([](const std::vector<std::string>& p) {
    // Spoils the height of a single point, so the messages can be checked for naming that point
    // and that field.
    return p[0] + "," + p[1] + "," + p[2] + "," + (p[0] == "GP05" ? "nan" : p[3]);
  });
  // The part that both scale warnings share. It continues straight after "ppm " in the rows, so
  // the two must be changed together.
  const std::string scaleWarning =
      "(more than 1000 ppm); likely causes: a local list in northing,easting "
      "order, a local grid in feet against metres (quorvin-report and "
      "quorvin-apply take --local-unit=foot or us-foot), or a wrong central "
      "meridian\n";
  // A row's position becomes its test name, so inserting a row renames those after it. The rows
  // with swapped and with rescaled coordinates select the horizontal fit alone. The short lists
  // give each height fit fewer points than it has unknowns, and the status is still 0, because
  // that is a warning and not a failed fit.
  return {
      {"the sample: nothing to say",
       {"--Lonlatpoints=" + sample.lonlat, "--GAUSSpoints=" + sample.gauss, "--planefitdefine=TGO",
        "--altfitdefine=TGO"},
       0,
       ""},
      {"a local list in northing,easting order",
       {"--Lonlatpoints=" + sample.lonlat, "--GAUSSpoints=" + swapped, "--planefitdefine=TGO"},
       0,
       "warning: the horizontal similarity fit's scale differs from 1 by "
       "-754759.5 ppm " +
           scaleWarning +
           "warning: the local list looks like northing,easting: with its "
           "easting and northing swapped the horizontal similarity fit would "
           "leave residuals at least 100 times smaller (RMS 0.0030 m instead "
           "of 2501.4171 m); give the local points as "
           "name,easting,northing,height\n"},
      {"a local grid in feet",
       {"--Lonlatpoints=" + sample.lonlat, "--GAUSSpoints=" + feet, "--planefitdefine=TGO"},
       0,
       "warning: the horizontal similarity fit's scale differs from 1 by "
       "2280839.6 ppm " +
           scaleWarning},
      {"one point for the quadratic surface",
       {"--Lonlatpoints=" + FirstPoints(sample.lonlat, 1),
        "--GAUSSpoints=" + FirstPoints(sample.gauss, 1), "--altfitdefine=surface"},
       0,
       "warning: the quadratic-surface height fit needs control points at 6 "
       "distinct positions and has only 1 control point: its six terms are "
       "not determined by the data; add control points, or fit the inclined "
       "plane (--altfitdefine=TGO)\n"},
      {"two points for the inclined plane",
       {"--Lonlatpoints=" + FirstPoints(sample.lonlat, 2),
        "--GAUSSpoints=" + FirstPoints(sample.gauss, 2), "--planefitdefine=TGO",
        "--altfitdefine=TGO"},
       0,
       "warning: the inclined-plane height fit needs control points at 3 "
       "distinct positions and has only 2 control points: its slopes are not "
       "determined by the data; add a control point off the line through "
       "them\n"},
      {"a height that is not a number",
       {"--Lonlatpoints=" + sample.lonlat, "--GAUSSpoints=" + nanHeight, "--planefitdefine=TGO",
        "--altfitdefine=TGO"},
       2,
       "warning: GAUSSpoints: 1 field reads as a number that is not finite "
       "(inf, nan or beyond the range of a double): point 5 (\"GP05\"), field "
       "height \"nan\"\n"
       "error: the inclined-plane height fit failed (solver termination: "
       "FAILURE): control point 5 \"GP05\" has values that are not finite\n"},
  };
}

class FitFindings : public testing::TestWithParam<FindingCase> {};

TEST_P(FitFindings, SaidOnStandardErrorOnly) {
  const FindingCase& c = GetParam();
  TempDir dir;
  // Argument zero is the program name; the projection flags are common to all rows, and the row's
  // own flags follow.
  std::vector<std::string> args = {"Quorvin", "--centralMeridianLongitude=116",
                                   "--ellipsoid=CGCS2000"};
  args.insert(args.end(), c.flags.begin(), c.flags.end());
  const ProgramResult run = RunProgram(kBinary, args, dir.path());
  EXPECT_EQ(run.status, c.status);
  // Compared as a whole, so a message too many, a missing one or a different order fails as surely
  // as a wrong word.
  EXPECT_EQ(run.err, c.err);

  // Standard output holds the fits' lines only, and the document is written
  // as always.
  std::istringstream lines(run.out);
  // Each line must begin with one of the known prefixes. An empty line matches none of them and
  // fails too, as would a warning printed to the wrong stream.
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.rfind(" pre:", 0) == 0 || line.rfind("pre:", 0) == 0 ||
                line.rfind("Ceres Solver Report: ", 0) == 0 || line.rfind("after:", 0) == 0 ||
                line.rfind("delta", 0) == 0)
        << line;
  }
  // This holds for the row with status 2 as well: the document must exist and parse after a failed
  // fit. RapidJSON rejects a bare nan by default, so one written as a number would show up here.
  const std::string text = ReadFile(dir.File("output.json"));
  rapidjson::Document document;
  document.Parse(text.c_str());
  ASSERT_FALSE(document.HasParseError());
  EXPECT_TRUE(document["records"].IsArray());
}

INSTANTIATE_TEST_SUITE_P(Table, FitFindings, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<FindingCase>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the index is used instead of the description.
                           return "case" + std::to_string(info.index);
                         });

}  // namespace
