#!/usr/bin/env bash
# The slow fault checks (a vanishing directory, a churning directory, a
# million entries, an unreadable subdirectory as uid 65534, an unwritable
# cookie file at exit). Usage: faults.sh BUILD_DIR [check...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: faults.sh BUILD_DIR [check...]}" && pwd)
shift
export NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- node "$here/faults.mjs" "$build" "$@"
