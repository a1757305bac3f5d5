#!/usr/bin/env bash
# Builds the Debian packages with `cpack -G DEB` into a fresh directory,
# checks their control fields and contents, unpacks the program's package
# into a temporary root with `dpkg -x` and runs the unpacked program on the
# sample calibration: its standard output and result document must equal
# those of the program in the build tree.
#
# The report program is checked the same way.
#
# And the apply program: the unpacked one converts the sample's control
# points as the built one does.
#
# Both packages carry the copyright file and the changelog the build made,
# and the program's package the compressed manual pages, English and Chinese
# (each the source's page to the byte), the Chinese README and glossary, and
# the bash completion of the three programs, and the Chinese message
# catalogue (the build's), which the unpacked programs find beside them in
# usr/share/locale: the Chinese report page, and, where the test locales
# were made (scripts/make-test-locales.sh: LOCALES-DIR), Chinese messages,
# as the built programs give them.
#
# Usage: deb-package-test.sh CPACK BUILD-DIR BUILT-QUORVIN FLAGFILE VERSION BUILT-REPORT BUILT-APPLY STATIC SOURCE-DIR LOCALES-DIR
# (STATIC: 1 when the programs link the numerical libraries statically.)
set -euo pipefail
cpack=$1 build=$2 built=$3 flagfile=$4 version=$5 builtReport=$6 builtApply=$7 static=$8 source=$9
locales=${10}
# The programs find their catalogue by their own place, not by this variable.
unset QUORVIN_LOCALEDIR
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/packages" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
arch=$(dpkg --print-architecture)
runtime=$work/packages/quorvin_${version}_$arch.deb
development=$work/packages/quorvin-dev_${version}_$arch.deb
[ -f "$runtime" ] || fail "no $runtime; cpack made: $(ls "$work/packages")"
[ -f "$development" ] || fail "no $development; cpack made: $(ls "$work/packages")"

field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$runtime" Package)" = quorvin ] || fail "runtime Package"
[ "$(field "$runtime" Version)" = "$version" ] || fail "runtime Version"
[ "$(field "$runtime" Section)" = science ] || fail "runtime Section"
[ "$(field "$runtime" Architecture)" = "$arch" ] || fail "runtime Architecture"
[ -n "$(field "$runtime" Maintainer)" ] || fail "runtime Maintainer"
[ "$(field "$development" Package)" = quorvin-dev ] || fail "development Package"
[ "$(field "$development" Version)" = "$version" ] || fail "development Version"
# The program's Depends come from dpkg-shlibdeps: the shared libraries the
# programs link. Linked statically, that is the C library alone; linked
# dynamically, also the C++ runtime, gflags, glog and the solver's
# libraries.
depends=$(field "$runtime" Depends)
depended=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/ //g')
if [ "$static" = 1 ]; then
  grep -qxF libc6 <<<"$depended" || fail "runtime Depends lacks libc6: $depends"
  [ "$(grep -cxF libc6 <<<"$depended")" -eq 1 ] || fail "runtime Depends names libc6 twice: $depends"
  while read -r library; do
    case "$library" in
      libc6) ;;
      *) fail "runtime Depends names $library, which the programs should hold statically: $depends" ;;
    esac
  done <<<"$depended"
else
  for library in libc6 libstdc++6 libgflags2.2 libgoogle-glog0v6; do
    grep -qxF "$library" <<<"$depended" || fail "runtime Depends lacks $library: $depends"
  done
fi
[[ "$(field "$development" Depends)" == *libceres-dev* ]] || fail "development Depends lacks libceres-dev"
# PROJ's library, loaded for --crs and --flags-for only, is recommended.
[[ "$(field "$runtime" Recommends)" == libproj* ]] ||
  fail "runtime Recommends lacks PROJ's library: $(field "$runtime" Recommends)"
dpkg-deb -I "$runtime" >/dev/null
dpkg-deb -I "$development" >/dev/null

