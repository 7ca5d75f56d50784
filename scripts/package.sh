#!/usr/bin/env bash
# Builds the Debian package of the application from the build folder build/
# and prints its path, build/package/kestrova_<version>_<arch>.deb, as the
# only line of its standard output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" package >&2
"$root/scripts/build.sh" "$root/build" -- kestrova >&2
cpack --config "$root/build/CPackConfig.cmake" -B "$root/build/package" |
  sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p'
