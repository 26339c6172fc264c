#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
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
uri="urn:korvel-sound:quillon"
source "$(dirname "$0")/../../tests/support/jack_and_display.sh"
work=$(mktemp -d)
start_jack_and_display "$work" "quillon-ui-bench-$$"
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
