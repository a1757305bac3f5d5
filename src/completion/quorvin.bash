# bash completion for Quorvin, quorvin-report and quorvin-apply: flag names,
# the values of flags that take one of a few words, and file names for flags
# that name a file. Installed as share/bash-completion/completions/<program>
# (one copy per program, which bash-completion loads when the program's name
# is first completed); without bash-completion, source it from ~/.bashrc.
#
# The programs read flags as --name=value (gflags); a name's dashes may also
# be written as underscores (--geodetic-file is --geodetic_file). Completion
# offers the dashed names the documentation uses, each flag that needs a value
# with its '=' and no space after it.

# The flags of one program, one a word: NAME= for a flag with a value, NAME
# alone for one without (the help flags, --precision).
_quorvin_flags() {
  local calibration="GAUSSpoints= Lonlatpoints= planefitdefine= altfitdefine= ellipsoid=
    centralMeridianLongitude= centralOriginLatitude= surfaceheight= xoffset= yoffset="
  local library="flagfile= help helpfull helpshort version"
  local design="use= horizontal-model= height-model= pairing= geodetic-file= geodetic-columns=
    local-file= local-columns= local-unit= geoid= htol= vtol= max-scale-ppm= max-slope-ppm="
  case $1 in
    Quorvin)
      echo "$calibration output= $library" ;;
    quorvin-report)
      echo "$calibration output= $library $design report= crs= save= workbench language=" ;;
    quorvin-apply)
      echo "$calibration $library $design calibration= to= input= output= columns= decimals=
        precision outside= margin= threads= crs= export= name= flags-for= encoding=" ;;
  esac
}

# The values a flag takes, one a word, for flags that take one of a few
# words; "@file" for a flag that names any file, "@file:EXT" for one that
# names a file usually ending .EXT; nothing for a free value.
_quorvin_values() {
  local program=$1 flag=${2//_/-}
  case $flag in
    planefitdefine) echo "TGO" ;;
    altfitdefine) echo "TGO surface" ;;
    ellipsoid) echo "CGCS2000 XIAN80 BJ54 WGS84" ;;
    flagfile) echo "@file:flags" ;;
    output) echo "@file" ;;
  esac
  # The design flags, the same in the report and apply.
  case $program:$flag in
    Quorvin:*) ;;
    *:horizontal-model) echo "similarity rigid none" ;;
    *:height-model) echo "plane surface shift none" ;;
    *:pairing) echo "position name" ;;
    *:local-unit) echo "metre foot us-foot" ;;
    *:geodetic-file | *:local-file | *:geoid) echo "@file" ;;
  esac
  case $program:$flag in
    quorvin-report:report) echo "@file:html" ;;
    quorvin-report:save) echo "@file:json" ;;
    quorvin-report:language) echo "zh en" ;;
    quorvin-apply:calibration) echo "@file:json" ;;
    quorvin-apply:input) echo "@file" ;;
    quorvin-apply:to) echo "local geodetic" ;;
    quorvin-apply:export) echo "proj wkt geojson csv" ;;
    quorvin-apply:outside) echo "warn refuse" ;;
    quorvin-apply:decimals) echo "0 1 2 3 4 5 6 7 8 9 10 11 12 full" ;;
    quorvin-apply:encoding) echo "utf-8 utf-8-bom gb18030" ;;
  esac
}

# Fills COMPREPLY with the file names starting with $1: those ending .$2,
# and the directories, when any file ends so; any file otherwise.
_quorvin_files() {
  local prefix=$1 extension=$2 IFS=$'\n'
  local -a matching=()
  [[ -n $extension ]] && matching=($(compgen -f -X "!*.$extension" -- "$prefix"))
  if [[ ${#matching[@]} -gt 0 ]]; then
    COMPREPLY=("${matching[@]}" $(compgen -d -- "$prefix"))
  else
    COMPREPLY=($(compgen -f -- "$prefix"))
  fi
  compopt -o filenames 2>/dev/null
}

_quorvin() {
  local program=${1##*/}
  # The word being completed as typed, '=' included: the line up to the
  # cursor, from its last blank.
  local line=${COMP_LINE:0:COMP_POINT}
  local word=${line##*[[:blank:]]}
  COMPREPLY=()
  if [[ $word == -*=* ]]; then
    local name=${word%%=*} value=${word#*=}
    name=${name#-}
    name=${name#-}
    local values
    values=$(_quorvin_values "$program" "$name")
    case $values in
      @file*)
        local extension=
        [[ $values == @file:* ]] && extension=${values#@file:}
        _quorvin_files "$value" "$extension" ;;
      ?*)
        local IFS=$' \t\n'
        COMPREPLY=($(compgen -W "$values" -- "$value")) ;;
    esac
    # Where '=' breaks words (bash's default), bash replaces only what
    # follows it; otherwise the whole word.
    if [[ $COMP_WORDBREAKS != *=* ]]; then
      local i
      for i in "${!COMPREPLY[@]}"; do
        COMPREPLY[i]="${word%%=*}=${COMPREPLY[i]}"
      done
    fi
    return 0
  fi
  if [[ $word == -* ]]; then
    local flags flag
    flags=$(_quorvin_flags "$program")
    local -a words=()
    for flag in $flags; do words+=("--$flag"); done
    local IFS=$'\n'
    COMPREPLY=($(compgen -W "${words[*]}" -- "$word"))
    # A flag that takes a value is completed up to its '=', with no space.
    if [[ ${#COMPREPLY[@]} -gt 0 && ${COMPREPLY[*]} == *=* ]]; then
      compopt -o nospace 2>/dev/null
    fi
    return 0
  fi
  # The programs take no other arguments: offer the flags.
  local flags flag
  flags=$(_quorvin_flags "$program")
  local -a words=()
  for flag in $flags; do words+=("--$flag"); done
  COMPREPLY=("${words[@]}")
  compopt -o nospace 2>/dev/null
  return 0
}

complete -F _quorvin Quorvin quorvin-report quorvin-apply
