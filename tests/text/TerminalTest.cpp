// Text for the terminal in each character set, by codeset name: the C
// locale's and UTF-8 as they are; GB18030 by the codec; GBK and GB2312 with
// '?' for what they lack; other codesets through iconv, '?' for what they
// lack; bytes that are not UTF-8 as they are, in every set.
#include <gtest/gtest.h>

#include <string>

#include "text/Terminal.h"

namespace {

using quorvin::CharsetOfCodeset;
using quorvin::InCodeset;
using quorvin::TerminalCharset;

// 点名 (GBK B5E3 C3FB), é, U+20000 (four bytes in GB18030), 镕 (U+9555: in
// GBK, not in GB2312).
const std::string kText = "\xE7\x82\xB9\xE5\x90\x8D \xC3\xA9 \xF0\xA0\x80\x80 \xE9\x95\x95 ok";

TEST(Terminal, CodesetsAreToldApart) {
  const struct {
    const char* codeset;
    TerminalCharset set;
  } cases[] = {{"ANSI_X3.4-1968", TerminalCharset::kAsIs},
               {"", TerminalCharset::kAsIs},
               {"UTF-8", TerminalCharset::kUtf8},
               {"utf8", TerminalCharset::kUtf8},
               {"GB18030", TerminalCharset::kGb18030},
               {"gb-18030", TerminalCharset::kGb18030},
               {"GBK", TerminalCharset::kGbk},
               {"CP936", TerminalCharset::kGbk},
               {"GB2312", TerminalCharset::kGb2312},
               {"EUC-CN", TerminalCharset::kGb2312},
               {"ISO-8859-1", TerminalCharset::kOther},
               {"BIG5", TerminalCharset::kOther}};
  for (const auto& c : cases) EXPECT_EQ(CharsetOfCodeset(c.codeset), c.set) << c.codeset;
}

TEST(Terminal, TextReachesEachCharacterSet) {
  EXPECT_EQ(InCodeset(kText, "ANSI_X3.4-1968"), kText);
  EXPECT_EQ(InCodeset(kText, "UTF-8"), kText);
  EXPECT_EQ(InCodeset(kText, "GB18030"), "\xB5\xE3\xC3\xFB \xA8\xA6 \x95\x32\x82\x36 \xE9\x46 ok");
  EXPECT_EQ(InCodeset(kText, "GBK"), "\xB5\xE3\xC3\xFB \xA8\xA6 ? \xE9\x46 ok");
  EXPECT_EQ(InCodeset(kText, "GB2312"), "\xB5\xE3\xC3\xFB \xA8\xA6 ? ? ok");
  EXPECT_EQ(InCodeset(kText, "ISO-8859-1"), "?? \xE9 ? ? ok");
  // A codeset iconv has no converter for: ASCII stays, the rest is '?'.
  EXPECT_EQ(InCodeset(kText, "NO-SUCH-CODESET"), "?? ? ? ? ok");
}

TEST(Terminal, BytesThatAreNotUtf8PassAsTheyAre) {
  // A file name in the terminal's own GBK bytes, inside a message.
  const std::string message = "cannot read \"\xB5\xE3.csv\": \xE6\x97\xA0";  // ...: 无
  EXPECT_EQ(InCodeset(message, "GB18030"), "cannot read \"\xB5\xE3.csv\": \xCE\xDE");
  EXPECT_EQ(InCodeset(message, "UTF-8"), message);
}

}  // namespace
