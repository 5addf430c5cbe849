#!/bin/sh
# Runs the VST3 SDK's validator on the built bundle, normally and with the extensive tests; passes
# only when both runs exit 0 and end with "Result: N tests passed, 0 tests failed" (N > 0).
# usage: validator_check.sh VALIDATOR BUNDLE OUTDIR
validator="$1"; bundle="$2"; out="$3"
mkdir -p "$out"
status=0
for mode in normal extensive; do
    log="$out/$mode.txt"
    if [ "$mode" = extensive ]; then
        "$validator" -e "$bundle" >"$log" 2>&1
    else
        "$validator" "$bundle" >"$log" 2>&1
    fi
    rc=$?
    result=$(grep '^Result: ' "$log" | tail -n 1)
    passed=$(echo "$result" | sed -n 's/^Result: \([0-9][0-9]*\) tests passed, \([0-9][0-9]*\) tests failed.*/\1/p')
    failed=$(echo "$result" | sed -n 's/^Result: \([0-9][0-9]*\) tests passed, \([0-9][0-9]*\) tests failed.*/\2/p')
    echo "$mode: ${result:-no result line} (exit $rc)"
    if [ "$rc" -ne 0 ] || [ -z "$passed" ] || [ "$passed" -eq 0 ] || [ "$failed" != 0 ]; then
        grep -B 8 'Failed\]' "$log"
        echo "FAIL: the $mode run did not pass cleanly (log: $log)"
        status=1
    fi
done
exit $status
