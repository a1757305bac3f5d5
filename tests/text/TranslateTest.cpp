// Messages and catalogues: named arguments put in wherever a format places
// them, parts translated with their sentence, counts by the English rule and
// by the catalogue's; and the compiled catalogue of the build read as msgfmt
// wrote it from po/zh_CN.po, the oracle: every message of the .po file, of
// either byte order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "support/RunProgram.h"
#include "text/Translate.h"

namespace {

using quorvin::Catalogue;
using quorvin::Msg;
using quorvin::MsgC;
using quorvin::MsgN;
using quorvin::MsgText;
using quorvin::Verbatim;

TEST(Message, ArgumentsStandWhereTheFormatPutsThem) {
  EXPECT_EQ(Msg("{file}:{line}: {problem}")
                .With("problem", "no name")
                .With("line", "3")
                .With("file", "a.csv")
                .English(),
            "a.csv:3: no name");
  // A name given twice in the format is put in twice; braces around anything
  // that is no argument's name stay as they are.
  EXPECT_EQ(
      Msg("--{flag} or --{flag}=VALUE, {not an argument} {x} {}").With("flag", "htol").English(),
      "--htol or --htol=VALUE, {not an argument} {x} {}");
  // An argument's text is never read as a format.
  EXPECT_EQ(Msg("name {name}").With("name", "{name}").English(), "name {name}");
  EXPECT_EQ(quorvin::Message().English(), "");
  EXPECT_TRUE(quorvin::Message().empty());
  EXPECT_EQ(Verbatim("as {it} is").English(), "as {it} is");
}

TEST(Message, PartsAndCountsAreWordedWithTheSentence) {
  const quorvin::Message part = MsgN("{n} point", "{n} points", 1);
  EXPECT_EQ(Msg("needs {points}").With("points", part).English(), "needs 1 point");
  EXPECT_EQ(MsgN("{n} point", "{n} points", 0).English(), "0 points");
  EXPECT_EQ(MsgN("{n} point", "{n} points", 2).With("n", "two").English(), "2 points");
  EXPECT_EQ(MsgC("gate verdict", "pass").English(), "pass");
  EXPECT_EQ(MsgText(N_("the fit failed")).English(), "the fit failed");
  // Without StartTranslation the process translates nothing.
  EXPECT_EQ(Msg("warning: {message}").With("message", "x").Translated(), "warning: x");
  EXPECT_STREQ(quorvin::Tr("Summary"), "Summary");
}

// The messages of a .po file: (context, msgid) to the translations.
using PoMessages = std::map<std::pair<std::string, std::string>, std::vector<std::string>>;

std::string Unescaped(const std::string& quoted) {
  std::string text;
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] != '\\') {
      text += quoted[i];
      continue;
    }
    const char c = quoted[++i];
    text += c == 'n' ? '\n' : c == 't' ? '\t' : c;
  }
  return text;
}

PoMessages ReadPo(const std::string& path) {
  PoMessages messages;
  std::ifstream in(path);
  std::string line, context, id, field;
  std::vector<std::string> strings;
  std::string* current = nullptr;
  const auto flush = [&] {
    if (!id.empty()) messages[{context, id}] = strings;
    context.clear();
    id.clear();
    strings.clear();
    current = nullptr;
  };
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') {
      if (line.empty()) flush();
      continue;
    }
    if (line[0] == '"') {
      if (current != nullptr) *current += Unescaped(line);
      continue;
    }
    const std::size_t space = line.find(' ');
    field = line.substr(0, space);
    const std::string value = Unescaped(line.substr(space + 1));
    if (field == "msgctxt") {
      context = value;
      current = &context;
    } else if (field == "msgid") {
      id = value;
      current = &id;
    } else if (field == "msgid_plural") {
      current = nullptr;
    } else {
      strings.push_back(value);
      current = &strings.back();
    }
  }
  flush();
  return messages;
}

void ExpectCatalogueHolds(const std::string& path, const PoMessages& po) {
  Catalogue catalogue;
  std::string problem;
  ASSERT_TRUE(Catalogue::Load(path, &catalogue, &problem)) << problem;
  EXPECT_FALSE(catalogue.english());
  ASSERT_GT(po.size(), 500u);
  for (const auto& [key, strings] : po) {
    const char* context = key.first.empty() ? nullptr : key.first.c_str();
    if (strings.size() == 1) {
      EXPECT_EQ(catalogue.Text(context, key.second.c_str()), strings[0]) << key.second;
    } else {
      // Chinese has one form, for every count.
      for (unsigned long n : {0ul, 1ul, 2ul, 1000ul}) {
        EXPECT_EQ(catalogue.Plural(context, key.second.c_str(), "many", n), strings[0])
            << key.second;
      }
    }
  }
  // A message the catalogue lacks reads in English.
  EXPECT_STREQ(catalogue.Text(nullptr, "not a message of the catalogue"),
               "not a message of the catalogue");
  EXPECT_STREQ(catalogue.Plural(nullptr, "one", "many", 2), "many");
}

TEST(Catalogue, ReadsEveryMessageAsMsgfmtCompiledIt) {
  const PoMessages po = ReadPo(QUORVIN_TEST_PO);
  ExpectCatalogueHolds(QUORVIN_TEST_CATALOGUE, po);
  // The same catalogue in the other byte order.
  TempDir dir;
  const std::string big = dir.path() + "/big.mo";
  const std::string command =
      std::string(QUORVIN_TEST_MSGFMT) + " --endianness=big -o " + big + " " + QUORVIN_TEST_PO;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ExpectCatalogueHolds(big, po);
  // A part is worded in the catalogue of its sentence.
  Catalogue zh;
  std::string problem;
  ASSERT_TRUE(Catalogue::Load(QUORVIN_TEST_CATALOGUE, &zh, &problem));
  EXPECT_EQ(Msg("warning: {message}").With("message", MsgC("gate verdict", "pass")).In(zh),
            "\xE8\xAD\xA6\xE5\x91\x8A\xEF\xBC\x9A\xE9\x80\x9A\xE8\xBF\x87");  // 警告：通过
}

TEST(Catalogue, RefusesWhatIsNoCatalogue) {
  TempDir dir;
  Catalogue catalogue;
  std::string problem;
  EXPECT_FALSE(Catalogue::Load(dir.path() + "/missing.mo", &catalogue, &problem));
  EXPECT_NE(problem.find("missing.mo"), std::string::npos) << problem;
  for (const std::string& bytes :
       {std::string("short"), std::string(40, 'x'),
        // The magic number with a string table that points past the end.
        std::string("\xde\x12\x04\x95\0\0\0\0\x01\0\0\0\x1c\0\0\0\x24\0\0\0", 20) +
            std::string("\x05\0\0\0\xff\xff\0\0\x05\0\0\0\xff\xff\0\0", 16)}) {
    const std::string path = dir.path() + "/bad.mo";
    std::ofstream(path, std::ios::binary) << bytes;
    problem.clear();
    EXPECT_FALSE(Catalogue::Load(path, &catalogue, &problem)) << bytes.size();
    EXPECT_NE(problem.find("is not a message catalogue"), std::string::npos) << problem;
  }
  EXPECT_TRUE(catalogue.english());
}

}  // namespace
