#!/usr/bin/env python3
"""The workbench page in a real browser: headless Chromium, driven through
its DevTools protocol (cdp.py), against the programs themselves.

usage: check_workbench.py --report QUORVIN_REPORT --apply QUORVIN_APPLY
           --make-site MAKE_SITE --page WORKBENCH_HTML --examples DIR
           --chromium CHROMIUM [--keep DIR]

Each check clicks, types or drops as a surveyor would and compares what the
page shows and writes with what quorvin-report and quorvin-apply print and
write for the same choices: the summary text line for line, the point
table's cells, the saved calibration file and the converted points byte for
byte, and every residual, check residual and statistic to 1e-9 m. Exits 77
(skipped) where the build has no page or Chromium is missing. With --keep
the screenshots are left in DIR (the README's picture is made so).
"""
import argparse
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import render_report  # noqa: E402  (its PNG reader)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser  # noqa: E402

SKIP = 77
TOLERANCE = 1e-9


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
            print("ok   " + name)
        else:
            self.failed += 1
            print("FAIL " + name + (": " + detail if detail else ""))
        sys.stdout.flush()
        return ok

    def equal(self, name, got, expected):
        if got == expected:
            return self.check(name, True)
        detail = first_difference(got, expected)
        return self.check(name, False, detail)


def first_difference(got, expected):
    if isinstance(got, (bytes, str)) and isinstance(expected, (bytes, str)):
        for i, (a, b) in enumerate(zip(got, expected)):
            if a != b:
                return "differs at %d: %r / %r" % (i, got[max(0, i - 40):i + 40],
                                                    expected[max(0, i - 40):i + 40])
        return "lengths %d / %d" % (len(got), len(expected))
    return "%r / %r" % (str(got)[:300], str(expected)[:300])


class Programs:
    def __init__(self, args, work):
        self.report = os.path.abspath(args.report)
        self.apply = os.path.abspath(args.apply)
        self.make_site = os.path.abspath(args.make_site)
        self.work = work

    def run(self, command, cwd=None):
        result = subprocess.run(command, cwd=cwd or self.work, capture_output=True)
        return result.returncode, result.stdout, result.stderr

    def report_run(self, arguments, cwd=None):
        """quorvin-report's summary (without its report: and saved: lines),
        its saved file and its report page for arguments."""
        cwd = cwd or self.work
        saved = os.path.join(cwd, "program-calibration.json")
        page = os.path.join(cwd, "program-report.html")
        for path in (saved, page):
            if os.path.exists(path):
                os.remove(path)
        status, out, err = self.run([self.report] + arguments +
                                    ["--report=" + page, "--save=" + saved], cwd)
        summary = "".join(line for line in out.decode().splitlines(True)
                          if not line.startswith(("report: ", "saved: ")))
        data = open(saved, "rb").read() if os.path.exists(saved) else None
        return summary, data, open(page, encoding="utf-8").read(), status

    def workbench(self, arguments, name):
        page = os.path.join(self.work, name)
        status, out, err = self.run([self.report] + arguments +
                                    ["--workbench", "--report=" + page])
        if not os.path.exists(page):
            raise RuntimeError("quorvin-report --workbench wrote no page: " + err.decode())
        return page

    def site(self, kind, n):
        status, out, err = self.run([self.make_site, kind, str(n)])
        if status != 0:
            raise RuntimeError(err.decode())
        path = os.path.join(self.work, "%s-%d.flags" % (kind, n))
        with open(path, "wb") as f:
            f.write(out)
        return path


class TableCells(html.parser.HTMLParser):
    """The cells' texts of every row of the report page's point table."""

    def __init__(self):
        super().__init__()
        self.rows = []
        self.inside = False
        self.cell = None

    def handle_starttag(self, tag, attrs):
        if tag == "table" and ("class", "points") in attrs:
            self.inside = True
        elif self.inside and tag == "tr":
            self.rows.append([])
        elif self.inside and tag in ("td", "th"):
            self.cell = ""

    def handle_endtag(self, tag):
        if tag == "table":
            self.inside = False
        elif self.inside and tag in ("td", "th") and self.cell is not None:
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def report_rows(page):
    parser = TableCells()
    parser.feed(page)
    return parser.rows[1:]  # without the header


# ------------------------------------------------------------------ page

def wait_ready(page):
    page.wait_for("window.quorvinWorkbenchReady === true")


def summary(page):
    return page.evaluate("document.getElementById('summary-text').textContent")


