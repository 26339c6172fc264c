#!/usr/bin/env bash
# The whole test suite: dependencies, the sanitizer build (AddressSanitizer and
# UndefinedBehaviorSanitizer) with every test, then the concurrency tests
# under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --test --bench  # the sanitizer build compiles the benchmarks too
jobs=$(nproc)

# Locales some tests switch to, as a host application may (a decimal comma,
# Turkish case folding), built into the build tree so nothing system-wide changes.
locales="$PWD/build/locales"
mkdir -p "$locales"
localedef -i de_DE -f UTF-8 "$locales/de_DE.UTF-8" 2>/dev/null || true
localedef -i tr_TR -f ISO-8859-9 "$locales/tr_TR.ISO-8859-9" 2>/dev/null || true
export LOCPATH="$locales"

# An X server of our own for the window tests and programs, on a display
# number Xvfb picks itself (-displayfd), so nothing relies on a display that
# happens to be running.  The window test binaries start a private one each
# when they can; without Xvfb they skip with a message.
if command -v Xvfb >/dev/null; then
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  if [ -s "$display_file" ]; then
    export DISPLAY=":$(head -n1 "$display_file")"
    echo "test: Xvfb on display $DISPLAY"
  else
    echo "test: Xvfb did not start; the window tests will skip"
  fi
fi

cmake --preset dev
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs" --no-tests=ignore
