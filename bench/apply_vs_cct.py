#!/usr/bin/env python3
"""quorvin-apply against PROJ's cct on the same points: wall time, points
per second and peak memory of both, one after the other in one run, with
the ratios the targets are stated in.

Usage: bench/apply_vs_cct.py BUILD-DIR [--sizes 1000000,10000000]
                             [--threads 1,2,4,8] [--repeat 1] [--smoke]

BUILD-DIR holds the built Quorvin and quorvin-apply. The calibration is the
sample's (examples/site-calibration.flags, similarity and inclined plane on
CGCS2000, central meridian 116), computed by Quorvin into a temporary
directory. The points are generated there: longitude, latitude and
ellipsoidal height, blank-separated, around the sample site (a block of one
million distinct points, repeated for larger sizes), a format both programs
read.

cct runs the calibration's own PROJ pipeline, as quorvin-apply
--export=proj writes it: +proj=tmerc with +k=1, the false easting and the
ellipsoid enlarged by the projection height, an +proj=affine step that
applies the inclined plane to the height (evaluated at the projected
position, as Quorvin's is) and a 2D +proj=helmert step that applies the
similarity.

pyproj (Debian's python3-pyproj, the same PROJ) runs the same pipeline over
numpy arrays already in memory (bench/pyproj_arrays.py: only the transform
is timed, its fastest of three): the peer a Python script that holds a
point cloud would use. Both directions are measured: to local (the points
above) and to geodetic (quorvin-apply's own local output of them, carried
back with --to=geodetic, pyproj's inverse of the pipeline, cct -I).

The text-alone floor (bench/text_floor.cpp, built here) reads the same
points with from_chars, applies a fixed affine map and writes the results
formatted by hand: what the text of the job costs alone. quorvin-apply to
local is to stay within 2 times it.

All write to /dev/null, so that the disk is not measured. Peak memory is
each program's maximum resident set size, as GNU time (/usr/bin/time)
reports it. Throughput ratios:
  single-threaded quorvin-apply / cct           target >= 5
  single-threaded quorvin-apply / pyproj arrays  target >= 1.5 to local, >= 1 to geodetic
  single-threaded quorvin-apply to local / the text-alone floor (time)  target <= 2
  quorvin-apply with N threads / single-threaded target >= 0.7 * N (N <= 8)

--smoke runs 2,000 points, writes both outputs to files and checks that they
agree within the series' accuracy at the site (0.124 mm in northing,
docs/accuracy.md; 6 decimals written, 0.15 mm allowed),
printing the same table; ctest runs it so that the script and the pipeline
stay right (status 77, a skip, without cct). Timings of a smoke run mean
nothing. Run by hand otherwise; no
speed is asserted anywhere.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

from benchlib import python_with

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FLAGS = os.path.join(ROOT, "examples", "site-calibration.flags")


TIME = shutil.which("time") or ("/usr/bin/time" if os.path.exists("/usr/bin/time") else None)


def run(command, stdout):
    """Runs command; gives (seconds, peak resident MB, status). The peak is
    what GNU time reports for the program alone; without it, the child's
    ru_maxrss, which also counts this script's memory at the fork."""
    start = time.perf_counter()
    with tempfile.NamedTemporaryFile("r") as report, open(stdout, "wb") as out:
        prefix = [TIME, "-f", "%M", "-o", report.name] if TIME else []
        process = subprocess.Popen(prefix + command, stdout=out, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - start
        peak = usage.ru_maxrss / 1024.0
        if TIME:
            text = report.read().strip().splitlines()
            peak = int(text[-1]) / 1024.0 if text and text[-1].isdigit() else peak
    return seconds, peak, os.waitstatus_to_exitcode(status)


def write_points(path, count, seed=20261218):
    rng = random.Random(seed)
    block = min(count, 1000000)
    lines = []
    for _ in range(block):
        lines.append("%.9f %.9f %.4f\n" % (115.90 + rng.random() * 0.075,
                                          38.98 + rng.random() * 0.06, -5 + rng.random() * 4))
    text = "".join(lines)
    with open(path, "w") as out:
        written = 0
        while written < count:
            take = min(block, count - written)
            out.write(text if take == block else "".join(lines[:take]))
            written += take


def compare(apply_path, cct_path):
    """Largest difference (m) between the two outputs, per coordinate."""
    worst = [0.0, 0.0, 0.0]
    with open(apply_path) as a, open(cct_path) as b:
        for x, y in zip(a, b):
            p, q = x.split(), y.split()
            for i in range(3):
                worst[i] = max(worst[i], abs(float(p[i]) - float(q[i])))
    return worst


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--sizes", default="1000000,10000000")
    parser.add_argument("--threads", default="")
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()
    quorvin = os.path.join(args.build, "Quorvin")
    apply = os.path.join(args.build, "quorvin-apply")
    cct = shutil.which("cct")
    if cct is None:
        print("cct not found: install Debian's proj-bin (skipped)")
        return 77
    cores = os.cpu_count() or 1
    sizes = [2000] if args.smoke else [int(s) for s in args.sizes.split(",")]
    threads = ([int(t) for t in args.threads.split(",")] if args.threads
               else sorted({1, 2, min(4, cores), min(8, cores), cores}))

    work = tempfile.mkdtemp(prefix="quorvin-apply-bench-")
    try:
        document_path = os.path.join(work, "site.json")
        subprocess.run([quorvin, "--flagfile=" + FLAGS, "--output=" + document_path],
                       check=True, stdout=subprocess.DEVNULL)
        steps = subprocess.run([apply, "--calibration=" + document_path, "--export=proj"],
                               check=True, capture_output=True, text=True).stdout.split()
        print("machine: %d cores; cct: %s" % (cores, subprocess.run(
            [cct, "--version"], capture_output=True, text=True).stdout.strip() or "cct"))
        print("%10s  %-22s %8s %10s %9s %8s" % ("points", "program", "seconds", "points/s",
                                                   "peak MB", "ratio"))
        failed = False
        compiler = os.environ.get("CXX") or shutil.which("c++") or shutil.which("g++")
        text_floor = os.path.join(work, "text_floor")
        subprocess.run([compiler, "-O2", "-std=c++17", "-o", text_floor,
                        os.path.join(ROOT, "bench", "text_floor.cpp")], check=True)
        python = python_with(["numpy", "pyproj"])
        if python is None:
            print("no Python with numpy and pyproj (python3-numpy, python3-pyproj): "
                  "pyproj left out")
        for size in sizes:
            points = os.path.join(work, "points-%d.txt" % size)
            write_points(points, size)
            sink = lambda name: os.path.join(work, name) if args.smoke else os.devnull
            best = {}
            decimals = "6" if args.smoke else "4"
            for _ in range(args.repeat):
                seconds, peak, status = run([cct, "-d", decimals, "-t", "0"] + steps + [points],
                                            sink("cct.out"))
                failed |= status != 0
                best["cct"] = min(best.get("cct", (1e99, 0))[0], seconds), peak
                for n in threads:
                    seconds, peak, status = run(
                        [apply, "--calibration=" + document_path, "--input=" + points,
                         "--columns=E,N,H", "--threads=%d" % n, "--margin=1000",
                         "--decimals=" + decimals],
                        sink("apply-%d.out" % n))
                    failed |= status != 0
                    key = "apply %d" % n
                    best[key] = min(best.get(key, (1e99, 0))[0], seconds), peak
            for _ in range(args.repeat):
                seconds, peak, status = run([text_floor, points, decimals], sink("floor.out"))
                failed |= status != 0
                best["floor"] = min(best.get("floor", (1e99, 0))[0], seconds), peak
            # Back to geodetic: quorvin-apply's own local output of the
            # points (not timed), carried back by each program.
            local_points = os.path.join(work, "local-%d.txt" % size)
            run([apply, "--calibration=" + document_path, "--input=" + points,
                 "--columns=E,N,H", "--threads=1", "--margin=1000", "--decimals=4"],
                local_points)
            for _ in range(args.repeat):
                seconds, peak, status = run([cct, "-I", "-d", "9", "-t", "0"] + steps +
                                            [local_points], sink("cct-back.out"))
                failed |= status != 0
                best["cct back"] = min(best.get("cct back", (1e99, 0))[0], seconds), peak
                seconds, peak, status = run(
                    [apply, "--calibration=" + document_path, "--input=" + local_points,
                     "--to=geodetic", "--columns=E,N,H", "--threads=1", "--margin=1000"],
                    sink("apply-back.out"))
                failed |= status != 0
                best["apply back"] = min(best.get("apply back", (1e99, 0))[0], seconds), peak
            arrays = {}
            if python:
                for direction, source in (("local", points), ("geodetic", local_points)):
                    done = subprocess.run(
                        [python, os.path.join(ROOT, "bench", "pyproj_arrays.py"), source,
                         "--to=" + direction, "--repeat=%d" % max(3, args.repeat)] + steps,
                        capture_output=True, text=True)
                    if done.returncode != 0:
                        print("pyproj_arrays.py failed: " + done.stderr.strip()[-300:])
                        failed = True
                        continue
                    arrays[direction] = float(done.stdout.split()[0])
            cct_rate = size / best["cct"][0]
            single = size / best["apply 1"][0]
            print("%10d  %-22s %8.2f %10.0f %9.1f %8s" % (size, "cct", best["cct"][0], cct_rate,
                                                         best["cct"][1], ""))
            for n in threads:
                seconds, peak = best["apply %d" % n]
                rate = size / seconds
                ratio = ("%.1fx cct" % (rate / cct_rate) if n == 1
                         else "%.2f/core" % (rate / single / n))
                print("%10d  %-22s %8.2f %10.0f %9.1f %8s" % (
                    size, "quorvin-apply -t %d" % n, seconds, rate, peak, ratio))
            print("%10d  %-22s %8.2f %10.0f %9.1f %8s" % (
                size, "text-alone floor", best["floor"][0], size / best["floor"][0],
                best["floor"][1], ""))
            print("%10s  quorvin-apply -t 1 to local: %.2f times the text-alone floor's time "
                  "(target <= 2)" % ("", best["apply 1"][0] / best["floor"][0]))
            back = size / best["apply back"][0]
            print("%10d  %-22s %8.2f %10.0f %9.1f %8s" % (
                size, "cct -I (to geodetic)", best["cct back"][0], size / best["cct back"][0],
                best["cct back"][1], ""))
            print("%10d  %-22s %8.2f %10.0f %9.1f %8s" % (
                size, "quorvin-apply geodetic", best["apply back"][0], back,
                best["apply back"][1],
                "%.1fx cct" % (back / (size / best["cct back"][0]))))
            for direction, seconds in arrays.items():
                ours = single if direction == "local" else back
                print("%10d  %-22s %8.2f %10.0f %9s %8s" % (
                    size, "pyproj arrays, %s" % direction, seconds, size / seconds, "",
                    "%.2fx" % (ours / (size / seconds))))
                print("%10s  quorvin-apply -t 1 to %s takes %.2f of pyproj's time on arrays "
                      "(ratio pyproj/ours %.2f; target >= %s)" % (
                          "", direction, (size / ours) / seconds, seconds / (size / ours),
                          "1.5" if direction == "local" else "1"))
            os.remove(local_points)
            if args.smoke:
                worst = compare(os.path.join(work, "apply-1.out"), os.path.join(work, "cct.out"))
                print("largest difference to cct: easting %.4f mm, northing %.4f mm, height %.4f mm"
                      % tuple(w * 1000 for w in worst))
                if max(worst) > 0.00015:
                    print("FAIL: the outputs differ by more than the series' 0.15 mm")
                    failed = True
                for n in threads[1:]:
                    with open(os.path.join(work, "apply-1.out")) as a, \
                         open(os.path.join(work, "apply-%d.out" % n)) as b:
                        if a.read() != b.read():
                            print("FAIL: %d threads changed the output" % n)
                            failed = True
            os.remove(points)
        return 1 if failed else 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
