# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# Sourced.  start_jack_and_display WORK NAME: an Xvfb and a JACK server (dummy backend, named NAME) of the
# script's own, DISPLAY and JACK_DEFAULT_SERVER exported; at exit they and every pid in "pids" stop, WORK goes.
start_jack_and_display() {
  jack_and_display_work=$1
  pids=()
  trap stop_jack_and_display EXIT
  # A display of our own (Xvfb picks a free number and writes it once it is ready).
  exec {fd}>"$1/display"
  Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -1 "$1/display")"
  # A JACK server of our own under a name no other run uses.
  export JACK_DEFAULT_SERVER=$2 JACK_NO_AUDIO_RESERVATION=1
  jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$1/jackd.log" 2>&1 &
  local jackd_pid=$!
  pids+=("$jackd_pid")
  # jack_wait can give up at once when it finds the server half started (as
  # under a full test run, with other servers starting beside it): it asks
  # again while the server is still there.
  local started=""
  for _ in $(seq 20); do
    if jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 10 >/dev/null 2>&1; then started=1; break; fi
    kill -0 "$jackd_pid" 2>/dev/null || break
    sleep 0.2
  done
  if [ -z "$started" ]; then
    cat "$1/jackd.log"
    echo "jackd did not start"
    exit 1
  fi
}

stop_jack_and_display() {
  # A signal that lands before a server waits for clients is seen only at its
  # next wake-up, minutes away: each is asked again while it is there.
  for pid in "${pids[@]}"; do
    for _ in $(seq 100); do kill "$pid" 2>/dev/null || break; sleep 0.05; done
  done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$jack_and_display_work"
}
