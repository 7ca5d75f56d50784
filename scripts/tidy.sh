#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over the display-free core
# library: the shell's core and the listing command. Reads the compile
# commands of a configured build folder. Usage: tidy.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?usage: tidy.sh BUILD_DIR}
status=0
# The compile commands are GCC's: clang does not know all of its warnings.
out=$(printf '%s\n' "$root"/shell/src/core/*.cpp "$root/src/lib/listing.cpp" |
  xargs -P4 -n1 clang-tidy -p "$dir" --quiet --extra-arg=-Wno-unknown-warning-option 2>&1) || status=$?
# Each file's count of findings in system headers, all suppressed, is noise.
grep -v '^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated\.$' <<<"$out" || true
exit "$status"
