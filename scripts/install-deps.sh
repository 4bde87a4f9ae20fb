#!/usr/bin/env bash
# Installs every Debian package the board, its tests and its benchmarks use.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev libgl-dev
  zlib1g-dev
)
TEST_PACKAGES=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  socat xvfb xauth x11-apps imagemagick
  fonts-noto-cjk fonts-wqy-zenhei
  python3 python3-xlrd python3-olefile python3-xlwt python3-uno
  default-jdk-headless clang
  default-jre-headless libapache-poi-java
  libreoffice-calc-nogui gnumeric
)
# Only for bench/compare.py (peer readers), not for the tests. SheetJS, a
# peer too, is timed only when installed beforehand
# (npm install --prefix bench/peers xlsx).
BENCH_PACKAGES=(
  libfreexl-dev
)
# Also for the benchmarks: the node and npm commands. They may come from
# outside Debian's packages (then Debian's npm conflicts with that nodejs), so
# the commands are looked for, and Debian's packages installed only without them.
BENCH_COMMANDS=(node:nodejs npm:npm)

packages=("${BUILD_PACKAGES[@]}")
if [ "${1:-}" = "--tests" ]; then packages+=("${TEST_PACKAGES[@]}"); fi
if [ "${1:-}" = "--bench" ]; then
  packages+=("${TEST_PACKAGES[@]}" "${BENCH_PACKAGES[@]}")
  for pair in "${BENCH_COMMANDS[@]}"; do
    if ! command -v "${pair%%:*}" >/dev/null 2>&1; then packages+=("${pair#*:}"); fi
  done
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -eq 0 ]; then exit 0; fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
