#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan, runs every
# test with ctest, then runs each fuzz target briefly from its corpus.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"

scripts/deps.sh

build="$root/build/test"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMARET_SANITIZE=ON -DLUMARET_TESTS=ON
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300

# Fuzz targets: clang's libFuzzer, a bounded number of inputs each.
fuzzBuild="$root/build/fuzz"
cmake -S . -B "$fuzzBuild" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLUMARET_FUZZ=ON -DLUMARET_TESTS=OFF
cmake --build "$fuzzBuild" -j "$jobs" --target fuzz_targets

fuzzRuns="${LUMARET_FUZZ_RUNS:-20000}"
for source in fuzz/*.cpp; do
  [ -e "$source" ] || continue
  name="$(basename "$source" .cpp)"
  work="$(mktemp -d)"
  if [ -d "fuzz/corpus/$name" ]; then
    cp -r "fuzz/corpus/$name/." "$work/"
  fi
  echo "fuzz: $name ($fuzzRuns inputs)"
  "$fuzzBuild/fuzz/$name" -runs="$fuzzRuns" -max_total_time=120 -max_len=8192 -print_final_stats=0 "$work" 2>"$work.log" || {
    cat "$work.log" >&2
    echo "fuzz: $name failed" >&2
    exit 1
  }
  rm -rf "$work" "$work.log"
done
echo "fuzz: all targets ran clean"
