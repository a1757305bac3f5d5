#!/usr/bin/env bash
# Installs the Debian packages that Quorvin needs, when any of them is
# missing. Quiet and quick when everything is present. Uses apt-get as root,
# through sudo otherwise; where neither (a minimal Debian 12 has no sudo), it
# installs nothing and says what to run as root, with status 1.
#
#   scripts/install-deps.sh           what building and running need
#                                     (scripts/run-example.sh runs this)
#   scripts/install-deps.sh --tests   that and what the tests, benchmarks,
#                                     sanitizer and fuzzer builds, packaging
#                                     and browser checks add
#                                     (scripts/test.sh and CI run this)
#   scripts/install-deps.sh --list [--tests]
#                                     prints the packages, one a line, and
#                                     installs nothing
set -euo pipefail

# Building and running: the compiler, CMake, and the libraries with their
# headers and static archives (the programs link the numerical libraries
# statically: libceres-dev brings SuiteSparse and ATLAS with theirs,
# libgoogle-glog-dev brings libunwind; libgfortran-12-dev holds the Fortran
# runtime's archive that LAPACK needs, libmetis-dev the header by which
# Ceres' package finds METIS; libproj-dev PROJ's library and database,
# which resolve the EPSG codes of --crs in quorvin-report and quorvin-apply,
# shared: Debian ships no archive of it; gettext's msgfmt, which compiles the
# message catalogues po/*.po, and xgettext and msgmerge, which keep
# po/quorvin.pot and them current).
build_packages=(
  build-essential cmake gettext
  libceres-dev libgflags-dev libgoogle-glog-dev libeigen3-dev rapidjson-dev
  libgfortran-12-dev libmetis-dev
  libproj-dev
)

# Tests and everything around them:
#   libgtest-dev libbenchmark-dev   unit tests and benchmarks
#   libgeographiclib-dev            the exact transverse Mercator the series is checked against
#   clang libclang-rt-14-dev        the fuzzers (libFuzzer) and the sanitizer runtimes
#   clang-format                    the code's layout (.clang-format), checked by a test
#   valgrind                        memcheck of whole runs
#   strace                          the programs' start-up check
#   python3 python3-jsonschema      the test scripts; the result document, the GeoJSON
#                                   export and the calibration file against their schemas
#   chromium                        the report page rendered in a browser, the
#                                   workbench driven through its DevTools protocol
#   emscripten                      the workbench page: the core compiled to
#                                   WebAssembly (3.1.6, offline). Where a Node.js
#                                   other than Debian's comes first on the PATH,
#                                   its optimizer finds Debian's node modules
#                                   (node-acorn) only through NODE_PATH, which the
#                                   build sets (src/report/workbench/CMakeLists.txt)
#   proj-bin python3-numpy python3-pyproj
#                                   PROJ's cct and proj, and a Python peer, beside which the
#                                   benchmarks run the programs; cct, projinfo and pyproj
#                                   also read the exports in the tests
#   proj-data                       PROJ's grids, among them EGM96 (egm96_15.gtx), the geoid
#                                   the --geoid tests read
#   gdal-bin                        GDAL's ogrinfo and ogr2ogr read the GeoJSON export
#   dpkg-dev file                   cpack's Debian packages with their library dependencies
#   lintian                         Debian's checks of those packages
#   groff-base                      the manual page checks
#   bash-completion                 the completion test loads the installed completion as
#                                   bash-completion does
#   locales                         localedef and the locale sources from which
#                                   scripts/make-test-locales.sh makes zh_CN.UTF-8,
#                                   zh_CN.GB18030 and de_DE.UTF-8 for the tests
#   fonts-wqy-microhei              a Chinese font for the Chinese report page in Chromium
test_packages=(
  libgtest-dev libbenchmark-dev libgeographiclib-dev
  clang libclang-rt-14-dev clang-format
  valgrind strace
  python3 python3-jsonschema
  chromium emscripten
  proj-bin python3-numpy python3-pyproj proj-data
  gdal-bin
  dpkg-dev file lintian groff-base bash-completion
  locales fonts-wqy-microhei
)

tests=0 list=0
for argument in "$@"; do
  case "$argument" in
    --tests) tests=1 ;;
    --list) list=1 ;;
    *) echo "usage: $0 [--list] [--tests]" >&2; exit 2 ;;
  esac
done

packages=("${build_packages[@]}")
[ "$tests" -eq 1 ] && packages+=("${test_packages[@]}")

if [ "$list" -eq 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
  {
    echo "Missing Debian packages: ${missing[*]}"
    echo "Installing them needs root, and sudo is not installed. Run this as root"
    echo "(su -c asks for root's password), then what you ran again:"
    echo "  su -c '$script${*:+ $*}'"
  } >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
