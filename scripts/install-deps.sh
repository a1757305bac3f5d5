#!/usr/bin/env bash
# Installs the Debian packages that building, testing, benchmarking,
# fuzzing and packaging Quorvin need, when any of them is missing (dpkg-dev
# and file: cpack's Debian packages with their library dependencies;
# groff-base: the manual page check; libproj-dev: PROJ's library and
# database, which resolve the EPSG codes of --crs in quorvin-report and
# quorvin-apply, for building and running; proj-bin: PROJ's cct and projinfo,
# which the quorvin-apply benchmark and the export tests run beside it,
# python3-jsonschema and python3-pyproj: the export tests' independent
# readers, for tests only). Quiet and quick when everything is present. Uses
# apt-get as root, sudo otherwise.
set -euo pipefail

packages=(
  build-essential cmake
  libceres-dev libgflags-dev libgoogle-glog-dev libeigen3-dev rapidjson-dev
  libproj-dev
  libgtest-dev libbenchmark-dev libgeographiclib-dev
  clang libclang-rt-14-dev
  valgrind python3
  proj-bin python3-jsonschema python3-pyproj
  dpkg-dev file groff-base
  chromium
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
