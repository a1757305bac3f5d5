#!/usr/bin/env python3
"""What --precision costs quorvin-apply, the whole program on one thread:
wall time and points per second of the same conversion without and with
--precision, side by side in one run, and the throughput lost.

Usage: bench/apply_precision.py BUILD-DIR [--points 1000000] [--rounds 5]
                                [--smoke]

BUILD-DIR holds the built quorvin-apply. The calibration is the sample's
(examples/site-calibration.flags: similarity and inclined plane on CGCS2000
about 116 E), from its flags. The points are generated in a temporary
directory: name, longitude, latitude, ellipsoidal height and a code,
comma-separated, around the sample site, the file read once before the
timing so that it sits in the page cache. Both runs write to /dev/null,
with --threads=1, one after the other in each round; the figures are each
run's fastest round. The target is a cost below 0.3, that is at least 70 %
of the throughput without it:

    cost = 1 - (points/s with --precision) / (points/s without)

--smoke converts 2,000 points into files and checks that the run with
--precision writes the same lines with three more fields (ctest runs it, so
that the script stays right); its timings mean nothing. Run by hand
otherwise; no speed is asserted anywhere.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

from benchlib import SAMPLE_FLAGS as FLAGS


def write_points(path, count, seed=20261219):
    rng = random.Random(seed)
    with open(path, "w") as out:
        out.write("name,lon,lat,h,code\n")
        for i in range(count):
            out.write("P%d,%.9f,%.9f,%.4f,stake\n" % (
                i, 115.90 + rng.random() * 0.075, 38.98 + rng.random() * 0.06,
                -5 + rng.random() * 4))


def timed(command, stdout):
    with open(stdout, "wb") as out:
        start = time.perf_counter()
        status = subprocess.run(command, stdout=out, stderr=subprocess.DEVNULL).returncode
        return time.perf_counter() - start, status


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--points", type=int, default=1000000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()
    apply = os.path.join(args.build, "quorvin-apply")
    count = 2000 if args.smoke else args.points
    work = tempfile.mkdtemp(prefix="quorvin-precision-bench-")
    try:
        points = os.path.join(work, "points.csv")
        write_points(points, count)
        with open(points, "rb") as f:
            f.read()
        base = [apply, "--flagfile=" + FLAGS, "--input=" + points, "--threads=1",
                "--margin=1000"]
        runs = {"without": base, "with --precision": base + ["--precision"]}
        sink = (lambda name: os.path.join(work, name)) if args.smoke else (lambda name: os.devnull)
        best = {}
        failed = False
        for _ in range(1 if args.smoke else args.rounds):
            for name, command in runs.items():
                seconds, status = timed(command, sink(name.split()[0] + ".csv"))
                failed |= status != 0
                best[name] = min(best.get(name, 1e99), seconds)
        print("%10s  %-36s %8s %10s" % ("points", "quorvin-apply --threads=1", "seconds",
                                         "points/s"))
        for name, seconds in best.items():
            print("%10d  %-36s %8.3f %10.0f" % (count, name, seconds, count / seconds))
        cost = 1 - best["without"] / best["with --precision"]
        print("cost of --precision: %.3f of the throughput (target below 0.3)" % cost)
        if args.smoke:
            with open(sink("without.csv")) as a, open(sink("with.csv")) as b:
                plain, precise = a.read().splitlines(), b.read().splitlines()
            if len(plain) != len(precise) or precise[0] != (
                    "name,easting,northing,height,sigma_east,sigma_north,sigma_height,code"):
                print("FAIL: the header or the line count differs: %r" % precise[:1])
                failed = True
            for x, y in zip(plain[1:], precise[1:]):
                p, q = x.split(","), y.split(",")
                if q[:4] + q[7:] != p or len(q) != len(p) + 3:
                    print("FAIL: %r and %r" % (x, y))
                    failed = True
                    break
        return 1 if failed else 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
