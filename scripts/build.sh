#!/usr/bin/env bash
# Configures and builds one build folder: every target, or the targets named
# after "--". Usage: build.sh DIR [cmake options...] [-- TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
options=()
while (($#)) && [ "$1" != -- ]; do options+=("$1"); shift; done
targets=()
if (($#)); then shift; for t in "$@"; do targets+=(--target "$t"); done; fi
cmake -S "$root" -B "$dir" "${options[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" "${targets[@]}" -- --no-print-directory
