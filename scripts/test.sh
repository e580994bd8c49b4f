#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up and builds the game (plain and with AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs every test in both builds; then the editor's headless tests (its searches run on
# threads) under ThreadSanitizer, in build-tsan, which builds only what they need; then the
# Windows build (scripts/windows.sh) played under Wine, and built twice to the same bytes.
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
echo "== the Windows build under Wine =="
windows=$top/build-windows
# Its output is shown through cat: tee reopening /dev/stderr would empty a log file it names.
if zip=$("$top/scripts/windows.sh" --tests | tee >(cat >&2) | tail -n 1) && [ -f "$zip" ]; then
  rm -rf "$windows/unpacked"
  mkdir -p "$windows/unpacked"
  (cd "$windows/unpacked" && unzip -q "$zip")
  python3 "$top/tests/e2e/windows_e2e.py" --zip "$zip" --content "$windows/unpacked" \
    --native "$windows/game/native/content" --work "$windows/wine-tests" \
    --prefix "$windows/wine-prefix" || status=1
  python3 "$top/tests/e2e/windows_edit_e2e.py" --zip "$zip" --content "$windows/unpacked" \
    --replay "$top/build/wingless-replay" --work "$windows/wine-edit-tests" \
    --prefix "$windows/wine-prefix" || status=1
  echo "== the Windows zip built again from nothing =="
  if again=$("$top/scripts/windows.sh" --again | tail -n 1) && cmp "$zip" "$again"; then
    echo "ok   the same bytes: $(sha256sum <"$zip" | cut -c1-16)"
  else
    echo "FAIL the Windows zip built again differs (or did not build): $zip $again"
    status=1
  fi
else
  status=1
fi
exit $status
