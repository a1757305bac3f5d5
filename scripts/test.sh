#!/usr/bin/env bash
# Installs what is missing (both sets of scripts/install-deps.sh), builds
# Quorvin with its tests and benchmarks and runs every test through CTest.
# QUORVIN_WERROR=ON in the environment makes compiler warnings errors (CI);
# QUORVIN_JOBS sets how many compilers and tests run at once (default: one
# per core); QUORVIN_TEST_BUILD_DIR the build directory (default build-tests).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVIN_TEST_BUILD_DIR:-$root/build-tests}
jobs=${QUORVIN_JOBS:-$(nproc)}
"$root/scripts/install-deps.sh" --tests
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DQUORVIN_BUILD_TESTS=ON -DQUORVIN_BUILD_BENCHMARKS=ON -DQUORVIN_WERROR="${QUORVIN_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