def page_rows(page, first=0, count=100000):
    """The point table's cells as the core gives the rows (the drawn rows
    are the ones in sight: the table is fetched whole for the comparison)."""
    return page.evaluate(
        "(() => { const r = quorvinWorkbench.call('rows', {first: %d, count: %d});"
        " const t = document.createElement('tbody');"
        " t.innerHTML = r.rows.join('');"
        " return Array.from(t.rows).map(row => Array.from(row.cells).map(c => c.textContent)); })()"
        % (first, count))


def drawn_rows(page):
    return page.evaluate(
        "Array.from(document.querySelectorAll('#points-body tr:not(.spacer)'))"
        ".map(row => Array.from(row.cells).map(c => c.textContent))")


def changed(page, before_count):
    """Waits until the page has recomputed since the count of changes."""
    page.wait_for("quorvinWorkbench.state.undo.length + quorvinWorkbench.state.redo.length !== %d"
                  % before_count)


def changes(page):
    return page.evaluate("quorvinWorkbench.state.undo.length + quorvinWorkbench.state.redo.length")


def click_row(page, point):
    """Scrolls the table to the point and clicks its row."""
    page.evaluate("(() => { const f = document.getElementById('table-frame');"
                  " f.scrollTop = %d * quorvinWorkbench.state.rowHeight; f.dispatchEvent(new Event('scroll')); })()"
                  % max(0, point - 2))
    page.wait_for("document.getElementById('point-row-%d') !== null" % point)
    page.click("#point-row-%d td:nth-child(2)" % point)
    page.wait_for("quorvinWorkbench.state.selected === %d" % point)


def figures_match(checks, name, figures, saved):
    """Every residual of the page's figures against the saved file of the
    program, to TOLERANCE."""
    document = json.loads(saved)
    worst = 0.0
    compared = 0
    for component in ("horizontal", "height"):
        c = figures[component]
        if not c["ran"]:
            continue
        for i, point in enumerate(document["points"]):
            stored = point.get(component)
            if not stored:
                continue
            for page_key, file_key in (("fitted", "residual"), ("firstCheck", "check"),
                                       ("finalCheck", "checkWithoutSuspects")):
                value = c[page_key][i]
                mine = stored.get(file_key)
                if value is None or mine is None:
                    if (value is None) != (mine is None):
                        return checks.check(name, False, "point %d %s: %r / %r"
                                            % (i + 1, file_key, value, mine))
                    continue
                pairs = ([(value["east"], mine["east"]), (value["north"], mine["north"])]
                         if component == "horizontal" else [(value["up"], mine)])
                for a, b in pairs:
                    compared += 1
                    worst = max(worst, abs(a - b))
    return checks.check(name + " (%d values, largest difference %.3g m)" % (compared, worst),
                        compared > 0 and worst <= TOLERANCE)


# ---------------------------------------------------------------- checks

