// The character encoding of what quorvin-apply writes for other programs to
// read (the converted points, --export=csv), and the language of the column
// names a header gets.
//
//   utf-8      (the default) the bytes of the input are copied as they
//              stand, and what the program writes itself is UTF-8, without
//              a byte-order mark;
//   utf-8-bom  UTF-8 starting with the byte-order mark EF BB BF (unless
//              the input's first line starts with one, which is copied),
//              by which Excel knows UTF-8: the input's bytes copied, but
//              an input in GB18030 (as Excel saves CSV on a Chinese
//              Windows) converted to UTF-8 line by line, so that the mark
//              tells the truth;
//   gb18030    GB18030 (GBK's superset, the encoding a Chinese Windows and
//              most field controllers take a CSV file in): an input in
//              GB18030 is copied as it stands; of any other input, every line
//              that is UTF-8 (ASCII is both) is converted, every other line
//              copied as it stands; a UTF-8 byte-order mark at the start is
//              dropped.
// An input is taken to be in GB18030 when its first block of lines (what
// the run reads first, at least 64 KiB or the whole input) is not UTF-8 but
// reads as GB18030 (InputIsGb18030): GBK text can hold runs that happen to
// be valid UTF-8, so a single line cannot tell.
#ifndef QUORVIN_APPLY_OUTPUTENCODING_H_
#define QUORVIN_APPLY_OUTPUTENCODING_H_

#include <string>
#include <string_view>

#include "text/FileEncoding.h"  // kUtf8Mark

namespace quorvin {

enum class OutputEncoding { kUtf8, kUtf8WithMark, kGb18030 };

// Reads "utf-8", "utf-8-bom" or "gb18030"; false with *error (in the
// process's language) for any other text.
bool ParseOutputEncoding(const std::string& text, OutputEncoding* encoding, std::string* error);

// Whether the first block of an input is in GB18030, as the header says.
bool InputIsGb18030(std::string_view firstBlock);

// Whole lines (each ending in LF, CRLF or a lone CR; the last may lack its
// end) of an input (inputGb18030: InputIsGb18030) in encoding: unchanged for
// kUtf8, for kUtf8WithMark from an input that is not GB18030 and for
// kGb18030 from a GB18030 input; for kGb18030 from any other input each
// line that is valid UTF-8 converted to GB18030, and for kUtf8WithMark from
// a GB18030 input each line that is valid GB18030 converted to UTF-8, every
// other line as it stands. first says that the text starts the output,
// whose UTF-8 byte-order mark kGb18030 then drops. The mark kUtf8WithMark
// adds is the caller's (OutputStart).
void EncodeLines(OutputEncoding encoding, bool inputGb18030, bool first, std::string* text);

// What goes before the first bytes of the output (start: the converted or
// exported text's start): the byte-order mark for kUtf8WithMark, when start
// does not begin with one; nothing otherwise.
std::string OutputStart(OutputEncoding encoding, std::string_view start);

// Whether a header's field holds Chinese: a CJK ideograph (U+3400..U+4DBF,
// U+4E00..U+9FFF, U+F900..U+FAFF, U+20000..U+3FFFF), read as GB18030 from a
// GB18030 input, otherwise as UTF-8 or, when the field is not UTF-8, as
// GB18030.
bool HoldsChinese(std::string_view field, bool inputGb18030);

// The Chinese names of the coordinate columns a header is given, as the
// glossary (docs/zh-CN/glossary.md) names them: 东坐标, 北坐标, 高程 in the
// site grid; 经度, 纬度, 大地高 in geodetic coordinates. In UTF-8, or in
// GB18030 when gb18030 (a header written in GB18030).
std::string ChineseColumnName(bool toLocal, int column, bool gb18030);

}  // namespace quorvin

#endif  // QUORVIN_APPLY_OUTPUTENCODING_H_
