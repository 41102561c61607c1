#!/usr/bin/env bash
# Installs what is missing, makes a release build of the program and of the
# simulated interfaces (build/release/tools/sim/lumaret-sim, for trying it
# without hardware) and starts the program. LUMARET_JOBS caps the compiles.
# Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) the program
# runs on a virtual X server (Xvfb) of its own. Ctrl-C or SIGTERM to this
# script ends the program the way closing its window does.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"

scripts/deps.sh

build="$root/build/release"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMARET_TESTS=OFF
cmake --build "$build" -j "$jobs" --target lumaret-x lumaret-sim

app="$build/app/lumaret-x"
dataHome="${XDG_DATA_HOME:-}"
case "$dataHome" in /*) ;; *) dataHome="$HOME/.local/share" ;; esac
echo "run: the log is $dataHome/Lumaret X/output.log"
echo "run: the web UI is taken from ${LUMARET_UI_DIR:-$build/app/ui} (LUMARET_UI_DIR names another folder)"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$app" "$@"
fi

# No display: an X server of our own on a free display number, listening
# on no network port, for as long as the program runs.
echo "run: no display; starting Lumaret X on a virtual X server (Xvfb)"
displayFile="$(mktemp)"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1600x1000x24 3>"$displayFile" 2>/dev/null &
xvfb=$!
for _ in $(seq 1 100); do
  [ -s "$displayFile" ] && break
  sleep 0.1
done
if [ ! -s "$displayFile" ]; then
  echo "run: Xvfb did not start" >&2
  kill "$xvfb" 2>/dev/null || true
  rm -f "$displayFile"
  exit 1
fi
export DISPLAY=":$(head -n 1 "$displayFile")"
rm -f "$displayFile"
echo "run: virtual display $DISPLAY"

"$app" "$@" &
program=$!
trap 'kill -TERM "$program" 2>/dev/null || true' TERM INT
# wait returns early when a trapped signal arrives; then wait again for the
# program's own exit code.
while :; do
  if wait "$program"; then status=0; else status=$?; fi
  kill -0 "$program" 2>/dev/null || break
done
kill "$xvfb" 2>/dev/null || true
wait "$xvfb" 2>/dev/null || true
exit "$status"
