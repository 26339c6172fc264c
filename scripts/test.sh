#!/usr/bin/env bash
# The whole test suite: dependencies, the sanitizer build (AddressSanitizer and
# UndefinedBehaviorSanitizer) with every test, then the concurrency tests
# under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

cmake --preset dev
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs" --no-tests=ignore
