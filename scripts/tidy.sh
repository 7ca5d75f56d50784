#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over every C++ source the build
# compiles: the shell's core, channel, GTK side, services, extension and
# tools, the application, its tests and benchmarks. The fuzz targets are
# built by clang in a folder of their own (scripts/fuzz.sh) and are not here.
# Reads the compile commands of a configured build folder.
# Usage: tidy.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(cd "${1:?usage: tidy.sh BUILD_DIR}" && pwd)
# The project's sources, once each (a few are compiled into two targets);
# the build folder's generated sources are not ours to tidy.
mapfile -t files < <(python3 - "$dir/compile_commands.json" "$root" "$dir" <<'PY'
import json, os, sys
commands, root, build = sys.argv[1:]
files = {os.path.realpath(os.path.join(e["directory"], e["file"])) for e in json.load(open(commands))}
for f in sorted(files):
    if f.startswith(root + "/") and not f.startswith(build + "/"):
        print(f)
PY
)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
status=0
# One log per source, so that parallel runs do not interleave their lines.
# The compile commands are GCC's: clang does not know all of its warnings.
printf '%s\n' "${files[@]}" | nl -w1 -s' ' |
  xargs -P"$(nproc)" -L1 sh -c 'clang-tidy -p "$0" --quiet --extra-arg=-Wno-unknown-warning-option "$3" >"$1/$2.log" 2>&1' "$dir" "$logs" ||
  status=$?
# A header's finding is reported by every source that includes it: print each
# finding once. Each file's count of findings in system headers, all
# suppressed, is noise.
cat "$logs"/*.log | awk '
  BEGIN { keep = 1 }
  /^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$/ { next }
  /^[^ ]+:[0-9]+:[0-9]+: (warning|error): / { keep = !seen[$0]++ }
  keep { print }'
exit "$status"
