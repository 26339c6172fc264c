#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# Renders the demo: installs what is missing, builds the optimised program
# and renders the demo (a stereo chord shaped by a rhythmic
# note pattern) through the component to ./quillon-demo.wav, with its
# picture in ./quillon-demo.png.  Arguments go to quillon-render instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
# Only the program is needed; the tests and benchmarks join the optimised
# build where their packages are installed (a developer's machine).
checks=OFF
if "$root/scripts/deps.sh" --check --test --bench; then checks=ON; fi
cmake --preset release -S "$root" -DQUILLON_BUILD_TESTS=$checks -DQUILLON_BUILD_BENCH=$checks >/dev/null
cmake --build "$root/build/release" -j "$(nproc)" --target quillon-render
if [ $# -eq 0 ]; then set -- --plot quillon-demo.png; fi
exec "$root/build/release/apps/quillon-render" "$@"
