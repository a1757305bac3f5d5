#!/usr/bin/env bash
# The bash completion as `cmake --install` puts it: installed into a fresh
# prefix under share/bash-completion/completions/ for each program, it is
# sourced in bash and asked for completions as bash asks (COMP_LINE up to
# the cursor, with and without '=' among COMP_WORDBREAKS); where
# bash-completion is installed, its loader finds the file by the program's
# name. The flags it offers are exactly each built program's own (those its
# --helpxml lists from its main source file) and gflags' help, version and
# flagfile flags.
#
# Usage: completion-test.sh CMAKE BUILD-DIR QUORVIN REPORT APPLY
set -euo pipefail
cmake=$1 build=$2
declare -A binary=([Quorvin]=$3 [quorvin-report]=$4 [quorvin-apply]=$5)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$cmake" --install "$build" --prefix "$work/prefix" --component runtime >"$work/install.log" ||
  { cat "$work/install.log"; exit 1; }
completions=$work/prefix/share/bash-completion/completions
for program in Quorvin quorvin-report quorvin-apply; do
  [ -f "$completions/$program" ] || fail "no $completions/$program"
done

# A folder to complete file names in.
mkdir -p "$work/site/field notes" "$work/site/archive"
touch "$work/site/site.flags" "$work/site/other.flags" "$work/site/geodetic.csv" \
      "$work/site/local.csv" "$work/site/site-calibration.json" "$work/site/readme.txt"

# The completions of one line (the cursor at its end) for one program, in a
# fresh bash that sourced the installed file; sorted, one a line, then the
# options compopt set.
complete_line() {
  local program=$1 line=$2 breaks=${3:-default}
  (cd "$work/site" && bash --norc --noprofile -c '
    source "$1"
    [ "$2" = default ] || COMP_WORDBREAKS=${COMP_WORDBREAKS//=/}
    COMP_LINE=$3 COMP_POINT=${#3}
    read -ra COMP_WORDS <<<"$3"
    [[ $3 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    function=$(complete -p "$4" | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
    "$function" "$4" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort
  ' bash "$completions/$program" "$breaks" "$line" "$program") 2>&1
}

expect() {
  local program=$1 line=$2 expected=$3 breaks=${4:-default}
  local got
  got=$(complete_line "$program" "$line" "$breaks")
  [ "$got" = "$expected" ] ||
    fail "$program: \"$line\" (word breaks: $breaks) completes to [${got//$'\n'/ }], not [${expected//$'\n'/ }]"
}

# Flag names, with '=' where a value follows.
expect quorvin-apply "quorvin-apply --ex" "--export="
expect quorvin-apply "quorvin-apply --to" "--to="
expect quorvin-report "quorvin-report --hei" "--height-model="
expect quorvin-report "quorvin-report --max" $'--max-scale-ppm=\n--max-slope-ppm='
expect Quorvin "Quorvin --central" $'--centralMeridianLongitude=\n--centralOriginLatitude='
expect Quorvin "Quorvin --helps" "--helpshort"
expect Quorvin "Quorvin --vers" "--version"
# Enumerated values.
expect quorvin-apply "quorvin-apply --to=" $'geodetic\nlocal'
expect quorvin-apply "quorvin-apply --to=g" "geodetic"
expect quorvin-apply "quorvin-apply --export=" $'csv\ngeojson\nproj\nwkt'
expect quorvin-apply "quorvin-apply --export=g" "geojson"
expect quorvin-apply "quorvin-apply --outside=" $'refuse\nwarn'
expect quorvin-report "quorvin-report --horizontal-model=" $'none\nrigid\nsimilarity'
expect quorvin-report "quorvin-report --height-model=s" $'shift\nsurface'
expect quorvin-report "quorvin-report --pairing=" $'name\nposition'
expect quorvin-report "quorvin-report --height_model=p" "plane"
expect Quorvin "Quorvin --altfitdefine=" $'TGO\nsurface'
expect Quorvin "Quorvin --ellipsoid=" $'BJ54\nCGCS2000\nWGS84\nXIAN80'
expect quorvin-apply "quorvin-apply --ellipsoid=X" "XIAN80"
# Without '=' among the word breaks bash replaces the whole word.
expect quorvin-apply "quorvin-apply --to=l" "--to=local" nobreak
expect quorvin-report "quorvin-report --pairing=n" "--pairing=name" nobreak
# File names: flag files and calibration files first where there are any.
expect Quorvin "Quorvin --flagfile=" $'archive\nfield notes\nother.flags\nsite.flags'
expect Quorvin "Quorvin --flagfile=s" "site.flags"
expect quorvin-apply "quorvin-apply --calibration=" $'archive\nfield notes\nsite-calibration.json'
expect quorvin-apply "quorvin-apply --input=g" "geodetic.csv"
expect quorvin-report "quorvin-report --local-file=l" "local.csv"
expect quorvin-report "quorvin-report --geodetic-file=f" "field notes"
expect quorvin-report "quorvin-report --report=r" "readme.txt"
# A free value has no completion.
expect quorvin-report "quorvin-report --htol=" ""

# The flags offered are each program's own and gflags' few.
for program in Quorvin quorvin-report quorvin-apply; do
  offered=$(complete_line "$program" "$program --" | sed 's/^--//; s/=$//; s/-/_/g' | LC_ALL=C sort)
  # (gflags ends its help listings with status 1.)
  defined=$({ "${binary[$program]}" --helpxml || true; } |
    LC_ALL=C sed -n "s|.*<file>[^<]*/$program\.cpp</file><name>\([^<]*\)</name>.*|\1|p")
  expected=$(printf '%s\n' $defined flagfile help helpfull helpshort version | LC_ALL=C sort)
  [ "$offered" = "$expected" ] ||
    fail "$program: the completion's flags differ from the program's (add or remove them in src/completion/quorvin.bash):
$(diff <(echo "$expected") <(echo "$offered") | sed -n 's/^< /  missing --/p; s/^> /  extra --/p')"
done

# bash-completion's loader finds the installed file by the program's name.
loader=/usr/share/bash-completion/bash_completion
if [ -f "$loader" ]; then
  for program in Quorvin quorvin-report quorvin-apply; do
    got=$(XDG_DATA_DIRS="$work/prefix/share" bash --norc --noprofile -c '
      source "$1" >/dev/null 2>&1
      __load_completion "$2" && complete -p "$2"' bash "$loader" "$program" 2>&1) || true
    [[ $got == *"-F _quorvin"* ]] ||
      fail "bash-completion does not load the completion of $program: $got"
  done
else
  echo "bash-completion is not installed: its loader is not tried"
fi

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "completion: flags, values and file names of the three programs as installed"
