#!/usr/bin/env python3
"""Whole-run benchmarks of the built Quorvin, each program started the way a
script or controller starts it.

1. Start-up and the sample. In one interleaved run (round robin, each round
   in an order of its own, after a few warm-up rounds) it starts
     - a static C++ hello-world (bench/hello.cpp): the floor, what starting
       any program costs on this machine;
     - the durable floor (bench/durable_floor.cpp, static): a 4 KB file
       replaced as safely as Quorvin replaces its document (an unnamed
       temporary file, fsync, link, rename), what any program writing such a
       file safely costs;
     - Quorvin on the sample, examples/site-calibration.flags (eight points,
       horizontal fit and inclined plane, result document written);
     - the same with the document on a tmpfs (/dev/shm), where there is no
       disk to flush it to before it replaces the previous one;
     - PROJ's `proj` projecting the same eight points with the same
       transverse Mercator;
     - a small Python peer doing the sample's job with pyproj and numpy
       (bench/peer_calibration.py);
   and prints the median wall time of each, as a ratio to the floor and to
   Quorvin, with the median CPU time and the peak resident set size.
2. Scaling. Whole runs of Quorvin with the horizontal fit and one height fit
   (inclined plane, quadratic surface) for 10 to 1,000,000 synthetic control
   points given through --flagfile: median wall time, CPU time and peak
   resident set size, per point too.

Every run is started by bench/run_timer.cpp (built here as a small static
program): the clock runs from just before its posix_spawn to the return of
wait4, so the figures hold the program's exec, run and exit and none of the
harness's own process start, and the peak memory is the child's own
(wait4's ru_maxrss, which includes the timer's few pages at the exec; the
floor's figure shows them). Standard output goes to /dev/null in part 1 and
to a file whose lines are counted in part 2; each program's output is
checked once before anything is timed, the Python peer's residuals against
Quorvin's. The programs built here (Quorvin, the --baseline's, the
hello-world) are timed as copies, as they run once installed (see
installed()).

Usage: bench/whole_run.py [--build DIR] [--baseline DIR] [--rounds 200] [--skip-startup]
                          [--sizes 10,100,...,1000000] [--repeat 3] [--skip-scaling]

Needs a C++ compiler with static libc and libstdc++ (build-essential), and
for the peers proj-bin, python3-numpy and python3-pyproj (scripts/
install-deps.sh --tests). Run it on a quiet machine; it is not part of the
test suite. Targets (for this benchmark, not for any test): the sample at
most 2.7 times the floor; at most 0.8 KiB per point at 100,000 and 1,000,000
points.
"""

import argparse
import contextlib
import math
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

from benchlib import HERE, ROOT as SOURCE, SAMPLE_FLAGS as SAMPLE, python_with, read_flags
from benchlib import compile_static, copy_of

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
    """The Lonlatpoints and GAUSSpoints texts of count synthetic points:
    geodetic points on CGCS2000 around 116.02 E, 39.01 N over a site that
    grows with the count (2 km for 10 points, 12 km for 1,000,000), their
    grid coordinates (central meridian 116) carried into a local grid by a
    small rotation, scale and shift plus noise, and local heights a shift
    and tilt away from the ellipsoidal heights, plus noise."""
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


def installed(program, workdir, name=None):
    """The path of a copy of `program` in workdir, as an install puts it.

    A process that maps a file the linker has only just written takes more
    page faults than one that maps the same bytes copied (seen on Linux 6.18:
    54 faults in Quorvin's own file against 39, about 5 % of the sample's
    run): the linker leaves the file in the page cache in small pieces. An
    installed program, or one read back from the disk, is cached as the copy
    is, so the programs built here are timed as copies."""
    return copy_of(program, os.path.join(workdir, "installed"), name or os.path.basename(program))


def build_helpers(workdir):
    """Compiles run_timer, the static hello-world and the durable floor;
    returns their paths (the hello-world's and the floor's installed, as the
    programs they are compared with)."""
    built = [compile_static(workdir, name) for name in ("run_timer", "hello", "durable_floor")]
    return built[0], installed(built[1], workdir), installed(built[2], workdir)


