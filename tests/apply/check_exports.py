#!/usr/bin/env python3
"""quorvin-apply's exports read by independent readers.

Usage: check_exports.py geojson|pyproj|gdal QUORVIN QUORVIN-APPLY SOURCE-DIR

geojson: the sample's control points exported as GeoJSON (with the
inclined plane and with the quadratic surface) validate against
tests/apply/geojson-control-points.schema.json with python3-jsonschema, and
pass the strict checks of RFC 7946 the schema cannot make: strict JSON (no
NaN, UTF-8), no foreign "crs", at least 9 decimals in every coordinate as
written, every point where the result document has it to 0.1 mm, and the
residuals the document's.

pyproj: the sample's WKT CRS, read by pyproj, is a derived projected CRS
with easting and northing axes, and pyproj's transformation to it from
CGCS2000 gives quorvin-apply's eastings and northings; the exported
pipeline, run by pyproj, gives them and the heights. Within 0.141 mm, the
series' northing error at 40 degrees latitude in docs/accuracy.md (the
sample lies at 39 degrees, where it is 0.124 mm).

gdal: the sample's GeoJSON on each datum read by GDAL (ogrinfo, ogr2ogr of
Debian's gdal-bin): on CGCS2000 and WGS 84 a plain RFC 7946 layer (WGS 84),
on Beijing 1954 and Xian 1980 a layer on that geodetic CRS, whose points,
brought to that CRS, are where the calibration has them (0.000 m).

geojson and pyproj need Debian's Python modules (python3-jsonschema,
python3-pyproj): when this interpreter lacks them the script runs again
under /usr/bin/python3, and ends with status 77 (a skip) when that lacks
them too; gdal needs ogrinfo and ogr2ogr on the PATH, and skips without.
"""

import json
import math
import os
import re
import subprocess
import sys
import tempfile

MODULES = {"geojson": "jsonschema", "pyproj": "pyproj", "gdal": None}
SYSTEM_PYTHON = "/usr/bin/python3"


def need(module):
    try:
        __import__(module)
        return
    except ImportError:
        pass
    if os.path.exists(SYSTEM_PYTHON) and os.path.realpath(sys.executable) != os.path.realpath(
            SYSTEM_PYTHON) and not os.environ.get("QUORVIN_CHECK_EXPORTS_RERUN"):
        os.environ["QUORVIN_CHECK_EXPORTS_RERUN"] = "1"
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)
    print("Python module %s is not installed (skipped)" % module)
    sys.exit(77)


def run(args, cwd):
    r = subprocess.run(args, cwd=cwd, capture_output=True)
    if r.returncode != 0:
        raise SystemExit("%s failed with %d: %s" % (" ".join(args), r.returncode,
                                                    r.stderr.decode("utf-8", "replace")))
    return r.stdout, r.stderr


def reject_constant(name):
    raise ValueError("non-standard JSON number %s" % name)


def records_of(path):
    with open(path) as f:
        return json.load(f)["records"]


def check_geojson(quorvin, apply, source, work):
    import jsonschema
    with open(os.path.join(source, "tests", "apply", "geojson-control-points.schema.json")) as f:
        schema = json.load(f)
    jsonschema.Draft7Validator.check_schema(schema)
    flags = os.path.join(source, "examples", "site-calibration.flags")
    for height in ("TGO", "surface"):
        document = os.path.join(work, "site-%s.json" % height)
        run([quorvin, "--flagfile=" + flags, "--altfitdefine=" + height, "--output=" + document],
            work)
        raw, _ = run([apply, "--calibration=" + document, "--export=geojson"], work)
        text = raw.decode("utf-8")  # strict: RFC 7946 and RFC 8259 are UTF-8
        data = json.loads(text, parse_constant=reject_constant)
        jsonschema.validate(data, schema, cls=jsonschema.Draft7Validator)
        assert data["name"] == "site-%s" % height, data["name"]

        # Every coordinate as written has at least 9 decimals.
        coordinates = re.findall(r'"coordinates":\[([^\]]*)\]', text)
        assert len(coordinates) == len(data["features"]), coordinates
        for group in coordinates:
            for number in group.split(","):
                decimals = len(number.split(".")[1]) if "." in number else 0
                assert decimals >= 9, "too few decimals: %s" % group

        records = records_of(document)
        assert len(records) == len(data["features"])
        for record, feature in zip(records, data["features"]):
            lon, lat, h = feature["geometry"]["coordinates"]
            metres = 6378137 * math.pi / 180
            assert abs(lat - record["lat"]) * metres <= 1e-4, (record, lat)
            assert abs(lon - record["lon"]) * metres * math.cos(math.radians(lat)) <= 1e-4
            assert abs(h - record["alt"]) <= 1e-4
            p = feature["properties"]
            assert p["name"] == record["llaname"] and p["local_name"] == record["gaussname"]
            assert (p["easting"], p["northing"], p["height"]) == (record["X"], record["Y"],
                                                                 record["Z"])
            assert abs(p["residual_east"] - record["deltaX"]) <= 1e-9
            assert abs(p["residual_north"] - record["deltaY"]) <= 1e-9
            assert abs(p["residual_height"] - record["deltaZ"]) <= 1e-9
            assert abs(p["residual_horizontal"] - math.hypot(record["deltaX"],
                                                             record["deltaY"])) <= 1e-9
            # A check residual is at least as large as the residual, for a
            # least-squares fit: leaving the point out cannot bring the fit
            # closer to it.
            assert p["check_horizontal"] >= p["residual_horizontal"] - 1e-12
            assert abs(p["check_height"]) >= abs(p["residual_height"]) - 1e-12
            assert p["use"] == "horizontal and height"
        assert "crs" not in data
        print("geojson (%s): %d features valid" % (height, len(records)))
    return 0


