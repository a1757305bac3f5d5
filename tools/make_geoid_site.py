#!/usr/bin/env python3
"""Writes the geoid example site of README.md and docs/report.md:
examples/geoid-site-geodetic.csv and examples/geoid-site-local.csv.

usage: make_geoid_site.py [EXAMPLES_DIR]   (Debian's python3-pyproj, proj-data)

Ten control points over 20 km by 20 km in the Longmen Shan west of Chengdu
(103.0-103.21 E, 31.0-31.18 N), where the geoid bends by decimetres across a
site. The local heights are normal heights made from the GNSS heights as a
surveyor's levelling would give them: h - N (EGM96, read here from PROJ's
egm96_15.gtx by bilinear interpolation), a datum shift of 0.152 m and a tilt
of 4 ppm east and -2 ppm north, plus a few millimetres of measurement noise.
The local grid is CGCS2000 on a local central meridian of 103 E, shifted and
turned slightly. Everything is deterministic: the noise comes from a fixed
linear congruential sequence.
"""
import math
import os
import struct
import sys

import pyproj


def grid_reader(path):
    with open(path, "rb") as f:
        data = f.read()
    lat0, lon0, dlat, dlon, rows, cols = struct.unpack(">4d2i", data[:40])
    values = struct.unpack(">%df" % (rows * cols), data[40:40 + 4 * rows * cols])

    def undulation(lon, lat):
        x = ((lon - lon0) / dlon) % cols
        y = (lat - lat0) / dlat
        i, j = int(math.floor(y)), int(math.floor(x))
        fy, fx = y - i, x - j
        j1 = (j + 1) % cols
        v = lambda r, c: values[r * cols + c]
        return (v(i, j) * (1 - fx) * (1 - fy) + v(i, j1) * fx * (1 - fy) +
                v(i + 1, j) * (1 - fx) * fy + v(i + 1, j1) * fx * fy)
    return undulation


def main():
    examples = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "examples")
    undulation = grid_reader(pyproj.datadir.get_data_dir() + "/egm96_15.gtx"
                             if os.path.exists(pyproj.datadir.get_data_dir() + "/egm96_15.gtx")
                             else "/usr/share/proj/egm96_15.gtx")
    grid = pyproj.Proj("+proj=tmerc +lat_0=0 +lon_0=103 +k=1 +x_0=500000 +y_0=0 "
                       "+a=6378137 +rf=298.257222101")
    state = [20240611]

    def noise(amplitude):
        state[0] = (1103515245 * state[0] + 12345) % 2 ** 31
        return amplitude * (2.0 * state[0] / 2 ** 31 - 1.0)

    points = []
    for k in range(10):
        a, b = (k % 3, k // 3) if k < 9 else (1.5, 1.5)
        lon = 103.0 + 0.105 * a + noise(0.01)
        lat = 31.0 + 0.09 * b + noise(0.008)
        h = 700.0 + 350.0 * a + 120.0 * b + noise(40.0)
        points.append(("GS%02d" % (k + 1), round(lon, 9), round(lat, 9), round(h, 4)))

    centre_e, centre_n = grid(103.105, 31.09)
    turn = math.radians(0.4 / 3600)
    with open(os.path.join(examples, "geoid-site-geodetic.csv"), "w") as f:
        f.write("name,lon,lat,h\n")
        for name, lon, lat, h in points:
            f.write("%s,%.9f,%.9f,%.4f\n" % (name, lon, lat, h))
    with open(os.path.join(examples, "geoid-site-local.csv"), "w") as f:
        f.write("name,E,N,H\n")
        for name, lon, lat, h in points:
            e, n = grid(lon, lat)
            de, dn = e - centre_e, n - centre_n
            local_e = 50000.0 + de * math.cos(turn) + dn * math.sin(turn) + noise(0.003)
            local_n = 30000.0 + dn * math.cos(turn) - de * math.sin(turn) + noise(0.003)
            height = (h - undulation(lon, lat) + 0.152 + 4e-6 * de - 2e-6 * dn + noise(0.003))
            f.write("%s,%.4f,%.4f,%.4f\n" % (name, local_e, local_n, height))


if __name__ == "__main__":
    main()
