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

# Windows: cross-built with the native generators of build/, tested under Wine with a prefix
# inside the build tree and one persistent Wine server for all test programs.
windows_start=$(date +%s)
bash tools/build-windows.sh --tests
windows_built=$(date +%s)
export WINEPREFIX="$PWD/build-win/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY # no Wine dialogs; the editor test starts its own X server
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true' EXIT
bash tools/wine-run.sh "$WINEPREFIX" wineboot -i # creates the prefix (about 15 s the first time)
ctest --test-dir build-win --output-on-failure -j"$(nproc)"
windows_end=$(date +%s)
echo "Windows part: build $((windows_built - windows_start)) s, tests $((windows_end - windows_built)) s"
