#!/bin/sh
# SPDX-License-Identifier: MIT
# Starts Wingless in its content directory: the game reads its pictures and levels from its
# working directory. The paths are found from where this script is installed (PREFIX/games),
# so a copy under a staging directory runs as well.
#
#   wingless [FOLDER]
#
# With a FOLDER, the game plays the levels found there (Level1.kmp to Level8.kmp), the shipped
# ones filling any number that is missing: it runs in a private folder of links to the shipped
# files and to the player's levels, removed when the game ends. Nothing is copied.
# WINGLESS_PROGRAM and WINGLESS_DATA name the program and its content directory when they are
# not installed (a build tree).
set -e
here=$(dirname "$(readlink -f "$0")")
prefix=$(dirname "$here")
program=${WINGLESS_PROGRAM:-$prefix/lib/games/wingless/wingless}
data=${WINGLESS_DATA:-$prefix/share/games/wingless}

if [ $# -eq 0 ]; then
  cd "$data"
  exec "$program"
fi
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: wingless [FOLDER]   (FOLDER holds levels named Level1.kmp to Level8.kmp)" >&2
  exit 2
fi
levels=$(cd "$1" && pwd)
found=0
for k in 1 2 3 4 5 6 7 8; do
  if [ -f "$levels/Level$k.kmp" ]; then found=$((found + 1)); fi
done
if [ "$found" -eq 0 ]; then
  echo "wingless: no levels in $levels (they are named Level1.kmp to Level8.kmp)" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/wingless.XXXXXX")
trap 'rm -rf "$work"' EXIT
for f in "$data"/*; do
  ln -s "$f" "$work/"
done
for k in 1 2 3 4 5 6 7 8; do
  if [ -f "$levels/Level$k.kmp" ]; then ln -sfn "$levels/Level$k.kmp" "$work/Level$k.kmp"; fi
done
echo "wingless: $found of the 8 levels from $levels" >&2
cd "$work"
# In the background, so that a signal to the launcher reaches the game and the folder is still
# removed afterwards.
game=
trap 'if [ -n "$game" ]; then kill -TERM "$game" 2>/dev/null || :; fi' INT TERM HUP
"$program" </dev/null &
game=$!
status=0
while :; do
  wait "$game" && status=0 || status=$?
  kill -0 "$game" 2>/dev/null || break
done
exit "$status"