class Timer:
    def __init__(self, path):
        self.path = path

    def run(self, argv, directory, stdin="/dev/null", stdout="/dev/null", env=None):
        """(wall s, cpu s, peak RSS KiB, minor faults, exit status) of one run."""
        done = subprocess.run([self.path, "-i", stdin, "-o", stdout, "-C", directory, "--"] + argv,
                              capture_output=True, text=True, env=env)
        if done.returncode != 0 or not done.stdout.strip():
            sys.exit("run_timer failed for %s:\n%s" % (" ".join(argv), done.stderr))
        wall, cpu, rss, faults, status = (int(v) for v in done.stdout.split())
        if done.stderr.strip():
            print("  note: %s wrote to standard error: %s" % (os.path.basename(argv[0]),
                                                              done.stderr.strip()[:300]))
        return wall / 1e9, cpu / 1e6, rss, faults, status


def residuals(text):
    """The deltax, deltay and deltaz values of a Quorvin-style listing."""
    values = []
    for line in text.splitlines():
        if line.startswith("delta"):
            values += [float(part.split(":")[1]) for part in line.split(",")]
    return values


def machine_line():
    try:
        with open("/proc/cpuinfo") as info:
            model = next((l.split(":", 1)[1].strip() for l in info if l.startswith("model name")),
                         platform.processor())
    except OSError:
        model = platform.processor()
    return "%s, %d cores, Linux %s, load average %.2f %.2f %.2f" % (
        model, os.cpu_count(), platform.release(), *os.getloadavg())


def file_system(path):
    """The type of the file system holding path, from /proc/mounts."""
    path = os.path.realpath(path)
    best, kind = "", "?"
    try:
        with open("/proc/mounts") as mounts:
            for line in mounts:
                fields = line.split()
                if len(fields) > 2 and (path == fields[1] or path.startswith(
                        fields[1].rstrip("/") + "/")) and len(fields[1]) >= len(best):
                    best, kind = fields[1], fields[2]
    except OSError:
        pass
    return kind


@contextlib.contextmanager
def tmpfs_directory():
    """A temporary directory on /dev/shm when that is a tmpfs, else None."""
    if file_system("/dev/shm") != "tmpfs" or not os.access("/dev/shm", os.W_OK):
        yield None
        return
    with tempfile.TemporaryDirectory(prefix="quorvin-bench-", dir="/dev/shm") as directory:
        yield directory


