#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# Makes the Debian packages with cpack and checks them as a distribution
# would: together they hold exactly what `cmake --install` installs, each file
# in the package it belongs to; each declares what its binaries need and
# nothing of the others' (GNUstep only in quillon-cocoa, no sound or file
# libraries in quillon-lv2); none has maintainer scripts; lintian --pedantic
# reports no error and no warning (when LINTIAN is given: optimised builds).
# Then quillon-lv2 alone is installed into a scratch root with dpkg and
# lv2apply renders through it.
#   packages.sh BUILD_DIR CMAKE CPACK VERSION LV2APPLY SOX CXX_COMPILER [LINTIAN]
set -euo pipefail
build=$(cd "$1" && pwd)
cmake=$2
cpack=$3
version=$4
lv2apply=$5
sox=$6
cxx=$7
lintian=${8:-}
uri="urn:korvel-sound:quillon"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$work/installed" >/dev/null
"$cpack" --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
packages=(quillon-lv2 quillon)
if [ -d "$work/installed/lib/quillon/cocoa" ]; then packages+=(quillon-cocoa); fi
for package in "${packages[@]}"; do
  test -f "$work/package/${package}_${version}_${arch}.deb" || fail "cpack did not make $package"
done
debs=("$work"/package/*.deb)
[ ${#debs[@]} -eq ${#packages[@]} ] || fail "cpack made ${#debs[@]} packages, not ${#packages[@]}: ${debs[*]}"
deb() { echo "$work/package/${1}_${version}_${arch}.deb"; }

# Which package an installed path belongs to.
owner() {
  case "$1" in
    ./usr/lib/lv2/*|./usr/share/doc/quillon-lv2/*) echo quillon-lv2 ;;
    ./usr/lib/quillon/cocoa/*|./usr/lib/quillon/libQuillonAppKitStandIn.so|./usr/share/doc/quillon-cocoa/*)
      echo quillon-cocoa ;;
    *) echo quillon ;;
  esac
}
installed=$(cd "$work/installed" && find . \( -type f -o -type l \) | sed 's|^\./|./usr/|' | sort)
for package in "${packages[@]}"; do
  expected=$(while IFS= read -r path; do
               if [ "$(owner "$path")" = "$package" ]; then echo "$path"; fi
             done <<<"$installed")
  packaged=$(dpkg-deb -c "$(deb "$package")" | awk '$1 !~ /^d/ {print $6}' | sort)
  if [ "$expected" != "$packaged" ]; then
    echo "$package does not hold what cmake --install puts in its place:" >&2
    diff <(echo "$expected") <(echo "$packaged") >&2 || true
    exit 1
  fi
  for file in copyright changelog.gz; do
    grep -qxF "./usr/share/doc/$package/$file" <<<"$packaged" || fail "$package has no $file"
  done
  # No maintainer scripts: the private libraries need no ldconfig.
  control=$(dpkg-deb --ctrl-tarfile "$(deb "$package")" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
  [ "$control" = "control md5sums " ] || fail "$package has control files beyond control and md5sums: $control"
done

# Each package's own anchors, whatever else the install adds.
has() {
  dpkg-deb -c "$(deb "$1")" | awk '{print $6}' | grep -qxF "$2" || fail "$1 lacks $2"
}
for file in manifest.ttl Quillon.ttl Quillon.so QuillonUI.so Resources/KSQuillon_Background.png; do
  has quillon-lv2 "./usr/lib/lv2/Quillon.lv2/$file"
done
for file in bin/quillon-render bin/quillon-editor lib/quillon/libQuillonAppleStandIn.so lib/quillon/libquillon-render-plot.so \
    lib/quillon/Quillon.component/Contents/Info.plist lib/quillon/Quillon.component/Contents/MacOS/Quillon \
    share/applications/quillon-editor.desktop share/metainfo/com.korvelsound.quillon.metainfo.xml; do
  has quillon "./usr/$file"
done
if [ -f "$build/man/quillon-render.1.gz" ]; then
  has quillon ./usr/share/man/man1/quillon-render.1.gz
  has quillon ./usr/share/man/man1/quillon-editor.1.gz
fi

# Dependencies: what each package's binaries need, and only those.
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
# depends_on PACKAGE NAME: NAME is one of PACKAGE's dependencies (or alternatives).
depends_on() {
  field "$1" Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/^ *//; s/ *$//' | grep -qxF "$2"
}
for package in "${packages[@]}"; do
  echo "$package: Depends: $(field "$package" Depends)"
  if [ "$package" = quillon-cocoa ]; then continue; fi
  if grep -qiE 'gnustep|libobjc' <<<"$(field "$package" Depends)"; then
    fail "$package depends on GNUstep, which only quillon-cocoa may need"
  fi
