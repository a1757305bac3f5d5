/*
 * Carries text between the UTF-8 used inside the program and the codeset of the current locale.
 * CharsetOfCodeset sorts the codeset's name into a few kinds: the Chinese ones go through the
 * GB18030 tables, kOther goes through iconv, and the rest pass unchanged. The codeset is asked for
 * anew on each call, so results follow the locale in force at that moment. On the way out a
 * character the terminal lacks becomes '?'; on the way in a byte that cannot be decoded is kept.
 */
#include "text/Terminal.h"

#include <iconv.h>
#include <langinfo.h>
#include <libintl.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "text/Gb18030.h"
#include "text/TextEncoding.h"

namespace quorvin {

namespace {

// The codeset name in upper case without dashes and underscores.
std::string Folded(const std::string& codeset) {
  std::string folded;
  for (char c : codeset) {
    if (c == '-' || c == '_') continue;
    folded += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return folded;
}

// Whether GB18030 bytes of one character belong to the smaller set.
bool InSubset(TerminalCharset set, const std::string& bytes) {
  // One byte is ASCII, in both sets; the four-byte forms are in neither. A pair such as 0x81 0x40
  // passes for GBK but falls outside the GB2312 range below.
  if (bytes.size() == 1) return true;
  if (bytes.size() != 2) return false;
  if (set == TerminalCharset::kGbk) return true;
  const unsigned char lead = static_cast<unsigned char>(bytes[0]);
  const unsigned char trail = static_cast<unsigned char>(bytes[1]);
  return lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
}

// A converter from UTF-8 (from true) or to it, for a codeset of kOther; the
// caller closes it.
iconv_t OpenConverter(const std::string& codeset, bool fromUtf8) {
  return fromUtf8 ? ::iconv_open(codeset.c_str(), "UTF-8") : ::iconv_open("UTF-8", codeset.c_str());
}

// One character (bytes) through cd; false when it does not convert.
bool Convert(iconv_t cd, std::string_view bytes, std::string* out) {
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buffer[32];
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* next = buffer;
  std::size_t outLeft = sizeof buffer;
  // The second call, without input, writes any bytes that return a stateful encoding to its
  // initial state, so each character stands alone. out is touched only after both succeed, so a
  // caller may retry with a longer piece.
  if (::iconv(cd, &in, &inLeft, &next, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0 ||
      ::iconv(cd, nullptr, nullptr, &next, &outLeft) == static_cast<std::size_t>(-1)) {
    return false;
  }
  out->append(buffer, sizeof buffer - outLeft);
  return true;
}

std::string ToCharset(std::string_view utf8, TerminalCharset set, const std::string& codeset) {
  if (set == TerminalCharset::kAsIs || set == TerminalCharset::kUtf8) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  // One converter serves the whole text; it stays -1 for the other sets or when iconv does not
  // know the codeset.
  if (set == TerminalCharset::kOther) cd = OpenConverter(codeset, true);
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = 0;
    const std::size_t length = c < 0x80 ? 1 : DecodeUtf8(utf8, i, &cp);
    if (length == 0) {
      out.push_back(static_cast<char>(c));  // not UTF-8: the terminal's own, as it is
      ++i;
      continue;
    }
    if (c < 0x80 && set != TerminalCharset::kOther) {
      out.push_back(static_cast<char>(c));
    } else if (set == TerminalCharset::kOther) {
      // Without a usable converter ASCII still comes through as it is, and only the other
      // characters turn into '?'.
      if (cd == reinterpret_cast<iconv_t>(-1) || !Convert(cd, utf8.substr(i, length), &out)) {
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
      }
    } else {
      std::string bytes;
      // Encoded as GB18030 first, then checked against the smaller set, so GBK and GB2312 need no
      // tables of their own.
      if (AppendGb18030(cp, &bytes) && (set == TerminalCharset::kGb18030 || InSubset(set, bytes))) {
        out += bytes;
      } else {
        out.push_back('?');
      }
    }
    i += length;
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd);
  return out;
}

// GB18030 bytes as UTF-8, every byte that starts no character kept.
std::string FromGb18030(std::string_view bytes) {
  std::string out;
  // A two-byte character usually becomes three bytes in UTF-8.
  out.reserve(bytes.size() * 3 / 2);
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    const std::size_t length = DecodeGb18030(bytes, i, &cp);
    if (length == 0) {
      out.push_back(bytes[i]);
      ++i;
    } else {
      AppendUtf8(cp, &out);
      i += length;
    }
  }
  return out;
}

std::string CurrentCodeset() {
  // Copied at once, as a later nl_langinfo or setlocale call may overwrite the text.
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset == nullptr ? std::string() : std::string(codeset);
}

}  // namespace

TerminalCharset CharsetOfCodeset(const std::string& codeset) {
  const std::string folded = Folded(codeset);
  // "ANSI_X3.4-1968", glibc's name for the codeset of the C locale, folds to this; it is also what
  // a program sees before it calls setlocale.
  if (folded.empty() || folded == "ANSIX3.41968") return TerminalCharset::kAsIs;
  if (folded == "UTF8") return TerminalCharset::kUtf8;
  if (folded == "GB18030") return TerminalCharset::kGb18030;
  if (folded == "GBK" || folded == "CP936") return TerminalCharset::kGbk;
  if (folded == "GB2312" || folded == "EUCCN") return TerminalCharset::kGb2312;
  return TerminalCharset::kOther;
}

TerminalCharset TerminalCodeset() { return CharsetOfCodeset(CurrentCodeset()); }

std::string InCodeset(std::string_view utf8, const std::string& codeset) {
  return ToCharset(utf8, CharsetOfCodeset(codeset), codeset);
}

std::string ForTerminal(std::string_view utf8) { return InCodeset(utf8, CurrentCodeset()); }

std::string FromTerminal(std::string_view bytes) {
  const std::string codeset = CurrentCodeset();
  const TerminalCharset set = CharsetOfCodeset(codeset);
  switch (set) {
    case TerminalCharset::kAsIs:
    case TerminalCharset::kUtf8:
      return std::string(bytes);
    case TerminalCharset::kGb18030:
    case TerminalCharset::kGbk:
    case TerminalCharset::kGb2312:
      // One decoder serves all three, since GB18030 extends the other two.
      return FromGb18030(bytes);
    case TerminalCharset::kOther:
      break;
  }
  const iconv_t cd = OpenConverter(codeset, false);
  // A codeset iconv does not know: the bytes are returned unchanged.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
  std::string out;
  // Characters of up to four bytes, the shortest that converts first.
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = 1;
    // In EUC-JP, 0xA4 0xA2 fails at length 1 as incomplete and converts at length 2. A failed try
    // appends nothing to out.
    while (length <= 4 && i + length <= bytes.size() &&
           !Convert(cd, bytes.substr(i, length), &out)) {
      ++length;
    }
    // No length converted: one byte is kept and the search starts again at the next, so a damaged
    // character does not swallow those after it.
    if (length > 4 || i + length > bytes.size()) {
      out.push_back(bytes[i]);
      length = 1;
    }
    i += length;
  }
  ::iconv_close(cd);
  return out;
}

