#!/usr/bin/env python3
"""The peer of bench/whole_run.py's comparisons: Quorvin's job done the way a
Python script would do it, with pyproj and numpy.

Reads a Quorvin flag file (--Lonlatpoints, --GAUSSpoints,
--centralMeridianLongitude, --ellipsoid, the projection flags and
--altfitdefine), projects the geodetic points with PROJ's transverse
Mercator (scale 1 on the central meridian), fits the horizontal similarity
and the height model (the inclined plane, or the quadratic surface for
--altfitdefine=surface) by linear least squares, prints the parameters and
one residual line per point in Quorvin's format (deltax:...,deltay:... then
deltaz:...), and writes a result document with Quorvin's members (every
record's geodetic and local point with their names and residuals, and the
parameters) to peer-output.json in the current directory, or to --output=
when the flag file or the command line gives one, as safely as Quorvin
writes its own: into a temporary file beside it, flushed to the disk, then
renamed over the old one.

Both models are linear in their parameters, so their least-squares solutions
are closed-form. On the sample the projected northings differ from Quorvin's
by its series' meridian-arc error (0.12 mm, docs/accuracy.md), which the
shift absorbs: the residuals agree with Quorvin's to a micrometre, which
whole_run.py checks before it times anything.

Usage: peer_calibration.py FLAGFILE [--NAME=VALUE ...]
(flags after the file override it, as on Quorvin's command line)
"""

import json
import math
import os
import sys
import tempfile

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
    """Names and an (n, 3) array of the numbers of 'name,a,b,c,...' (a
    trailing partial point is dropped)."""
    fields = text.split(",") if text else []
    n = len(fields) // 4
    names = fields[0:4 * n:4]
    values = numpy.array([fields[i::4][:n] for i in (1, 2, 3)], dtype=float).T
    return names, values.reshape(n, 3)


def write_safely(path, text):
    """text into path as Quorvin writes its document: a temporary file in the
    same directory, flushed to the disk, renamed over the old file."""
    directory = os.path.dirname(os.path.abspath(path))
    fd, temporary = tempfile.mkstemp(dir=directory, prefix=".peer-")
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as out:
            out.write(text)
            out.flush()
            os.fsync(out.fileno())
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def main():
    flags = read_flags(sys.argv[1])
    for argument in sys.argv[2:]:
        if argument.startswith("--") and "=" in argument:
            name, value = argument[2:].split("=", 1)
            flags[name] = value
    names, lonlat = parse_points(flags.get("Lonlatpoints", ""))
    local_names, local = parse_points(flags.get("GAUSSpoints", ""))
    n = len(names)
    if n == 0 or len(local_names) != n:
        sys.exit("peer: the two point lists are empty or of different lengths")
    a, rf = ELLIPSOIDS.get(flags.get("ellipsoid", "WGS84"), ELLIPSOIDS["WGS84"])
    projection = pyproj.Proj(
        "+proj=tmerc +lat_0=%s +lon_0=%s +k=1 +x_0=%s +y_0=%s +a=%r +rf=%r +units=m +no_defs"
        % (flags.get("centralOriginLatitude", "0"), flags.get("centralMeridianLongitude", "117"),
           flags.get("xoffset", "500000"), flags.get("yoffset", "0"), a, rf))

    east, north = projection(lonlat[:, 0], lonlat[:, 1])
    height = lonlat[:, 2]
    x, y, z = local[:, 0], local[:, 1], local[:, 2]

    # Similarity about the first projected point: X' = Ox + E0 + a dE + b dN,
    # Y' = Oy + N0 - b dE + a dN, with a = s cos(theta), b = s sin(theta).
    e0, n0 = east[0], north[0]
    de, dn = east - e0, north - n0
    design = numpy.zeros((2 * n, 4))
    design[:n, 0], design[:n, 1], design[:n, 2] = de, dn, 1.0
    design[n:, 0], design[n:, 1], design[n:, 3] = dn, -de, 1.0
    target = numpy.concatenate([x - e0, y - n0])
    (ca, sb, ox, oy), *_ = numpy.linalg.lstsq(design, target, rcond=None)
    left = target - design @ numpy.array([ca, sb, ox, oy])
    dx, dy = left[:n], left[n:]
    scale, rotate = math.hypot(ca, sb), math.degrees(math.atan2(sb, ca))

    surface = flags.get("altfitdefine", "TGO") == "surface"
    if surface:
        # Quadratic surface about the same point: Z' = h + A dN + B dE + C dN^2
        # + D dE^2 + E dN dE + F.
        heights = numpy.column_stack([dn, de, dn * dn, de * de, dn * de, numpy.ones(n)])
    else:
        # Inclined plane: Z' = h + base + kE dE + kN dN.
        heights = numpy.column_stack([numpy.ones(n), de, dn])
    terms, *_ = numpy.linalg.lstsq(heights, z - height, rcond=None)
    dz = z - height - heights @ terms

    lines = ["after:%.8f,%.8f,%.8f,%.8f,%.8f,%.8f" % (ox, oy, e0, n0, scale, rotate)]
    lines += ["deltax:%.6f,deltay:%.6f" % (u, v) for u, v in zip(dx, dy)]
    if surface:
        lines.append("after:" + ",".join("%.8f" % t for t in terms) + ",%.8f,%.8f" % (n0, e0))
        verticalparam = dict(zip("ABCDEF", terms.tolist()))
        verticalparam.update({"X0": n0, "Y0": e0, "verticaltype": "surface"})
    else:
        base, ke, kn = terms
        lines.append("after:%.8f,%.8f,%.8f,%.8f,%.8f" % (e0, n0, ke * 1e6, kn * 1e6, base))
        verticalparam = {"Startx": e0, "Starty": n0, "ppmE": ke * 1e6, "ppmN": kn * 1e6,
                         "altbase": base, "verticaltype": "TGO"}
    lines += ["deltaz:%.6f" % w for w in dz]
    print("\n".join(lines))

    records = [{"lon": p[0], "lat": p[1], "alt": p[2], "llaname": name,
                "X": q[0], "Y": q[1], "Z": q[2], "gaussname": local_name,
                "deltaX": u, "deltaY": v, "deltaZ": w}
               for name, p, local_name, q, u, v, w in zip(
                   names, lonlat.tolist(), local_names, local.tolist(), dx.tolist(), dy.tolist(),
                   dz.tolist())]
    document = {
        "records": records,
        "planeparam": {"Offsetx": ox, "Offsety": oy, "Startx": e0, "Starty": n0,
                       "Scale": scale, "Rotate": rotate, "planetype": "TGO"},
        "verticalparam": verticalparam,
        "ellipsoidparam": {"centralMeridianLongitude": float(flags.get(
            "centralMeridianLongitude", "117")), "Ellipsoid": flags.get("ellipsoid", "WGS84")},
    }
    write_safely(flags.get("output") or "peer-output.json",
                 json.dumps(document, separators=(",", ":")))


if __name__ == "__main__":
    main()