# Contents: the program with its manual page and documentation in one
# package, the libraries, headers and CMake package in the other.
dpkg-deb -c "$runtime" | awk '{print $NF}' | sort >"$work/runtime.list"
dpkg-deb -c "$development" | awk '{print $NF}' | sort >"$work/development.list"
for path in ./usr/bin/Quorvin ./usr/share/man/man1/Quorvin.1.gz ./usr/share/doc/quorvin/README.md \
            ./usr/bin/quorvin-report ./usr/share/man/man1/quorvin-report.1.gz \
            ./usr/bin/quorvin-apply ./usr/share/man/man1/quorvin-apply.1.gz \
            ./usr/share/man/zh_CN/man1/Quorvin.1.gz ./usr/share/man/zh_CN/man1/quorvin-report.1.gz \
            ./usr/share/man/zh_CN/man1/quorvin-apply.1.gz ./usr/share/doc/quorvin/README.zh-CN.md \
            ./usr/share/doc/quorvin/docs/zh-CN/glossary.md \
            ./usr/share/locale/zh_CN/LC_MESSAGES/quorvin.mo \
            ./usr/share/doc/quorvin/copyright ./usr/share/doc/quorvin/changelog.gz \
            ./usr/share/bash-completion/completions/Quorvin \
            ./usr/share/bash-completion/completions/quorvin-report \
            ./usr/share/bash-completion/completions/quorvin-apply \
            ./usr/share/doc/quorvin/docs/report.md ./usr/share/doc/quorvin/docs/images/report-example.png \
            ./usr/share/doc/quorvin/docs/result-format.md ./usr/share/doc/quorvin/examples/site-calibration.flags; do
  grep -qxF "$path" "$work/runtime.list" || fail "quorvin lacks $path"
done
for path in ./usr/lib/libquorvin_points.a ./usr/lib/libquorvin_driver.a ./usr/lib/libquorvin_report.a \
            ./usr/include/quorvin/calibration/Calibrate.h \
            ./usr/lib/libquorvin_apply.a ./usr/lib/libquorvin_calibration.a \
            ./usr/include/quorvin/calibration/Calibration.h ./usr/include/quorvin/points/PointFile.h \
            ./usr/include/quorvin/points/ControlPoints.h ./usr/include/quorvin/geodesy/GridProjector.h \
            ./usr/lib/cmake/Quorvin/QuorvinConfig.cmake ./usr/lib/cmake/Quorvin/QuorvinConfigVersion.cmake \
            ./usr/lib/cmake/Quorvin/QuorvinTargets.cmake \
            ./usr/share/doc/quorvin-dev/copyright ./usr/share/doc/quorvin-dev/changelog.gz; do
  grep -qxF "$path" "$work/development.list" || fail "quorvin-dev lacks $path"
done
# The workbench page, where the build made it, with the program.
if [ -f "$build/workbench.html" ]; then
  grep -qxF ./usr/share/quorvin/workbench.html "$work/runtime.list" ||
    fail "quorvin lacks ./usr/share/quorvin/workbench.html"
fi
! grep -E '\.(a|h|cmake)$' "$work/runtime.list" || fail "quorvin holds development files"
! grep -E '/bin/|/man/|bash-completion' "$work/development.list" || fail "quorvin-dev holds runtime files"
! grep -E '/man/.*\.1$' "$work/runtime.list" || fail "quorvin holds uncompressed manual pages"

# The unpacked program runs the sample as the built one does.
dpkg -x "$runtime" "$work/root"
mkdir "$work/run-packaged" "$work/run-built"
status=0
(cd "$work/run-packaged" && "$work/root/usr/bin/Quorvin" --flagfile="$flagfile" \
   --output="$work/packaged.json" >"$work/packaged.out") || status=$?
[ "$status" -eq 0 ] || fail "unpacked Quorvin exited with $status"
(cd "$work/run-built" && "$built" --flagfile="$flagfile" --output="$work/built.json" >"$work/built.out")
cmp "$work/built.json" "$work/packaged.json" || fail "result documents differ"
cmp "$work/built.out" "$work/packaged.out" || fail "standard outputs differ"
if [ -f "$build/workbench.html" ]; then
  cmp "$build/workbench.html" "$work/root/usr/share/quorvin/workbench.html" ||
    fail "packaged workbench page differs from the built one"
fi
cmp "$flagfile" "$work/root/usr/share/doc/quorvin/examples/site-calibration.flags" ||
  fail "packaged example differs from the source tree's"
cmp "$build/debian/copyright" "$work/root/usr/share/doc/quorvin/copyright" ||
  fail "packaged copyright file differs from the build's"
[ "$(gzip -dc "$work/root/usr/share/doc/quorvin/changelog.gz" | head -n1)" = \
  "quorvin ($version) unstable; urgency=medium" ] || fail "packaged changelog's first line"
