#!/usr/bin/env bash
# Runs the end-to-end tests against BUILD_DIR/src/kestrova, or against the
# executable that KESTROVA_BINARY names, in a virtual X display with a private
# session bus. Usage: [KESTROVA_BINARY=FILE] run.sh BUILD_DIR [test files...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR [test files...]}" && pwd)
shift
binary=${KESTROVA_BINARY:-$build/src/kestrova}
if [ ! -x "$binary" ]; then
  echo "e2e: $binary is missing (build with the page first)" >&2
  exit 1
fi
if [ ! -d "$here/node_modules/selenium-webdriver" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi
cd "$here"
if (($#)); then tests=("$@"); else tests=(./*.test.mjs); fi
export KESTROVA_BUILD_DIR="$build"
# A build that trusts a test CA refuses to start without its file.
node lib/site.mjs "$build"
# The stand-in desktop portal of the theme tests.
fixtures=$(mktemp -d)
trap 'rm -rf "$fixtures"' EXIT
cc -o "$fixtures/fake_portal" "$here/fixtures/fake_portal.c" $(pkg-config --cflags --libs gio-2.0 gio-unix-2.0)
export KESTROVA_FAKE_PORTAL="$fixtures/fake_portal"
# Another X client to drag files from onto the window.
cc -o "$fixtures/drag_source" "$here/fixtures/drag_source.c" $(pkg-config --cflags --libs gtk+-3.0)
export KESTROVA_DRAG_SOURCE="$fixtures/drag_source"
# No accessibility bus: nothing here reads it, and it only slows the start.
export NO_AT_BRIDGE=1
# A hung window must fail the run, not stall it.
timeout 1500 xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
  node --test --test-concurrency=1 --test-timeout=180000 "${tests[@]}"
