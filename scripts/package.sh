#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package build/wingless_VERSION_amd64.deb (installs what it needs first).
# Install it with: sudo apt install ./build/wingless_*_amd64.deb
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" --package
# Configured again so the build sees dpkg-shlibdeps and dpkg-buildflags if they were just installed.
cmake "$top/build" >/dev/null
cd "$top/build"
cpack -G DEB
