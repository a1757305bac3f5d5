// The terminal's character set: what the programs write for a person to read
// (messages, the report's summary, the help listings) reaches the terminal in
// the character set of the locale's LC_CTYPE (nl_langinfo(CODESET), as
// StartTranslation of Translate.h set it), while everything inside the
// programs is UTF-8. Documents (the result document, the calibration file,
// the page, exports, converted points) are never converted here.
//
// By the locale's codeset:
//   ANSI_X3.4-1968 (the C and POSIX locales), UTF-8: bytes as they are, so
//     that the C locale's output is byte for byte what it always was;
//   GB18030: every well-formed UTF-8 character in GB18030 (the codec of
//     Gb18030.h; GB18030 holds every character);
//   GBK, GB2312 (EUC-CN): the same, but a character that the smaller set
//     lacks (GB18030's four-byte ones; for GB2312 also those outside its
//     rows A1..F7 and columns A1..FE) is written '?';
//   any other codeset: the C library's iconv, one character at a time; a
//     character the codeset lacks is written '?', and every character
//     outside ASCII is written '?' where iconv has no converter for the
//     codeset (a statically linked C library without its modules).
// A byte that is not part of a well-formed UTF-8 character (a file name in
// the terminal's own bytes, say) is written as it is.
#ifndef QUORVIN_TEXT_TERMINAL_H_
#define QUORVIN_TEXT_TERMINAL_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace quorvin {

// The character sets Terminal.h tells apart.
enum class TerminalCharset { kAsIs, kUtf8, kGb18030, kGbk, kGb2312, kOther };

// The character set of the codeset name (as nl_langinfo gives it, any letter
// case, "GB-18030" or "gb18030" alike): "ANSI_X3.4-1968" and an empty name
// kAsIs, "UTF-8" kUtf8, "GB18030", "GBK" (and "CP936"), "GB2312" (and
// "EUC-CN"), anything else kOther.
TerminalCharset CharsetOfCodeset(const std::string& codeset);

// The terminal's: CharsetOfCodeset(nl_langinfo(CODESET)).
TerminalCharset TerminalCodeset();

// UTF-8 text in the terminal's character set, as the header says.
std::string ForTerminal(std::string_view utf8);
// The same for the codeset named (for the tests, and where the codeset is
// known otherwise).
std::string InCodeset(std::string_view utf8, const std::string& codeset);

// Text in the terminal's own character set (a command-line argument, a file
// name) as UTF-8, so that it can stand in a message: unchanged where the
// terminal's set is kAsIs or kUtf8; otherwise each character decoded (every
// byte that is not a character of the set kept as it is).
std::string FromTerminal(std::string_view bytes);

// The C library's text of the system error errnum (strerror), in the
// locale's language, as UTF-8: as it comes where StartTranslation
// (Translate.h) asked the C library for its messages in UTF-8, else decoded
// from the terminal's character set (FromTerminal).
std::string SystemErrorText(int errnum);

// GBK text (Quorvin's help texts) for the terminal: unchanged where the
// terminal's set is kAsIs (the C locale's bytes are the contract's), GB18030
// or GBK; otherwise decoded as GB18030 (bytes that are not kept as they are)
// and written as ForTerminal writes UTF-8.
std::string GbkForTerminal(std::string_view gbk);
// Whether GbkForTerminal changes anything in this terminal.
bool GbkNeedsConversion();

// Writes ForTerminal(utf8) to stream (up to a NUL byte, as fprintf's "%s"
// does), followed by a line end (PrintLine) or not (PrintText).
void PrintLine(std::FILE* stream, const std::string& utf8);
void PrintText(std::FILE* stream, const std::string& utf8);

}  // namespace quorvin

#endif  // QUORVIN_TEXT_TERMINAL_H_
