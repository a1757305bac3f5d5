#!/usr/bin/env bash
# Installs the build tree into a fresh prefix with `cmake --install`, builds
# the small consumer project against it through find_package(Quorvin) and
# runs it: the installed headers, libraries and CMake package are enough to
# build and run a program on Quorvin's libraries. The installed programs
# find the installed Chinese catalogue (share/locale, from bin/../share/locale).
#
# Usage: consumer-test.sh CMAKE BUILD-DIR CONSUMER-SOURCE CXX-COMPILER BUILT-REPORT FLAGFILE
set -euo pipefail
unset QUORVIN_LOCALEDIR
cmake=$1 build=$2 source=$3 cxx=$4 builtReport=$5 flagfile=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" ||
  { cat "$work/install.log"; exit 1; }
"$cmake" -S "$source" -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
"$cmake" --build "$work/build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }

# The package was found in the fresh prefix, nowhere else.
grep -qxF "Quorvin_DIR:PATH=$work/prefix/lib/cmake/Quorvin" "$work/build/CMakeCache.txt" ||
  { echo "find_package(Quorvin) did not use $work/prefix"; grep Quorvin_DIR "$work/build/CMakeCache.txt"; exit 1; }

"$work/build/quorvin_consumer" "$work/result.json" >"$work/stdout"

# Grid points: on the central meridian the easting is the false easting
# exactly; the northings and the third point are the exact transverse
# Mercator's to the millimetre.
cat >"$work/expected" <<'TEXT'
Quorvin 0.0.8
3 points
M0 500000.000 0.000 5.500
M1 500000.000 55287.152 6.500
P2 596488.748 3320534.436 -7.250
{"centralMeridianLongitude":117.000000,"centralOriginLatitude":0.000000,"Eastoffset":500000.000000,"Northoffset":0.000000,"Ellipsoid":"CGCS2000","Projectalt":0.000000}
status 0
TEXT
diff -u "$work/expected" "$work/stdout"

printf '%s' '{"records":[{"lon":115.93063518,"lat":39.00590114,"alt":-3.227,"llaname":"name1","X":0.0,"Y":0.0,"Z":0.0,"gaussname":""}],"ellipsoidparam":{"centralMeridianLongitude":117.000000,"centralOriginLatitude":0.000000,"Eastoffset":500000.000000,"Northoffset":0.000000,"Ellipsoid":"WGS84","Projectalt":0.000000}}' >"$work/expected.json"
cmp "$work/expected.json" "$work/result.json"
# The installed catalogue is the build's, and the installed quorvin-report
# writes its Chinese page from it, as the built one does.
cmp "$build/locale/zh_CN/LC_MESSAGES/quorvin.mo" "$work/prefix/share/locale/zh_CN/LC_MESSAGES/quorvin.mo"
mkdir "$work/installed-zh" "$work/built-zh"
(cd "$work/installed-zh" &&
   "$work/prefix/bin/quorvin-report" --flagfile="$flagfile" --language=zh >/dev/null 2>"$work/installed-zh.err")
[ ! -s "$work/installed-zh.err" ] || { cat "$work/installed-zh.err"; exit 1; }
(cd "$work/built-zh" &&
   "$builtReport" --flagfile="$flagfile" --language=zh >/dev/null 2>&1)
cmp "$work/built-zh/report.html" "$work/installed-zh/report.html"
grep -q 'lang="zh-CN"' "$work/installed-zh/report.html" ||
  { echo "the installed quorvin-report's page is not Chinese"; exit 1; }
echo "consumer built on the installed package and ran as expected"
