#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up and builds the game (plain and with AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs every test in both builds; then the editor's headless tests (its searches run on
# threads) under ThreadSanitizer, in build-tsan, which builds only what they need.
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
echo "== the editor's tests in build-tsan (ThreadSanitizer) =="
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
if [ ! -f "$top/build-tsan/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$top/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWINGLESS_TSAN=ON >/dev/null
fi
if cmake --build "$top/build-tsan" -j "$jobs" --target wingless_edit_tests; then
  (cd "$top/build-tsan" && ctest --output-on-failure -j "$jobs" -L '^edit$') || status=1
else
  status=1
fi
exit $status
