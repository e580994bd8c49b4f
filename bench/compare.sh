#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two builds' benches taken in turns, so that the shared machine's load weighs on both alike:
#   bench/compare.sh OLD_BUILD NEW_BUILD [ROUNDS]      (ROUNDS: 5 unless given)
# Each round runs, for each build (which one goes first alternates from round to round):
#   - the frame bench's play frame / floor (wingless-bench, BM_FrameOverFloor);
#   - the start-up from exec to the first title frame's copy to the window (bench/real_game.py:
#     its median of 5 starts, noted by the new build's bench/frame_latency.cpp preloaded into both);
#   - the level reader on the 4 MiB files (wingless-reader-bench, CPU time of each shape).
# It prints each figure's min / median / max over the rounds for both builds, and the median of
# the rounds' NEW / OLD ratios (below 1: the new build is faster). Needs Xvfb, xdotool and
# ImageMagick for the start-up. Both builds need the bench targets (libbenchmark-dev); the new
# one also wingless_frame_latency.
set -euo pipefail
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 OLD_BUILD NEW_BUILD [ROUNDS]" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
rounds=${3:-5}
for b in "$old" "$new"; do
  for f in wingless bench/wingless-bench bench/wingless-reader-bench content/datafile.dat; do
    [ -e "$b/$f" ] || { echo "$0: $b has no $f (build it with the benches)" >&2; exit 1; }
  done
done
out=$(mktemp -d /tmp/wingless-compare-XXXXXX)
trap 'rm -rf "$out"' EXIT
[ -e "$new/bench/libwingless_frame_latency.so" ] || { echo "$0: $new has no bench/libwingless_frame_latency.so" >&2; exit 1; }

# One line a figure: "NAME VALUE", appended to $out/SIDE.
measure() {
  local side=$1 build=$2
  "$build/bench/wingless-bench" "$build/content" --benchmark_filter='^BM_FrameOverFloor/' 2>/dev/null \
    | sed -n 's/^play frame \/ floor: \([0-9.]*\).*/frame_over_floor \1/p' >>"$out/$side"
  python3 "$top/bench/real_game.py" "$build" "$new/bench/libwingless_frame_latency.so" \
    | sed -n 's/^start-up to the first title frame on screen: median \([0-9.]*\) ms.*/startup_ms \1/p' >>"$out/$side"
  "$build/bench/wingless-reader-bench" "$top/data/levels/Level1.kmp" \
    --benchmark_filter='BM_ReadLevel/[0-9]/4' --benchmark_format=json 2>/dev/null \
    | python3 -c '
import json, sys
names = ["newlines", "long_lines", "sections"]
for b in json.load(sys.stdin)["benchmarks"]:
    shape = int(b["name"].split("/")[1])
    print("reader_%s_ms %.2f" % (names[shape], b["cpu_time"]))' >>"$out/$side"
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 1; r <= rounds; ++r)); do
  if ((r % 2)); then order="old new"; else order="new old"; fi
  for side in $order; do
    if [ "$side" = old ]; then measure old "$old"; else measure new "$new"; fi
  done
  echo "round $r of $rounds done, load $(cut -d' ' -f1 /proc/loadavg)" >&2
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "old: $old"
echo "new: $new"
python3 - "$out/old" "$out/new" "$rounds" <<'EOF'
import statistics, sys
def read(path):
    got = {}
    for line in open(path):
        name, value = line.split()
        got.setdefault(name, []).append(float(value))
    return got
old, new, rounds = read(sys.argv[1]), read(sys.argv[2]), int(sys.argv[3])
def spread(v):
    return "%8.2f %8.2f %8.2f" % (min(v), statistics.median(v), max(v))
print("%-20s %-28s %-28s %s" % ("figure (%d rounds)" % rounds, "old min / median / max",
                                "new min / median / max", "new/old median (min, max)"))
for name in old:
    a, b = old[name], new.get(name, [])
    if len(a) != rounds or len(b) != rounds:
        print("%-20s missing in some rounds (old %d, new %d)" % (name, len(a), len(b)))
        continue
    ratios = [y / x for x, y in zip(a, b) if x > 0]
    print("%-20s %-28s %-28s %.3f (%.3f, %.3f)" % (name, spread(a), spread(b),
          statistics.median(ratios), min(ratios), max(ratios)))
EOF
