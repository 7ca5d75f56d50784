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
# A compiler cache, where installed: the build folders of one clone (and of
# other clones) share what they compile alike. Paths below the clone are
# hashed as relative ones, and the build folder is left out of the hash.
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
  options=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "${options[@]}")
fi
cmake -S "$root" -B "$dir" "${options[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" "${targets[@]}" -- --no-print-directory
