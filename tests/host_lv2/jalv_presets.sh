#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# Every preset of the LV2 bundle loaded by URI in jalv (console, on a JACK
# server with the dummy backend of the script's own), as a user picks one:
# jalv lists exactly the presets of presets.ttl, and loading each one sets
# every control port to that preset's value (read from presets.ttl with sordi)
# and leaves "enabled" alone; the processor follows (its gain output).
#   jalv_presets.sh BUILD_DIR
set -euo pipefail
build=$1
for tool in Xvfb jackd jack_wait jalv sordi; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/deps.sh --test)"; exit 77; }
done
bundle=$(realpath "$build/lv2/Quillon.lv2")
uri=$(sordi "file://$bundle/manifest.ttl" | awk '$2 == "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>" &&
                                          $3 == "<http://lv2plug.in/ns/lv2core#Plugin>" {gsub(/[<>]/, "", $1); print $1}')
[ -n "$uri" ] || { echo "no plug-in in $bundle/manifest.ttl"; exit 1; }


source "$(dirname "$0")/../support/jack_and_display.sh"
work=$(mktemp -d)
start_jack_and_display "$work" "quillon-presets-test-$$"

# "PRESET_URI SYMBOL VALUE" for every port value in presets.ttl.
sordi "file://$bundle/presets.ttl" | awk '
  $2 == "<http://lv2plug.in/ns/lv2core#port>" { owner[$3] = $1 }
  $2 == "<http://lv2plug.in/ns/lv2core#symbol>" { symbol[$1] = $3 }
  $2 == "<http://lv2plug.in/ns/ext/presets#value>" { split($3, v, "\""); value[$1] = v[2] }
  END { for (node in owner) { u = owner[node]; gsub(/[<>]/, "", u); s = symbol[node]; gsub(/"/, "", s)
                              printf "%s %s %g\n", u, s, value[node] } }' | sort >"$work/expected"
cut -d' ' -f1 "$work/expected" | sort -u >"$work/uris"
[ "$(wc -l <"$work/uris")" -ge 10 ] || { cat "$work/expected"; echo "presets.ttl holds fewer than 10 presets"; exit 1; }

export ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0
export LV2_PATH="$(dirname "$bundle")"
mkfifo "$work/commands"
stdbuf -oL -eL jalv -n "quillon-presets-$$" "$uri" <"$work/commands" >>"$work/jalv.log" 2>&1 &
jalv=$!
exec {commands}>"$work/commands"
# jalv ends first (the end of its commands, or a signal) and is waited for, so
# that it leaves the server and the server then ends with no client: both
# remove their shared-memory entries.
end_jalv_then_servers() {
  exec {commands}>&- || true
  for _ in $(seq 50); do kill -0 "$jalv" 2>/dev/null || break; sleep 0.1; done
  kill "$jalv" 2>/dev/null || true
  wait "$jalv" 2>/dev/null || true
  stop_jack_and_display
}
trap end_jalv_then_servers EXIT

# Waits until the log holds `count` lines matching the pattern.
wait_for_lines() {
  for _ in $(seq 100); do
    [ "$(grep -caE "$1" "$work/jalv.log" || true)" -ge "$2" ] && return 0
    sleep 0.1
  done
  tail -20 "$work/jalv.log"
  echo "jalv did not print $2 lines matching $1"
  exit 1
}

# jalv prints the controls once at start.
wait_for_lines '^(> )?enabled = ' 1
echo presets >&$commands
wait_for_lines "^(> )?$uri#" "$(wc -l <"$work/uris")"
grep -aoE "$uri#[^ ]+" "$work/jalv.log" | sort -u >"$work/listed"
diff "$work/uris" "$work/listed" || { echo "jalv lists other presets than presets.ttl holds"; exit 1; }

shown=1
while read -r preset; do
  echo "preset $preset" >&$commands
  shown=$((shown + 1))
  wait_for_lines '^(> )?enabled = ' "$shown"
  # The block of controls jalv printed last: the preset's ports and "enabled".
  grep "^$preset " "$work/expected" >"$work/want"
  grep -aE '^(> )?[a-z0-9_]+ = ' "$work/jalv.log" | tail -n "$(($(wc -l <"$work/want") + 1))" | sed 's/^> //' |
    awk -v u="$preset" '$1 != "enabled" { printf "%s %s %g\n", u, $1, $3 }' | sort >"$work/got"
  enabled=$(grep -aE '^(> )?enabled = ' "$work/jalv.log" | tail -1 | awk '{print $NF}')
  diff "$work/want" "$work/got" || { echo "jalv's controls after loading $preset differ from the preset"; exit 1; }
  [ "$enabled" = 1.000000 ] || { echo "loading $preset changed \"enabled\" to $enabled"; exit 1; }
  echo "$preset: $(wc -l <"$work/got") controls as the preset sets them"
done <"$work/uris"
# The processor takes the ports: with "inverse" on (duck) and no note it
# passes the signal, its gain output 1 (0 under init).
echo "preset $uri#preset-init" >&$commands
echo "preset $uri#preset-duck" >&$commands
for _ in $(seq 100); do
  echo monitors >&$commands
  grep -aqE '^(> )?gain = 1\.0+$' "$work/jalv.log" && break
  sleep 0.1
done
if ! grep -aqE '^(> )?gain = 1\.0+$' "$work/jalv.log"; then
  tail -5 "$work/jalv.log"
  echo "the gain output did not follow the duck preset"
  exit 1
fi
echo "the processor follows: the duck preset's gain is 1 without notes"
