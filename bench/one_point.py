#!/usr/bin/env python3
"""Start-up of the programs that a controller starts once per point or per
site: quorvin-apply converting one point from the sample's result document,
quorvin-report and Quorvin on the sample, side by side with a baseline build
of the same programs, PROJ's cct converting the same point through the
calibration's exported pipeline, and the static C++ hello-world
(bench/hello.cpp), the floor of any start.

Every program is started by bench/run_timer.cpp (posix_spawn to wait4, so
the figures hold the exec, the run and the exit and nothing of this
script's own process), in one interleaved run: round robin, each round in
an order of its own drawn with a fixed seed, after five warm-up rounds;
the figures are medians. The programs are timed as copies in a scratch
folder, as they run once installed (a freshly linked file takes more page
faults, see bench/whole_run.py). Before anything is timed each program's
output is checked once: quorvin-apply's point is the baseline's to the
byte and cct's within 0.1 mm; Quorvin's console lines and document and the
report's summary and status are the baseline's to the byte.

Usage: bench/one_point.py --build DIR [--baseline DIR] [--rounds 60]
Pin it to one core for the figures (taskset -c N). Not part of the suite.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

from benchlib import SAMPLE_FLAGS as SAMPLE, compile_static, copy_of

POINT = "115.94 39.01 -3.5\n"


def run_once(argv, directory, stdin="/dev/null"):
    with open(stdin, "rb") as source:
        done = subprocess.run(argv, cwd=directory, stdin=source, capture_output=True)
    return done.returncode, done.stdout, done.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--baseline")
    parser.add_argument("--rounds", type=int, default=60)
    options = parser.parse_args()
    if options.rounds < 40:
        sys.exit("--rounds must be at least 40")

    work = tempfile.mkdtemp(prefix="quorvin-one-point-")
    try:
        timer = compile_static(work, "run_timer")
        hello = copy_of(compile_static(work, "hello"), os.path.join(work, "floor"), "hello")
        point = os.path.join(work, "one.txt")
        with open(point, "w") as f:
            f.write(POINT)

        builds = [("ours", options.build)]
        if options.baseline:
            builds.append(("baseline", options.baseline))
        programs = {}
        for label, build in builds:
            folder = os.path.join(work, label)
            for name in ("Quorvin", "quorvin-report", "quorvin-apply"):
                path = os.path.join(build, name)
                if not os.path.exists(path):
                    sys.exit("no %s in %s" % (name, build))
                programs[(label, name)] = copy_of(path, os.path.join(folder, "bin"), name)
            os.makedirs(os.path.join(folder, "run"), exist_ok=True)

        # The sample's result document, from the build's own Quorvin.
        site = os.path.join(work, "site.json")
        status, out, err = run_once([programs[("ours", "Quorvin")], "--flagfile=" + SAMPLE,
                                     "--output=" + site], work)
        if status != 0:
            sys.exit("Quorvin failed on the sample: %s" % err.decode(errors="replace"))
        apply_args = ["--calibration=" + site, "--input=" + point, "--columns=E,N,H",
                      "--margin=1000"]
        status, pipeline, err = run_once([programs[("ours", "quorvin-apply")],
                                          "--calibration=" + site, "--export=proj"], work)
        if status != 0:
            sys.exit("quorvin-apply --export=proj failed: %s" % err.decode(errors="replace"))
        cct = shutil.which("cct")

        rows = [("static hello-world (the floor)", [hello], "/dev/null", None)]
        for label, _ in builds:
            run = os.path.join(work, label, "run")
            suffix = "" if label == "ours" else " (%s)" % label
            rows.append(("quorvin-apply, one point" + suffix,
                         [programs[(label, "quorvin-apply")]] + apply_args, "/dev/null", run))
            rows.append(("quorvin-report, the sample" + suffix,
                         [programs[(label, "quorvin-report")], "--flagfile=" + SAMPLE],
                         "/dev/null", run))
            rows.append(("Quorvin, the sample" + suffix,
                         [programs[(label, "Quorvin")], "--flagfile=" + SAMPLE,
                          "--output=" + os.path.join(run, "output.json")], "/dev/null", run))
        if cct:
            rows.append(("cct, one point", [cct, "-t", "0"] + pipeline.decode().split(),
                         point, None))
        else:
            print("cct not found (Debian's proj-bin): its row is left out")

        # Each output checked once before anything is timed.
        seen = {}
        for title, argv, stdin, directory in rows:
            status, out, err = run_once(argv, directory or work, stdin)
            document = b""
            for arg in argv:
                if arg.startswith("--output="):
                    with open(arg[len("--output="):], "rb") as f:
                        document = f.read()
            seen[title] = (status, out, document)
        for title, _, _, _ in rows:
            if title.endswith(" (baseline)"):
                ours = seen[title[:-len(" (baseline)")]]
                if seen[title] != ours:
                    sys.exit("%s: output, document or status differs from ours" % title)
        apply_out = seen["quorvin-apply, one point"][1].split()
        if cct:
            cct_out = seen["cct, one point"][1].split()
            for a, c in zip(apply_out, cct_out[:3]):
                if abs(float(a) - float(c)) > 1e-4:
                    sys.exit("cct's point %s is not quorvin-apply's %s" % (cct_out, apply_out))

        times = {title: [] for title, _, _, _ in rows}
        faults = {title: [] for title, _, _, _ in rows}
        order = random.Random(20261219)
        for round_number in range(5 + options.rounds):
            shuffled = list(rows)
            order.shuffle(shuffled)
            for title, argv, stdin, directory in shuffled:
                done = subprocess.run([timer, "-i", stdin, "-C", directory or work, "--"] + argv,
                                      capture_output=True, text=True)
                if done.returncode != 0 or not done.stdout.strip():
                    sys.exit("run_timer failed for %s:\n%s" % (title, done.stderr))
                wall, cpu, rss, minor, status = (int(v) for v in done.stdout.split())
                if round_number >= 5:
                    times[title].append(wall / 1e6)
                    faults[title].append(minor)

        with open("/proc/loadavg") as f:
            load = " ".join(f.read().split()[:3])
        floor = statistics.median(times[rows[0][0]])
        print("%d rounds; load average after: %s" % (options.rounds, load))
        print("%-40s %9s %17s %8s %7s" % ("", "wall ms", "(quartiles)", "x floor", "faults"))
        for title, _, _, _ in rows:
            values = sorted(times[title])
            q = statistics.quantiles(values, n=4)
            median = statistics.median(values)
            print("%-40s %9.3f %8.3f-%-8.3f %8.2f %7d" % (title, median, q[0], q[2],
                                                          median / floor,
                                                          statistics.median(faults[title])))
        if options.baseline:
            for title, _, _, _ in rows:
                if title.endswith(" (baseline)"):
                    ours = title[:-len(" (baseline)")]
                    print("%s: %.2f of the baseline's time" % (
                        ours, statistics.median(times[ours]) / statistics.median(times[title])))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