done
for library in libc6 libstdc++6 libpng16-16 libfreetype6 libfontconfig1 libx11-6 fonts-dejavu-core; do
  depends_on quillon-lv2 "$library" || fail "quillon-lv2 does not declare $library"
done
for library in libsndfile1 libjack-jackd2-0 librtaudio6 librtmidi6 libasound2 libsamplerate0 quillon; do
  if depends_on quillon-lv2 "$library"; then
    fail "quillon-lv2 declares $library, which its binaries do not use"
  fi
done
[ "$(field quillon-lv2 Provides)" = lv2-plugin ] || fail "quillon-lv2 does not provide lv2-plugin"
for library in libc6 libsndfile1 libpng16-16 libx11-6 libjack-jackd2-0 fonts-dejavu-core; do
  depends_on quillon "$library" || fail "quillon does not declare $library"
done
if [ -f "$(deb quillon-cocoa)" ]; then
  grep -qF "quillon (= $version)" <<<"$(field quillon-cocoa Depends)" ||
    fail "quillon-cocoa does not depend on its quillon"
  grep -qi gnustep <<<"$(field quillon-cocoa Depends)" || fail "quillon-cocoa does not declare GNUstep"
fi
for package in "${packages[@]}"; do
  description=$(field "$package" Description)
  while IFS= read -r line; do
    [ ${#line} -le 80 ] || fail "$package: a description line is longer than 80 characters: $line"
  done <<<"$description"
  [ "$(wc -l <<<"$description")" -ge 3 ] || fail "$package has no long description"
done

if [ -n "$lintian" ]; then
  # Errors and warnings fail; informational and pedantic tags are listed
  # (design.md says why the ones that remain stay).
  "$lintian" --pedantic --display-info --tag-display-limit 0 "${debs[@]}" >"$work/lintian.log" 2>&1 ||
    true
  cat "$work/lintian.log"
  if grep -qE '^[EW]: ' "$work/lintian.log"; then
    fail "lintian reports errors or warnings"
  fi
else
  echo "lintian left out: it judges optimised, stripped builds only"
fi

# quillon-lv2 alone in a scratch root: installed by dpkg with nothing else,
# the LV2 host finds and runs it.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(unshare -r)
"${as_root[@]}" dpkg --root="$root" --log="$work/dpkg.log" --force-depends --force-not-root \
  -i "$(deb quillon-lv2)" >"$work/dpkg.out" 2>&1 || { cat "$work/dpkg.out" >&2; fail "dpkg could not install quillon-lv2"; }
dpkg-query --root="$root" -W -f='${Status}\n' quillon-lv2 | grep -qx 'install ok installed' ||
  fail "quillon-lv2 is not installed in the scratch root"
[ ! -e "$root/usr/lib/quillon" ] || fail "quillon-lv2 brought /usr/lib/quillon"
for library in Quillon.so QuillonUI.so; do
  if ldd "$root/usr/lib/lv2/Quillon.lv2/$library" | grep -q 'not found'; then
    fail "$library needs a library the system lacks: $(ldd "$root/usr/lib/lv2/Quillon.lv2/$library" | grep 'not found')"
  fi
done

# The plug-in's identity and licence, as hosts and distributions read them.
ttl="$root/usr/lib/lv2/Quillon.lv2/Quillon.ttl"
grep -qxF "<$uri>" "$ttl" || fail "Quillon.ttl does not describe <$uri>"
grep -qF "doap:license <http://opensource.org/licenses/isc>" "$ttl" || fail "Quillon.ttl names no ISC licence"
grep -qF "<$uri#ui>" "$root/usr/lib/lv2/Quillon.lv2/manifest.ttl" || fail "manifest.ttl names no UI <$uri#ui>"

source "$(dirname "$0")/../support/sanitizer_preload.sh"
preload=$(sanitizer_preload "$root/usr/lib/lv2/Quillon.lv2/Quillon.so" "$cxx")
"$sox" -n -r 48000 -b 24 -c 2 "$work/in.wav" synth 0.5 sine 330 gain -6
# With "inverse" on and no notes the gain is unity: the output is the input.
env LV2_PATH="$root/usr/lib/lv2" LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0 \
  "$lv2apply" -i "$work/in.wav" -o "$work/out.wav" -c inverse 1 -c bottom_level -60 "$uri"
rms() { "$sox" "$1" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}'; }
in_rms=$(rms "$work/in.wav")
out_rms=$(rms "$work/out.wav")
echo "RMS: input $in_rms, through quillon-lv2 alone $out_rms"
awk -v a="$in_rms" -v b="$out_rms" 'BEGIN { exit !(a > 0.1 && a - b < 1e-4 && b - a < 1e-4) }' ||
  fail "the render through the scratch root's plug-in is not the input"
