#!/bin/sh
# SPDX-License-Identifier: MIT
# Starts Wingless in its content directory: the game reads its pictures and levels from its
# working directory. The paths are found from where this script is installed (PREFIX/games),
# so a copy under a staging directory runs as well.
#
#   wingless [FOLDER]
#
# With a FOLDER, the game plays the levels found there (Level1.kmp to Level8.kmp), the shipped
# ones filling any number that is missing or that the game could not read (each one is named,
# with the reason): it runs in a private folder of links to the shipped files and to the
# player's levels, removed when the game ends. Nothing is copied.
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
usage="usage: wingless [FOLDER]   (FOLDER holds levels named Level1.kmp to Level8.kmp)"
if [ $# -ne 1 ]; then
  echo "$usage" >&2
  exit 2
fi
if [ ! -e "$1" ]; then
  echo "wingless: there is no folder $1" >&2
  echo "$usage" >&2
  exit 2
fi
if [ ! -d "$1" ]; then
  echo "wingless: $1 is a file, not a folder: give the folder that holds the levels" >&2
  echo "$usage" >&2
  exit 2
fi
if ! levels=$(cd "$1" 2>/dev/null && pwd); then
  echo "wingless: the folder $1 cannot be opened (permissions?)" >&2
  exit 2
fi
# Each level is read first with the game's own reader, beside the game: the game stops at the
# first level it cannot read, without saying which file or why.
check=$(dirname "$program")/wingless-check-level
found=0
refused=0
usable=
for k in 1 2 3 4 5 6 7 8; do
  level="$levels/Level$k.kmp"
  if [ ! -e "$level" ] && [ ! -L "$level" ]; then continue; fi
  status=0
  why=$("$check" "$level" 2>&1) || status=$?
  if [ "$status" -eq 0 ]; then
    found=$((found + 1))
    usable="$usable $k"
  elif [ "$status" -eq 1 ]; then
    refused=$((refused + 1))
    echo "wingless: Level$k.kmp cannot be played: $why; the shipped Level$k.kmp is played in its place" >&2
  else
    echo "wingless: the levels cannot be checked ($check: $why)" >&2
    exit 1
  fi
done
if [ "$found" -eq 0 ]; then
  if [ "$refused" -gt 0 ]; then
    echo "wingless: none of the levels in $levels can be played, so the game is not started" >&2
    exit 1
  fi
  echo "wingless: no levels in $levels (they are named Level1.kmp to Level8.kmp)" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/wingless.XXXXXX")
trap 'rm -rf "$work"' EXIT
for f in "$data"/*; do
  ln -s "$f" "$work/"
done
for k in $usable; do
  ln -sfn "$levels/Level$k.kmp" "$work/Level$k.kmp"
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
