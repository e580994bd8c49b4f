#!/bin/sh
# SPDX-License-Identifier: MIT
# Starts Wingless in its content directory: the game reads its pictures and levels from its
# working directory. The paths are found from where this script is installed (PREFIX/games),
# so a copy under a staging directory runs as well.
#
#   wingless [FOLDER]        wingless -- FOLDER        wingless --help | --version
#
# With a FOLDER, the game plays the levels found there (Level1.kmp to Level8.kmp), the shipped
# ones filling any number that is missing or that the game could not read (each one is named,
# with the reason): it runs in a private folder of links to the shipped files and of copies of
# the player's levels, each copy the very bytes that were checked; the folder is removed when
# the game ends, however it ends. The FOLDER is taken as written, whatever its first character
# or its last; only --help and --version are options, and after "--" not even those.
# WINGLESS_PROGRAM and WINGLESS_DATA name the program and its content directory when they are
# not installed (a build tree).
set -e
here=$(dirname "$(readlink -f "$0")")
prefix=$(dirname "$here")
program=${WINGLESS_PROGRAM:-$prefix/lib/games/wingless/wingless}
data=${WINGLESS_DATA:-$prefix/share/games/wingless}
check=$(dirname "$program")/wingless-check-level
usage="usage: wingless [FOLDER]   (FOLDER holds levels named Level1.kmp to Level8.kmp)
       wingless -- FOLDER   (a FOLDER named like an option)
       wingless --help | --version"
say() { printf '%s\n' "$*" >&2; }

if [ $# -eq 0 ]; then
  cd "$data"
  exec "$program"
fi
if [ $# -eq 2 ] && [ "$1" = "--" ]; then
  shift
elif [ $# -eq 1 ] && [ "$1" = "--help" ]; then
  printf '%s\n\n%s\n' "$usage" "Plays Wingless; with a FOLDER, the levels found there (the shipped ones fill the rest)."
  exit 0
elif [ $# -eq 1 ] && [ "$1" = "--version" ]; then
  exec "$check" --version
elif [ $# -ne 1 ]; then
  say "$usage"
  exit 2
fi
folder=$1
# As written: "-", "-P" or "--" is no option of cd here, and CDPATH plays no part.
case $folder in
  /*) path=$folder ;;
  *) path=./$folder ;;
esac
if [ ! -e "$path" ]; then
  say "wingless: there is no folder $folder"
  say "$usage"
  exit 2
fi
if [ ! -d "$path" ]; then
  say "wingless: $folder is a file, not a folder: give the folder that holds the levels"
  say "$usage"
  exit 2
fi
# The name may end in a line end, which $(...) would drop: the dot after it keeps it.
if ! levels=$(CDPATH='' cd -- "$path" 2>/dev/null && pwd && echo .); then
  say "wingless: the folder $folder cannot be opened (permissions?)"
  exit 2
fi
levels=${levels%?.}

work=$(mktemp -d "${TMPDIR:-/tmp}/wingless.XXXXXX")
# Removes the private folder once this script and then the game have ended, however they end
# (SIGKILL too): both hold the writing end of this pipe, so its reader sees the end only when
# the last of them has gone.
mkfifo "$work/.ended"
(
  trap '' INT TERM HUP
  cat >/dev/null
  rm -rf "$work"
) <"$work/.ended" >/dev/null 2>&1 &
exec 9>"$work/.ended"
rm -f "$work/.ended"

# Each level is read first with the game's own reader, beside the game: the game stops at the
# first level it cannot read, without saying which file or why. What is checked is a copy, and
# the copy is what the game reads.
found=0
refused=0
usable=
for k in 1 2 3 4 5 6 7 8; do
  level="$levels/Level$k.kmp"
  if [ ! -e "$level" ] && [ ! -L "$level" ]; then continue; fi
  status=0
  why=$("$check" "$level" "$work/Level$k.kmp" 2>&1) || status=$?
  if [ "$status" -eq 0 ]; then
    found=$((found + 1))
    usable="$usable $k"
  elif [ "$status" -eq 1 ]; then
    refused=$((refused + 1))
    say "wingless: Level$k.kmp cannot be played: $why; the shipped Level$k.kmp is played in its place"
  else
    say "wingless: the levels cannot be checked ($check: $why)"
    exit 1
  fi
done
if [ "$found" -eq 0 ]; then
  if [ "$refused" -gt 0 ]; then
    say "wingless: none of the levels in $levels can be played, so the game is not started"
    exit 1
  fi
  say "wingless: no levels in $levels (they are named Level1.kmp to Level8.kmp)"
  exit 2
fi

for f in "$data"/*; do
  name=${f##*/}
  if [ ! -e "$work/$name" ]; then ln -s "$f" "$work/$name"; fi
done
say "wingless: $found of the 8 levels from $levels"
cd "$work"
# The game takes this script's place: a signal to it, SIGKILL included, is the game's.
exec "$program" </dev/null
