#!/usr/bin/env bash
# Builds the benchmarks in release and runs them. Benchmarks are not tests.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"

scripts/deps.sh

build="$root/build/bench"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMARET_TESTS=OFF -DLUMARET_BENCH=ON
cmake --build "$build" -j "$jobs" --target bench_targets

for bench in "$build"/bench/*_bench; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" "$@"
done
