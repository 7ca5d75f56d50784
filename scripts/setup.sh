#!/usr/bin/env bash
# Installs what is missing, Debian packages by name and npm packages from the
# lock files. Usage: setup.sh [build|package|test]
#   build (the default): what building and running the application needs;
#   package: adds what scripts/package.sh needs;
#   test: adds what the tests and benchmarks need, the package's included.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
purpose=${1:-build}

build_packages=(
  build-essential cmake pkg-config git
  libgtk-3-dev libx11-dev libwebkit2gtk-4.1-dev bubblewrap xdg-dbus-proxy libsoup-3.0-dev libbrotli-dev nlohmann-json3-dev
  nodejs npm
)
package_packages=(
  dpkg-dev file
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth webkit2gtk-driver dbus-x11 at-spi2-core xdotool
  openssl rsync clang libclang-rt-14-dev clang-tidy
  desktop-file-utils appstream lintian ccache
)
npm_dirs=(ui)
case $purpose in
  build) packages=("${build_packages[@]}") ;;
  package) packages=("${build_packages[@]}" "${package_packages[@]}") ;;
  test)
    packages=("${build_packages[@]}" "${package_packages[@]}" "${test_packages[@]}")
    npm_dirs+=(tests/e2e)
    ;;
  *) echo "usage: setup.sh [build|package|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from elsewhere than Debian; only install it when absent.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
read -r -a missing <<<"${missing[*]}"
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another build on this machine may hold the dpkg lock: wait for it.
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install.
for dir in "${npm_dirs[@]}"; do
  [ -f "$root/$dir/package-lock.json" ] || continue
  stamp="$root/$dir/node_modules/.ci-stamp"
  if [ ! -f "$stamp" ] || [ "$root/$dir/package-lock.json" -nt "$stamp" ]; then
    echo "setup: npm ci in $dir"
    (cd "$root/$dir" && npm ci --no-audit --no-fund --loglevel=error)
    touch "$stamp"
  fi
done
