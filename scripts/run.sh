#!/usr/bin/env bash
# Installs what is missing, makes a release build and starts the program.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"

scripts/deps.sh

build="$root/build/release"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMARET_TESTS=OFF
cmake --build "$build" -j "$jobs"

app="$build/app/lumaret-x"
if [ -x "$app" ]; then
  exec "$app" "$@"
fi
echo "run: the device library is built; the application is not built yet."
