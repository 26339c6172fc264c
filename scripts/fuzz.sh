#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# Runs every fuzz target at the same time for SECONDS each (default 30),
# starting from a copy of its seed corpus (the repository's corpus stays as
# committed).  Logs and any crashing input go to BUILD/fuzz-runs/.  Fails when
# a target crashes, leaks or times out on an input.
#   scripts/fuzz.sh [BUILD] [SECONDS]     (BUILD: build/fuzz, the fuzz preset)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/fuzz}
seconds=${2:-30}
targets=(lv2 midi_file plist png)

runs="$build/fuzz-runs"
rm -rf "$runs"
mkdir -p "$runs"
pids=()
for target in "${targets[@]}"; do
  exe="$build/fuzz/$target/fuzz_$target"
  if [ ! -x "$exe" ]; then
    echo "fuzz: $exe is not built (cmake --build --preset fuzz)" >&2
    exit 1
  fi
  mkdir -p "$runs/$target/corpus"
  cp fuzz/"$target"/corpus/* "$runs/$target/corpus/"
  "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$runs/$target/" "$runs/$target/corpus" >"$runs/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz: $target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$runs/$target.log" |
      awk '{print $2}') inputs in ${seconds} s, no fault"
  else
    failed=1
    echo "fuzz: $target FAILED; the end of $runs/$target.log:" >&2
    tail -n 40 "$runs/$target.log" >&2
    ls "$runs/$target"/crash-* "$runs/$target"/leak-* "$runs/$target"/timeout-* 2>/dev/null >&2 || true
  fi
done
exit "$failed"
