#!/bin/sh
# Loads the module through its VST2 entry point in Ardour's own VST2 scanner.
# usage: vst2_scan.sh MODULE.so WORKDIR
module="$1"; work="$2"
scanner=/usr/lib/ardour7/ardour-vst-scanner
if [ ! -x "$scanner" ]; then echo "Ardour's VST2 scanner not installed: skipped"; exit 77; fi
rm -rf "$work" && mkdir -p "$work" || exit 1
cp "$module" "$work/Doziza.so" || exit 1
out=$(HOME="$work" XDG_CACHE_HOME="$work/.cache" LD_LIBRARY_PATH=/usr/lib/ardour7 \
      timeout 60 "$scanner" -f -v "$work/Doziza.so" 2>&1)
rc=$?
echo "$out"
[ $rc -eq 0 ] || { echo "FAIL: scanner exited with $rc"; exit 1; }
echo "$out" | grep -q 'VST2Info id="1148869237" name="Doziza" creator="Zuvuveruded" category="Effect"' \
    || { echo "FAIL: plug-in not indexed as expected"; exit 1; }
echo "$out" | grep -q 'n_inputs="2" n_outputs="2"' || { echo "FAIL: wrong channel counts"; exit 1; }
