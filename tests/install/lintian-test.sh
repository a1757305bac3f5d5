#!/usr/bin/env bash
# Builds the Debian packages with `cpack -G DEB` into a fresh directory and
# runs lintian on both: any error or warning fails (lintian's information
# and pedantic tags are shown, not judged). Skips (status 77) where lintian
# is not installed (scripts/install-deps.sh --tests installs it).
#
# Usage: lintian-test.sh CPACK BUILD-DIR VERSION
set -euo pipefail
cpack=$1 build=$2 version=$3
lintian=$(command -v lintian || true)
if [ -z "$lintian" ]; then
  echo "lintian is not installed; skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/packages" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
arch=$(dpkg --print-architecture)
packages=("$work/packages/quorvin_${version}_$arch.deb" "$work/packages/quorvin-dev_${version}_$arch.deb")
for package in "${packages[@]}"; do
  [ -f "$package" ] || { echo "FAIL: no $package; cpack made: $(ls "$work/packages")"; exit 1; }
done

# Every tag, one a line ("E: quorvin: tag ..."); lintian's remark about
# running as root goes to standard error and is no tag.
status=0
"$lintian" --tag-display-limit 0 --display-info --no-cfg "${packages[@]}" >"$work/tags" 2>"$work/lintian.err" ||
  status=$?
cat "$work/tags"
if grep -E '^[EW]: ' "$work/tags" >/dev/null; then
  echo "FAIL: lintian reports errors or warnings"
  exit 1
fi
# Status 1 means tags were found at the failing levels, 2 that lintian could
# not run.
if [ "$status" -ne 0 ]; then
  cat "$work/lintian.err"
  echo "FAIL: lintian exited with $status"
  exit 1
fi
echo "lintian: no errors or warnings on $(basename "${packages[0]}") and $(basename "${packages[1]}")"
