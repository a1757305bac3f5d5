#!/usr/bin/env python3
"""Keeps docs/compatibility.md true: every test it names exists, and every
source file it names carries a "Compatibility:" comment."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
doc = (root / "docs" / "compatibility.md").read_text()
sources = "\n".join(p.read_text() for p in (root / "tests").rglob("*.cpp"))
failures = []
for suite, name in re.findall(r"`(?:\w+/)?([A-Z]\w*)\.([A-Z]\w*|\*)`", doc):
    if name == "*":
        pattern = r"TEST(?:_P|_F)?\(\s*" + suite + r","
    else:
        pattern = r"TEST(?:_P|_F)?\(\s*" + suite + r",\s*" + name + r"\)"
    if not re.search(pattern, sources):
        failures.append(f"no test {suite}.{name}")
for path in set(re.findall(r"`(src/[\w/.-]+)`", doc)):
    file = root / path
    if not file.exists():
        failures.append(f"no file {path}")
    elif "Compatibility:" not in file.read_text():
        failures.append(f"{path} has no Compatibility: comment")
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
