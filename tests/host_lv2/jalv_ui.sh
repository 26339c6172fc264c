#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# The editor inside jalv.gtk3, as a user opens it: a private Xvfb and a JACK
# server with the dummy backend of its own, both started and stopped here.
#   jalv_ui.sh BUILD_DIR SCREENSHOT_EXE COMPONENT_DIR
# - the window appears, and the editor embedded in it shows exactly the
#   headless editor's frame of the state jalv gave the control ports at start
#   (both shapes "[digital]", "inverse" on: import -window against
#   quillon-screenshot --digital-inverse);
# - the processor's trace reaches the editor through the notification port;
# - a click on "inverse" and a drag of the bottom-level knob change the
#   processor's gain output, the value jalv reports (--print-controls): 1 with
#   "inverse" on and no note, then 0, then the bottom level's gain;
# - Ctrl+Q typed while the editor has the keyboard quits jalv (status 0).
set -euo pipefail
build=$1
screenshot=$2
component=$3
uri="urn:korvel-sound:quillon"

for tool in Xvfb jackd jack_wait jalv.gtk3 xdotool xwininfo import compare convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/deps.sh --test)"; exit 77; }
done

source "$(dirname "$0")/../support/jack_and_display.sh"
work=$(mktemp -d)
start_jack_and_display "$work" "quillon-ui-test-$$"

# A sanitizer build of the UI runs in jalv, which was built without the
# runtime: the runtime is loaded with the library, later than it likes.
export ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0
export LV2_PATH="$build/lv2"
# Appending, so that the log can be emptied while jalv writes it.
stdbuf -oL -eL jalv.gtk3 --print-controls -c attack_shape=2 -c release_shape=2 -c inverse=1 "$uri" \
  >>"$work/jalv.log" 2>&1 &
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

"$screenshot" "$component" "$work/headless.png" --digital-inverse >/dev/null
# The trace is the processor's (jalv runs it: with "inverse" on and no note it
# lies on the top row), the headless frame's is empty: compared apart.
trace="rectangle 43,315 298,368"
convert "$work/headless.png" -alpha off -fill black -draw "$trace" "$work/headless-rest.png"
same=0
for _ in $(seq 30); do
  import -window "$editor" "$work/shown.png"
  convert "$work/shown.png" -alpha off -fill black -draw "$trace" "$work/shown-rest.png"
  differing=$(compare -metric AE "$work/shown-rest.png" "$work/headless-rest.png" null: 2>&1 || true)
  [ "$differing" = 0 ] && { same=1; break; }
  sleep 0.2
done
[ "$same" = 1 ] || { echo "the editor in jalv differs from the headless frame in $differing pixels"; exit 1; }
echo "the editor in jalv shows the headless frame"
moved=$(compare -metric AE -alpha off "$work/shown.png" "$work/headless.png" null: 2>&1 || true)
[ "$moved" -gt 0 ] || { echo "no trace from the processor reached the editor"; exit 1; }
echo "the processor's trace reached the editor ($moved pixels)"

# jalv reports a value once the processor's output moves: waits for a line.
reported() {
  for _ in $(seq 50); do
    grep -aEq "$1" "$work/jalv.log" && return 0
    sleep 0.1
  done
  tail -5 "$work/jalv.log"
  echo "jalv never reported $2"
  exit 1
}
reported '^gain = 1\.000000' "the unity gain of \"inverse\" with no note"
# "inverse" off: the gain with no note falls to the bottom level, -inf dB.
: >"$work/jalv.log"
xdotool mousemove --window "$editor" 122 246 click 1
reported '^gain = 0\.000000' "the gain falling to 0 after the click on \"inverse\""
# Bottom level up from -inf dB: the gain follows it.
xdotool mousemove --window "$editor" 50 255 mousedown 1 mousemove --window "$editor" 50 235 \
  mousemove --window "$editor" 50 215 mouseup 1
reported '^gain = 0\.0*[1-9]' "a gain above 0 after the drag"
echo "jalv reports $(grep -aE '^gain = 0\.0*[1-9]' "$work/jalv.log" | tail -1)"

# A host shortcut typed while the editor has the keyboard reaches jalv: Ctrl+Q
# (after a click on the editor's background, which changes nothing) quits it.
xdotool mousemove --window "$editor" 220 205 click 1
xdotool key ctrl+q
for _ in $(seq 100); do kill -0 "$jalv" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$jalv" 2>/dev/null; then
  kill -TERM "$jalv"
  wait "$jalv" || true
  echo "Ctrl+Q typed in the editor did not reach jalv"
  exit 1
fi
status=0
wait "$jalv" || status=$?
[ "$status" = 0 ] || { tail -5 "$work/jalv.log"; echo "jalv exited with status $status"; exit 1; }
echo "jalv quit on Ctrl+Q typed in the editor"
