#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# The processor's cost with the notification port (the user interface's feed)
# connected against disconnected, under lilv's lv2bench at 64, 512 and 4096
# frames.  lv2bench connects every port it finds in the Turtle, so the
# disconnected case runs a copy of the bundle whose description lacks the
# notification port (and the UI): the same binary, the port left null.
# Interleaved A B A B; prints the median seconds and the ratio per block size
# (goal: within 5 %).
#   lv2bench_notify.sh LV2BENCH QUILLON_LV2_DIR
set -euo pipefail
lv2bench=$1
bundle=$(cd "$2/Quillon.lv2" && pwd)
uri="urn:korvel-sound:quillon"
frames=${FRAMES:-20000000}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/connected" "$work/disconnected/Quillon.lv2"
ln -s "$bundle" "$work/connected/Quillon.lv2"
cp "$bundle/Quillon.so" "$bundle/manifest.ttl" "$work/disconnected/Quillon.lv2/"
# The port list without the notification port's entry (from the separator
# before it to the end of the list), and without the UI's statements.
awk '
  { line[NR] = $0 }
  /lv2:symbol "notify"/ && !notify { notify = NR }  # the port; the UI names it again later
  END {
    for (from = notify; from > 0 && line[from] != "    ] , ["; --from) {}
    for (to = notify; to <= NR && line[to] != "    ] ."; ++to) {}
    for (i = 1; i <= NR; ++i) {
      if (line[i] ~ /^@prefix ui:/) break
      if ((i >= from && i < to) || line[i] ~ /extensions\/ui#ui>/) continue
      print line[i]
    }
  }
' "$bundle/Quillon.ttl" > "$work/disconnected/Quillon.lv2/Quillon.ttl"
grep -q 'symbol "notify"' "$work/disconnected/Quillon.lv2/Quillon.ttl" && { echo "could not remove the port" >&2; exit 1; }
sed -i '/#ui>/,$d' "$work/disconnected/Quillon.lv2/manifest.ttl"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for block in 64 512 4096; do
  c=() d=()
  for round in 1 2 3 4 5; do
    c+=("$(LV2_PATH="$work/connected" "$lv2bench" -b "$block" -n "$frames" "$uri" | awk '{print $1}')")
    d+=("$(LV2_PATH="$work/disconnected" "$lv2bench" -b "$block" -n "$frames" "$uri" | awk '{print $1}')")
  done
  cm=$(printf '%s\n' "${c[@]}" | median)
  dm=$(printf '%s\n' "${d[@]}" | median)
  awk -v b="$block" -v c="$cm" -v d="$dm" 'BEGIN {
    printf "block %4d: notify connected %.4f s, disconnected %.4f s, ratio %.3f (goal <= 1.05)\n", b, c, d, c / d }'
done
