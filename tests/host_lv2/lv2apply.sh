#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# Installs the build into a temporary prefix, then renders a WAV through the
# installed bundle with lv2apply as a user first tries it, with control values
# on the command line: with "inverse" on and no notes the gain is unity, so
# the output equals the input; with it off the output is silent.
#   lv2apply.sh LV2APPLY SOX CMAKE BUILD_DIR CXX_COMPILER
set -euo pipefail
lv2apply=$1
sox=$2
cmake=$3
build=$4
cxx=$5
uri="urn:korvel-sound:quillon"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
test -f "$work/prefix/lib/lv2/Quillon.lv2/manifest.ttl"

# A sanitizer build of the bundle needs its runtime loaded first in a
# program that was built without it.
source "$(dirname "$0")/../support/sanitizer_preload.sh"
preload=$(sanitizer_preload "$work/prefix/lib/lv2/Quillon.lv2/Quillon.so" "$cxx")

"$sox" -n -r 44100 -b 24 -c 2 "$work/in.wav" synth 1 sine 440 gain -6
run() {
  env LV2_PATH="$work/prefix/lib/lv2" LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0 \
    "$lv2apply" -i "$work/in.wav" -o "$work/$1.wav" "${@:2}" "$uri"
}
run open -c inverse 1 -c bottom_level -60
run closed -c inverse 0

rms() { "$sox" "$1" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}'; }
in_rms=$(rms "$work/in.wav")
open_rms=$(rms "$work/open.wav")
closed_rms=$(rms "$work/closed.wav")
echo "RMS: input $in_rms, inverse on $open_rms, inverse off $closed_rms"
awk -v a="$in_rms" -v b="$open_rms" -v c="$closed_rms" \
  'BEGIN { exit !(a > 0.1 && (a - b) < 1e-4 && (b - a) < 1e-4 && c < 1e-6) }'
