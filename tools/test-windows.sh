#!/usr/bin/env bash
# Builds the Windows bundle and its tests (tools/build-windows.sh --tests) and runs them under
# Wine: a prefix inside the build tree, one persistent Wine server for all test programs (ended
# at the exit). tools/test.sh calls it after the Linux tests, whose native generators it reuses.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
bash tools/build-windows.sh --tests
built=$(date +%s)
export WINEPREFIX="$PWD/build-win/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY # no Wine dialogs; the window tests start their own X server
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
bash tools/wine-run.sh "$WINEPREFIX" wineboot -i # creates the prefix (about 15 s the first time)
status=0
ctest --test-dir build-win --output-on-failure -j"$(nproc)" || status=$?
end=$(date +%s)
echo "Windows part: build $((built - start)) s, tests under Wine $((end - built)) s"
exit $status
