#!/usr/bin/env bash
# Sets up, builds and runs every test: the C and C++ format check first, so
# an unformatted file fails before the long builds; host units (also under
# the address and undefined-behaviour sanitizers), clang-tidy over every
# C++ source of the host build, the fuzz smoke, the page's lint and format
# check, page units, end-to-end tests in a real window under Xvfb, and the Debian
# package: checked by lintian, its files by their validators, and its
# executable started from the unpacked tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
echo "== C and C++ format check"
"$root/scripts/format.sh"
"$root/scripts/setup.sh" test

echo "== host build"
"$root/scripts/build.sh" "$root/build" -DKESTROVA_TESTS=ON
echo "== host tests"
ctest --test-dir "$root/build" --output-on-failure
echo "== clang-tidy over every C++ source"
"$root/scripts/tidy.sh" "$root/build"

echo "== host tests under address + undefined sanitizers"
"$root/scripts/build.sh" "$root/build-asan" -DKESTROVA_SANITIZE=ON -DKESTROVA_PAGE=OFF -DCMAKE_BUILD_TYPE=Debug
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --test-dir "$root/build-asan" --output-on-failure

echo "== fuzz smoke (10 s per target)"
"$root/scripts/fuzz.sh" 10

if [ -f "$root/ui/package.json" ]; then
  echo "== page lint and format check"
  (cd "$root/ui" && npm run --silent lint)
  echo "== page tests"
  (cd "$root/ui" && npm test --silent)
fi

if [ -f "$root/tests/e2e/run.sh" ]; then
  # A build of its own with the test seams: its dialogs and URL opener only
  # record what they are asked, so the tests never show a dialog or start a
  # browser. Its maker's site is a local HTTPS server of the tests, under a
  # test CA of their own. The production build in build/ has none of this.
  echo "== end-to-end tests"
  # The tests run the executable alone; the host tests and benchmarks of
  # this folder would only repeat build/'s.
  "$root/scripts/build.sh" "$root/build-e2e" -DSHELL_TEST_SEAMS=ON \
    -DKESTROVA_SITE_HOST=localhost -DKESTROVA_TEST_CA_FILE="$root/build-e2e/e2e-ca/ca.pem" -- kestrova
  "$root/tests/e2e/run.sh" "$root/build-e2e"
fi

echo "== package"
deb=$("$root/scripts/package.sh")
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
# Debian's own check. Left out are the tags that need facts the project does
# not have: a maintainer address (the Maintainer field, and the changelog's
# trailer line that names it) and a licence for the copyright file.
lintian --fail-on error,warning \
  --suppress-tags malformed-contact,syntax-error-in-debian-changelog,no-copyright-file "$deb"
id=com.harrowdyne.kestrova
desktop-file-validate "$unpacked/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/$id.metainfo.xml"
for size in 32x32 128x128 256x256; do
  icon=$unpacked/usr/share/icons/hicolor/$size/apps/$id.png
  file "$icon" | grep -q "PNG image data, ${size/x/ x }," || { echo "package: $icon is not a $size PNG" >&2; exit 1; }
done
KESTROVA_BINARY="$unpacked/usr/bin/kestrova" "$root/tests/e2e/run.sh" "$root/build" "$root/tests/e2e/installed.test.mjs"
