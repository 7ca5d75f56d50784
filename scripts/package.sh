#!/usr/bin/env bash
# Builds the Debian package of the application from the build folder build/
# and prints its path: build/package/kestrova_<version>_<arch>.deb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" package
"$root/scripts/build.sh" "$root/build" -- kestrova
cpack --config "$root/build/CPackConfig.cmake" -B "$root/build/package" |
  sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p'
