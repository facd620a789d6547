#!/usr/bin/env bash
# Builds every libFuzzer target (tests/fuzz/fuzz_*.cpp) with clang-14 under
# AddressSanitizer and UndefinedBehaviorSanitizer, without the tests, then
# runs each one in turn for the given number of seconds.
#
#   tests/fuzz/run.sh [SECONDS] [BUILD_DIR]
#
# SECONDS defaults to 60, BUILD_DIR to build-fuzz in the source tree. Each
# target starts from its corpus in BUILD_DIR/fuzz-corpus/<target>, where new
# entries collect, plus the fixtures (tests/fixtures, with the kept inputs of
# tests/fixtures/regress) and its own seeds (tests/fuzz/seeds/<target>).
#
# A finding is a crash, a sanitizer report, a failed check, one input taking
# more than 10 s or a run growing past 2 GB. Its input is written to
# BUILD_DIR/fuzz-artifacts/<target>-...; the other targets still run, and the
# script then exits with status 1. Fix the fault and keep the input as
# tests/fixtures/regress/<target>/<what it shows>, which the regression test
# (tests/unit/tst_regress.cpp) runs from then on.
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${2:-$root/build-fuzz}

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" \
    -DQUILLON_FUZZ=ON -DQUILLON_TESTS=OFF -DQUILLON_BENCH=OFF > /dev/null

targets=()
for f in "$root"/tests/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$f" .cpp)")
done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

# The build already makes every UBSan report fatal
# (-fno-sanitize-recover=undefined); this only adds its stack trace.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}

status=0
mkdir -p "$build/fuzz-artifacts"
for t in "${targets[@]}"; do
    corpus=$build/fuzz-corpus/$t
    mkdir -p "$corpus"
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192
             -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$t-")
    if [ -f "$root/tests/fuzz/$t.dict" ]; then
        options+=(-dict="$root/tests/fuzz/$t.dict")
    fi
    seeds=("$root/tests/fixtures")
    if [ -d "$root/tests/fuzz/seeds/$t" ]; then
        seeds+=("$root/tests/fuzz/seeds/$t")
    fi
    echo "== $t: $seconds s"
    if ! "$build/tests/fuzz/$t" "${options[@]}" "$corpus" "${seeds[@]}"; then
        echo "== $t FAILED; the input is in $build/fuzz-artifacts" >&2
        status=1
    fi
done
exit $status
