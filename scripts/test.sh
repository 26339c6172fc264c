#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# The whole test suite: dependencies, the sanitizer build (AddressSanitizer and
# UndefinedBehaviorSanitizer) with every test, the clang build with every test,
# the package build with the package checks, 30 seconds of each fuzz target
# (all at once), then the concurrency tests under ThreadSanitizer.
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

# Clang beside GCC: the same suite, optimised, warnings as errors.
cmake --preset clang
cmake --build --preset clang -j "$jobs"
ctest --preset clang -j "$jobs"

# The Debian packages as a distribution builds them: optimised, hardened,
# stripped, every option set; lintian and the package checks.
cmake --preset package
cmake --build --preset package -j "$jobs"
ctest --preset package -j "$jobs"

# Each fuzz target for 30 seconds from its seed corpus, side by side.
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs" --target fuzz_lv2 fuzz_midi_file fuzz_plist fuzz_png
scripts/fuzz.sh build/fuzz 30

cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs" --no-tests=ignore
