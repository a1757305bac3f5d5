#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a bounded time (seconds per
# target, default 60) from the seed corpus in fuzz/corpus. A crash, a
# sanitizer report or a result document that does not parse fails the run;
# the input that did it is left in the build directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${QUORVIN_FUZZ_BUILD_DIR:-$root/build-fuzz}
"$root/scripts/install-deps.sh" --tests
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVIN_BUILD_FUZZERS=ON -DQUORVIN_SANITIZE=address,undefined \
  -DQUORVIN_WERROR="${QUORVIN_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_parse fuzz_document fuzz_run fuzz_report fuzz_flagfile \
  fuzz_calibrationfile fuzz_resultreader fuzz_pointfile fuzz_apply >/dev/null
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in parse document run report flagfile calibrationfile resultreader pointfile apply; do
  work="$build/corpus-$target"
  rm -rf "$work" && mkdir -p "$work"
  cp "$root/fuzz/corpus/$target"/* "$work"/
  echo "fuzz_$target: ${seconds}s"
  (cd "$build" && "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 \
      -rss_limit_mb=4096 -print_final_stats=1 "$work" 2>"$build/fuzz_$target.log") || {
    tail -n 60 "$build/fuzz_$target.log"
    exit 1
  }
  grep -E "stat::number_of_executed_units|stat::new_units_added" "$build/fuzz_$target.log" || true
done
