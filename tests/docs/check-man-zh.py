#!/usr/bin/env python3
"""Checks the source of a Chinese manual page (docs/man/zh_CN/) for what
groff gets wrong with Chinese text:

- A run of Latin characters (a flag, a path, a number with its unit) glued
  to the Chinese character or full-width mark before it, and longer than the
  narrowest line a page is rendered at, makes groff 1.22.4's troff loop for
  ever: once Chinese characters may break anywhere (zh.tmac), a break before
  such a run is never found. The run must be set off by a blank or by the
  zero-width break point \\: (after a closing full-width mark and before an
  opening one, where a blank would show and a line may end).
- A text line that ends in Chinese text followed by a text line that goes on
  in Chinese leaves a blank between the two characters (roff turns a line
  end into a word space).
- A page declares its encoding (the coding tag preconv and man read) and
  loads groff's Chinese line breaking.

Usage: check-man-zh.py PAGE
"""
import re
import sys

# Longest glued run that still fits the narrowest body line of the renderings
# (30 columns less the page's indent and a tagged paragraph's, 7 each).
LONGEST_GLUED_RUN = 12
CJK = "\u3000-\u303f\u4e00-\u9fff\uff00-\uffef\u2018-\u201d\u00b7"
IDEOGRAPH = "\u4e00-\u9fff"
OPENING = "\uff08\u201c\u2018\u300c\u300e\u300a\u3008\u3010"
# Escapes that print nothing or one glyph, removed or replaced by one
# character before the runs are measured.
FONT = re.compile(r"\\f(?:\[[^]]*\]|\(..|.)")
GLYPH = re.compile(r"\\\(..|\\\[[^]]*\]|\\-|\\e|\\~|\\ ")


def visible(line):
    """The line as its glyphs, a break point \\: kept as '\\0' (one before an
    opening mark, where it belongs, counted as one after it)."""
    line = FONT.sub("", line)
    line = line.replace("\\:", "\0").replace("\\c", "").replace("\\&", "")
    line = re.sub(f"\0([{OPENING}])", "\\1\0", line)
    return GLYPH.sub("x", line)


def text_of_request(line):
    """The printed text of a font request (.B, .BI, ...), else None."""
    m = re.match(r"^\.(?:B|I|BI|IB|BR|RB|IR|RI|SM|SB)\s+(.*)$", line)
    if not m:
        return None
    # The arguments are set next to each other, without a blank.
    return "".join(quoted or bare for quoted, bare in re.findall(r'"([^"]*)"|(\S+)', m.group(1)))


def main():
    page = sys.argv[1]
    with open(page, encoding="utf-8") as f:
        lines = f.read().split("\n")
    problems = []
    if not lines[0].startswith('.\\" -*- coding: UTF-8 -*-'):
        problems.append("line 1: no coding tag '.\\\" -*- coding: UTF-8 -*-'")
    if ".do mso zh.tmac" not in lines:
        problems.append("no '.do mso zh.tmac' (Chinese text would not break between characters)")
    # A run goes on through full-width marks (groff breaks after none of them
    # when Latin text follows) up to a blank, a break point or a Chinese
    # character; a full-width mark takes two columns.
    glued = re.compile(f"[{CJK}]((?:[^\\s\\0{IDEOGRAPH}])+)")
    in_example = False
    previous_text = None
    for number, line in enumerate(lines, start=1):
        if line.startswith(".EX"):
            in_example = True
        elif line.startswith(".EE"):
            in_example = False
        if line.startswith('.\\"') or in_example:
            previous_text = None
            continue
        shown = visible(line) if not line.startswith(".") else visible(text_of_request(line) or "")
        for m in glued.finditer(shown):
            run = re.sub(f"^[{CJK}]+", "", m.group(1))
            if not run:
                continue
            columns = sum(2 if re.match(f"[{CJK}]", c) else 1 for c in run)
            if columns <= LONGEST_GLUED_RUN:
                continue
            problems.append(f"line {number}: \"{m.group(1)}\" is glued to the Chinese text before it "
                            f"(set it off with a blank, or \\: after a closing mark or before an opening one)")
        if not line.startswith("."):
            if previous_text is not None and re.search(f"[{CJK}]$", previous_text) \
                    and re.match(f"[{CJK}]", shown) and not previous_text.endswith("\\c"):
                problems.append(f"line {number}: the line before ends inside Chinese text, "
                                "which leaves a blank between two characters")
            previous_text = visible(line) if not line.endswith("\\c") else line
        else:
            previous_text = None
    for problem in problems:
        print(f"{page}: {problem}")
    if problems:
        return 1
    print(f"{page}: no Latin run glued to Chinese text, no line end inside it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
