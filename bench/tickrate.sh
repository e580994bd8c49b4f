#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs wingless-tickrate in a private X server and removes the server afterwards.
#   bench/tickrate.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$(cd "${1:?usage: bench/tickrate.sh BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-12}
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r -t 15 display <"$fifo"
DISPLAY=:$display timeout $((seconds + 60)) "$build/bench/wingless-tickrate" "$build/content" "$seconds"
