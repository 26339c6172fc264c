#!/usr/bin/env bash
# The LV2 user interface in jalv.gtk3 under Xvfb: milliseconds from starting
# jalv.gtk3 to the editor's first frame on screen, median of five.  This holds
# jalv's own start (GTK, JACK, lilv loading the world) as well; the UI's share,
# from the host's request on, is what bench_lv2_ui_first_frame measures in the
# process.  A JACK server with the dummy backend and an Xvfb of its own are
# started and stopped here.
#   jalv_first_frame.sh WATCHER LV2_DIR
set -euo pipefail
watcher=$1
lv2=$(cd "$2" && pwd)
uri="https://www.example.com/korvel-sound/quillon"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
exec {fd}>"$work/display"
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
export JACK_DEFAULT_SERVER="quillon-ui-bench-$$" JACK_NO_AUDIO_RESERVATION=1
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >/dev/null 2>&1 &
pids+=($!)
jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 10 >/dev/null 2>&1
export LV2_PATH="$lv2" ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
editor=()
for round in 1 2 3 4 5; do
  jalv.gtk3 "$uri" >/dev/null 2>&1 &
  jalv=$!
  editor+=("$("$watcher" --watch 20)")
  kill -TERM "$jalv"
  wait "$jalv" || true
done
echo "jalv.gtk3 start to the editor's first frame on screen: median $(printf '%s\n' "${editor[@]}" | median) ms" \
  "(jalv's own start included)"
