#!/usr/bin/env python3
"""Saves calibrations with quorvin-report and validates them against
docs/calibration.schema.json (Debian's python3-jsonschema).

usage: check_calibration_schema.py QUORVIN_REPORT EXAMPLES_DIR SCHEMA

Each saved file must be valid UTF-8 JSON, valid against the schema, and
agree with itself where the schema cannot say so (positions in order, pass
exactly when no gate failed, suspects among the fit points). The schema must
refuse files broken in ways a careless edit or writer would break them.
Exits 77 (skipped) when the jsonschema module is missing.
"""
import copy
import json
import math
import os
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    print("SKIP: python3-jsonschema is not installed (scripts/install-deps.sh installs it)")
    sys.exit(77)


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def save(binary, workdir, args, status):
    path = os.path.join(workdir, "calibration.json")
    if os.path.exists(path):
        os.remove(path)
    result = subprocess.run([binary, "--save=calibration.json"] + args, cwd=workdir,
                            capture_output=True)
    if result.returncode != status:
        fail(f"{args}: status {result.returncode}: {result.stderr!r}")
    with open(path, "rb") as f:
        raw = f.read()
    return json.loads(raw.decode("utf-8"))


def consistent(document, what):
    points = document["points"]
    if [p["position"] for p in points] != list(range(1, len(points) + 1)):
        fail(f"{what}: positions out of order")
    failed = any(g["verdict"] == "fail" for g in document["gates"])
    if document["pass"] == failed:
        fail(f"{what}: pass is {document['pass']} with a failed gate: {failed}")
    for key in ("horizontal", "height"):
        component = document[key]
        if component is None:
            if any(p[key] is not None for p in points):
                fail(f"{what}: points carry {key} without the component")
            continue
        fitted = [p for p in points if p[key]["role"] == "fit"]
        if component["fitPoints"] != len(fitted):
            fail(f"{what}: {key} fitPoints {component['fitPoints']} != {len(fitted)}")
        for s in component["suspects"]:
            if points[s - 1][key]["role"] != "fit" or not points[s - 1][key]["suspect"]:
                fail(f"{what}: {key} suspect {s} is not a fit point marked suspect")
        consistent_precision(component, f"{what}: {key}")


def consistent_precision(component, what):
    """The precision of a component: one entry per parameter, a symmetric
    correlation matrix with a unit diagonal, and the closed forms the shifts
    have about the fit points' centre, where the parameters are written: the
    similarity's, the rigid fit's and the plane's shift and the height shift
    are known to s0 / sqrt(n)."""
    precision = component["precision"]
    if precision is None:
        return
    n = len(precision["parameters"])
    if len(precision["units"]) != n or len(precision["correlation"]) != n:
        fail(f"{what}: precision entries of unequal length")
    for i, row in enumerate(precision["correlation"]):
        if len(row) != n or abs(row[i] - 1) > 1e-12:
            fail(f"{what}: correlation row {i + 1} {row}")
        for j in range(n):
            if abs(row[j] - precision["correlation"][j][i]) > 1e-12:
                fail(f"{what}: correlation not symmetric at {i + 1}, {j + 1}")
    sigma, s0 = precision["sigma"], component["s0"]
    if (sigma is None) != (s0 is None):
        fail(f"{what}: sigma {sigma} with s0 {s0}")
    if sigma is None:
        return
    if len(sigma) != n:
        fail(f"{what}: {len(sigma)} sigmas for {n} parameters")
    shifts = {"similarity": 2, "rigid": 2, "inclinedPlane": 1, "heightShift": 1}
    for k in range(shifts.get(component["model"], 0)):
        expected = s0 / math.sqrt(component["fitPoints"])
        if abs(sigma[k] - expected) > 1e-9 * expected:
            fail(f"{what}: sigma of {precision['parameters'][k]} {sigma[k]}, "
                 f"s0 / sqrt(n) {expected}")


