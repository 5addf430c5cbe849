#!/usr/bin/env bash
# Installs what is missing, builds, installs the plug-in bundle into ~/.vst3 and runs
# the offline renderer on its embedded default.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
if [ -d build/Doziza.vst3 ]; then
  mkdir -p "$HOME/.vst3"
  rm -rf "$HOME/.vst3/Doziza.vst3"
  cp -r build/Doziza.vst3 "$HOME/.vst3/"
  echo "Installed Doziza.vst3 into $HOME/.vst3"
fi
build/bin/doziza demo out
build/bin/doziza plot out/responses.png
