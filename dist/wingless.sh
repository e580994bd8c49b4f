#!/bin/sh
# SPDX-License-Identifier: MIT
# Starts Wingless in its content directory: the game reads its pictures and levels from its
# working directory. The paths are found from where this script is installed (PREFIX/games),
# so a copy under a staging directory runs as well.
set -e
here=$(dirname "$(readlink -f "$0")")
prefix=$(dirname "$here")
cd "$prefix/share/games/wingless"
exec "$prefix/lib/games/wingless/wingless" "$@"