def main():
    binary, examples, schema_path = (os.path.abspath(p) for p in sys.argv[1:4])
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)
    flagfile = f"--flagfile={os.path.join(examples, 'site-calibration.flags')}"

    with tempfile.TemporaryDirectory() as workdir:
        cases = [
            ("the example", [flagfile], 0),
            ("rigid and shift", [flagfile, "--horizontal-model=rigid", "--height-model=shift"], 3),
            # Eight points barely carry a surface's checks: they exceed 3 cm.
            ("surface", [flagfile, "--height-model=surface"], 3),
            ("uses", [flagfile, "--use=name2:horizontal,GP05:check,#8:none,GP03:height"], 0),
            ("suspects", [flagfile, "--vtol=0.01"], 3),
            ("horizontal only", [flagfile, "--height-model=none", "--max-scale-ppm=0.05"], 3),
            # Three points fix the plane: its s0, and so its sigmas, are not
            # determined; its correlations are.
            ("no redundancy",
             [flagfile, "--use=GP04:horizontal,GP05:horizontal,GP06:horizontal,"
                        "GP07:horizontal,GP08:horizontal", "--max-slope-ppm=400"], 0),
        ]
        # Over EGM96, where Debian's proj-data installed it.
        if os.path.exists("/usr/share/proj/egm96_15.gtx"):
            cases.append(("geoid", [flagfile, "--geoid=egm96_15.gtx"], 0))
            cases.append(("geoid, no height fit",
                          [flagfile, "--geoid=egm96_15.gtx", "--height-model=none"], 0))
        # Names that are not UTF-8 (GBK, and no encoding), and a point whose
        # height is not a number, left out of both fits.
        hostile = os.path.join(workdir, "hostile.flags")
        names = [b"a\"b", b"\xb5\xe3", b"c\\d", b"P4", b"P5", b"bad"]
        lonlat, gauss = [], []
        for i, name in enumerate(names):
            lon = 116.0 + 0.004 * (i % 3)
            lat = 39.0 + 0.003 * (i // 3)
            height = b"nan" if name == b"bad" else b"%.3f" % (10.0 + 0.001 * i)
            lonlat.append(b"%s,%.6f,%.6f,%s" % (name, lon, lat, height))
            gauss.append(b"%s,%.3f,%.3f,%.3f" % (name, 500000.0 + 346.6 * (i % 3),
                                                 4317000.0 + 333.0 * (i // 3), 20.0))
        with open(hostile, "wb") as f:
            f.write(b"--Lonlatpoints=" + b",".join(lonlat) + b"\n")
            f.write(b"--GAUSSpoints=" + b",".join(gauss) + b"\n")
            f.write(b"--planefitdefine=TGO\n--altfitdefine=TGO\n--htol=5\n"
                    b"--centralMeridianLongitude=117\n--ellipsoid=CGCS2000\n")
        cases.append(("hostile names", [f"--flagfile={hostile}", "--use=bad:none"], 0))

        documents = []
        for what, args, status in cases:
            document = save(binary, workdir, args, status)
            errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
            if errors:
                fail(f"{what}: {errors[0].message} at {list(errors[0].path)}")
            consistent(document, what)
            documents.append(document)
        hostile_document = documents[-1]
        # The GBK name reaches the file converted, as every name is mended to
        # UTF-8 before anything shows it.
        if hostile_document["points"][1]["geodetic"] != {
                "name": "\u70b9", "longitude": 116.004, "latitude": 39.0, "height": 10.001}:
            fail(f"the GBK name: {hostile_document['points'][1]['geodetic']}")
        if hostile_document["projection"]["epsg"] != [4509, 4548]:
            fail(f"EPSG codes {hostile_document['projection']['epsg']}")

        exact = documents[6]["height"]
        if exact["degreesOfFreedom"] != 0 or exact["precision"]["sigma"] is not None:
            fail(f"no redundancy: {exact['degreesOfFreedom']} degrees of freedom, "
                 f"precision {exact['precision']}")

        # The schema refuses broken files.
        base = documents[1]  # rigid and shift
        def broken(change):
            document = copy.deepcopy(base)
            change(document)
            return document
        refused = {
            "no format": broken(lambda d: d.pop("format")),
            "another version": broken(lambda d: d.update(formatVersion=4)),
            "version 1 with a unit": broken(
                lambda d: (d.update(formatVersion=1), d.pop("geoid"),
                           d["horizontal"].pop("precision"), d["height"].pop("precision"))),
            "version 3 without a unit": broken(lambda d: d.pop("localUnit")),
            "version 3 without the precision": broken(lambda d: d["height"].pop("precision")),
            "version 2 with the precision": broken(
                lambda d: (d.update(formatVersion=2), d.pop("geoid"))),
            "a negative sigma": broken(
                lambda d: d["height"]["precision"].update(sigma=[-0.001])),
            "a correlation beyond 1": broken(
                lambda d: d["horizontal"]["precision"]["correlation"][0].__setitem__(1, 1.5)),
            "the precision of another model": broken(
                lambda d: d["height"]["precision"].update(parameters=["altbase"])),
            "version 3 without a geoid member": broken(lambda d: d.pop("geoid")),
            "version 2 with a geoid member": broken(
                lambda d: (d.update(formatVersion=2), d["horizontal"].pop("precision"),
                           d["height"].pop("precision"))),
            "version 2 with a point's geoid": broken(
                lambda d: (d.update(formatVersion=2), d.pop("geoid"),
                           d["horizontal"].pop("precision"), d["height"].pop("precision"),
                           d["points"][0].update(geoid={"undulation": 1.5}))),
            "a geoid without its checksum": broken(lambda d: d.update(
                geoid={"grid": "egm96_15.gtx", "bytes": 1, "heightWithoutGeoid": None})),
            "a geoid checksum in capitals": broken(lambda d: d.update(
                geoid={"grid": "egm96_15.gtx", "sha256": "A" * 64, "bytes": 1,
                       "heightWithoutGeoid": None})),
            "a rigid fit with a scale": broken(
                lambda d: d["horizontal"]["parameters"].update(Scale=1.1)),
            "an unknown model": broken(lambda d: d["height"].update(model="tilt")),
            "plane parameters for the shift": broken(
                lambda d: d["height"].update(parameters={"ppmE": 1})),
            "an unknown role": broken(
                lambda d: d["points"][0]["horizontal"].update(role="spare")),
            "an unused point with a check": broken(lambda d: d["points"][0]["height"].update(
                role="unused", check=0.1)),
            "a horizontal residual as a number": broken(
                lambda d: d["points"][0]["horizontal"].update(residual=0.1)),
            "an unknown member": broken(lambda d: d["points"][0].update(colour="red")),
            "a gate without a verdict": broken(lambda d: d["gates"][0].pop("verdict")),
            "a latitude beyond 90": broken(
                lambda d: d["points"][0]["geodetic"].update(latitude=91.0)),
            "a bad hex name": broken(lambda d: d["points"][0]["local"].update(nameHex="xyz")),
        }
        for what, document in refused.items():
            if validator.is_valid(document):
                fail(f"the schema accepts {what}")
        # The older layouts stay valid: version 2 without the geoid and the
        # precision, version 1 without the unit either.
        def older(document, version):
            document = copy.deepcopy(document)
            document["formatVersion"] = version
            document.pop("geoid")
            for key in ("horizontal", "height"):
                if document[key] is not None:
                    document[key].pop("precision")
            for point in document["points"]:
                point.pop("geoid", None)
            if version == 1:
                document.pop("localUnit")
            return document
        for what, document in zip([c[0] for c in cases], documents):
            for version in (1, 2):
                errors = list(validator.iter_errors(older(document, version)))
                if errors:
                    fail(f"{what} as version {version}: {errors[0].message}")
    print(f"{len(cases)} saved calibrations valid; {len(refused)} broken ones refused")


if __name__ == "__main__":
    main()
