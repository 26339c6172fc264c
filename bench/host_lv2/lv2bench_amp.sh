#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# Quillon's LV2 bundle against swh-lv2's amp (a plain gain) under lilv's
# lv2bench, on the same block sizes and frame counts.  lv2bench runs each
# plug-in with its default controls and no events (Quillon's envelope idle,
# a constant gain), interleaved A B A B over 7 rounds; prints per block size
# the median seconds, the spread (lowest to highest) and the ratio per
# channel-sample (amp is mono, Quillon stereo).  Goal: at most 0.8 at 512
# and 4096 frames, 1.5 at 64; 65536 shows whether the working set spills.
#   lv2bench_amp.sh LV2BENCH QUILLON_LV2_DIR
set -euo pipefail
lv2bench=$1
quillon_dir=$(cd "$2" && pwd)
quillon="urn:korvel-sound:quillon"
amp="http://plugin.org.uk/swh-plugins/amp"
amp_dir=/usr/lib/lv2
frames=20000000
[ -d "$amp_dir/amp-swh.lv2" ] || { echo "swh-lv2 is not installed (scripts/deps.sh installs it)" >&2; exit 1; }

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for block in 64 512 4096 65536; do
  q=() a=()
  for round in 1 2 3 4 5 6 7; do
    q+=("$(LV2_PATH="$quillon_dir" "$lv2bench" -b "$block" -n "$frames" "$quillon" | awk '{print $1}')")
    a+=("$(LV2_PATH="$amp_dir" "$lv2bench" -b "$block" -n "$frames" "$amp" | awk '{print $1}')")
  done
  qm=$(printf '%s\n' "${q[@]}" | median)
  am=$(printf '%s\n' "${a[@]}" | median)
  qs=$(printf '%s\n' "${q[@]}" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.4f-%.4f", lo, hi }')
  as=$(printf '%s\n' "${a[@]}" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.4f-%.4f", lo, hi }')
  # amp is mono: lv2bench runs one channel through it, two through Quillon.
  awk -v b="$block" -v q="$qm" -v a="$am" -v n="$frames" -v qs="$qs" -v as="$as" 'BEGIN {
    printf "block %5d: Quillon %.4f s [%s] (%.3f ns/channel-sample), swh amp %.4f s [%s] (%.3f ns/sample), ratio per channel-sample %.2f\n",
           b, q, qs, q * 1e9 / n / 2, a, as, a * 1e9 / n, q / a / 2 }'
done