def check_sample(checks, programs, browser, examples, keep):
    flags = "--flagfile=" + os.path.join(examples, "site-calibration.flags")
    path = programs.workbench([flags], "sample-workbench.html")
    start = time.monotonic()
    page = browser.open("file://" + path, 1280, 800)
    wait_ready(page)
    opened = time.monotonic() - start
    print("info opening the sample's workbench: %.0f ms" % (opened * 1000))
    page.evaluate("document.getElementById('reset').click()")
    wait_ready(page)

    text, saved, report, status = programs.report_run([flags])
    checks.equal("sample: the summary is quorvin-report's", summary(page), text)
    checks.equal("sample: the point table is the report's", page_rows(page), report_rows(report))
    checks.equal("sample: the rows drawn are the table's first",
                 drawn_rows(page), report_rows(report)[:len(drawn_rows(page))])
    _, data = page.download("#save")
    checks.equal("sample: saving gives quorvin-report --save's bytes", data, saved)

    # A point's use by a click on its row and on the use button.
    before = changes(page)
    click_row(page, 2)
    page.click("button.use[data-use='check']")
    changed(page, before)
    text, saved, report, status = programs.report_run([flags, "--use=GP03:check"])
    checks.equal("click GP03, check point: the summary is --use=GP03:check's", summary(page), text)
    checks.equal("click GP03, check point: the table is the report's", page_rows(page),
                 report_rows(report))
    checks.check("click GP03, check point: the command says --use=GP03:check",
                 "--use=GP03:check" in page.evaluate("document.getElementById('command').textContent"))
    _, data = page.download("#save")
    checks.equal("click GP03, check point: saving gives --save's bytes", data, saved)
    figures_match(checks, "click GP03, check point: figures equal the program's",
                  page.evaluate("quorvinWorkbench.call('figures', {})"), saved)

    # A point chosen on the plan.
    plan = page.evaluate("quorvinWorkbench.state.view.plan")
    k = plan["point"].index(6)
    box = page.evaluate("(() => { const c = document.getElementById('plan');"
                        " c.scrollIntoView({block: 'center'});"
                        " const r = c.getBoundingClientRect(); return [r.left, r.top, r.width]; })()")
    scale = box[2] / plan["width"]
    # The plan's positions are tenths of a px of its drawing.
    page.click_at(box[0] + plan["x"][k] / 10 * scale, box[1] + plan["y"][k] / 10 * scale)
    checks.equal("a click on the plan chooses GP07",
                 page.evaluate("quorvinWorkbench.state.selected"), 6)
    before = changes(page)
    page.click("button.use[data-use='none']")
    changed(page, before)
    text, saved, report, status = programs.report_run([flags, "--use=GP03:check,GP07:none"])
    checks.equal("plan GP07, not used: the summary is the program's", summary(page), text)

    # Kept over a reload; gone after a reset.
    page.reload()
    wait_ready(page)
    checks.equal("the design survives a reload", summary(page), text)
    page.click("#reset")
    page.wait_for("quorvinWorkbench.state.design.choices.use === ''")
    text, saved, report, status = programs.report_run([flags])
    checks.equal("reset: back to the flags' design", summary(page), text)

    # Screenshots: the plan and the tables are drawn.
    shot = os.path.join(keep, "workbench-1280x800.png")
    page.evaluate("document.getElementById('content').scrollTop = 0")
    click_row(page, 1)
    page.evaluate("document.getElementById('content').scrollTop = 0")
    time.sleep(0.2)
    page.screenshot(shot)
    check_screenshot(checks, "screenshot at 1280x800", shot, 1280, 800)
    drawn = page.evaluate(
        "(() => { const c = document.getElementById('plan'); const d = c.getContext('2d')"
        ".getImageData(0, 0, c.width, c.height).data; let ink = 0, colour = 0;"
        " for (let i = 0; i < d.length; i += 4) { if (d[i] < 200 || d[i+1] < 200 || d[i+2] < 200) ink++;"
        " if (Math.abs(d[i] - d[i+2]) > 60) colour++; } return [ink, colour]; })()")
    checks.check("the plan is drawn (ink %d px, coloured %d px)" % tuple(drawn),
                 drawn[0] > 2000 and drawn[1] > 50)
    checks.check("the tables are drawn",
                 page.evaluate("document.querySelectorAll('#points-body tr:not(.spacer)').length") == 8
                 and page.evaluate("document.querySelectorAll('#gates table.gates tr').length") == 5)
    return page


def check_keyboard(checks, programs, browser, examples):
    flags = "--flagfile=" + os.path.join(examples, "site-calibration.flags")
    path = programs.workbench([flags], "keyboard-workbench.html")
    page = browser.open("file://" + path, 1280, 800)
    wait_ready(page)
    page.evaluate("localStorage.clear()")
    page.reload()
    wait_ready(page)
    page.evaluate("document.activeElement && document.activeElement.blur()")
    # Tab to the height model, and choose the next model with the arrow key.
    for _ in range(40):
        if page.evaluate("document.activeElement.id") == "height-model":
            break
        page.key("Tab")
    checks.equal("Tab reaches the height model", page.evaluate("document.activeElement.id"),
                 "height-model")
    before = changes(page)
    page.key("ArrowDown")
    changed(page, before)
    text, _, _, _ = programs.report_run([flags, "--height-model=plane"])
    checks.equal("arrow key: --height-model=plane", summary(page), text)
    for _ in range(60):
        if page.evaluate("document.activeElement.id") == "table-frame":
            break
        page.key("Tab")
    checks.equal("Tab reaches the point table", page.evaluate("document.activeElement.id"),
                 "table-frame")
    for _ in range(2):
        page.key("ArrowDown")
    checks.equal("arrow keys choose name2", page.evaluate("quorvinWorkbench.state.selected"), 1)
    before = changes(page)
    page.key("v")
    changed(page, before)
    text, _, _, _ = programs.report_run([flags, "--height-model=plane", "--use=name2:height"])
    checks.equal("key V: name2 in the height fit only", summary(page), text)
    page.key("End")
    before = changes(page)
    page.key("c")
    changed(page, before)
    text, saved, _, _ = programs.report_run(
        [flags, "--height-model=plane", "--use=name2:height,GP08:check"])
    checks.equal("End, key C: GP08 a check point", summary(page), text)
    page.key("z", modifiers=2)  # Ctrl+Z
    page.wait_for("quorvinWorkbench.state.design.choices.use === 'name2:height'")
    text, _, _, _ = programs.report_run([flags, "--height-model=plane", "--use=name2:height"])
    checks.equal("Ctrl+Z undoes it", summary(page), text)
    page.key("y", modifiers=2)  # Ctrl+Y
    page.wait_for("quorvinWorkbench.state.design.choices.use === 'name2:height,GP08:check'")
    text, saved, _, _ = programs.report_run(
        [flags, "--height-model=plane", "--use=name2:height,GP08:check"])
    checks.equal("Ctrl+Y redoes it", summary(page), text)
    return page


