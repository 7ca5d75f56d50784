#!/usr/bin/env bash
# Sets up and builds what running needs, then starts the application.
# Arguments go to the application (an optional left and right directory).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" build
"$root/scripts/build.sh" "$root/build" -- kestrova
exec "$root/build/src/kestrova" "$@"
