#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up and builds the game (plain and with AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs every test in both builds.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" --tests --asan
jobs=$(nproc 2>/dev/null || echo 2)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for dir in build build-asan; do
  echo "== tests in $dir =="
  (cd "$top/$dir" && ctest --output-on-failure -j "$jobs") || status=1
done
exit $status
