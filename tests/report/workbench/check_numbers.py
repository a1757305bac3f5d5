#!/usr/bin/env python3
"""The number conversions and elementary functions of the workbench's
WebAssembly against the native build's (numbers_check.cpp): the texts of
doubles, the reading of decimals and hypot must agree bit for bit; the
agreement of sin, cos, tan and atan2 is measured and printed (correctly
rounded in the WebAssembly, glibc's all but rarely so).

usage: check_numbers.py NATIVE_NUMBERS_CHECK NODE WASM_NUMBERS_CHECK_JS
Exits 77 (skipped) when the WebAssembly or node is missing.
"""
import os
import shutil
import subprocess
import sys


def main():
    native, node, wasm = sys.argv[1:4]
    node = shutil.which(node)
    if not wasm or not os.path.exists(wasm) or node is None:
        print("SKIP: no WebAssembly build of the number checks (or no node)")
        return 77
    mine = subprocess.run([native], capture_output=True, text=True, check=True).stdout.splitlines()
    theirs = subprocess.run([node, wasm], capture_output=True, text=True, check=True).stdout.splitlines()
    if len(mine) != len(theirs):
        print("FAIL: %d lines natively, %d in WebAssembly" % (len(mine), len(theirs)))
        return 1
    exact = [(a, b) for a, b in zip(mine, theirs) if a.startswith("T")]
    differ = [(a, b) for a, b in exact if a != b]
    for a, b in differ[:10]:
        print("differs:\n  native %s\n  wasm   %s" % (a, b))
    measured = [(a.split()[1:], b.split()[1:]) for a, b in zip(mine, theirs) if a.startswith("M")]
    names = ["sin(latitude)", "cos(latitude)", "tan(latitude)", "sin(longitude)",
             "cos(longitude)", "atan2"]
    for k, name in enumerate(names):
        same = sum(1 for a, b in measured if a[k] == b[k])
        print("%-15s the same bits in %d of %d (%.3f %%)" % (name, same, len(measured),
                                                           100.0 * same / len(measured)))
    passed = 1 if not differ else 0
    print("%d exact lines, %d differ" % (len(exact), len(differ)))
    print("%d passed, %d failed" % (passed, 1 - passed))
    return 0 if not differ else 1


if __name__ == "__main__":
    sys.exit(main())
