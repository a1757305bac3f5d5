#!/usr/bin/env bash
# Writes the message template (the .pot) of the programs' messages from the
# sources, with xgettext: every format given to Msg, MsgC, MsgN, Tr and N_
# (src/text/Translate.h), with the files that hold it (no line numbers, so
# that the template changes only when a message does).
#
#   po/make-pot.sh OUTPUT [XGETTEXT]
#
# Run from anywhere; the sources are those of the tree this script is in.
# The build's target quorvin_pot writes po/quorvin.pot with it, and the test
# message_template_is_current compares that file with what it writes now.
set -euo pipefail
output=$(realpath -m "$1")
xgettext=${2:-xgettext}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t sources < <(find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort)
keywords=(--keyword= --keyword=Msg --keyword=MsgC:1c,2 --keyword=MsgN:1,2 --keyword=Tr
          --keyword=N_)
# None of the formats is printf's: a "%" in one is a percent sign.
flags=(--flag=Msg:1:no-c-format --flag=MsgC:2:no-c-format --flag=MsgN:1:no-c-format
       --flag=MsgN:2:no-c-format --flag=Tr:1:no-c-format --flag=N_:1:no-c-format)
"$xgettext" --language=C++ --from-code=UTF-8 "${keywords[@]}" "${flags[@]}" \
  --add-location=file --package-name=quorvin --msgid-bugs-address=quorvin@example.org \
  --copyright-holder="Quorvin developers" --add-comments=TRANSLATORS: \
  --output="$output" "${sources[@]}"
