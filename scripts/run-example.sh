#!/usr/bin/env bash
# Installs what is missing, builds Quorvin in Release and runs it on the
# sample calibration in examples/. The result document is written to
# output.json in the current directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target Quorvin >/dev/null
"$root/build/Quorvin" --flagfile="$root/examples/site-calibration.flags"
echo
echo "Result document: $(pwd)/output.json"
