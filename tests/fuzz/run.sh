#!/usr/bin/env bash
# Builds every libFuzzer target (tests/fuzz/fuzz_*.cpp) with clang-14 under
# AddressSanitizer and UndefinedBehaviorSanitizer, then runs each one for the
# given number of seconds, seeded with the fixtures (tests/fixtures, which
# includes the regression inputs in tests/fixtures/regress).
#
#   tests/fuzz/run.sh [SECONDS] [BUILD_DIR]
#
# SECONDS defaults to 60, BUILD_DIR to build-fuzz in the source tree. New
# corpus entries collect in BUILD_DIR/fuzz-corpus/<target>; inputs that make
# a target fail are written to BUILD_DIR/fuzz-artifacts and the script exits
# with status 1. Turn each of them into a regression row (tests/fixtures/
# regress) before fixing the fault.
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${2:-$root/build-fuzz}

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" \
    -DQUILLON_FUZZ=ON -DQUILLON_TESTS=ON -DQUILLON_BENCH=OFF > /dev/null

targets=()
for f in "$root"/tests/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$f" .cpp)")
done
make -C "$build" -j"$(nproc)" "${targets[@]}"

# The build recovers from UBSan reports; here each one must stop the run.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}

status=0
mkdir -p "$build/fuzz-artifacts"
for t in "${targets[@]}"; do
    corpus=$build/fuzz-corpus/$t
    mkdir -p "$corpus"
    options=(-max_total_time="$seconds" -max_len=8192 -print_final_stats=1
             -artifact_prefix="$build/fuzz-artifacts/$t-")
    if [ -f "$root/tests/fuzz/$t.dict" ]; then
        options+=(-dict="$root/tests/fuzz/$t.dict")
    fi
    echo "== $t: $seconds s"
    if ! "$build/tests/$t" "${options[@]}" "$corpus" "$root/tests/fixtures"; then
        echo "== $t FAILED; see $build/fuzz-artifacts" >&2
        status=1
    fi
done
exit $status
