#!/bin/sh
# validator_run.sh WINE_RUN PREFIX VALIDATOR_EXE BUNDLE: the SDK's validator (extensive mode) on
# the Windows bundle under Wine; its result line is the test's last output line.
set -u
wine_run=$1 prefix=$2 validator=$3 bundle=$4
win_bundle=$("$wine_run" "$prefix" winepath -w "$bundle" 2>/dev/null | tr -d '\r')
"$wine_run" "$prefix" "$validator" -e "$win_bundle" >"$bundle.validator.log" 2>&1
status=$?
grep -B12 'Failed\]' "$bundle.validator.log"
grep 'Result:' "$bundle.validator.log"
exit $status
