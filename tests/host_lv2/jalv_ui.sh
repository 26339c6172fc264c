#!/usr/bin/env bash
# The editor inside jalv.gtk3, as a user opens it: a private Xvfb and a JACK
# server with the dummy backend of its own, both started and stopped here.
#   jalv_ui.sh BUILD_DIR SCREENSHOT_EXE COMPONENT_DIR
# - the window appears, and the editor embedded in it shows exactly the
#   headless editor's frame of the same state (import -window against
#   quillon-screenshot);
# - dragging the bottom-level knob up changes the processor's gain output,
#   the value jalv reports (--print-controls), from 0;
# - jalv exits with status 0 on SIGTERM.
set -euo pipefail
build=$1
screenshot=$2
component=$3
uri="https://www.example.com/korvel-sound/quillon"

for tool in Xvfb jackd jack_wait jalv.gtk3 xdotool xwininfo import compare; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/deps.sh --test)"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own (Xvfb picks a free number and writes it once it is ready).
exec {fd}>"$work/display"
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"

# A JACK server of our own under a name no other run uses.
export JACK_DEFAULT_SERVER="quillon-ui-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 10 >/dev/null 2>&1 || { cat "$work/jackd.log"; echo "jackd did not start"; exit 1; }

# A sanitizer build of the UI runs in jalv, which was built without the
# runtime: the runtime is loaded with the library, later than it likes.
export ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0
export LV2_PATH="$build/lv2"
stdbuf -oL -eL jalv.gtk3 --print-controls "$uri" >"$work/jalv.log" 2>&1 &
jalv=$!
pids+=($jalv)

top=""
for _ in $(seq 100); do
  top=$(xdotool search --name '^Quillon$' 2>/dev/null | head -1 || true)
  [ -n "$top" ] && break
  sleep 0.1
done
[ -n "$top" ] || { cat "$work/jalv.log"; echo "no window named Quillon"; exit 1; }
# The editor's own window: the innermost one of the editor's size.
editor=""
for _ in $(seq 50); do
  editor=$(xwininfo -tree -id "$top" | awk '/ 406x388\+/ {id=$1} END {print id}')
  [ -n "$editor" ] && break
  sleep 0.1
done
[ -n "$editor" ] || { xwininfo -tree -id "$top"; echo "no editor inside the window"; exit 1; }
echo "window $top, editor $editor"

"$screenshot" "$component" "$work/headless.png" >/dev/null
same=0
for _ in $(seq 30); do
  import -window "$editor" "$work/shown.png"
  differing=$(compare -metric AE -alpha off "$work/shown.png" "$work/headless.png" null: 2>&1 || true)
  [ "$differing" = 0 ] && { same=1; break; }
  sleep 0.2
done
[ "$same" = 1 ] || { echo "the editor in jalv differs from the headless frame in $differing pixels"; exit 1; }
echo "the editor in jalv shows the headless frame"

# Bottom level up from -inf dB: the gain with no note playing follows it.
grep -q '^gain = 0.000000' "$work/jalv.log" || sleep 1
xdotool mousemove --window "$editor" 50 255 mousedown 1 mousemove --window "$editor" 50 235 \
  mousemove --window "$editor" 50 215 mouseup 1
moved=0
for _ in $(seq 50); do
  if grep -Eq '^gain = 0\.0*[1-9]' "$work/jalv.log"; then moved=1; break; fi
  sleep 0.1
done
[ "$moved" = 1 ] || { tail -5 "$work/jalv.log"; echo "jalv reports no gain change after the drag"; exit 1; }
echo "jalv reports $(grep -E '^gain = 0\.0*[1-9]' "$work/jalv.log" | tail -1)"

kill -TERM "$jalv"
status=0
wait "$jalv" || status=$?
[ "$status" = 0 ] || { tail -5 "$work/jalv.log"; echo "jalv exited with status $status"; exit 1; }
echo "jalv exited cleanly"
