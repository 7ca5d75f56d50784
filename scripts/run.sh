#!/usr/bin/env bash
# Sets up, builds and starts the application. Arguments go to the application
# (an optional left and right directory).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
exec "$root/build/src/kestrova" "$@"
