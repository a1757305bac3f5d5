#!/usr/bin/env python3
"""Renders the example's calibration report in headless Chromium.

usage: render_report.py QUORVIN_REPORT EXAMPLES_DIR CHROMIUM [--language LANG] [--keep PNG]

Writes the example's report, has Chromium take a screenshot of it and checks
that the page really rendered: a PNG of exactly the window's size that is not
blank (dark text, the plan's coloured height circles and enough distinct
colours). With --language the page is written in that language
(quorvin-report --language=LANG); a Chinese page must say so in its lang
attribute, and one of the fonts its style names must be installed with
Chinese glyphs (fontconfig's fc-list, where it is installed), or Chromium
would draw boxes in place of the text. With --keep the screenshot is also
copied to PNG (the README's picture is made this way).
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

WIDTH, HEIGHT = 1000, 2500


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def read_png(path):
    """(width, height, rows of (r, g, b) tuples) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        fail(f"unexpected PNG layout {header}")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + pred) & 0xFF
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return width, height, rows


def check_chinese_page(page):
    """A Chinese page is marked as one, and a font of its style draws Chinese."""
    with open(page, encoding="utf-8") as f:
        html = f.read()
    if 'lang="zh-CN"' not in html:
        fail("the Chinese page has no lang=\"zh-CN\"")
    if "点校正报告" not in html:
        fail("the Chinese page has no Chinese title")
    fc_list = shutil.which("fc-list")
    if fc_list is None:
        print("fc-list not found: the page's Chinese fonts are not checked")
        return
    stack = re.findall(r'"([^"]+)"', "".join(
        re.findall(r"font-family:([^;}]*)", html)))
    listed = subprocess.run([fc_list, ":lang=zh", "family"], capture_output=True,
                            text=True, check=True).stdout
    installed = {name.strip() for line in listed.splitlines() for name in line.split(",")}
    if not installed.intersection(stack):
        fail(f"none of the page's fonts {stack} is installed with Chinese glyphs "
             "(scripts/install-deps.sh --tests installs fonts-wqy-microhei)")


def main():
    arguments = sys.argv[1:]
    options = {}
    while len(arguments) > 3 and arguments[-2] in ("--language", "--keep"):
        options[arguments[-2]] = arguments[-1]
        arguments = arguments[:-2]
    binary, examples = (os.path.abspath(p) for p in arguments[0:2])
    chromium = shutil.which(arguments[2])
    if chromium is None:
        fail(f"{arguments[2]} not found: scripts/install-deps.sh installs "
             "Debian's chromium")
    keep = options.get("--keep")
    language = options.get("--language")
    with tempfile.TemporaryDirectory() as workdir:
        flagfile = os.path.join(examples, "site-calibration.flags")
        report = [binary, f"--flagfile={flagfile}"]
        if language is not None:
            report.append(f"--language={language}")
        subprocess.run(report, cwd=workdir, check=True, capture_output=True)
        page = os.path.join(workdir, "report.html")
        if language == "zh":
            check_chinese_page(page)
        shot = os.path.join(workdir, "report.png")
        command = [chromium, "--headless", "--disable-gpu", "--disable-quic",
                   "--no-first-run", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync",
                   "--hide-scrollbars", "--force-device-scale-factor=1",
                   f"--user-data-dir={os.path.join(workdir, 'profile')}",
                   f"--window-size={WIDTH},{HEIGHT}", f"--screenshot={shot}",
                   "file://" + page]
        # Chromium refuses to start as root unless its sandbox is off.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        result = subprocess.run(command, capture_output=True, timeout=120)
        # Where no user namespace can be made (a chroot, a container) and
        # Debian's setuid sandbox (chromium-sandbox) is not installed, it
        # cannot sandbox itself either: the page is the test's own, so it is
        # rendered without the sandbox, and said so.
        if result.returncode != 0 and b"No usable sandbox" in result.stderr \
                and "--no-sandbox" not in command:
            print("chromium has no usable sandbox here; rendering without it")
            command.insert(1, "--no-sandbox")
            result = subprocess.run(command, capture_output=True, timeout=120)
        if result.returncode != 0 or not os.path.exists(shot):
            fail(f"chromium status {result.returncode}: {result.stderr[-2000:]!r}")

        width, height, rows = read_png(shot)
        if (width, height) != (WIDTH, HEIGHT):
            fail(f"screenshot is {width}x{height}, window {WIDTH}x{HEIGHT}")
        colours, dark, reddish, bluish, total = set(), 0, 0, 0, 0
        for row in rows[::2]:
            for r, g, b in row[::2]:
                total += 1
                colours.add((r, g, b))
                if r + g + b < 200:
                    dark += 1
                if r > 150 and g < 120 and b < 120:
                    reddish += 1
                if b > 140 and r < 120:
                    bluish += 1
        if dark < total // 500:
            fail(f"hardly any text: {dark} dark pixels of {total}")
        if len(colours) < 50:
            fail(f"only {len(colours)} colours: blank or unstyled")
        if bluish == 0 and reddish == 0:
            fail("no coloured height circle")
        if keep:
            shutil.copyfile(shot, keep)
    print(f"rendered {width}x{height}: {len(colours)} colours, "
          f"{dark} dark pixels of {total} sampled")


if __name__ == "__main__":
    main()
