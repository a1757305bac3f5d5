#!/usr/bin/env bash
# Installs what is missing of what building and running need (not the test
# tools: scripts/install-deps.sh without --tests; that needs root, or sudo,
# and says what to run as root otherwise), builds the three programs,
# Quorvin, quorvin-report and quorvin-apply, in Release into build/, and runs
# Quorvin and quorvin-report on the sample calibration in examples/. The
# result document is written to output.json and the calibration report to
# report.html, both in the current directory. QUORVIN_JOBS sets how many
# compilers run at once (default: one per core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QUORVIN_JOBS:-$(nproc)}
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$jobs" --target Quorvin quorvin-report quorvin-apply >/dev/null
"$root/build/Quorvin" --flagfile="$root/examples/site-calibration.flags"
echo
echo "Result document: $(pwd)/output.json"
echo
"$root/build/quorvin-report" --flagfile="$root/examples/site-calibration.flags" \
  --report="$(pwd)/report.html"
echo
echo "Programs: $root/build/Quorvin, $root/build/quorvin-report, $root/build/quorvin-apply"
