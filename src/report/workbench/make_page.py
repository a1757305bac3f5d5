#!/usr/bin/env python3
"""Assembles the workbench page: one HTML file that holds its style, its
strings, its script and the WebAssembly core (emscripten's JavaScript with
the module inside it, SINGLE_FILE), nothing fetched.

usage: make_page.py PAGE_DIR CORE_JS OUTPUT_HTML

PAGE_DIR holds workbench.html with the markers /*QUORVIN-STYLE*/,
/*QUORVIN-STRINGS*/, /*QUORVIN-CORE*/ and /*QUORVIN-SCRIPT*/, each alone in
its element, and workbench.css, strings.js and workbench.js that replace
them. Refuses a part that could end its element early, and a page of 1.5 MB
or more.
"""
import os
import re
import sys

LIMIT = 1_500_000


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    page_dir, core_js, output = sys.argv[1:]
    with open(os.path.join(page_dir, "workbench.html"), encoding="utf-8") as f:
        page = f.read()
    parts = {
        "/*QUORVIN-STYLE*/": ("workbench.css", "</style"),
        "/*QUORVIN-STRINGS*/": ("strings.js", "</script"),
        "/*QUORVIN-SCRIPT*/": ("workbench.js", "</script"),
        "/*QUORVIN-CORE*/": (core_js, "</script"),
    }
    for marker, (name, closing) in parts.items():
        path = name if os.path.isabs(name) else os.path.join(page_dir, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if re.search(re.escape(closing), text, re.IGNORECASE) or "<!--" in text:
            sys.exit(f"make_page.py: {path} holds {closing!r} or '<!--'")
        if page.count(marker) != 1:
            sys.exit(f"make_page.py: workbench.html holds {marker} {page.count(marker)} times")
        page = page.replace(marker, text)
    data = page.encode("utf-8")
    if len(data) >= LIMIT:
        sys.exit(f"make_page.py: the page is {len(data)} bytes, over {LIMIT}")
    with open(output, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
