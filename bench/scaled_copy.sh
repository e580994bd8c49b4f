#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs wingless-scaled-copy at 1920x1080 and 3840x2160, each on a private X server of that size
# (which has no 640x480 mode), and removes the server afterwards.
#   bench/scaled_copy.sh BUILD_DIR [ROUNDS [FRAMES]]
set -euo pipefail
build=$(cd "${1:?usage: bench/scaled_copy.sh BUILD_DIR [ROUNDS [FRAMES]]}" && pwd)
for size in 1920x1080 3840x2160; do
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -f "$fifo"' EXIT
  read -r -t 15 display <"$fifo"
  DISPLAY=:$display timeout 600 "$build/bench/wingless-scaled-copy" "$size" "${2:-7}" "${3:-60}"
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
  rm -f "$fifo"
  trap - EXIT
done
