#!/usr/bin/env bash
# Quillon's LV2 bundle against swh-lv2's amp (a plain gain) under lilv's
# lv2bench, on the same block sizes and frame counts.  lv2bench runs each
# plug-in with its default controls and no events (Quillon's envelope idle,
# so its cheapest path), interleaved A B A B; prints the median seconds and
# the ratio per block size.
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
for block in 64 512 4096; do
  q=() a=()
  for round in 1 2 3 4 5; do
    q+=("$(LV2_PATH="$quillon_dir" "$lv2bench" -b "$block" -n "$frames" "$quillon" | awk '{print $1}')")
    a+=("$(LV2_PATH="$amp_dir" "$lv2bench" -b "$block" -n "$frames" "$amp" | awk '{print $1}')")
  done
  qm=$(printf '%s\n' "${q[@]}" | median)
  am=$(printf '%s\n' "${a[@]}" | median)
  # amp is mono: lv2bench runs one channel through it, two through Quillon.
  awk -v b="$block" -v q="$qm" -v a="$am" -v n="$frames" 'BEGIN {
    printf "block %4d: Quillon %.4f s (%.2f ns/stereo frame), swh amp %.4f s (%.2f ns/mono frame), ratio %.2f\n",
           b, q, q * 1e9 / n, a, a * 1e9 / n, q / a }'
done
