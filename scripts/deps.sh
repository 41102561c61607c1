#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only those
# that are missing. Safe to run again and again.
set -euo pipefail

packages=(
  cmake ninja-build ccache pkg-config g++ clang libclang-rt-14-dev
  juce-modules-source libasound2-dev libcurl4-openssl-dev
  libfmt-dev libasio-dev libsqlite3-dev libsqlitecpp-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev iproute2
  libwebkit2gtk-4.0-dev libjavascriptcoregtk-4.0-dev xvfb xauth
  # a private session bus for the test of showing a file in the file manager
  dbus-daemon
  python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "deps: missing packages: ${missing[*]}" >&2
  echo "deps: run this script as root (or install them with apt-get) and try again" >&2
  exit 1
fi

echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
