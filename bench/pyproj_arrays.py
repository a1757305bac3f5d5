#!/usr/bin/env python3
"""The in-memory peer of bench/apply_vs_cct.py: the calibration's exported
PROJ pipeline run by pyproj over numpy arrays, the way a Python script
carries a point cloud already in memory.

Reads the blank-separated points (three numbers a line) into arrays, which
is not timed, then times pyproj's Transformer over the whole arrays, single-
threaded, forward (geodetic to local) or inverse (local to geodetic), a few
times, and prints the fastest time in seconds and the first point carried.
With --output=FILE it also writes the points carried, as cct would with
--decimals digits, so that the results can be compared.

Usage: pyproj_arrays.py POINTS --to=local|geodetic [--repeat=3]
                        [--output=FILE --decimals=4] PIPELINE-STEP...
"""

import sys
import time

import numpy
import pyproj


def main():
    points = sys.argv[1]
    direction = "local"
    repeat = 3
    output = None
    decimals = 4
    steps = []
    for argument in sys.argv[2:]:
        if argument.startswith("--to="):
            direction = argument[5:]
        elif argument.startswith("--repeat="):
            repeat = int(argument[9:])
        elif argument.startswith("--output="):
            output = argument[9:]
        elif argument.startswith("--decimals="):
            decimals = int(argument[11:])
        else:
            steps.append(argument)
    values = numpy.loadtxt(points, dtype=float, usecols=(0, 1, 2))
    a, b, c = (numpy.ascontiguousarray(values[:, k]) for k in range(3))
    transformer = pyproj.Transformer.from_pipeline(" ".join(steps))
    which = pyproj.enums.TransformDirection.FORWARD if direction == "local" else \
        pyproj.enums.TransformDirection.INVERSE
    best = float("inf")
    for _ in range(repeat):
        x, y, z = a.copy(), b.copy(), c.copy()
        start = time.perf_counter()
        transformer.transform(x, y, z, direction=which, inplace=True)
        best = min(best, time.perf_counter() - start)
    if output:
        numpy.savetxt(output, numpy.column_stack([x, y, z]), fmt="%%.%df" % decimals,
                      delimiter=" ")
    print("%.6f %.9f %.9f %.6f" % (best, x[0], y[0], z[0]))


if __name__ == "__main__":
    main()
