#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the benchmarks and the
# main job need.  As root it runs apt-get; otherwise it prints the exact
# install line and fails, so nothing is half set up.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config locales
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev zlib1g-dev libfreetype-dev libfontconfig-dev
  fonts-dejavu-core fonts-liberation
  libsndfile1-dev libcli11-dev
  lv2-dev liblilv-dev lilv-utils sordi
  libsamplerate0-dev libsoxr-dev libcairo2-dev sox swh-lv2
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "deps: missing packages; install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
