#!/bin/sh
# SPDX-License-Identifier: MIT
# Renders the README's reference frames with the headless frame tool, from the built content.
#   docs/images/shoot.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build"/content/* "$work"/
cd "$work"

# shoot NAME [OPTIONS...] < SCRIPT
shoot() {
    name=$1
    shift
    cat > "$name.script"
    "$build/wingless-shot" "$@" "$name.script" "$here/$name.png" > /dev/null
}

printf '@150,215\n-\n' | shoot title --start title
printf '@-16,-16\n-\n' | shoot help --start help
printf '@-16,-16\n40*R\n6*UR\n' | shoot play
printf '@-16,-16\n12*R\nP\n5*-\nD\n' | shoot paused
printf '@-16,-16\n22*R\nX\n3*-\n' | shoot sign
# A robot walks to the fly in a level of its own and meets it in the air.
cp "$here/dying-level.kmp" Level1.kmp
printf '@-16,-16\n74*-\nU\n21*-\n' | shoot dying

# Each level at its start, played as the first level, and with its shipped solution drawn over it.
for k in 1 2 3 4 5 6 7 8; do
    cp "$build"/content/Level$k.kmp Level1.kmp
    printf '@-16,-16\n-\n' | shoot level$k
    "$build/wingless-levels" --draw "$here/route$k.png" --solutions "$here/../../data/levels/solutions" \
        "$build"/content/Level$k.kmp > /dev/null
done
