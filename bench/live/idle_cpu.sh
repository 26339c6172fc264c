#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# What the standalone costs while nothing is played: quillon-editor's share
# of one core over SECONDS (default 10, after a second to settle), with its
# window open, beside jalv.gtk3 showing the same plug-in's LV2 UI (generic
# controls and the editor's own) and, where zam-plugins is installed, another
# plug-in's X11 UI in the same host and wrapper (ZamComp's, and its generic
# controls), all on a private Xvfb and JACK dummy server.  The share is
# perf stat's task clock of the process's threads where perf can count it,
# else /proc/PID/stat, whose clock tick is 1 / (CLK_TCK * SECONDS) of a core
# (0.1 % at 100 Hz over 10 s).  The configurations run in turn, ROUNDS times
# (default 3), and each prints its median and the spread (lowest to highest)
# with the poll() calls a second it made (strace, once a round): a busy loop
# shows as tens of thousands, a host whose frame clock ticks as about 60 more
# than its timers.  A figure, never a test.
#
#   bench/live/idle_cpu.sh BUILD_DIR [SECONDS [ROUNDS]]
set -euo pipefail
build=$(cd "${1:?give the build directory, e.g. build/release}" && pwd)
seconds=${2:-10}
rounds=${3:-3}
editor="$build/apps/quillon-editor"
[ -x "$editor" ] || { echo "idle_cpu: build quillon-editor first ($editor)" >&2; exit 1; }
for tool in Xvfb jackd jack_wait; do
  command -v "$tool" >/dev/null || { echo "idle_cpu: $tool is not installed (scripts/deps.sh --test)" >&2; exit 1; }
done

source "$(dirname "$0")/../../tests/support/jack_and_display.sh"
work=$(mktemp -d)
start_jack_and_display "$work" "quillon-idle-$$"
ticks=$(getconf CLK_TCK)

# utime + stime of a process and all its threads, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# task_clock PID: milliseconds of CPU its threads take over $seconds, by
# perf stat, or nothing when perf cannot count them.
task_clock() {
  command -v perf >/dev/null || return 0
  perf stat -x, -e task-clock -p "$1" -- sleep "$seconds" 2>&1 >/dev/null |
    awk -F, '$3 == "task-clock" && $1 ~ /^[0-9.]+$/ {print $1}'
}

# measure NAME COMMAND...: starts it, lets it settle, appends its share of a
# core (percent) and its poll calls a second to $work/NAME.cpu.
measure() {
  local name=$1; shift
  "$@" >"$work/$name.out" 2>&1 &
  local pid=$!
  pids+=($pid)
  sleep 1
  local before start
  before=$(cpu_ticks "$pid"); start=$(date +%s.%N)
  local clock
  clock=$(task_clock "$pid")
  [ -n "$clock" ] || sleep "$seconds"
  local after end
  after=$(cpu_ticks "$pid"); end=$(date +%s.%N)
  local polls="-"
  if command -v strace >/dev/null; then
    timeout -s INT 2 strace -f -c -e trace=poll,ppoll -p "$pid" -o "$work/$name.strace" >/dev/null 2>&1 || true
    polls=$(awk '$NF == "poll" || $NF == "ppoll" {n += $4} END {printf "%d", n / 2}' "$work/$name.strace" \
            2>/dev/null || echo "-")
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v a="$after" -v b="$before" -v s="$start" -v e="$end" -v t="$ticks" -v p="$polls" -v c="$clock" \
    -v n="$seconds" 'BEGIN {printf "%.3f %s\n", c != "" ? c / 10 / n : 100 * (a - b) / t / (e - s), p}' \
    >>"$work/$name.cpu"
}

# median: the median of the numbers on standard input, one a line ("-" for none).
median() {
  sort -n | awk '{v[NR] = $1} END {if (!NR) print "-"; else print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# report NAME: the median and the spread of NAME's rounds.
report() {
  local file="$work/$1.cpu" cpu polls
  cpu=$(cut -d' ' -f1 "$file" | median)
  polls=$(cut -d' ' -f2 "$file" | grep -v -- - | median)
  sort -n "$file" | awk -v n="$1" -v m="$cpu" -v p="$polls" '{v[NR] = $1} END {
    printf "  %-44s median %5.2f %% of a core (%.2f to %.2f)   %6s poll calls a second\n", n, m, v[1], v[NR], p}'
}

names=()
run() { names+=("$1"); measure "$@"; }
for round in $(seq "$rounds"); do
  names=()
  run "quillon-editor --silent" "$editor" --silent --fresh --state "$work/s.state"
  run "quillon-editor --audio none --input live" "$editor" --audio none --input live --state "$work/s.state"
  run "quillon-editor --audio jack --input live" "$editor" --audio jack --input live --no-connect \
    --state "$work/s.state"
  if command -v jalv.gtk3 >/dev/null && [ -d "$build/lv2/Quillon.lv2" ]; then
    export LV2_PATH="$build/lv2" ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0
    uri=$(lv2ls | grep -i quillon | head -1)
    run "jalv.gtk3, Quillon's editor" jalv.gtk3 "$uri"
    run "jalv.gtk3, generic controls" jalv.gtk3 --generic-ui "$uri"
    # The peer: another plug-in's X11 UI in the same wrapper.
    if LV2_PATH="$LV2_PATH:/usr/lib/lv2" lv2ls 2>/dev/null | grep -qx urn:zamaudio:ZamComp; then
      run "jalv.gtk3, ZamComp's X11 UI (peer)" env LV2_PATH="$LV2_PATH:/usr/lib/lv2" jalv.gtk3 urn:zamaudio:ZamComp
      run "jalv.gtk3, ZamComp's generic controls" env LV2_PATH="$LV2_PATH:/usr/lib/lv2" jalv.gtk3 --generic-ui \
        urn:zamaudio:ZamComp
    fi
  fi
done

echo "CPU over $seconds s with nothing played (window open, 40 frames a second), $rounds rounds:"
for name in "${names[@]}"; do report "$name"; done