def startup(options, timer, hello, durable, workdir, shm):
    binary = installed(os.path.join(options.build, "Quorvin"), workdir)
    flags = read_flags(SAMPLE)
    runs = os.path.join(workdir, "runs")
    os.makedirs(runs, exist_ok=True)
    peer_env = {k: v for k, v in os.environ.items()
                if k not in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")}

    programs = [("static hello-world (the floor)", [hello], "/dev/null", None)]
    # A static program replacing a 4 KB file as safely as Quorvin replaces
    # its document, in the same directory: unnamed file, fsync, link, rename.
    durable_label = "durable floor (4 KB written safely)"
    programs.append((durable_label, [durable, os.path.join(runs, "floor.json")],
                     "/dev/null", None))
    programs.append(("Quorvin, the sample (8 points)", [binary, "--flagfile=" + SAMPLE],
                     "/dev/null", None))
    # The same run with its document on a tmpfs: what the run costs without
    # the disk's flush of the new document before it replaces the old one.
    if shm:
        programs.append(("Quorvin, the sample, on tmpfs",
                         [binary, "--flagfile=" + SAMPLE,
                          "--output=" + os.path.join(shm, "output.json")], "/dev/null", None))
    else:
        print("no tmpfs (/dev/shm) to write the document to: that run left out")
    if options.baseline:
        other = installed(os.path.join(os.path.abspath(options.baseline), "Quorvin"), workdir,
                          "Quorvin-baseline")
        programs.append(("Quorvin of --baseline, the sample", [other, "--flagfile=" + SAMPLE],
                         "/dev/null", None))
    proj = shutil.which("proj")
    if proj:
        points = flags["Lonlatpoints"].split(",")
        lonlat_path = os.path.join(workdir, "sample-lonlat.txt")
        with open(lonlat_path, "w") as out:
            for i in range(0, len(points) - 3, 4):
                out.write("%s %s\n" % (points[i + 1], points[i + 2]))
        programs.append(("proj, the same 8 points", [
            proj, "+proj=tmerc", "+lat_0=0", "+lon_0=" + flags["centralMeridianLongitude"],
            "+k=1", "+x_0=500000", "+y_0=0", "+a=6378137", "+rf=298.257222101", "+units=m",
            "-f", "%.4f"], lonlat_path, None))
    else:
        print("proj not found (proj-bin): left out")
    python = python_with(["numpy", "pyproj"])
    if python:
        programs.append(("Python peer (pyproj, numpy)",
                         [python, os.path.join(HERE, "peer_calibration.py"), SAMPLE],
                         "/dev/null", peer_env))
    else:
        print("no Python with numpy and pyproj (python3-numpy, python3-pyproj): peer left out")

    # Each program once, its output checked.
    outputs = {}
    for label, argv, stdin, env in programs:
        out_path = os.path.join(workdir, "check.out")
        _, _, _, _, status = timer.run(argv, runs, stdin, out_path, env)
        with open(out_path, encoding="utf-8", errors="replace") as out:
            outputs[label] = out.read()
        if status != 0:
            sys.exit("%s exited with %d:\n%s" % (label, status, outputs[label][:500]))
    quorvin_label = programs[2][0]
    if len(outputs[quorvin_label].splitlines()) != 22:
        sys.exit("Quorvin's sample output is not the expected 22 lines")
    if options.baseline and outputs["Quorvin of --baseline, the sample"] != outputs[quorvin_label]:
        sys.exit("the --baseline Quorvin prints something else on the sample")
    if shm:
        with open(os.path.join(runs, "output.json"), "rb") as a, \
                open(os.path.join(shm, "output.json"), "rb") as b:
            same_document = a.read() == b.read()
        if outputs["Quorvin, the sample, on tmpfs"] != outputs[quorvin_label] or not same_document:
            sys.exit("Quorvin on tmpfs prints or writes something else")
    if proj and len(outputs["proj, the same 8 points"].split()) != 16:
        sys.exit("proj did not print 8 points")
    if python:
        ours = residuals(outputs[quorvin_label])
        theirs = residuals(outputs["Python peer (pyproj, numpy)"])
        worst = max((abs(a - b) for a, b in zip(ours, theirs)), default=math.inf)
        if len(ours) != len(theirs) or worst > 2e-6:
            sys.exit("the Python peer's residuals differ from Quorvin's (by %g m)" % worst)
        print("Python peer's 24 residuals agree with Quorvin's within %.1f um" % (worst * 1e6))

    walls = {label: [] for label, *_ in programs}
    cpus = {label: [] for label, *_ in programs}
    peaks = {label: [] for label, *_ in programs}
    warmup = 10
    print("machine: " + machine_line())
    # Each round starts every program once, in an order of its own: a fixed
    # order, or one only rotated, would always start the same program right
    # after the same other (two writes of a document to the same disk a few
    # milliseconds apart flush faster than the first).
    order = random.Random(1)
    for round_number in range(warmup + options.rounds):
        for label, argv, stdin, env in order.sample(programs, len(programs)):
            wall, cpu, rss, _, status = timer.run(argv, runs, stdin, "/dev/null", env)
            if status != 0:
                sys.exit("%s exited with %d" % (label, status))
            if round_number >= warmup:
                walls[label].append(wall)
                cpus[label].append(cpu)
                peaks[label].append(rss)

    floor = statistics.median(walls[programs[0][0]])
    ours = statistics.median(walls[quorvin_label])
    print()
    print("Start-up and the sample: %d rounds, interleaved round robin, medians "
          "(wall quartiles in brackets)" % options.rounds)
    print("%-34s %9s %19s %8s %9s %8s %9s" % ("", "wall ms", "(25%-75%)", "x floor",
                                               "x Quorvin", "CPU ms", "peak RSS"))
    for label, *_ in programs:
        wall = statistics.median(walls[label])
        q1, _, q3 = statistics.quantiles(walls[label], n=4)
        print("%-34s %9.3f %9s %8.2f %9.2f %8.3f %5.1f MiB" % (
            label, wall * 1e3, "(%.3f-%.3f)" % (q1 * 1e3, q3 * 1e3), wall / floor,
            wall / ours, statistics.median(cpus[label]) * 1e3, max(peaks[label]) / 1024))
    print("Quorvin on the sample: %.2f times the floor (target: at most 2.7)" % (ours / floor))
    durable_floor = statistics.median(walls[durable_label])
    print("Quorvin on the sample: %.2f times the durable floor (target: at most 1.5)"
          % (ours / durable_floor))
    if options.baseline:
        other = statistics.median(walls["Quorvin of --baseline, the sample"])
        print("  the --baseline Quorvin: %.2f times the durable floor; ours takes %.2f of its time"
              % (other / durable_floor, ours / other))
    if shm:
        on_tmpfs = statistics.median(walls["Quorvin, the sample, on tmpfs"])
        print("  its document on tmpfs: %.2f times the floor; the flush and rename of the "
              "document on %s: %.3f ms" % (on_tmpfs / floor, file_system(runs),
                                          (ours - on_tmpfs) * 1e3))
    print("machine after: " + machine_line())


def same_files(a, b):
    """Whether the files a and b hold the same bytes."""
    with open(a, "rb") as x, open(b, "rb") as y:
        while True:
            u, v = x.read(1 << 20), y.read(1 << 20)
            if u != v:
                return False
            if not u:
                return True


def scaling(options, timer, workdir):
    binary = installed(os.path.join(options.build, "Quorvin"), workdir)
    baseline = (installed(os.path.join(os.path.abspath(options.baseline), "Quorvin"), workdir,
                          "Quorvin-baseline") if options.baseline else None)
    python = python_with(["numpy", "pyproj"])
    peer_from = options.peer_from if python else math.inf
    peer_env = {k: v for k, v in os.environ.items()
                if k not in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")}
    sizes = [int(s) for s in options.sizes.split(",")]
    vertical_fits = [("TGO", "inclined plane"), ("surface", "quadratic surface")]
    print()
    print("Whole runs: horizontal fit and one height fit, %d run(s) per case, medians; from %s "
          "points the numpy + pyproj peer (bench/peer_calibration.py) and any --baseline in "
          "the same rounds, interleaved" % (options.repeat, peer_from))
    print("%9s  %-17s %11s %11s %11s %10s %10s %10s %11s %8s" % (
        "points", "height fit", "wall ms", "fastest", "CPU ms", "peak RSS", "per point",
        "marginal", "peer ms", "peer/us"))
    smallest = {}
    for count in sizes:
        lonlat, gauss = make_lists(count)
        flagfile = os.path.join(workdir, "points.flags")
        with open(flagfile, "w") as f:
            f.write("--Lonlatpoints=%s\n--GAUSSpoints=%s\n" % (lonlat, gauss))
        del lonlat, gauss
        common = ["--flagfile=" + flagfile, "--centralMeridianLongitude=116",
                  "--ellipsoid=CGCS2000", "--planefitdefine=TGO"]
        for selector, label in vertical_fits:
            runs = [("ours", [binary] + common + ["--altfitdefine=" + selector,
                                                  "--output=" + os.path.join(workdir, "ours.json")],
                     os.path.join(workdir, "ours.txt"), None)]
            if baseline and count >= peer_from:
                runs.append(("baseline", [baseline] + common + [
                    "--altfitdefine=" + selector,
                    "--output=" + os.path.join(workdir, "baseline.json")],
                    os.path.join(workdir, "baseline.txt"), None))
            if count >= peer_from:
                runs.append(("peer", [python, os.path.join(HERE, "peer_calibration.py"), flagfile]
                             + common[1:] + ["--altfitdefine=" + selector,
                                             "--output=" + os.path.join(workdir, "peer.json")],
                             os.path.join(workdir, "peer.txt"), peer_env))
            walls = {name: [] for name, *_ in runs}
            cpus, peaks = [], []
            order = random.Random(count)
            for repeat in range(options.repeat):
                for name, argv, stdout_path, env in order.sample(runs, len(runs)):
                    wall, cpu, rss, _, status = timer.run(argv, workdir, stdout=stdout_path,
                                                          env=env)
                    if status != 0:
                        sys.exit("%s exited with %d at %d points" % (name, status, count))
                    walls[name].append(wall)
                    if name == "ours":
                        cpus.append(cpu)
                        peaks.append(rss)
                if repeat > 0:
                    continue
                # The first round's outputs checked: the baseline's bytes, the
                # peer's residuals to a micrometre.
                ours_txt = os.path.join(workdir, "ours.txt")
                if "baseline" in walls:
                    if not (same_files(ours_txt, os.path.join(workdir, "baseline.txt")) and
                            same_files(os.path.join(workdir, "ours.json"),
                                       os.path.join(workdir, "baseline.json"))):
                        sys.exit("the --baseline Quorvin prints or writes something else at "
                                 "%d points (%s)" % (count, label))
                    print("%9d  %-17s output and document byte-identical to --baseline's"
                          % (count, label))
                if "peer" in walls:
                    with open(ours_txt) as x, open(os.path.join(workdir, "peer.txt")) as y:
                        mine, theirs = residuals(x.read()), residuals(y.read())
                    worst = max((abs(u - v) for u, v in zip(mine, theirs)), default=math.inf)
                    # Both print micrometres: one unit of the last digit apart
                    # at most.
                    if len(mine) != len(theirs) or round(worst * 1e6, 3) > 1:
                        sys.exit("the peer's residuals differ from Quorvin's at %d points "
                                 "(by %g m)" % (count, worst))
            with open(os.path.join(workdir, "ours.txt"), "rb") as out:
                lines = sum(1 for _ in out)
            expected = 2 * (count + 3)
            check = "" if lines == expected else "  (%d output lines, expected %d)" % (
                lines, expected)
            peak = max(peaks)
            smallest.setdefault(selector, (count, peak))
            base_count, base_peak = smallest[selector]
            marginal = ("%7.3f KiB" % ((peak - base_peak) / (count - base_count))
                        if count > base_count else "")
            ours = statistics.median(walls["ours"])
            peer = ("%11.1f %8.2f" % (statistics.median(walls["peer"]) * 1e3,
                                      statistics.median(walls["peer"]) / ours)
                    if "peer" in walls else "")
            print("%9d  %-17s %11.1f %11.1f %11.1f %6.1f MiB %6.3f KiB %10s %s%s" % (
                count, label, ours * 1e3, min(walls["ours"]) * 1e3,
                statistics.median(cpus) * 1e3,
                peak / 1024, peak / count, marginal, peer, check))
            if "baseline" in walls:
                other = statistics.median(walls["baseline"])
                print("%9s  %-17s --baseline %.1f ms: ours takes %.2f of its time" % (
                    "", "", other * 1e3, ours / other))
            sys.stdout.flush()


def with_blunders(gauss, count):
    """The local list with a blunder at one point in a thousand (the
    500th, 1500th, ...): 0.15 m and more in easting, 0.12 m and more in
    height."""
    fields = gauss.split(",")
    for i in range(500, count, 1000):
        k = 4 * i
        fields[k + 1] = "%.4f" % (float(fields[k + 1]) + 0.15 + 0.001 * (i % 100))
        fields[k + 3] = "%.4f" % (float(fields[k + 3]) + 0.12 + 0.001 * (i % 50))
    return ",".join(fields)


def report_runs(options, timer, workdir):
    """quorvin-report on synthetic sites with 0.1 % blunders: wall time and
    peak memory against the goals (1 s and 1 KiB per point at 100,000
    points), the page and summary checked against --baseline's, which runs
    in the same rounds."""
    binary = installed(os.path.join(options.build, "quorvin-report"), workdir)
    baseline = (installed(os.path.join(os.path.abspath(options.baseline), "quorvin-report"),
                          workdir, "quorvin-report-baseline") if options.baseline else None)
    print()
    print("quorvin-report, horizontal fit and inclined plane, a blunder at one point in a "
          "thousand, %d run(s), medians" % options.repeat)
    print("%9s %11s %11s %10s %10s %9s %10s" % ("points", "wall ms", "CPU ms", "peak RSS",
                                                 "per point", "/ 1 s", "/ 1 KiB"))
    for count in [int(s) for s in options.report_sizes.split(",") if s]:
        lonlat, gauss = make_lists(count)
        flagfile = os.path.join(workdir, "report.flags")
        with open(flagfile, "w") as f:
            f.write("--Lonlatpoints=%s\n--GAUSSpoints=%s\n--centralMeridianLongitude=116\n"
                    "--ellipsoid=CGCS2000\n--planefitdefine=TGO\n--altfitdefine=TGO\n"
                    % (lonlat, with_blunders(gauss, count)))
        del lonlat, gauss
        runs = [("ours", binary)] + ([("baseline", baseline)] if baseline else [])
        walls = {name: [] for name, _ in runs}
        statuses = {}
        cpus, peaks = [], []
        order = random.Random(count)
        for repeat in range(options.repeat):
            for name, program in order.sample(runs, len(runs)):
                # Each in a directory of its own, the page under the same
                # name, which the summary says.
                directory = os.path.join(workdir, name)
                os.makedirs(directory, exist_ok=True)
                argv = [program, "--flagfile=" + flagfile, "--report=report.html"]
                wall, cpu, rss, _, status = timer.run(
                    argv, directory, stdout=os.path.join(directory, "summary.txt"))
                # 3: the page was written and a gate failed, as the blunders
                # make it.
                if status not in (0, 3):
                    sys.exit("quorvin-report (%s) exited with %d at %d points"
                             % (name, status, count))
                statuses[name] = status
                walls[name].append(wall)
                if name == "ours":
                    cpus.append(cpu)
                    peaks.append(rss)
            if repeat == 0 and baseline:
                same = all(same_files(os.path.join(workdir, "ours", name),
                                      os.path.join(workdir, "baseline", name))
                           for name in ("report.html", "summary.txt"))
                if not same or statuses["ours"] != statuses["baseline"]:
                    sys.exit("the --baseline quorvin-report writes another page or summary at "
                             "%d points" % count)
                print("%9d page and summary byte-identical to --baseline's" % count)
        wall = statistics.median(walls["ours"])
        peak = max(peaks)
        print("%9d %11.1f %11.1f %6.1f MiB %6.3f KiB %9.2f %10.2f" % (
            count, wall * 1e3, statistics.median(cpus) * 1e3, peak / 1024, peak / count,
            wall / 1.0, peak / count / 1.0))
        if baseline:
            other = statistics.median(walls["baseline"])
            print("%9s --baseline %.1f ms: ours takes %.2f of its time" % (
                "", other * 1e3, wall / other))
        sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"),
                        help="build directory holding Quorvin (default: build/)")
    parser.add_argument("--baseline", metavar="DIR",
                        help="another build directory whose Quorvin joins the start-up "
                             "comparison (e.g. one configured with -DQUORVIN_STATIC_LINK=OFF)")
    parser.add_argument("--rounds", type=int, default=200,
                        help="timed rounds of the start-up comparison (at least 200)")
    parser.add_argument("--sizes", default="10,100,1000,10000,100000,1000000",
                        help="comma-separated point counts of the scaling runs")
    parser.add_argument("--repeat", type=int, default=3, help="scaling runs per case")
    parser.add_argument("--peer-from", type=int, default=1000,
                        help="smallest scaling size at which the peer (and --baseline) run too")
    parser.add_argument("--skip-startup", action="store_true")
    parser.add_argument("--skip-scaling", action="store_true")
    parser.add_argument("--report-sizes", default="100000",
                        help="comma-separated point counts of the quorvin-report runs")
    parser.add_argument("--skip-report", action="store_true")
    options = parser.parse_args()
    options.build = os.path.abspath(options.build)
    if not os.path.exists(os.path.join(options.build, "Quorvin")):
        sys.exit("no Quorvin in %s (build it, or give --build)" % options.build)
    if options.rounds < 200 and not options.skip_startup:
        sys.exit("--rounds: at least 200, for medians that hold")
    with tempfile.TemporaryDirectory(prefix="quorvin-bench-") as workdir, \
            tmpfs_directory() as shm:
        timer_path, hello, durable = build_helpers(workdir)
        timer = Timer(timer_path)
        if not options.skip_startup:
            startup(options, timer, hello, durable, workdir, shm)
        if not options.skip_scaling:
            scaling(options, timer, workdir)
        if not options.skip_report:
            report_runs(options, timer, workdir)


if __name__ == "__main__":
    main()
