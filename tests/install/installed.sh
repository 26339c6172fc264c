#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# Installs the build into a temporary prefix and uses it with the build tree
# out of sight: lv2apply renders through the installed LV2 bundle, the
# installed quillon-render through the installed component (its default).
# The Debian packages are checked in tests/package.
#
# The build tree is hidden by binding an empty folder over it in a private
# mount namespace (unshare -m as root, unshare -rm otherwise).  Where no mount
# namespace can be had (a container without the right), the installed tree is
# moved to another path instead and no installed file may name the build tree.
#   installed.sh BUILD_DIR CMAKE LV2APPLY SOX CXX_COMPILER
set -euo pipefail
build=$(cd "$1" && pwd)
cmake=$2
lv2apply=$3
sox=$4
cxx=$5
uri="urn:korvel-sound:quillon"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake" --install "$build" --prefix "$work/installed" >/dev/null
mkdir "$work/empty"
"$sox" -n -r 44100 -b 24 -c 2 "$work/in.wav" synth 0.5 sine 440 gain -6
# A Standard MIDI File with no notes: one track holding its end.
printf 'MThd\0\0\0\6\0\0\0\1\1\xe0MTrk\0\0\0\4\0\xff\x2f\0' >"$work/silent.mid"

# A sanitizer build's libraries need their runtime loaded first in a program
# built without it (lv2apply); the sanitizer build's own programs link it.
source "$(dirname "$0")/../support/sanitizer_preload.sh"
preload=$(sanitizer_preload "$work/installed/lib/lv2/Quillon.lv2/Quillon.so" "$cxx")

# hidden COMMAND...: runs the command with the build tree replaced by an empty folder.
if unshare -m --propagation private true 2>/dev/null; then
  mode=(unshare -m --propagation private)
elif unshare -rm --propagation private true 2>/dev/null; then
  mode=(unshare -rm --propagation private)
else
  mode=()
fi
prefix="$work/installed"
# No installed program or library may look for libraries in the build tree.
while IFS= read -r file; do
  if readelf -d "$file" 2>/dev/null | grep -E 'RUNPATH|RPATH' | grep -qF "$build"; then
    echo "$file has a run path into the build tree" >&2
    exit 1
  fi
done < <(find "$prefix" -type f \( -name '*.so' -o -path '*/bin/*' -o -path '*/MacOS/*' \))
if [ ${#mode[@]} -gt 0 ]; then
  echo "build tree hidden in a private mount namespace (${mode[*]})"
  hidden() {
    "${mode[@]}" sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' hidden "$work/empty" "$build" "$@"
  }
  hidden sh -c '! test -e "$0/CMakeCache.txt"' "$build"
else
  echo "no mount namespace here: the installed tree is moved and checked for libraries from the build tree"
  mv "$work/installed" "$work/moved"
  prefix="$work/moved"
  while IFS= read -r file; do
    if ldd "$file" 2>/dev/null | grep -qF "$build"; then
      echo "$file loads a library from the build tree" >&2
      exit 1
    fi
  done < <(find "$prefix" -type f \( -name '*.so' -o -path '*/bin/*' -o -path '*/MacOS/*' \))
  hidden() { "$@"; }
fi
export ASAN_OPTIONS=detect_leaks=0  # leaks are the other tests' business; LSan needs ptrace

# The LV2 bundle: with "inverse" on and no notes the gain is unity.
hidden env LV2_PATH="$prefix/lib/lv2" LD_PRELOAD="$preload" \
  "$lv2apply" -i "$work/in.wav" -o "$work/lv2.wav" -c inverse 1 -c bottom_level -60 "$uri"
# The Audio Unit bundle through the installed program and its default component.
help=$(hidden "$prefix/bin/quillon-render" --help)
grep -qF -- "$prefix/lib/quillon/Quillon.component)" <<<"$help"  # the default component
hidden "$prefix/bin/quillon-render" "$work/in.wav" --midi "$work/silent.mid" -o "$work/au.wav" -s inverse=on \
  -s "bottom level=-60" --plot "$work/au.png"
[ -s "$work/au.png" ]  # drawn by the installed drawing object
hidden "$prefix/bin/quillon-editor" --help >/dev/null

rms() { "$sox" "$1" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}'; }
in_rms=$(rms "$work/in.wav")
lv2_rms=$(rms "$work/lv2.wav")
au_rms=$(rms "$work/au.wav")
echo "RMS: input $in_rms, through the LV2 bundle $lv2_rms, through the component $au_rms"
awk -v a="$in_rms" -v b="$lv2_rms" -v c="$au_rms" \
  'function near(x, y) { return x - y < 1e-4 && y - x < 1e-4 }
   BEGIN { exit !(a > 0.1 && near(a, b) && near(a, c)) }'

