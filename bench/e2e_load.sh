#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real-window suite on a busy machine: runs every e2e test of a build RUNS times, as CI does
# (ctest -L e2e), while busy loops keep every core loaded, and counts the runs that pass.
# Usage: bench/e2e_load.sh BUILD_DIR [RUNS]   logs in BUILD_DIR/e2e-load/
#   BUSY=N sets the number of busy loops (default: one per core; 0 when another run makes them).
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-20}
logs=$build/e2e-load
mkdir -p "$logs"

busy=()
stop() { for p in "${busy[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap stop EXIT
for _ in $(seq 1 "${BUSY:-$(nproc)}"); do
  ( while :; do :; done ) &
  busy+=($!)
done

passed=0
for i in $(seq "$runs"); do
  began=$(date +%s)
  if ctest --test-dir "$build" -L e2e --output-on-failure >"$logs/run$i.log" 2>&1; then
    passed=$((passed + 1))
    result=ok
  else
    result="FAIL: $(grep -E '\*\*\*Failed|FAIL ' "$logs/run$i.log" | tr -s ' ' | head -3 | tr '\n' ';')"
  fi
  echo "run $i: $result ($(( $(date +%s) - began )) s, load $(cut -d' ' -f1 /proc/loadavg))"
done
echo "passed $passed of $runs runs ($(basename "$build"), ${BUSY:-$(nproc)} busy loops)"
