#!/usr/bin/env bash
# Renders the demo: installs what is missing, builds the optimised program
# and renders the demo (a stereo chord shaped by a rhythmic
# note pattern) through the component to ./quillon-demo.wav.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
cmake --preset release -S "$root" >/dev/null
cmake --build "$root/build/release" -j "$(nproc)" --target quillon-render
exec "$root/build/release/apps/quillon-render" "$@"
