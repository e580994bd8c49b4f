#!/usr/bin/env bash
# Installs what the game needs on Debian 12 (only what is missing) and builds it.
# Usage: scripts/setup.sh [--asan]   builds build/ (and build-asan/ with --asan)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  g++ make cmake pkg-config ca-certificates
  libgtest-dev
  liballegro4-dev
  x11-utils            # xmessage: the library's message boxes on X11
  xvfb xdotool imagemagick python3    # the real-window tests
  clang libclang-rt-14-dev            # the fuzz target
  libpng-dev zlib1g-dev
  libbenchmark-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
build() {
  local dir=$1; shift
  if [ ! -f "$top/$dir/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$top/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  fi
  cmake --build "$top/$dir" -j "$jobs"
}

build build
if [ "${1:-}" = "--asan" ]; then
  build build-asan -DWINGLESS_SANITIZE=ON
fi
