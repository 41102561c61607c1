#!/usr/bin/env bash
# Builds the benchmarks in release and runs them. Benchmarks are not tests.
# Every benchmark measures its floor in the same run (see bench/BenchFloor.h);
# at the end a table gives each figure, its floor, their ratio and the goal.
# Arguments go to every benchmark program (e.g. --benchmark_filter=RoundTrip).
# At the end it fails if any process a benchmark started (an X server, a web
# process) is still running, and names it. LUMARET_JOBS caps the compiles.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
track_survivors
cd "$root"

scripts/deps.sh

build="$root/build/bench"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMARET_TESTS=OFF -DLUMARET_BENCH=ON
cmake --build "$build" -j "$jobs" --target bench_targets

results="$build/results"
rm -rf "$results"
mkdir -p "$results"
for bench in "$build"/bench/*_bench; do
  [ -x "$bench" ] || continue
  name="$(basename "$bench")"
  echo "== $name"
  "$bench" --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@"
done

echo
echo "== figures against their floors (load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores)"
python3 - "$results"/*.json <<'EOF'
import json
import sys

SCALE = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def seconds_text(s):
    for unit, factor in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6), ("ns", 1e-9)):
        if s >= factor:
            return f"{s / factor:.3g} {unit}"
    return f"{s / 1e-9:.3g} ns"


rows = []
for path in sys.argv[1:]:
    try:
        with open(path) as f:
            text = f.read()
        # A program whose benchmarks the filter left out writes nothing.
        if not text.strip():
            continue
        data = json.loads(text)
    except (OSError, ValueError) as error:
        rows.append((path, "unreadable", "", "", "", str(error)))
        continue
    for b in data.get("benchmarks", []):
        name = b["name"]
        if b.get("error_occurred"):
            rows.append((name, "failed", "", "", "", b.get("error_message", "")))
            continue
        paired = any(f"{key}_floor" in b for key in b)
        if "floor_s" not in b and not paired:
            time = b["real_time"] * SCALE[b.get("time_unit", "ns")]
            rows.append((name, seconds_text(time), "-", "-", "", "no floor"))
        if "floor_s" in b:
            time = b["real_time"] * SCALE[b.get("time_unit", "ns")]
            floor = b["floor_s"]
            ratio = time / floor if floor > 0 else float("inf")
            goal, verdict = "", ""
            if "goal_ratio" in b:
                goal = f"ratio <= {b['goal_ratio']:g}"
                verdict = "ok" if ratio <= b["goal_ratio"] else "OVER"
            elif "goal_s" in b:
                goal = f"time <= {seconds_text(b['goal_s'])}"
                verdict = "ok" if time <= b["goal_s"] else "OVER"
            rows.append((name, seconds_text(time), seconds_text(floor), f"{ratio:.2f}", goal, verdict))
        for key, value in b.items():
            if f"{key}_floor" in b:
                floor = b[f"{key}_floor"]
                ratio = f"{value / floor:.2f}" if floor > 0 else "-"
                goal, verdict = "", ""
                if f"{key}_goal" in b:
                    goal = f"<= {b[f'{key}_goal']:g}"
                    verdict = "ok" if value <= b[f"{key}_goal"] else "OVER"
                rows.append((f"{name} {key}", f"{value:.3g}", f"{floor:.3g}", ratio, goal, verdict))

header = ("benchmark", "figure", "floor", "ratio", "goal", "")
widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
for row in [header] + rows:
    print("  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip())
EOF
