#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs the fuzz targets (clang + libFuzzer + ASan + UBSan): level_fuzz for the level
# files, content_fuzz for the sprite archive and the bitmap files.
#   fuzz/run.sh build                         build them (in $FUZZ_BUILD, default build-fuzz)
#   fuzz/run.sh regress                       run every regression case and seed of both once
#   fuzz/run.sh fuzz SECONDS [ARGS]           fuzz the levels for SECONDS into $FUZZ_BUILD/corpus
#   fuzz/run.sh fuzz-content SECONDS [ARGS]   fuzz the pictures into $FUZZ_BUILD/content-corpus
#   fuzz/run.sh coverage                      edges of the game's sources the level corpus reaches
#   fuzz/run.sh coverage-content              the same for the picture corpus
# (extra libFuzzer ARGS may follow). FUZZ_CXX names the compiler (default clang++). Exits 77
# (ctest's skip) when it or libFuzzer is missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$top/build-fuzz}
mode=${1:-regress}
cxx=${FUZZ_CXX:-clang++}

skip() { echo "SKIP: $*"; exit 77; }

probe_toolchain() {
  command -v "$cxx" >/dev/null 2>&1 || skip "$cxx is not installed (apt-get install clang libclang-rt-14-dev)"
  local dir
  dir=$(mktemp -d)
  printf '#include <cstdint>\n#include <cstddef>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n' >"$dir/p.cpp"
  if ! "$cxx" -fsanitize=fuzzer,address,undefined "$dir/p.cpp" -o "$dir/p" >/dev/null 2>&1; then
    rm -rf "$dir"
    skip "$cxx cannot link -fsanitize=fuzzer (libFuzzer runtime missing: apt-get install libclang-rt-14-dev)"
  fi
  rm -rf "$dir"
}

build_target() {
  probe_toolchain
  # One build at a time: ctest may start the regression and the fuzz test together.
  mkdir -p "$build"
  exec 9>"$build.lock"
  flock 9
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top/fuzz" -B "$build" -DCMAKE_CXX_COMPILER="$(command -v "$cxx")" >/dev/null
  fi
  cmake --build "$build" -j "${FUZZ_JOBS:-2}" >/dev/null
  flock -u 9
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

case "$mode" in
  build)
    build_target
    ;;
  regress)
    build_target
    shopt -s nullglob
    cases=("$top"/fuzz/regressions/* "$top"/fuzz/seeds/* "$top"/data/levels/*.kmp)
    log="$build/regress.log"
    if ! "$build/level_fuzz" -timeout=20 "${cases[@]}" >"$log" 2>&1; then
      cat "$log"
      exit 1
    fi
    echo "ran ${#cases[@]} level cases: no finding"
    cases=("$top"/fuzz/content-regressions/* "$top"/fuzz/content-seeds/*)
    if ! "$build/content_fuzz" -timeout=20 -rss_limit_mb=2048 "${cases[@]}" >"$log" 2>&1; then
      cat "$log"
      exit 1
    fi
    echo "ran ${#cases[@]} picture cases: no finding"
    ;;
  fuzz-content)
    seconds=${2:?fuzz-content needs a number of seconds}
    shift 2
    build_target
    mkdir -p "$build/content-corpus" "$build/content-artifacts"
    "$build/content_fuzz" -max_total_time="$seconds" -timeout=20 -max_len=65536 -rss_limit_mb=2048 \
      -dict="$top/fuzz/content.dict" -print_final_stats=1 -artifact_prefix="$build/content-artifacts/" "$@" \
      "$build/content-corpus" "$top/fuzz/content-seeds" "$top/fuzz/content-regressions"
    ;;
  fuzz)
    seconds=${2:?fuzz needs a number of seconds}
    shift 2
    build_target
    mkdir -p "$build/corpus" "$build/artifacts"
    "$build/level_fuzz" -max_total_time="$seconds" -timeout=20 -max_len=16384 -rss_limit_mb=2048 \
      -dict="$top/fuzz/level.dict" -print_final_stats=1 -artifact_prefix="$build/artifacts/" "$@" \
      "$build/corpus" "$top/data/levels" "$top/fuzz/seeds" "$top/fuzz/regressions"
    ;;
  coverage|coverage-content)
    build_target
    if [ "$mode" = coverage ]; then
      mkdir -p "$build/corpus"
      run=("$build/level_fuzz" "$build/corpus" "$top/data/levels" "$top/fuzz/seeds" "$top/fuzz/regressions")
    else
      mkdir -p "$build/content-corpus"
      run=("$build/content_fuzz" "$build/content-corpus" "$top/fuzz/content-seeds" "$top/fuzz/content-regressions")
    fi
    "${run[0]}" -runs=0 -print_coverage=1 "${run[@]:1}" 2>&1 |
      awk -v top="$top/src/" '
        /^(COVERED|UNCOVERED)_FUNC/ && index($0, top) {
          split($5, e, "/"); file = $NF; sub(/:[0-9]+$/, "", file); sub(top, "src/", file)
          hit[file] += e[1]; all[file] += e[2]
        }
        END { for (f in all) printf "%-28s %5d of %5d edges\n", f, hit[f], all[f] }' | sort
    ;;
  *)
    echo "usage: $0 build|regress|fuzz SECONDS [libFuzzer args]|fuzz-content SECONDS [libFuzzer args]|coverage|coverage-content" >&2
    exit 2
    ;;
esac
