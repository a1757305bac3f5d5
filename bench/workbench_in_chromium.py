#!/usr/bin/env python3
"""The workbench's speed in Chromium, beside the same work natively.

usage: workbench_in_chromium.py --build BUILD [--chromium chromium]
                                [--sizes 1000,10000] [--rounds 11]

For each size a generated site (tests/report/workbench/make_site, similarity) is
opened as quorvin-report --workbench writes it, in headless Chromium at
1280x800, and one point's use is changed per round as a click does it
(setUse, then the whole recompute and redraw: the view, the report's parts,
the rows in sight, the plan), timed inside the page from the change to the
end of the layout it forces. The native side (bench_workbench_native) does
the same operations of the core in the native build. Prints the medians,
the page's targets (50 ms for 1,000 points, 500 ms for 10,000) and the
ratios; and the time the sample's page takes to open (navigation start to
ready, median of five loads). Asserts nothing: the figures are for reading.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "report", "workbench"))
from cdp import Browser  # noqa: E402

from benchlib import SAMPLE_FLAGS  # noqa: E402

TARGETS = {1000: 50.0, 10000: 500.0}

CHANGE = """(() => {
  const wb = quorvinWorkbench;
  const point = %d, use = %s;
  const start = performance.now();
  wb.setUse(point, use);
  document.body.offsetHeight;  // the layout of what was drawn
  const used = performance.now() - start;
  if ((wb.state.design.choices.use === '') !== (use === 'both')) throw new Error('no change');
  return used;
})()"""


def design_of(page_path):
    text = open(page_path, encoding="utf-8").read()
    start = text.index('id="quorvin-design">') + len('id="quorvin-design">')
    return text[start:text.index("</script>", start)].replace("\\u003c", "<")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--chromium", default="chromium")
    parser.add_argument("--sizes", default="1000,10000")
    parser.add_argument("--rounds", type=int, default=11)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    report = os.path.join(build, "quorvin-report")
    make_site = os.path.join(build, "tests", "report", "workbench", "make_site")
    native = os.path.join(build, "bench", "bench_workbench_native")
    chromium = shutil.which(args.chromium)
    if chromium is None or not os.path.exists(os.path.join(build, "workbench.html")):
        sys.exit("needs Debian's chromium and a build with the workbench page")
    work = tempfile.mkdtemp(prefix="quorvin-workbench-bench-")
    rows = []
    try:
        with Browser(chromium) as browser:
            # Opening the sample.
            sample = os.path.join(work, "sample.html")
            subprocess.run([report, "--flagfile=" + SAMPLE_FLAGS, "--workbench",
                            "--report=" + sample], check=True, capture_output=True)
            page = browser.open("file://" + sample, 1280, 800)
            opened = []
            for _ in range(5):
                page.reload()
                page.wait_for("window.quorvinWorkbenchReady === true")
                opened.append(page.evaluate("window.quorvinWorkbenchReadyAt"))
            page.send("Page.close")
            for n in [int(s) for s in args.sizes.split(",")]:
                flags = os.path.join(work, "site-%d.flags" % n)
                with open(flags, "wb") as f:
                    f.write(subprocess.run([make_site, "similarity", str(n)], check=True,
                                           capture_output=True).stdout)
                path = os.path.join(work, "site-%d.html" % n)
                subprocess.run([report, "--flagfile=" + flags, "--workbench",
                                "--report=" + path], capture_output=True)
                design = os.path.join(work, "site-%d.json" % n)
                with open(design, "w", encoding="utf-8") as f:
                    f.write(design_of(path))
                page = browser.open("file://" + path, 1280, 800)
                page.wait_for("window.quorvinWorkbenchReady === true", timeout=120)
                page.evaluate("document.getElementById('reset').click()")
                page.wait_for("window.quorvinWorkbenchReady === true", timeout=120)
                times = []
                for r in range(args.rounds + 1):
                    # A point made a check point, then back: every round a change.
                    used = page.evaluate(CHANGE % ((r // 2) % 7,
                                                   json.dumps("both" if r % 2 else "check")),
                                         timeout=120)
                    if r > 0:  # the first warms up
                        times.append(used)
                page.send("Page.close")
                page_ms = statistics.median(times)
                native_ms = float(subprocess.run([native, design, str(args.rounds)], check=True,
                                                 capture_output=True, text=True).stdout)
                rows.append((n, page_ms, native_ms))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("opening the sample's page: %.0f ms (median of 5 loads; %s)"
          % (statistics.median(opened), ", ".join("%.0f" % t for t in opened)))
    print("%8s %14s %12s %8s %12s %14s" % ("points", "page (ms)", "native (ms)", "ratio",
                                           "target (ms)", "page / target"))
    for n, page_ms, native_ms in rows:
        target = TARGETS.get(n)
        print("%8d %14.1f %12.1f %8.2f %12s %14s" % (
            n, page_ms, native_ms, page_ms / native_ms if native_ms > 0 else float("nan"),
            "%.0f" % target if target else "-",
            "%.2f" % (page_ms / target) if target else "-"))


if __name__ == "__main__":
    main()
