#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The level editor's frames a second while it searches for a route and while it does not:
# wingless-edit --stats on a copy of a level in a private X server, F5 pressed again a second after
# each answer; each search's time from F5 to its answer too.
#   bench/edit_fps.sh BUILD [LEVEL_NUMBER] [PRESSES] [SECONDS]
# With SECONDS, F5 is pressed that often instead (for an editor that does not print its answers).
set -euo pipefail
build=$(cd "$1" && pwd)
level=${2:-8}
presses=${3:-5}
every=${4:-}
work=$(mktemp -d)
display=:$((200 + RANDOM % 300))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
editor=
cleanup() {
  if [ -n "$editor" ]; then kill "$editor" 2>/dev/null || true; fi
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$build/content/Level$level.kmp" "$work/level.kmp"
for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
(cd "$work" && DISPLAY=$display exec "$build/wingless-edit" --content "$build/content" --stats level.kmp 2>"$work/err") &
editor=$!
for _ in $(seq 300); do DISPLAY=$display xdotool search --name wingless-edit >/dev/null 2>&1 && break; sleep 0.1; done
window=$(DISPLAY=$display xdotool search --name wingless-edit | head -1)
sleep 2
# Each press once the answer to the one before has come (the editor prints it with --stats).
for n in $(seq "$presses"); do
  DISPLAY=$display xdotool key --window "$window" F5 2>/dev/null
  if [ -n "$every" ]; then sleep "$every"; continue; fi
  for _ in $(seq 1200); do [ "$(grep -c ' after ' "$work/err")" -ge "$n" ] && break; sleep 0.1; done
  sleep 1
done
DISPLAY=$display xdotool key --window "$window" Escape 2>/dev/null
wait "$editor" || true
editor=
grep -E "frames in|route" "$work/err" || cat "$work/err"
