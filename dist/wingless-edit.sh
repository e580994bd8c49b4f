#!/bin/sh
# SPDX-License-Identifier: MIT
# Starts the level editor with the game's pictures. The paths are found from where this script
# is installed (PREFIX/games), like the game's launcher, which the editor's P key runs to play
# the folder's levels.
#
#   wingless-edit [LEVEL.kmp]
#
# Without a level, the editor opens the player's own folder, $XDG_DATA_HOME/wingless/levels.
set -e
here=$(dirname "$(readlink -f "$0")")
prefix=$(dirname "$here")
WINGLESS_PLAY=${WINGLESS_PLAY:-$prefix/games/wingless}
export WINGLESS_PLAY
exec "$prefix/lib/games/wingless/wingless-edit" --content "$prefix/share/games/wingless" "$@"
