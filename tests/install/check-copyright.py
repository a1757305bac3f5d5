#!/usr/bin/env python3
"""Checks the Debian packages' copyright file against the repository's
LICENSE: a machine-readable (DEP-5) file whose paragraph for every file
names LICENSE's copyright holder and year and its licence, BSD-3-Clause,
whose text is LICENSE's word for word.

Usage: check-copyright.py LICENSE COPYRIGHT
"""
import re
import sys


def paragraphs(text):
    """DEP-5 paragraphs as lists of (field, value); a value's continuation
    lines are unfolded (one leading space dropped, " ." an empty line)."""
    result = []
    for block in re.split(r"\n\s*\n", text.strip("\n")):
        fields = []
        for line in block.split("\n"):
            if line.startswith(" "):
                body = line[1:]
                fields[-1][1].append("" if body == "." else body)
            else:
                name, _, value = line.partition(":")
                fields.append((name, [value.strip()]))
        result.append([(name, lines) for name, lines in fields])
    return result


def main():
    license_text = open(sys.argv[1], encoding="utf-8").read()
    copyright_text = open(sys.argv[2], encoding="utf-8").read()
    problems = []

    m = re.search(r"^Copyright \(c\) (\d{4}(?:-\d{4})?), (.+)$", license_text, re.M)
    if not m:
        print("LICENSE names no copyright holder")
        return 1
    years, holder = m.group(1), m.group(2)
    start = license_text.find("Redistribution and use")
    if not license_text.startswith("BSD 3-Clause License") or start < 0:
        print("LICENSE is not the BSD 3-Clause licence")
        return 1
    terms = license_text[start:].rstrip("\n").split("\n")

    parts = paragraphs(copyright_text)
    header = dict((name, lines) for name, lines in parts[0])
    if header.get("Format", [""])[0] != \
            "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
        problems.append("the first paragraph names no DEP-5 format")
    every = [dict(p) for p in parts if dict(p).get("Files", [""])[0] == "*"]
    if len(every) != 1:
        problems.append("no single paragraph for Files: *")
    else:
        files = every[0]
        if files.get("Copyright", [""])[0] != f"{years} {holder}":
            problems.append(f"Files: * has Copyright {files.get('Copyright')}, LICENSE "
                            f"{years} {holder}")
        if files.get("License", [""])[0] != "BSD-3-Clause":
            problems.append(f"Files: * has License {files.get('License')}")
    texts = [dict(p)["License"] for p in parts
             if list(dict(p)) == ["License"] and dict(p)["License"][0] == "BSD-3-Clause"]
    if len(texts) != 1:
        problems.append("no single stand-alone License: BSD-3-Clause paragraph")
    elif texts[0][1:] != terms:
        problems.append("the BSD-3-Clause text differs from LICENSE's")
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"copyright file: BSD-3-Clause, {years} {holder}, as LICENSE says")
    return 0


if __name__ == "__main__":
    sys.exit(main())
