#!/usr/bin/env bash
# quillon-editor for SECONDS (default 60) at a period of 64 frames under
# JACK's dummy backend, with its editor open and the demo's notes playing;
# prints how many xruns it reported.  A figure, never a test.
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

export JACK_DEFAULT_SERVER="quillon-xruns-$$"
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 64 > "$work/jackd.log" 2>&1 &
pids+=($!)
sleep 1

"$editor" --audio jack --no-connect --exit-after "$seconds" 2> "$work/editor.err" || true
count=$(grep -c ': xrun ' "$work/editor.err" || true)
grep -m1 'playing' "$work/editor.err" || true
echo "xruns in $seconds s at a period of 64 frames with the editor open and notes playing: $count"
