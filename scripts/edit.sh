#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up and builds the game if needed, then opens a level in the level editor.
# Usage: scripts/edit.sh [LEVEL.kmp]   (the file is created on the first save; without one, the
# editor opens your own level folder, ~/.local/share/wingless/levels)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -gt 1 ]; then
  echo "usage: scripts/edit.sh [LEVEL.kmp]" >&2
  exit 2
fi
"$top/scripts/setup.sh"
# P in the editor plays the folder's levels through the game's launcher, here on the build.
export WINGLESS_PLAY="$top/dist/wingless.sh" WINGLESS_PROGRAM="$top/build/wingless" WINGLESS_DATA="$top/build/content"
exec "$top/build/wingless-edit" --content "$top/build/content" "$@"
