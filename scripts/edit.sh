#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up and builds the game if needed, then opens a level in the level editor.
# Usage: scripts/edit.sh LEVEL.kmp   (the file is created on the first save)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 1 ]; then
  echo "usage: scripts/edit.sh LEVEL.kmp" >&2
  exit 2
fi
"$top/scripts/setup.sh"
exec "$top/build/wingless-edit" --content "$top/build/content" "$1"
