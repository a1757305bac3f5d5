#!/usr/bin/env python3
"""Renders a manual page at many line widths and fails when a line ends in a
hyphenated word or breaks a flag name: a surveyor copies flags from the page,
and "--calibra-" / "tion" or "--geodetic-" / "file" cannot be copied.

Renders with groff's man and mandoc macro packages at widths from 30 to 200
columns, and with `man -l` (MANWIDTH) where man is installed, as a terminal
shows the page. The input goes through preconv (-k), as man(1) sends it, so
that a page in UTF-8 (the Chinese pages, docs/man/zh_CN/) renders as read. A line may not end in a hyphenation (U+2010 or a hyphen
groff added), in a word that starts with '-' and ends with a hyphen (a flag
broken at one of its own hyphens), in the first part of one of the page's
flag names whose rest starts the next line, or in the first part of a
program's name ("quorvin-" before "report").

Usage: check-man-flag-breaks.py GROFF PAGE
"""
import os
import re
import shutil
import signal
import subprocess
import sys

WIDTHS = [30, 35, 40, 45, 50, 55, 60, 65, 70, 72, 75, 78, 80, 85, 90, 100, 110, 120, 150, 200]
HYPHENS = "\u2010-\u2011\u2212"
PROGRAMS = ["quorvin-report", "quorvin-apply"]
# A page renders in well under a second; groff 1.22.4 loops for ever on some
# Chinese text (see check-man-zh.py), which must fail rather than hang.
RENDER_SECONDS = 60


def flag_names(source):
    """The flag names the page writes as \\-\\-name, in their dashed form."""
    names = set()
    for m in re.finditer(r"\\-\\-([A-Za-z][A-Za-z0-9_]*(?:\\-[A-Za-z0-9_]+)*)", source):
        names.add(m.group(1).replace("\\-", "-"))
    return names


def run(command, env=None):
    """Runs command in a process group of its own and gives its result; kills
    the whole group (groff's troff and grotty too, which a plain timeout
    would leave running) when it takes more than RENDER_SECONDS."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=env, start_new_session=True)
    try:
        out, err = process.communicate(timeout=RENDER_SECONDS)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        raise
    return subprocess.CompletedProcess(command, process.returncode, out, err)


def renderings(groff, page):
    for width in WIDTHS:
        for macros in ("-man", "-mandoc"):
            result = run([groff, "-k", macros, "-Tutf8", f"-rLL={width}n", f"-rLT={width}n",
                          "-P-cbou", page])
            if result.returncode != 0:
                raise subprocess.CalledProcessError(result.returncode, result.args,
                                                    result.stdout, result.stderr)
            yield f"groff {macros} at {width} columns", result.stdout.decode("utf-8")
    man = shutil.which("man")
    if man:
        for width in (40, 60, 80, 100):
            env = dict(os.environ, MANWIDTH=str(width), MANPAGER="cat", PAGER="cat",
                       MAN_KEEP_FORMATTING="", LC_ALL="C.UTF-8")
            result = run([man, "-l", page], env=env)
            if result.returncode == 0 and result.stdout:
                yield f"man -l at MANWIDTH={width}", result.stdout.decode("utf-8", "replace")


def breaks(text, names):
    """(line number, line, why) for every line that ends badly."""
    lines = text.split("\n")
    found = []
    for number, line in enumerate(lines[:-1], start=1):
        stripped = line.rstrip()
        if not stripped:
            continue
        last = stripped.split()[-1]
        following = lines[number].split()
        first = following[0] if following else ""
        if stripped.endswith("\u2010"):
            found.append((number, line, "hyphenated"))
        elif re.match(r"-+[A-Za-z]", last.lstrip("[(\"'")) and last[-1] in HYPHENS:
            found.append((number, line, "a flag broken at its hyphen"))
        elif any(last.lstrip("[(\"'").endswith(p[:p.index("-") + 1])
                 and first.startswith(p[p.index("-") + 1:]) for p in PROGRAMS):
            found.append((number, line, "a program's name broken at its hyphen"))
        else:
            word = last.lstrip("[(\"'").lstrip("-")
            if last.lstrip("[(\"'").startswith("--") and word:
                for name in names:
                    if name != word and name.startswith(word) and first.startswith(name[len(word):]):
                        found.append((number, line, f"--{name} broken across lines"))
                        break
    return found


def main():
    groff, page = sys.argv[1], sys.argv[2]
    with open(page, encoding="utf-8") as f:
        names = flag_names(f.read())
    failures = 0
    renders = 0
    try:
        rendered = list(renderings(groff, page))
    except subprocess.TimeoutExpired as e:
        print(f"{page}: {' '.join(e.cmd)} did not finish in {RENDER_SECONDS} s")
        return 1
    for how, text in rendered:
        renders += 1
        if not text.strip():
            print(f"{page}: {how}: renders to nothing")
            failures += 1
        for number, line, why in breaks(text, names):
            print(f"{page}: {how}, line {number}: {why}: {line.rstrip()!r}")
            failures += 1
    if failures:
        return 1
    print(f"{page}: {len(names)} flag names, {renders} renderings, no line breaks a flag name")
    return 0


if __name__ == "__main__":
    sys.exit(main())
