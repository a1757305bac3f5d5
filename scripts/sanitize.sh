#!/usr/bin/env bash
# Builds Quorvin and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in a build directory of their own and runs the
# whole test suite; any sanitizer report fails the run. The workbench page is
# left out (its WebAssembly is no sanitizer's, and the main build tests it):
# this build's quorvin-report is one without the page.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVIN_SANITIZE_BUILD_DIR:-$root/build-sanitize}
"$root/scripts/install-deps.sh" --tests
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVIN_BUILD_TESTS=ON -DQUORVIN_SANITIZE=address,undefined \
  -DQUORVIN_BUILD_WORKBENCH=OFF \
  -DQUORVIN_WERROR="${QUORVIN_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