def check_apply(checks, programs, browser, page, examples):
    flags = "--flagfile=" + os.path.join(examples, "site-calibration.flags")
    _, saved, _, _ = programs.report_run([flags])
    calibration = os.path.join(programs.work, "apply-calibration.json")
    with open(calibration, "wb") as f:
        f.write(saved)
    gnss = os.path.join(programs.work, "new-gnss.csv")
    with open(gnss, "wb") as f:
        f.write(b"# staked out\r\nname,lon,lat,h,code\r\nS1,115.9310,39.0060,-3.2,peg\r\n"
                b"S2,115.9405,39.0111,-2.5,nail\r\n\r\nS3,115.9111,39.0222,-4.0,\r\n"
                b"\xb5\xe3 4,115.9522,39.0301,-3.9,gbk name\r\n")
    page.click("#apply")
    page.evaluate("document.getElementById('apply-columns').value = 'name,lon,lat,h'")
    page.drop("#apply-drop", [gnss])
    page.wait_for("!document.getElementById('apply-download').disabled")
    name, data = page.download("#apply-download")
    status, out, err = programs.run([programs.apply, "--calibration=" + calibration,
                                     "--input=" + gnss, "--columns=name,lon,lat,h"])
    checks.equal("a dropped GNSS file gives quorvin-apply's output", data, out)
    checks.equal("its download is named after it", name, "new-gnss-local.csv")
    local = os.path.join(programs.work, "new-local.txt")
    with open(local, "wb") as f:
        f.write(b"A 494000.0 4319200.0 7.5\nB 495000.5 4320000.25 7.1\n")
    page.evaluate("(() => { const s = document.getElementById('apply-to'); s.value = 'geodetic';"
                  " document.getElementById('apply-decimals').value = 'full';"
                  " document.getElementById('apply-columns').value = 'name,E,N,H'; })()")
    page.evaluate("document.getElementById('apply-download').disabled = true")
    page.set_files("#apply-file", [local])  # picked, this time
    page.wait_for("!document.getElementById('apply-download').disabled")
    _, data = page.download("#apply-download")
    status, out, err = programs.run([programs.apply, "--calibration=" + calibration,
                                     "--input=" + local, "--to=geodetic", "--decimals=full"])
    checks.equal("a dropped local file to GNSS gives quorvin-apply's output", data, out)
    page.click("#apply-close")