def check_pyproj(quorvin, apply, source, work):
    import pyproj
    flags = os.path.join(source, "examples", "site-calibration.flags")
    document = os.path.join(work, "site.json")
    run([quorvin, "--flagfile=" + flags, "--output=" + document], work)
    wkt, _ = run([apply, "--calibration=" + document, "--export=wkt", "--name=Sample site"], work)
    pipeline, _ = run([apply, "--calibration=" + document, "--export=proj"], work)
    crs = pyproj.CRS.from_wkt(wkt.decode("utf-8"))
    assert crs.name == "Sample site", crs.name
    assert crs.is_derived
    assert [a.direction for a in crs.axis_info] == ["east", "north"], crs.axis_info
    records = records_of(document)
    points = os.path.join(work, "points.csv")
    with open(points, "w") as f:
        for r in records:
            f.write("%s,%r,%r,%r\n" % (r["llaname"], r["lon"], r["lat"], r["alt"]))
    out, _ = run([apply, "--calibration=" + document, "--input=" + points, "--decimals=full"],
                 work)
    ours = [[float(v) for v in line.split(",")[1:4]] for line in out.decode().splitlines()]
    to_site = pyproj.Transformer.from_crs("EPSG:4490", crs, always_xy=True)
    through = pyproj.Transformer.from_pipeline(pipeline.decode().strip())
    tolerance = 0.141e-3
    worst = [0.0, 0.0, 0.0]
    for r, (E, N, H) in zip(records, ours):
        x, y = to_site.transform(r["lon"], r["lat"])
        assert math.hypot(x - E, y - N) <= tolerance, (r["llaname"], x - E, y - N)
        px, py, pz = through.transform(r["lon"], r["lat"], r["alt"])
        assert math.hypot(px - E, py - N) <= tolerance, (r["llaname"], px - E, py - N)
        assert abs(pz - H) <= 1e-8, (r["llaname"], pz - H)
        worst = [max(worst[0], abs(x - E)), max(worst[1], abs(y - N)), max(worst[2], abs(pz - H))]
    print("pyproj %s: WKT and pipeline within %.3f mm easting, %.3f mm northing, %.6f mm height"
          % (pyproj.__version__, worst[0] * 1e3, worst[1] * 1e3, worst[2] * 1e3))
    return 0


def check_gdal(quorvin, apply, source, work):
    import shutil
    if not shutil.which("ogrinfo") or not shutil.which("ogr2ogr"):
        print("GDAL's ogrinfo and ogr2ogr are not installed (gdal-bin; skipped)")
        return 77
    with open(os.path.join(source, "examples", "site-calibration.flags")) as f:
        flags = f.read()
    expected = {"CGCS2000": ("WGS 84", 4326), "WGS84": ("WGS 84", 4326),
                "BJ54": ("Beijing 1954", 4214), "XIAN80": ("Xian 1980", 4610)}
    for ellipsoid, (name, code) in expected.items():
        flagfile = os.path.join(work, ellipsoid + ".flags")
        with open(flagfile, "w") as f:
            f.write(flags.replace("--ellipsoid=CGCS2000", "--ellipsoid=" + ellipsoid))
        document = os.path.join(work, ellipsoid + ".json")
        run([quorvin, "--flagfile=" + flagfile, "--output=" + document], work)
        text, _ = run([apply, "--calibration=" + document, "--export=geojson"], work)
        layer = os.path.join(work, ellipsoid + ".geojson")
        with open(layer, "wb") as f:
            f.write(text)
        info, _ = run(["ogrinfo", "-so", "-al", layer], work)
        info = info.decode()
        # GDAL reads the 3D coordinates on the 3D CRS of WGS 84 (EPSG:4979).
        ids = [code] + ([4979] if code == 4326 else [])
        assert 'GEOGCRS["%s"' % name in info and any(
            'ID["EPSG",%d]' % i in info for i in ids), info[:400]
        out, _ = run(["ogr2ogr", "-f", "CSV", "/vsistdout/", layer, "-lco", "GEOMETRY=AS_XY",
                      "-t_srs", "EPSG:%d" % code], work)
        rows = out.decode().splitlines()[1:]
        records = records_of(document)
        assert len(rows) == len(records), rows
        worst = 0.0
        for row, record in zip(rows, records):
            x, y = (float(v) for v in row.split(",")[:2])
            metres = 6378137 * math.pi / 180
            worst = max(worst, abs(y - record["lat"]) * metres,
                        abs(x - record["lon"]) * metres * math.cos(math.radians(y)))
        assert worst <= 1e-4, (ellipsoid, worst)
        print("gdal (%s): %d points on %s (EPSG:%d), %.3f m from the calibration's"
              % (ellipsoid, len(rows), name, code, worst))
    return 0


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in MODULES:
        raise SystemExit(__doc__)
    kind, quorvin, apply, source = sys.argv[1:]
    if MODULES[kind]:
        need(MODULES[kind])
    with tempfile.TemporaryDirectory() as work:
        check = {"geojson": check_geojson, "pyproj": check_pyproj, "gdal": check_gdal}[kind]
        return check(os.path.abspath(quorvin), os.path.abspath(apply), source, work)


if __name__ == "__main__":
    sys.exit(main())
