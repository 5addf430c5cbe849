#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the Linux build, then the
# Windows cross build with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-deps.sh
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DDOZIZA_WERROR=$werror
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"

# Windows: cross-built with the native generators of build/ and tested under Wine.
bash tools/test-windows.sh
