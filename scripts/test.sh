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

cmake --preset dev
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs" --no-tests=ignore
