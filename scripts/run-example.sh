#!/usr/bin/env bash
# Installs what is missing of what building and running need (not the test
# tools: scripts/install-deps.sh without --tests), builds Quorvin and
# quorvin-report in Release and runs both on the sample calibration in
# examples/. The result document is written to output.json and the
# calibration report to report.html, both in the current directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target Quorvin quorvin-report >/dev/null
"$root/build/Quorvin" --flagfile="$root/examples/site-calibration.flags"
echo
echo "Result document: $(pwd)/output.json"
echo
"$root/build/quorvin-report" --flagfile="$root/examples/site-calibration.flags" \
  --report="$(pwd)/report.html"
