#!/usr/bin/env python3
"""Runs quorvin-report and reads its HTML report with real parsers.

usage: check_report_html.py QUORVIN_REPORT EXAMPLES_DIR

For the example and for a set of hostile point names, the report must parse
as strict XML (expat) and through Python's HTML parser with every element
closed in order; it must be self-contained (no script, no external link,
style or image); its SVG plan must draw one marker per point, one arrow per
horizontal residual, the names exactly as given (bytes that are not printable
UTF-8 spelt \\xNN), and ring the suspects; its precision map a panel per
component with contours, the control area and its points.
"""
import html.parser
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
XHTML = "{http://www.w3.org/1999/xhtml}"
VOID = {"meta", "br", "hr", "img", "input", "link"}


class NestingChecker(html.parser.HTMLParser):
    """Fails on an end tag that does not close the innermost open element."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.tags = []

    def handle_starttag(self, tag, attrs):
        self.tags.append((tag, dict(attrs)))
        if tag not in VOID:
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.tags.append((tag, dict(attrs)))

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            raise AssertionError(f"</{tag}> closes {self.stack[-1:]}")
        self.stack.pop()


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def run_report(binary, workdir, args, status=0):
    result = subprocess.run([binary] + args, cwd=workdir, capture_output=True)
    if result.returncode != status:
        fail(f"{args}: status {result.returncode}: {result.stderr!r}")
    with open(os.path.join(workdir, "report.html"), "rb") as f:
        return f.read()


def check(document, names, arrows, suspects):
    text = document.decode("utf-8")  # must be valid UTF-8 throughout
    root = ET.fromstring(document)  # strict XML
    checker = NestingChecker()
    checker.feed(text)
    checker.close()
    if checker.stack:
        fail(f"unclosed elements {checker.stack}")

    for tag, attrs in checker.tags:
        if tag in ("script", "link", "iframe", "img", "object", "embed"):
            fail(f"<{tag}> in a self-contained report")
        for key in ("src", "href"):
            value = attrs.get(key, "")
            if value and not value.startswith("#") and not value.startswith("url(#"):
                fail(f"<{tag} {key}={value!r}> points outside the page")
    if "@import" in text or "url(http" in text:
        fail("style refers outside the page")

    svgs = root.findall(f".//{SVG}svg")
    plans = [s for s in svgs if s.get("aria-label") == "Plan of the control points"]
    if len(plans) != 1:
        fail(f"{len(plans)} svg plans")
    maps = [s for s in svgs if s.get("class") == "precision"]
    if len(maps) != 1 or len(svgs) != 2:
        fail(f"{len(maps)} precision maps among {len(svgs)} svgs")
    check_map(root, maps[0], len(names))
    svg = plans[0]
    points = svg.findall(f"./{SVG}g[@class='point']")
    if len(points) != len(names):
        fail(f"{len(points)} points drawn, {len(names)} expected")
    drawn = [g.find(f"{SVG}text").text for g in points]
    if drawn != names:
        fail(f"labels {drawn!r} != {names!r}")
    drawn_arrows = sum(len(g.findall(f"{SVG}line")) for g in points)
    if drawn_arrows != arrows:
        fail(f"{drawn_arrows} residual arrows, {arrows} expected")
    rings = [g.find(f"{SVG}text").text for g in points
             if g.find(f"{SVG}text").get("class") == "suspect"]
    if rings != suspects:
        fail(f"suspects drawn {rings!r} != {suspects!r}")
    title = root.find(f"{XHTML}head/{XHTML}title")
    if title is None or title.text != "Site calibration report":
        fail("no title")


def check_map(root, svg, points):
    """The precision map: a panel per component, each with its contours
    (some labelled), the control area and a dot per fitted point, clipped to
    its square; and a note per component under it."""
    panels = svg.findall(f"./{SVG}g[@class='precision-panel']")
    if len(panels) != 2:
        fail(f"{len(panels)} precision panels")
    for panel in panels:
        clipped = panel.find(f"{SVG}g[@clip-path]")
        if clipped is None:
            fail("a precision panel is not clipped")
        contours = clipped.findall(f"{SVG}path[@class='contour']")
        labels = clipped.findall(f"{SVG}text")
        dots = clipped.findall(f"{SVG}circle")
        if len(contours) < 2 or not labels or len(dots) != points:
            fail(f"a panel with {len(contours)} contours, {len(labels)} labels, "
                 f"{len(dots)} dots ({points} points)")
        if clipped.find(f"{SVG}path[@class='area']") is None:
            fail("a panel without the control area")
        for path in contours:
            if not path.get("d", "").startswith("M"):
                fail(f"a contour without a path: {path.get('d')!r}")
    notes = root.findall(f".//{XHTML}ul[@class='precision']/{XHTML}li")
    if len(notes) != 2 or not all("at the centre of the control points" in n.text
                                  for n in notes):
        fail(f"precision notes {[n.text for n in notes]!r}")


def main():
    binary, examples = (os.path.abspath(p) for p in sys.argv[1:3])
    with tempfile.TemporaryDirectory() as workdir:
        flagfile = os.path.join(examples, "site-calibration.flags")
        document = run_report(binary, workdir, [f"--flagfile={flagfile}"])
        names = ["name1", "name2"] + [f"GP0{i}" for i in range(3, 9)]
        check(document, names, arrows=8, suspects=[])

        # Hostile names; the fourth point's height is 0.5 m off, so it is
        # the one suspect, and the height check gate fails (status 3). Names
        # go through a flag file as raw bytes.
        raw = [b'a<b&"c\'', b"\x01ctl\x7f", b"\xff\xfe", "h\u00f6he".encode(),
               b"x" * 300, b"\xe2\x82", b"GP6"]
        lonlat = []
        gauss = []
        for i, name in enumerate(raw):
            lon = 116.0 + 0.004 * (i % 3)
            lat = 39.0 + 0.003 * (i // 3)
            lonlat.append(b"%s,%.6f,%.6f,%.3f" % (name, lon, lat, 10.0))
            east = 500000.0 + 346.6 * (i % 3)
            north = 4317000.0 + 333.0 * (i // 3)
            height = 20.0 + (0.5 if i == 3 else 0.0)
            gauss.append(b"%s,%.3f,%.3f,%.3f" % (name, east, north, height))
        hostile = os.path.join(workdir, "hostile.flags")
        with open(hostile, "wb") as f:
            f.write(b"--Lonlatpoints=" + b",".join(lonlat) + b"\n")
            f.write(b"--GAUSSpoints=" + b",".join(gauss) + b"\n")
            f.write(b"--planefitdefine=TGO\n--altfitdefine=TGO\n"
                    b"--centralMeridianLongitude=116\n--vtol=0.1\n--htol=5\n")
        document = run_report(binary, workdir, [f"--flagfile={hostile}"], status=3)
        # Names that are not UTF-8 are mended before anything shows them:
        # FF FE is no encoding (U+FFFD for each byte), E2 82 reads as GB18030.
        shown = ['a<b&"c\'', "\\x01ctl\\x7F", "\ufffd\ufffd", "h\u00f6he",
                 "x" * 300, "\u9227", "GP6"]
        check(document, shown, arrows=7, suspects=["h\u00f6he"])

        # The geoid example over EGM96 (where Debian's proj-data installed
        # it): the geoid section and the points' undulation columns parse
        # with the rest, a column per point row.
        if os.path.exists("/usr/share/proj/egm96_15.gtx"):
            site = [f"--geodetic-file={os.path.join(examples, 'geoid-site-geodetic.csv')}",
                    f"--local-file={os.path.join(examples, 'geoid-site-local.csv')}",
                    "--ellipsoid=CGCS2000", "--centralMeridianLongitude=103",
                    "--planefitdefine=TGO", "--altfitdefine=TGO", "--geoid=egm96_15.gtx"]
            document = run_report(binary, workdir, site)
            check(document, [f"GS{i:02d}" for i in range(1, 11)], arrows=10, suspects=[])
            root = ET.fromstring(document)
            headings = [h.text for h in root.iter(f"{XHTML}h2")]
            if "Geoid" not in headings:
                fail(f"no Geoid section among {headings}")
            table = [t for t in root.iter(f"{XHTML}table") if t.get("class") == "points"][0]
            rows = table.findall(f"{XHTML}tr")
            header = [th.text for th in rows[0].findall(f"{XHTML}th")]
            if header[-3:] != ["Undulation N (m)", "\u0394H without the geoid (m)",
                               "Check without the geoid (m)"]:
                fail(f"point table header {header}")
            for row in rows[1:]:
                cells = row.findall(f"{XHTML}td")
                if len(cells) != len(header):
                    fail(f"a point row of {len(cells)} cells under {len(header)} headings")
                if not -34.6 < float(cells[-3].text) < -31.5:
                    fail(f"undulation {cells[-3].text}")
            # The height panel is of the height above the geoid, whose own
            # error the map leaves out, and says so.
            notes = [n.text for n in
                     root.findall(f".//{XHTML}ul[@class='precision']/{XHTML}li")]
            if not notes[1].endswith('; of the height above the geoid "egm96_15.gtx", '
                                     'whose own error is not in it'):
                fail(f"the height note with the geoid: {notes[1]!r}")
            if "geoid" in notes[0]:
                fail(f"the horizontal note names the geoid: {notes[0]!r}")
    print("report HTML checks passed")


if __name__ == "__main__":
    main()
