"""What the benchmark scripts of bench/ share: where the tree and its sample
are, the C++ compiler that builds their small static helpers, the copies
the programs are timed as, the Python that has the modules a peer needs,
and a flag file read as Quorvin's flags.

Each script still does its own timing: whole_run.py and one_point.py
through run_timer, apply_vs_cct.py through GNU time, apply_precision.py
around the run alone, workbench_in_chromium.py in the page; none of that
moves here, so that no script measures anything else than before.
"""

import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))  # bench/
ROOT = os.path.dirname(HERE)                         # the source tree
SAMPLE_FLAGS = os.path.join(ROOT, "examples", "site-calibration.flags")


def compiler():
    """The C++ compiler: $CXX, else c++, else g++; None when there is none."""
    return os.environ.get("CXX") or shutil.which("c++") or shutil.which("g++")


def compile_static(workdir, name):
    """Compiles bench/NAME.cpp with -O2 -static into workdir/NAME and gives
    its path; exits with the compiler's message when it cannot."""
    cxx = compiler()
    if not cxx:
        sys.exit("no C++ compiler (install build-essential)")
    out = os.path.join(workdir, name)
    command = [cxx, "-O2", "-static", "-o", out, os.path.join(HERE, name + ".cpp")]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("%s failed:\n%s" % (" ".join(command), done.stderr))
    return out


def copy_of(program, folder, name):
    """The path of a copy of program named name in folder (made if need be),
    as an install puts it: a program is timed as such a copy (a freshly
    linked file takes more page faults, see whole_run.py's installed)."""
    os.makedirs(folder, exist_ok=True)
    copy = os.path.join(folder, name)
    shutil.copy2(program, copy)
    return copy


def python_with(modules):
    """A Python interpreter that imports every module in modules, or None:
    Debian's (where python3-pyproj installs), then this one."""
    for candidate in ("/usr/bin/python3", sys.executable):
        if candidate and os.path.exists(candidate):
            probe = subprocess.run([candidate, "-c", "import " + ", ".join(modules)],
                                   capture_output=True)
            if probe.returncode == 0:
                return candidate
    return None


def read_flags(path):
    """The --name=value lines of a flag file as {name: value} (the last of a
    repeated name wins, as with gflags); other lines are left out."""
    flags = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if line.startswith("--") and "=" in line:
                name, value = line[2:].split("=", 1)
                flags[name] = value
    return flags
