#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# quillon-editor for SECONDS (default 60) at a period of 64 frames under
# JACK's dummy backend, with its editor open and the demo's notes playing:
# prints how many xruns it reported and how many times JACK found it late.
# For comparison the same server first runs jack_simple_client (a sine,
# nothing else) as long: on a loaded machine the dummy driver's timer is late
# too.  A figure, never a test.
#
#   bench/live/xruns_period64.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:?give the build directory, e.g. build/release}
seconds=${2:-60}
editor="$build/apps/quillon-editor"
[ -x "$editor" ] || { echo "xruns: build quillon-editor first ($editor)" >&2; exit 1; }
command -v jackd >/dev/null || { echo "xruns: jackd is not installed (scripts/deps.sh --test)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 1 -screen 0 800x600x24 -nolisten tcp > "$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -1 "$work/display")"
fi

# Runs "$@" for the time against a fresh server; jackd's log in $work/$name.log.
run() {
  local name=$1; shift
  export JACK_DEFAULT_SERVER="quillon-xruns-$$-$name"
  jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 64 > "$work/$name.log" 2>&1 &
  local server=$!
  sleep 1
  "$@" 2> "$work/$name.err" || true
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
}

run baseline timeout "$seconds" jack_simple_client
run editor "$editor" --audio jack --no-connect --exit-after "$seconds"

late() { grep -c "client = $1 was not finished" "$work/$2.log" || true; }
timer() { grep -c "JackTimedDriver::Process XRun" "$work/$1.log" || true; }
echo "$seconds s at a period of 64 frames (48 kHz) under JACK's dummy backend:"
echo "  jack_simple_client: late $(late simple baseline) times; the driver's timer late $(timer baseline) times"
# The program says the first xrun alone, then the count in all at most once a second.
xruns() {
  local all
  all=$(grep -o '([0-9]* in all' "$work/editor.err" | tail -1 | tr -dc '0-9' || true)
  if [ -n "$all" ]; then echo "$all"; elif grep -q ': xrun:' "$work/editor.err"; then echo 1; else echo 0; fi
}
echo "  quillon-editor, editor open, notes playing: $(xruns) xruns reported," \
     "late $(late Quillon editor) times; the driver's timer late $(timer editor) times"
