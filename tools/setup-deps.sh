#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, the Windows cross
# build and its tests under Wine included. With --windows only what tools/build-windows.sh needs.
# Only missing packages are installed; nothing happens when everything is present.
set -euo pipefail

# The Windows build: MinGW-w64 (POSIX threads), Wine to run its tests, GoogleTest's sources, and
# the native generators' needs.
WINDOWS_PACKAGES=(
  build-essential cmake pkg-config
  g++-mingw-w64-x86-64-posix wine64 wine
  libgtest-dev libsndfile1-dev libstb-dev librapidxml-dev fonts-dejavu-core
)

PACKAGES=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev libstb-dev librapidxml-dev fonts-dejavu-core
  libx11-dev libxext-dev libxtst-dev
  clang libclang-rt-14-dev valgrind
  xvfb xdotool x11-apps imagemagick
  ardour sox
  libzita-convolver-dev guitarix-lv2 liblilv-dev lv2-dev libfftw3-dev
  "${WINDOWS_PACKAGES[@]}"
)
if [ "${1:-}" = "--windows" ]; then
  PACKAGES=("${WINDOWS_PACKAGES[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
