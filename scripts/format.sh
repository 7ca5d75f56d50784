#!/usr/bin/env bash
# Checks that every C and C++ file the repository tracks is formatted by the
# tree's .clang-format (clang-format 14); with --fix, formats them in place.
# Tracked files only, so build folders, node_modules and generated sources
# are never looked at. Usage: format.sh [--fix]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mode=(--dry-run --Werror)
if [ "${1:-}" = --fix ]; then mode=(-i); fi
git ls-files -z '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | xargs -0 -r -P"$(nproc)" -n16 clang-format-14 "${mode[@]}"
