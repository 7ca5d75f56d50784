#!/usr/bin/env bash
# Prints the whole-window benchmark figures (not tests). Usage: run.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
export NO_AT_BRIDGE=1
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The session bus and the web processes are chatty on stderr: kept aside and
# shown only when something failed.
if ! xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash -c "
  set -o pipefail
  '$build/bench/bridge_bench' 2>&1 | grep -a -o 'BENCH.*'
  node '$here/startup.mjs' '$build'
" 2>"$log"; then
  cat "$log" >&2
  exit 1
fi
