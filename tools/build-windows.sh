#!/usr/bin/env bash
# Builds the Windows x64 plug-in on Debian with MinGW-w64:
#   build-win/Doziza.vst3/Contents/x86_64-win/Doziza.vst3   the VST3 bundle
#   build-win/Doziza.dll                                    the same module for VST2 hosts
#   build-win/Doziza-windows-x64.zip                        both, to unpack into
#                                                           C:\Program Files\Common Files\VST3
# The cabinet bank and the editor bitmaps come from native generators: those of the native build
# in build/ when it has them (tools/test.sh builds it first), else a native sub-build makes them.
# Pass --tests to build the Windows test programs as well (tools/test.sh runs them under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
tests=OFF
if [ "${1:-}" = "--tests" ]; then tests=ON; fi
bash tools/setup-deps.sh --windows
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
host_tools=()
if [ -x build/bin/cabgen ] && [ -x build/bin/doziza_editor_art ]; then
  host_tools=(-DDOZIZA_HOST_TOOLS_DIR="$PWD/build/bin")
fi
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DDOZIZA_WERROR=$werror -DDOZIZA_BUILD_TESTS=$tests -DDOZIZA_BUILD_BENCH=OFF "${host_tools[@]}"
cmake --build build-win -j"$(nproc)"
echo "Windows bundle: build-win/Doziza.vst3  VST2: build-win/Doziza.dll  zip: build-win/Doziza-windows-x64.zip"
