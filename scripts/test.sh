#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan, runs every
# test with ctest, builds the test folders whose code runs threads with
# ThreadSanitizer and runs them with ctest, then runs each fuzz target briefly
# from its corpus. At the end, however it ends, it fails if any process it
# started (an X server, a web process, a program under test) is still
# running, and names it. LUMARET_JOBS caps the parallel compiles and tests.
#
# Tests run only through ctest, which runs every test case in a process of
# its own. Some need that: shutting down the RTP-MIDI managers is
# process-wide (see tests/support/OwnProcess.h), so a test that waits for a
# session to report its end cannot follow a test that stopped a manager in
# the same process. Started by hand as one process, those tests skip and say
# why.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
track_survivors
cd "$root"

scripts/deps.sh

build="$root/build/test"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMARET_SANITIZE=ON -DLUMARET_TESTS=ON
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300

# ThreadSanitizer, in a build of its own: only the threaded test folders are
# configured there, and only their executables are built. Any report fails
# the test that shows it.
tsanBuild="$root/build/tsan"
cmake -S . -B "$tsanBuild" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMARET_TSAN=ON -DLUMARET_TESTS=ON
cmake --build "$tsanBuild" -j "$jobs" --target test_targets
# The suppressions cover only races inside system libraries. Every test
# process runs several threads that ThreadSanitizer slows many times over, so
# half as many run at once. A failed test fails the run: there is no second
# try that could hide a real fault.
tsanJobs=$(( jobs > 1 ? jobs / 2 : 1 ))
TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}:suppressions=$root/scripts/tsan-suppressions.txt" \
  ctest --test-dir "$tsanBuild" --output-on-failure -j "$tsanJobs" --timeout 300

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
