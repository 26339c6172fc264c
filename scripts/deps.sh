#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# Installs the Debian packages a task needs.  As root it runs apt-get;
# otherwise it prints the exact install line and fails, so nothing is half
# set up.
#
#   scripts/deps.sh            what the build and quillon-render need (the demo)
#   scripts/deps.sh --test     also what the test suite needs
#   scripts/deps.sh --bench    also what only the benchmarks need: Google
#                              Benchmark and the tools and libraries they
#                              measure against
#   --check                    installs nothing: exits 1 when something is missing
set -euo pipefail

build=(
  cmake ninja-build g++ pkg-config
  libpng-dev zlib1g-dev libfreetype-dev libfontconfig-dev
  fonts-dejavu-core fonts-liberation  # the faces the editor is drawn with, chosen by family name
  libsndfile1-dev libcli11-dev
  lv2-dev
  libx11-dev libxext-dev libxtst-dev  # the editor's X11 window layer and quillon-editor
  libjack-jackd2-dev librtaudio-dev librtmidi-dev libasound2-dev libsamplerate0-dev  # quillon-editor's sound
  liblo-dev  # quillon-editor in a session manager (NSM speaks OSC)
)
test=(
  locales libgtest-dev libgmock-dev
  liblilv-dev lilv-utils sordi sox  # sox makes and measures the lv2apply test's files
  xvfb xdotool imagemagick x11-utils  # window tests: a private X server, real input, screenshots, window trees
  jalv jackd2                       # jalv.gtk3 with the LV2 user interface; the live tests' JACK server (dummy backend)
  gnustep-devel gobjc++             # the Cocoa layer and its bundle, built wherever GNUstep is found
  clang libclang-rt-14-dev          # the clang build of the tests and the fuzz targets (libFuzzer)
  dpkg-dev file                     # cpack's Debian packages: dpkg-shlibdeps finds their dependencies
  lintian scdoc man-db              # the packages' checks; the manual pages' source form and their reader
  desktop-file-utils appstream reuse  # the desktop entry, the AppStream metainfo, every file's licence
)
bench=(
  libbenchmark-dev libsamplerate0-dev libsoxr-dev libcairo2-dev sox swh-lv2
  zam-plugins                       # the idle benchmark's peer: another plug-in's X11 UI in jalv.gtk3
)

packages=("${build[@]}")
check=0
for option in "$@"; do
  case "$option" in
    --test) packages+=("${test[@]}") ;;
    --bench) packages+=("${bench[@]}") ;;
    --check) check=1 ;;
    *) echo "deps: unknown option $option (use --test, --bench, --check)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
[ "$check" -eq 1 ] && exit 1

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
