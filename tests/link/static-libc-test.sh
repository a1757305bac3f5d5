#!/usr/bin/env bash
# Checks Quorvin linked with a static C library (QUORVIN_STATIC_LIBC):
#  - a static position-independent executable: no program interpreter, no
#    shared library needed, no symbol left for a loader to bind;
#  - in each test locale the build made (and the C locale), on the sample
#    and on a run whose result file cannot be written (the system error's
#    text in the locale's language), it prints, writes and exits exactly as
#    TWIN, the same objects linked with libc shared: standard output,
#    standard error, exit status and result document alike;
#  - where strace works: in those runs it opens no shared object at all, no
#    converter module of the C library among them.
#
# Usage: static-libc-test.sh PROGRAM TWIN FLAGFILE LOCALE-DIR
set -euo pipefail
program=$1 twin=$2 flagfile=$3 locales=$4
fail() { echo "FAIL: $*"; exit 1; }

readelf -lW "$program" | grep -q 'INTERP' && fail "has a program interpreter"
dynamic=$(readelf -d "$program")
grep -qE 'FLAGS_1.*PIE' <<<"$dynamic" || fail "no PIE flag in the dynamic section"
! grep -q '(NEEDED)' <<<"$dynamic" || fail "needs shared libraries: $(grep NEEDED <<<"$dynamic")"
undefined=$(nm -D --undefined-only "$program" 2>/dev/null | grep -v ' w ' || true)
[ -z "$undefined" ] || fail "leaves symbols to a loader: $undefined"

tracing=false
if command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; then tracing=true; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

chosen=(C)
for locale in zh_CN.GB18030 zh_CN.UTF-8 de_DE.UTF-8; do
  [ -f "$locales/$locale/LC_CTYPE" ] && chosen+=("$locale")
done
for locale in "${chosen[@]}"; do
  for output in output.json missing/output.json; do
    for which in static shared; do
      run=$work/$which
      rm -rf "$run" && mkdir "$run"
      binary=$program
      [ "$which" = shared ] && binary=$twin
      status=0
      (cd "$run" && env -u LANGUAGE -u LANG LOCPATH="$locales" LC_ALL="$locale" \
         "$binary" --flagfile="$flagfile" --output="$output" >"$run.stdout" 2>"$run.stderr") ||
        status=$?
      echo "$status" >"$run.status"
      [ -f "$run/output.json" ] && cp "$run/output.json" "$run.document"
    done
    for part in stdout stderr status; do
      cmp -s "$work/static.$part" "$work/shared.$part" ||
        fail "$locale, --output=$output: $part differs from the twin's:
$(diff "$work/static.$part" "$work/shared.$part" | head -n 8)"
    done
    if [ -f "$work/shared.document" ] || [ -f "$work/static.document" ]; then
      cmp "$work/static.document" "$work/shared.document" ||
        fail "$locale: the result document differs from the twin's"
    fi
    rm -f "$work"/*.document
    if $tracing; then
      (cd "$work" && env -u LANGUAGE -u LANG LOCPATH="$locales" LC_ALL="$locale" \
         strace -f -qq -e trace=%file -o "$work/trace" "$program" --flagfile="$flagfile" \
         --output="$output" >/dev/null 2>&1) || true
      ! grep -E '\.so(\.[0-9]+)*"' "$work/trace" ||
        fail "$locale, --output=$output: opens a shared object"
    fi
  done
done
echo "static Quorvin checked in ${chosen[*]} against its twin with libc shared"
