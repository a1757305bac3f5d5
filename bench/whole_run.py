#!/usr/bin/env python3
"""Whole-run benchmark of the built Quorvin: wall time and peak memory of
calibration runs with a horizontal and a vertical fit for 10, 1,000 and
100,000 control points, so that growth with the number of points shows.

Usage: bench/whole_run.py path/to/Quorvin [--repeat 3] [--sizes 10,1000,100000]

Control points are generated into a temporary directory: geodetic points on
CGCS2000 around 116 E, 39 N spread over a site that grows with the number of
points (2 km for 10 points up to 20 km for 100,000), their Gauss-Krueger grid
coordinates (central meridian 116) carried into a local site grid by a small
rotation, scale and shift plus noise, and local heights a shift and tilt away
from the ellipsoidal heights, plus noise. Ten points go on the command line,
the larger sets through --flagfile. Standard output goes to a file whose lines
are counted as a check; the result document goes to the temporary directory.

Peak memory is the maximum resident set size reported by /usr/bin/time -v
when that program exists, otherwise by getrusage(RUSAGE_CHILDREN), which
reports the largest child so far (runs go from small to large, so each figure
belongs to its own size). Run by hand; not part of the test suite.
"""

import argparse
import math
import os
import random
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# CGCS2000 ellipsoid.
A_AXIS = 6378137.0
FLATTENING = 1.0 / 298.257222101


def gauss_krueger(lon, lat, central_meridian, false_easting=500000.0):
    """Easting and northing (m) of a point on the ellipsoid, scale 1 on the
    central meridian; Krueger's series to third order in n (sub-millimetre
    within a few degrees of the meridian)."""
    n = FLATTENING / (2 - FLATTENING)
    rectifying = A_AXIS / (1 + n) * (1 + n * n / 4 + n ** 4 / 64)
    alpha = (n / 2 - 2 * n * n / 3 + 5 * n ** 3 / 16,
             13 * n * n / 48 - 3 * n ** 3 / 5,
             61 * n ** 3 / 240)
    phi = math.radians(lat)
    lam = math.radians(lon - central_meridian)
    e = 2 * math.sqrt(n) / (1 + n)
    t = math.sinh(math.atanh(math.sin(phi)) - e * math.atanh(e * math.sin(phi)))
    xi1 = math.atan2(t, math.cos(lam))
    eta1 = math.atanh(math.sin(lam) / math.sqrt(1 + t * t))
    xi, eta = xi1, eta1
    for j, a in enumerate(alpha, start=1):
        xi += a * math.sin(2 * j * xi1) * math.cosh(2 * j * eta1)
        eta += a * math.cos(2 * j * xi1) * math.sinh(2 * j * eta1)
    return false_easting + rectifying * eta, rectifying * xi


def make_lists(count, seed=20240601):
    """The Lonlatpoints and GAUSSpoints texts of count synthetic points."""
    rng = random.Random(seed)
    spread = 2000.0 * max(1.0, math.log10(count))  # metres
    lon0, lat0 = 116.02, 39.01
    east0, north0 = gauss_krueger(lon0, lat0, 116.0)
    theta = math.radians(0.0021)
    scale = 1.0000124
    lonlat, gauss = [], []
    for i in range(count):
        lat = lat0 + (rng.random() - 0.5) * spread / 111000.0
        lon = lon0 + (rng.random() - 0.5) * spread / (111000.0 * math.cos(math.radians(lat0)))
        h = -4.0 + 30.0 * rng.random()
        east, north = gauss_krueger(lon, lat, 116.0)
        dx, dy = east - east0, north - north0
        x = east0 + 1.5 + scale * (dx * math.cos(theta) + dy * math.sin(theta)) + rng.gauss(0, 0.01)
        y = north0 - 2.5 + scale * (dy * math.cos(theta) - dx * math.sin(theta)) + rng.gauss(0, 0.01)
        z = h + 10.9 + 20e-6 * dx - 15e-6 * dy + rng.gauss(0, 0.008)
        name = "P%d" % i
        lonlat.append("%s,%.9f,%.9f,%.4f" % (name, lon, lat, h))
        gauss.append("%s,%.4f,%.4f,%.4f" % (name, x, y, z))
    return ",".join(lonlat), ",".join(gauss)


def run_once(binary, args, workdir):
    """Wall seconds, peak resident kilobytes (or None), stdout line count."""
    stdout_path = os.path.join(workdir, "stdout.txt")
    timer = shutil.which("time") and os.path.exists("/usr/bin/time")
    command = (["/usr/bin/time", "-v"] if timer else []) + [binary] + args
    with open(stdout_path, "wb") as out:
        start = time.perf_counter()
        done = subprocess.run(command, stdout=out, stderr=subprocess.PIPE, cwd=workdir)
        wall = time.perf_counter() - start
    err = done.stderr.decode("utf-8", "replace")
    if done.returncode != 0:
        sys.exit("run failed with status %d:\n%s" % (done.returncode, err))
    if timer:
        match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", err)
        peak = int(match.group(1)) if match else None
        stray = "\n".join(l for l in err.splitlines() if not l.startswith("\t"))
    else:
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        stray = err
    if stray.strip():
        print("  note: the run wrote to standard error:\n" + stray.strip()[:500])
    with open(stdout_path, "rb") as out:
        lines = sum(1 for _ in out)
    return wall, peak, lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binary", help="path to the built Quorvin")
    parser.add_argument("--repeat", type=int, default=3, help="runs per case (median time)")
    parser.add_argument("--sizes", default="10,1000,100000", help="comma-separated point counts")
    options = parser.parse_args()
    binary = os.path.abspath(options.binary)
    sizes = [int(s) for s in options.sizes.split(",")]
    vertical_fits = [("TGO", "inclined plane"), ("surface", "quadratic surface")]

    print("Quorvin whole runs: horizontal fit plus one vertical fit, %d run(s) per case"
          % options.repeat)
    print("%8s  %-18s  %12s  %12s  %10s  %12s" %
          ("points", "vertical fit", "median wall", "fastest", "peak RSS", "stdout lines"))
    with tempfile.TemporaryDirectory(prefix="quorvin-bench-") as workdir:
        for count in sizes:
            lonlat, gauss = make_lists(count)
            common = ["--centralMeridianLongitude=116", "--ellipsoid=CGCS2000",
                      "--planefitdefine=TGO", "--output=" + os.path.join(workdir, "output.json")]
            if count <= 10:
                point_args = ["--Lonlatpoints=" + lonlat, "--GAUSSpoints=" + gauss]
            else:
                flagfile = os.path.join(workdir, "points-%d.flags" % count)
                with open(flagfile, "w") as f:
                    f.write("--Lonlatpoints=%s\n--GAUSSpoints=%s\n" % (lonlat, gauss))
                point_args = ["--flagfile=" + flagfile]
            for selector, label in vertical_fits:
                walls, peaks = [], []
                for _ in range(options.repeat):
                    wall, peak, lines = run_once(
                        binary, point_args + common + ["--altfitdefine=" + selector], workdir)
                    walls.append(wall)
                    if peak is not None:
                        peaks.append(peak)
                expected = 2 * (count + 3)
                check = "" if lines == expected else "  (expected %d)" % expected
                peak_text = "%.1f MiB" % (max(peaks) / 1024.0) if peaks else "n/a"
                print("%8d  %-18s  %10.3f s  %10.3f s  %10s  %12d%s" %
                      (count, label, statistics.median(walls), min(walls), peak_text, lines, check))
                sys.stdout.flush()


if __name__ == "__main__":
    main()
