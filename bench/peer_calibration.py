#!/usr/bin/env python3
"""The peer in bench/whole_run.py's start-up comparison: the sample's job done
the way a small Python script would do it, with pyproj and numpy.

Reads a Quorvin flag file (--Lonlatpoints, --GAUSSpoints,
--centralMeridianLongitude, --ellipsoid and the projection flags), projects
the geodetic points with PROJ's transverse Mercator (scale 1 on the central
meridian), fits the horizontal similarity and the inclined plane by linear
least squares, prints the parameters and one residual line per point in
Quorvin's format (deltax:...,deltay:... then deltaz:...), and writes them as
JSON to peer-output.json in the current directory.

Both models are linear in their parameters, so their least-squares solutions
are closed-form. On the sample the projected northings differ from Quorvin's
by its series' meridian-arc error (0.12 mm, docs/accuracy.md), which the
shift absorbs: the residuals agree with Quorvin's to a micrometre, which
whole_run.py checks before it times anything.

Usage: peer_calibration.py FLAGFILE
"""

import json
import math
import sys

import numpy
import pyproj

# (semi-major axis m, inverse flattening) by Quorvin's ellipsoid names.
ELLIPSOIDS = {
    "CGCS2000": (6378137.0, 298.257222101),
    "cgcs2000": (6378137.0, 298.257222101),
    "WGS84": (6378137.0, 298.257223563),
    "wgs84": (6378137.0, 298.257223563),
    "XIAN80": (6378140.0, 298.257),
    "BJ54": (6378245.0, 298.3),
}


def read_flags(path):
    flags = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if line.startswith("--") and "=" in line:
                name, value = line[2:].split("=", 1)
                flags[name] = value
    return flags


def parse_points(text):
    """[(name, a, b, c)] from 'name,a,b,c,...' (a trailing partial point is dropped)."""
    fields = text.split(",") if text else []
    return [(fields[i], float(fields[i + 1]), float(fields[i + 2]), float(fields[i + 3]))
            for i in range(0, len(fields) - 3, 4)]


def main():
    flags = read_flags(sys.argv[1])
    lonlat = parse_points(flags.get("Lonlatpoints", ""))
    local = parse_points(flags.get("GAUSSpoints", ""))
    if not lonlat or len(lonlat) != len(local):
        sys.exit("peer: the two point lists are empty or of different lengths")
    a, rf = ELLIPSOIDS.get(flags.get("ellipsoid", "WGS84"), ELLIPSOIDS["WGS84"])
    projection = pyproj.Proj(
        "+proj=tmerc +lat_0=%s +lon_0=%s +k=1 +x_0=%s +y_0=%s +a=%r +rf=%r +units=m +no_defs"
        % (flags.get("centralOriginLatitude", "0"), flags.get("centralMeridianLongitude", "117"),
           flags.get("xoffset", "500000"), flags.get("yoffset", "0"), a, rf))

    lon = numpy.array([p[1] for p in lonlat])
    lat = numpy.array([p[2] for p in lonlat])
    height = numpy.array([p[3] for p in lonlat])
    east, north = projection(lon, lat)
    x = numpy.array([p[1] for p in local])
    y = numpy.array([p[2] for p in local])
    z = numpy.array([p[3] for p in local])
    n = len(lonlat)

    # Similarity about the first projected point: X' = Ox + E0 + a dE + b dN,
    # Y' = Oy + N0 - b dE + a dN, with a = s cos(theta), b = s sin(theta).
    e0, n0 = east[0], north[0]
    de, dn = east - e0, north - n0
    design = numpy.zeros((2 * n, 4))
    design[:n] = numpy.column_stack([de, dn, numpy.ones(n), numpy.zeros(n)])
    design[n:] = numpy.column_stack([dn, -de, numpy.zeros(n), numpy.ones(n)])
    target = numpy.concatenate([x - e0, y - n0])
    (ca, sb, ox, oy), *_ = numpy.linalg.lstsq(design, target, rcond=None)
    fitted = design @ numpy.array([ca, sb, ox, oy])
    dx, dy = (target - fitted)[:n], (target - fitted)[n:]
    scale, rotate = math.hypot(ca, sb), math.degrees(math.atan2(sb, ca))

    # Inclined plane about the same point: Z' = h + base + kE dE + kN dN.
    plane = numpy.column_stack([numpy.ones(n), de, dn])
    (base, ke, kn), *_ = numpy.linalg.lstsq(plane, z - height, rcond=None)
    dz = z - height - plane @ numpy.array([base, ke, kn])

    lines = ["after:%.8f,%.8f,%.8f,%.8f,%.8f,%.8f" % (ox, oy, e0, n0, scale, rotate)]
    lines += ["deltax:%.6f,deltay:%.6f" % (u, v) for u, v in zip(dx, dy)]
    lines.append("after:%.8f,%.8f,%.8f,%.8f,%.8f" % (e0, n0, ke * 1e6, kn * 1e6, base))
    lines += ["deltaz:%.6f" % w for w in dz]
    print("\n".join(lines))
    document = {
        "records": [{"name": p[0], "deltaX": u, "deltaY": v, "deltaZ": w}
                    for p, u, v, w in zip(lonlat, dx.tolist(), dy.tolist(), dz.tolist())],
        "planeparam": {"Offsetx": ox, "Offsety": oy, "Startx": e0, "Starty": n0,
                       "Scale": scale, "Rotate": rotate},
        "verticalparam": {"Startx": e0, "Starty": n0, "ppmE": ke * 1e6, "ppmN": kn * 1e6,
                          "altbase": base},
    }
    with open("peer-output.json", "w", encoding="utf-8") as out:
        json.dump(document, out)


if __name__ == "__main__":
    main()
