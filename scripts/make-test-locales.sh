#!/usr/bin/env bash
# Makes the locales the tests run the programs in, where localedef and the
# locale sources (Debian's locales package, scripts/install-deps.sh --tests)
# are there: zh_CN.UTF-8 and zh_CN.GB18030 (Chinese messages in either
# character set) and de_DE.UTF-8 (a decimal comma). They go into DIR, not
# into the system's locales: a program finds them with LOCPATH=DIR. Needs no
# root. A locale already in DIR is kept; one that cannot be made is left out
# with a line that says so, and the tests that need it skip.
#
# Usage: scripts/make-test-locales.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
if ! command -v localedef >/dev/null 2>&1; then
  echo "no localedef here: no test locale is made, the tests that need one skip"
  exit 0
fi
for locale in zh_CN.UTF-8 zh_CN.GB18030 de_DE.UTF-8; do
  if [ -f "$dir/$locale/LC_CTYPE" ] && [ -f "$dir/$locale/LC_MESSAGES/SYS_LC_MESSAGES" ]; then
    echo "$locale: already made"
    continue
  fi
  source=${locale%%.*} charmap=${locale#*.}
  rm -rf "${dir:?}/$locale"
  # localedef warns about the sources' own details and may end with status 1
  # while writing a usable locale; what counts is the locale it leaves.
  localedef --no-archive -i "$source" -f "$charmap" "$dir/$locale" >"$dir/$locale.log" 2>&1 || true
  if [ -f "$dir/$locale/LC_CTYPE" ] && [ -f "$dir/$locale/LC_MESSAGES/SYS_LC_MESSAGES" ]; then
    echo "$locale: made"
  else
    rm -rf "${dir:?}/$locale"
    echo "$locale: cannot be made here ($(tail -n 1 "$dir/$locale.log")); the tests that need it skip"
  fi
done