std::string SystemErrorText(int errnum) {
  const std::string text = std::strerror(errnum);
  // The C library's messages are its text domain "libc".
  const char* codeset = ::bind_textdomain_codeset("libc", nullptr);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return text;
  return FromTerminal(text);
}

bool GbkNeedsConversion() {
  switch (TerminalCodeset()) {
    case TerminalCharset::kAsIs:
    case TerminalCharset::kGb18030:
    case TerminalCharset::kGbk:
      return false;
    // GB2312 is among these: it lacks many GBK characters, which the conversion turns into '?'.
    default:
      return true;
  }
}

std::string GbkForTerminal(std::string_view gbk) {
  if (!GbkNeedsConversion()) return std::string(gbk);
  // UTF-8 is the middle step, so any terminal codeset can be the target.
  return ForTerminal(FromGb18030(gbk));
}

// As fprintf's "%s" writes a text: up to its first NUL byte, if any.
void PrintLine(std::FILE* stream, const std::string& utf8) {
  std::fputs(ForTerminal(utf8).c_str(), stream);
  std::fputc('\n', stream);
}

void PrintText(std::FILE* stream, const std::string& utf8) {
  // The text ends at its first NUL byte here too, because fputs takes a C string.
  std::fputs(ForTerminal(utf8).c_str(), stream);
}

}  // namespace quorvin