def check_standalone(checks, programs, browser, page_path, examples):
    flags = open(os.path.join(examples, "site-calibration.flags")).read()
    lists = {}
    for line in flags.splitlines():
        if "=" in line:
            key, value = line[2:].split("=", 1)
            lists[key] = value
    work = os.path.join(programs.work, "standalone")
    os.makedirs(work, exist_ok=True)
    for key, name in (("Lonlatpoints", "gnss.csv"), ("GAUSSpoints", "local.csv")):
        values = lists[key].split(",")
        with open(os.path.join(work, name), "w") as f:
            for i in range(0, len(values), 4):
                f.write(",".join(values[i:i + 4]) + "\n")
    page = browser.open("file://" + page_path, 1280, 800)
    wait_ready(page)
    page.evaluate("localStorage.clear()")
    page.reload()
    wait_ready(page)
    checks.check("the installed page asks for the point files",
                 page.evaluate("document.getElementById('start-dialog').open"))
    # A grid from the zone table sets the projection's parameters.
    index = page.evaluate("quorvinWorkbench.call('zones', {}).zones.findIndex(z => z.code === 4527)")
    page.evaluate("(() => { const s = document.getElementById('zone'); s.value = '%d';"
                  " s.dispatchEvent(new Event('change')); })()" % index)
    checks.equal("EPSG:4527 sets CGCS2000, 117 E, 39500000 m",
                 page.evaluate("[document.getElementById('ellipsoid').value,"
                               " document.getElementById('central-meridian').value,"
                               " document.getElementById('false-easting').value]"),
                 ["CGCS2000", "117", "39500000"])
    page.evaluate("(() => { document.getElementById('central-meridian').value = '116';"
                  " document.getElementById('false-easting').value = '500000'; })()")
    # The two files dropped together, the GNSS points first.
    page.drop("#start-drop", [os.path.join(work, "gnss.csv"), os.path.join(work, "local.csv")])
    checks.equal("both dropped files are taken",
                 page.evaluate("[document.getElementById('geodetic-file').files[0].name,"
                               " document.getElementById('local-file').files[0].name]"),
                 ["gnss.csv", "local.csv"])
    page.click("#start")
    page.wait_for("quorvinWorkbench.state.view !== null")
    command = page.evaluate("document.getElementById('command').textContent")
    words = command.split(" ")
    checks.check("the command names the dropped files",
                 "--geodetic-file=gnss.csv" in words and "--local-file=local.csv" in words)
    text, saved, _, status = programs.report_run(words[1:], cwd=work)
    checks.equal("the dropped files' summary is that of the command shown", summary(page), text)
    _, data = page.download("#save")
    checks.equal("the dropped files' calibration is the command's --save", data, saved)


def check_languages(checks, programs, browser, page_path, examples, keep):
    """The page in Chinese: chosen on the page (kept in the browser), every
    text of its table in Chinese, the design's figures unchanged."""
    flags = "--flagfile=" + os.path.join(examples, "site-calibration.flags")
    path = programs.workbench([flags], "language-workbench.html")
    page = browser.open("file://" + path, 1280, 800)
    wait_ready(page)
    english = summary(page)
    page.evaluate("localStorage.setItem('quorvin-workbench:language', 'zh')")
    page.reload()
    wait_ready(page)
    checks.equal("the page chosen in Chinese",
                 page.evaluate("[document.documentElement.lang, document.title,"
                               " document.getElementById('save').textContent,"
                               " document.getElementById('language').value]"),
                 ["zh-CN", "Quorvin 点校正工作台", "保存点校正文件", "zh"])
    untranslated = page.evaluate(
        "Object.keys(QUORVIN_STRINGS.en).filter(k => !(k in QUORVIN_STRINGS.zh)"
        " || (QUORVIN_STRINGS.zh[k] === QUORVIN_STRINGS.en[k] && !k.startsWith('use.key.')))")
    checks.equal("every text of the page has its Chinese", untranslated, [])
    checks.equal("the figures do not depend on the page's language", summary(page), english)
    shot = os.path.join(keep, "workbench-zh-1280x800.png")
    page.screenshot(shot)
    check_screenshot(checks, "screenshot in Chinese", shot, 1280, 800)
    page.evaluate("localStorage.setItem('quorvin-workbench:language', 'en')")
    page.reload()
    wait_ready(page)
    checks.equal("and back in English", page.evaluate("document.title"),
                 "Quorvin calibration workbench")
    page.evaluate("localStorage.removeItem('quorvin-workbench:language')")
    # quorvin-report --language=zh opens the page in Chinese.
    path = programs.workbench([flags, "--language=zh"], "chinese-workbench.html")
    page = browser.open("file://" + path, 1280, 800)
    wait_ready(page)
    checks.equal("quorvin-report --workbench --language=zh opens it in Chinese",
                 page.evaluate("[document.documentElement.lang, document.title]"),
                 ["zh-CN", "Quorvin 点校正工作台"])


SITES = [
    ("similarity", ["--use=P3:check,P9:check"]),
    ("rigid", ["--horizontal-model=rigid", "--use=P3:check"]),
    ("plane", ["--vtol=0.02"]),
    ("surface", ["--use=P12:check"]),
    ("shift", ["--height-model=shift", "--use=P11:check,P2:horizontal"]),
]


