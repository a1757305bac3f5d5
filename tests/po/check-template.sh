#!/usr/bin/env bash
# The message template in the tree is the one xgettext writes from the
# sources now: every message the sources mark (Msg, MsgC, MsgN, Tr, N_) is in
# po/quorvin.pot, and none that they no longer hold. The header's creation
# date is not compared.
#
# Usage: check-template.sh XGETTEXT SOURCE_DIR
set -euo pipefail
xgettext=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$source/po/make-pot.sh" "$work/now.pot" "$xgettext"
strip() { grep -v '^"POT-Creation-Date: ' "$1"; }
if ! diff -u <(strip "$source/po/quorvin.pot") <(strip "$work/now.pot") >"$work/diff"; then
  echo "FAIL: po/quorvin.pot is not the template the sources give; run"
  echo "  cmake --build BUILD --target quorvin_pot"
  echo "and translate what it adds to each po/*.po (docs/i18n.md). The difference:"
  head -n 60 "$work/diff"
  exit 1
fi
echo "po/quorvin.pot holds every message of the sources, and no other"
