#!/usr/bin/env bash
# Checks a statically linked program's link and start-up:
#  - it is a position-independent executable (ASLR applies to it);
#  - it needs no shared library but libc, libm and the dynamic loader (METIS
#    is opened only by a sparse ordering, which no run makes), and carries no
#    run path;
#  - it imports neither the C++ unwinding interface (libgcc's is inside) nor
#    getpwuid_r (glog's lookup is answered inside) nor glibc's printf
#    extension registry (libquadmath's registrations are declined inside),
#    and holds no OpenMP runtime (CHOLMOD's regions run on a team of one);
#  - given a flag file and where strace works: run on it with USER unset and
#    in the C locale (which translates nothing and reads no locale files), it
#    opens nothing in /etc but the loader's cache, does not read the
#    machine's possible processors (libgomp did, before main), makes no
#    socket, opens no METIS, and every file it finds missing is one the run
#    is about to write.
#
# Usage: program-link-test.sh PROGRAM [FLAGFILE]
set -euo pipefail
program=$1 flagfile=${2:-}
name=$(basename "$program")
fail() { echo "FAIL: $name: $*"; exit 1; }

header=$(readelf -h "$program")
grep -qE 'Type:[[:space:]]+DYN' <<<"$header" || fail "not a position-independent executable: $header"
dynamic=$(readelf -d "$program")
grep -qE 'FLAGS_1.*PIE' <<<"$dynamic" || fail "no PIE flag in the dynamic section"
! grep -qE '\((RPATH|RUNPATH)\)' <<<"$dynamic" || fail "carries a run path: $(grep PATH <<<"$dynamic")"

while read -r library; do
  case "$library" in
    libc.so.6 | libm.so.6 | ld-linux*.so.*) ;;
    *) fail "needs the shared library $library" ;;
  esac
done < <(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic")

imports=$(nm -D --undefined-only "$program" | awk '{print $NF}' | sed 's/@.*//')
! grep -E '^_Unwind_' <<<"$imports" || fail "imports the unwinding interface"
! grep -qxF getpwuid_r <<<"$imports" || fail "imports getpwuid_r"
! grep -E '^register_printf_' <<<"$imports" || fail "imports printf's extension registry"
# libgomp's own functions, where the program keeps its symbol table.
! nm "$program" 2>/dev/null | grep -E ' [tT] (gomp_|GOMP_(single|barrier|loop))' ||
  fail "holds libgomp"

if [ -z "$flagfile" ]; then
  echo "$name: link checked"
  exit 0
fi
if ! command -v strace >/dev/null || ! strace -o /dev/null true 2>/dev/null; then
  echo "strace cannot run here; the start-up trace is not checked"
  echo "$name: link checked"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && env -u USER -u LANGUAGE -u LANG LC_ALL=C strace -f -qq -e trace=%file,%network -o "$work/trace" \
   "$program" --flagfile="$flagfile" >"$work/stdout") || fail "the run failed: $(tail -n 5 "$work/trace")"
written='"(output\.json|report\.html)"'
! grep -E 'socket\(|connect\(' "$work/trace" || fail "makes a network or socket call"
! grep -E 'libmetis' "$work/trace" || fail "opens METIS"
! grep -E '"/etc/' "$work/trace" | grep -vE '"/etc/ld\.so\.(cache|preload)"' ||
  fail "reads the configuration in /etc"
! grep -E '"/sys/devices/system/cpu/possible"' "$work/trace" ||
  fail "reads the machine's possible processors (an OpenMP runtime's start-up)"
! grep -E 'ENOENT' "$work/trace" | grep -vE "\"/etc/ld\.so\.preload\"|$written" ||
  fail "looks for files that do not exist"
echo "$name: link and start-up checked"