def check_sites(checks, programs, browser):
    for kind, extra in SITES:
        flagfile = programs.site(kind, 16)
        arguments = ["--flagfile=" + flagfile] + extra
        path = programs.workbench(arguments, kind + "-workbench.html")
        page = browser.open("file://" + path, 1280, 800)
        wait_ready(page)
        page.evaluate("document.getElementById('reset').click()")
        wait_ready(page)
        text, saved, report, status = programs.report_run(arguments)
        checks.equal(kind + " site: the summary is quorvin-report's", summary(page), text)
        checks.check(kind + " site: the blunder P5 is found", '"P5"' in text, text)
        checks.equal(kind + " site: the table is the report's", page_rows(page), report_rows(report))
        if saved is not None:
            _, data = page.download("#save")
            checks.equal(kind + " site: saving gives --save's bytes", data, saved)
            figures_match(checks, kind + " site: figures equal the program's",
                          page.evaluate("quorvinWorkbench.call('figures', {})"), saved)
        page.send("Page.close")


def check_tablet(checks, programs, browser, examples, keep):
    flags = "--flagfile=" + os.path.join(examples, "site-calibration.flags")
    path = programs.workbench([flags], "tablet-workbench.html")
    page = browser.open("file://" + path, 800, 1280, touch=True)
    wait_ready(page)
    page.evaluate("document.getElementById('reset').click()")
    wait_ready(page)
    page.evaluate("document.getElementById('point-row-3').scrollIntoView({block: 'center'})")
    x, y = page.centre("#point-row-3 td:nth-child(2)")
    page.tap_at(x, y)
    page.wait_for("quorvinWorkbench.state.selected === 3")
    checks.check("a tap on a row chooses its point (tablet, portrait)", True)
    x, y = page.centre("button.use[data-use='check']")
    before = changes(page)
    page.tap_at(x, y)
    changed(page, before)
    text, _, _, _ = programs.report_run([flags, "--use=GP04:check"])
    checks.equal("a tap on check point: --use=GP04:check", summary(page), text)
    small = page.evaluate("Math.min(...Array.from(document.querySelectorAll('button'))"
                          ".filter(b => b.offsetParent !== null).map(b => b.offsetHeight))")
    checks.check("buttons are at least 40 px high to touch (%s px)" % small, small >= 40)
    page.evaluate("document.getElementById('content').scrollTop = 0")
    shot = os.path.join(keep, "workbench-tablet-800x1280.png")
    page.screenshot(shot)
    check_screenshot(checks, "screenshot on a 10-inch tablet, portrait", shot, 800, 1280)


def read_png(path):
    """The screenshot's size and a sample of its pixels: every fourth pixel
    of every fourth row (the report's browser check decodes the PNG)."""
    width, height, rows = render_report.read_png(path)
    return width, height, [p for row in rows[::4] for p in row[::4]]


def check_screenshot(checks, name, path, width, height):
    w, h, pixels = read_png(path)
    dark = sum(1 for p in pixels if max(p) < 90)
    colours = len(set(pixels))
    checks.check("%s: %dx%d, %d dark samples, %d colours" % (name, w, h, dark, colours),
                 (w, h) == (width, height) and dark > 300 and colours > 40)


def main():
    parser = argparse.ArgumentParser()
    for name in ("report", "apply", "make-site", "page", "examples", "chromium"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--keep")
    args = parser.parse_args()
    if not args.page or not os.path.exists(args.page):
        print("SKIP: this build has no workbench page (emscripten was not found)")
        return SKIP
    chromium = shutil.which(args.chromium)
    if chromium is None:
        print("SKIP: no %s on PATH: the browser checks need Debian's chromium" % args.chromium)
        return SKIP
    size = os.path.getsize(args.page)
    work = tempfile.mkdtemp(prefix="quorvin-workbench-")
    keep = args.keep or work
    os.makedirs(keep, exist_ok=True)
    checks = Checks()
    checks.check("the page is under 1.5 MB (%d bytes)" % size, size < 1_500_000)
    programs = Programs(args, work)
    try:
        with Browser(chromium, downloads=os.path.join(work, "downloads")) as browser:
            page = check_sample(checks, programs, browser, args.examples, keep)
            check_apply(checks, programs, browser, page, args.examples)
            check_keyboard(checks, programs, browser, args.examples)
            check_standalone(checks, programs, browser, os.path.abspath(args.page), args.examples)
            check_sites(checks, programs, browser)
            check_languages(checks, programs, browser, os.path.abspath(args.page),
                            args.examples, keep)
            check_tablet(checks, programs, browser, args.examples, keep)
    except Exception:  # a protocol failure is a failed check, with the rest not run
        import traceback
        checks.check("the browser session", False, traceback.format_exc())
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (checks.passed, checks.failed))
    return 0 if checks.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