for program in Quorvin quorvin-report quorvin-apply; do
  for language in "" zh_CN/; do
    packaged=$work/root/usr/share/man/${language}man1/$program.1.gz
    gzip -t "$packaged" || fail "${language}$program.1.gz is no gzip file"
    gzip -dc "$packaged" | cmp - "$source/docs/man/$language$program.1" ||
      fail "packaged ${language}$program.1 differs from the source tree's"
  done
done
dpkg -x "$development" "$work/root-dev"
cmp "$build/debian/copyright" "$work/root-dev/usr/share/doc/quorvin-dev/copyright" ||
  fail "quorvin-dev's copyright file differs from the build's"
[ "$("$work/root/usr/bin/Quorvin" --version | head -n1)" = "Quorvin version $version" ] ||
  fail "unpacked Quorvin --version"

status=0
(cd "$work/run-packaged" && "$work/root/usr/bin/quorvin-report" --flagfile="$flagfile" \
   >"$work/packaged-report.out") || status=$?
[ "$status" -eq 0 ] || fail "unpacked quorvin-report exited with $status"
(cd "$work/run-built" && "$builtReport" --flagfile="$flagfile" >"$work/built-report.out")
cmp "$work/built-report.out" "$work/packaged-report.out" || fail "report summaries differ"
cmp "$work/run-built/report.html" "$work/run-packaged/report.html" || fail "reports differ"

printf 'P1,115.93063518,39.00590114,-3.227\nP2 ,115.95,39.02,1.5,code\n' >"$work/points.csv"
(cd "$work/run-packaged" && "$work/root/usr/bin/quorvin-apply" --flagfile="$flagfile" \
   --input="$work/points.csv" >"$work/packaged-apply.out" 2>"$work/packaged-apply.err") ||
  fail "unpacked quorvin-apply failed: $(cat "$work/packaged-apply.err")"
(cd "$work/run-built" && "$builtApply" --flagfile="$flagfile" --input="$work/points.csv" \
   >"$work/built-apply.out" 2>/dev/null)
cmp "$work/built-apply.out" "$work/packaged-apply.out" || fail "converted points differ"

# The Chinese catalogue: the build's, found by the unpacked programs.
cmp "$build/locale/zh_CN/LC_MESSAGES/quorvin.mo" \
    "$work/root/usr/share/locale/zh_CN/LC_MESSAGES/quorvin.mo" ||
  fail "packaged catalogue differs from the built one"
mkdir "$work/zh-packaged" "$work/zh-built"
(cd "$work/zh-packaged" && "$work/root/usr/bin/quorvin-report" --flagfile="$flagfile" \
   --language=zh >/dev/null 2>"$work/zh-packaged.err") ||
  fail "unpacked quorvin-report --language=zh failed: $(cat "$work/zh-packaged.err")"
[ ! -s "$work/zh-packaged.err" ] || fail "unpacked quorvin-report --language=zh: $(cat "$work/zh-packaged.err")"
(cd "$work/zh-built" && "$builtReport" --flagfile="$flagfile" --language=zh >/dev/null 2>&1)
cmp "$work/zh-built/report.html" "$work/zh-packaged/report.html" || fail "Chinese reports differ"
grep -q '<html xmlns="http://www.w3.org/1999/xhtml" lang="zh-CN">' "$work/zh-packaged/report.html" ||
  fail "the unpacked program's Chinese page is not marked Chinese"
if [ -f "$locales/zh_CN.UTF-8/LC_CTYPE" ]; then
  for program in "$work/root/usr/bin/quorvin-apply" "$builtApply"; do
    LANGUAGE= LOCPATH=$locales LC_ALL=zh_CN.UTF-8 "$program" --to=sideways >/dev/null \
      2>>"$work/zh-messages.err" && fail "$program accepted --to=sideways"
  done
  [ "$(sed -n 1p "$work/zh-messages.err")" = "$(sed -n 2p "$work/zh-messages.err")" ] ||
    fail "unpacked and built quorvin-apply differ in zh_CN.UTF-8: $(cat "$work/zh-messages.err")"
  LC_ALL=C "$builtApply" --to=sideways 2>"$work/c-messages.err" >/dev/null || true
  ! cmp -s "$work/c-messages.err" <(sed -n 1p "$work/zh-messages.err") ||
    fail "unpacked quorvin-apply is not Chinese in zh_CN.UTF-8: $(cat "$work/zh-messages.err")"
else
  echo "no zh_CN.UTF-8 test locale in $locales: the Chinese messages are not checked here"
fi

ls -l "$runtime" "$development" | awk '{print $5, $NF}'
echo "packages built, unpacked program ran the sample like the built one"
