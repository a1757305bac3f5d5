#!/usr/bin/env bash
# Renders a manual page with groff's man macros and every warning enabled;
# any warning or error fails, and so does a page that renders to nothing.
# Usage: check-man-page.sh GROFF PAGE
set -euo pipefail
groff=$1 page=$2
warnings=$("$groff" -man -ww -z -Tutf8 "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
text=$("$groff" -man -Tutf8 -P-cbou "$page" 2>/dev/null)
grep -q "NAME" <<<"$text" || { echo "$page renders without a NAME section"; exit 1; }
grep -q "EXIT STATUS" <<<"$text" || { echo "$page renders without an EXIT STATUS section"; exit 1; }
echo "$page renders cleanly"
