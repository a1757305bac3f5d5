#!/usr/bin/env bash
# Renders a manual page with groff's man macros and every warning enabled;
# any warning or error fails, and so does a page that renders to nothing.
# The input goes through preconv (-k), which reads the page's coding tag, so
# a Chinese page (docs/man/zh_CN/) renders as man(1) shows it in a UTF-8
# locale. A Chinese page must have its sections under their Chinese names,
# give mandb a whatis line (lexgrog, where installed), and never show a blank
# that a line end between two Chinese characters or before a full-width
# punctuation mark leaves in the text.
# Usage: check-man-page.sh GROFF PAGE
set -euo pipefail
groff=$1 page=$2
export LC_ALL=C.UTF-8
warnings=$(timeout 60 "$groff" -k -man -ww -z -Tutf8 "$page" 2>&1) ||
  { echo "$warnings"; echo "$page: groff failed or did not finish in 60 s"; exit 1; }
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
text=$(timeout 60 "$groff" -k -man -Tutf8 -P-cbou "$page" 2>/dev/null)
case $page in
  */zh_CN/*) name="名称" status="退出状态" ;;
  *) name="NAME" status="EXIT STATUS" ;;
esac
grep -q "^$name\$" <<<"$text" || { echo "$page renders without a $name section"; exit 1; }
grep -q "^$status\$" <<<"$text" || { echo "$page renders without an $status section"; exit 1; }
case $page in
  */zh_CN/*)
    if command -v lexgrog >/dev/null; then
      lexgrog "$page" >/dev/null || { echo "$page: lexgrog finds no whatis line"; exit 1; }
    fi
    # A blank between two Chinese characters, before a closing or after an
    # opening full-width mark: a source line that ends inside Chinese text.
    cjk='\x{4E00}-\x{9FFF}'
    closing='，。、；：！？）」』”'
    opening='（「『“'
    stray=$(grep -nP "[$cjk] +[$cjk]| +[$closing]|[$opening] +|[$closing] +\S" <<<"$text" || true)
    if [ -n "$stray" ]; then
      echo "$page: a blank inside Chinese text:"
      echo "$stray"
      exit 1
    fi
    ;;
esac
echo "$page renders cleanly"
