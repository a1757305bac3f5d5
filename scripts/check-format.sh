#!/usr/bin/env bash
# The C++ sources follow .clang-format (Google's style, 100 columns).
#   scripts/check-format.sh         lists every file clang-format would change
#                                   (status 1), or says they all follow it
#   scripts/check-format.sh --fix   rewrites them in place
# Status 77 (skipped) where clang-format is not installed: it comes with the
# test package set of scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null 2>&1; then
  echo "SKIP: no $format on PATH (scripts/install-deps.sh --tests installs it)"
  exit 77
fi
mapfile -t files < <(find src tests bench fuzz tools examples \
  \( -name '*.cpp' -o -name '*.h' \) -not -path '*/corpus/*' -type f 2>/dev/null | LC_ALL=C sort)
if [ "${1:-}" = "--fix" ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
changed=()
for f in "${files[@]}"; do
  if ! "$format" --dry-run -Werror "$f" >/dev/null 2>&1; then changed+=("$f"); fi
done
if [ ${#changed[@]} -gt 0 ]; then
  printf '%s\n' "${changed[@]}"
  echo "${#changed[@]} of ${#files[@]} files do not follow .clang-format: scripts/check-format.sh --fix"
  exit 1
fi
echo "all ${#files[@]} files follow .clang-format"
