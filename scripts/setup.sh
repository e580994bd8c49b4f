#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is needed on Debian 12 (only what is missing) and builds the game.
# Usage: scripts/setup.sh [--tests] [--package] [--asan] [--list]
#   no option   what the game needs, and builds build/
#   --tests     adds what the tests need (and configures build/ again to find it)
#   --package   adds what the Debian package needs (dpkg-shlibdeps)
#   --asan      also builds build-asan/ (AddressSanitizer + UndefinedBehaviorSanitizer)
#   --list      prints the packages the other options would need, one a line, and does nothing
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

game_packages=(
  g++ make cmake pkg-config ca-certificates
  liballegro4-dev      # the library, and dat for the pictures' archive
  x11-utils            # xmessage: the library's message boxes on X11
  libpng-dev           # the icons and the frame tool write PNG
  libx11-dev           # the end of the game when the display goes away
)
test_packages=(
  libgtest-dev
  xvfb xdotool imagemagick python3    # the real-window tests
  openbox                             # a window manager for the full-screen tests
  clang libclang-rt-14-dev            # the fuzz target
  libbenchmark-dev
  dpkg-dev lintian file               # the package tests
  git                                 # package.twice dates the package by the last commit
  appstream desktop-file-utils        # the package's software centre and desktop entries
)
package_packages=(
  dpkg-dev             # dpkg-shlibdeps and dpkg-buildflags: library dependencies, hardening
  file                 # CPack's DEB generator finds the programs to pass to dpkg-shlibdeps with it
)

tests=0 asan=0 list=0
packages=("${game_packages[@]}")
for arg in "$@"; do
  case "$arg" in
    --tests) tests=1; packages+=("${test_packages[@]}") ;;
    --package) packages+=("${package_packages[@]}") ;;
    --asan) asan=1 ;;
    --list) list=1 ;;
    *) echo "usage: $0 [--tests] [--package] [--asan] [--list]" >&2; exit 2 ;;
  esac
done
if [ $list -eq 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

. "$top/scripts/apt.sh"
install_missing "${packages[@]}"

jobs=$(nproc 2>/dev/null || echo 2)
build() {
  local dir=$1; shift
  # With the test packages just installed, configure again so the build finds them.
  if [ ! -f "$top/$dir/CMakeCache.txt" ] || [ $tests -eq 1 ]; then
    cmake -S "$top" -B "$top/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  fi
  cmake --build "$top/$dir" -j "$jobs"
}

build build
if [ $asan -eq 1 ]; then
  build build-asan -DWINGLESS_SANITIZE=ON
fi
