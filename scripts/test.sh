#!/usr/bin/env bash
# Installs what is missing, builds Quorvin with its tests and benchmarks and
# runs every test through CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVIN_TEST_BUILD_DIR:-$root/build-tests}
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DQUORVIN_BUILD_TESTS=ON -DQUORVIN_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
