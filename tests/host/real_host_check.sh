#!/bin/sh
# Runs the real-host check (Ardour, headless) on the built bundle and also requires the
# reported latency: 444 samples with the cabinet, 381 with "Cab Sw" ON.
# usage: real_host_check.sh CHECK BUNDLE OUTDIR
check="$1"; bundle="$2"; out="$3"
mkdir -p "$out"
status=0
run() {
    expected="$1"; shift
    log="$out/check-$expected.txt"
    "$check" "$bundle" "$@" >"$log" 2>&1
    rc=$?
    grep -v '^PARAM' "$log"
    if [ $rc -ne 0 ]; then echo "FAIL: check exited with $rc"; status=1; fi
    if ! grep -q "^LATENCY	track=Stereo	plugin=$expected	" "$log"; then
        echo "FAIL: reported latency is not $expected"; status=1
    fi
}
run 444 --mono --preset "Dqn Right Electric Guitar" --set "Gain=0.7" --set "TS Freq=1000" --set "Bass=0.3" \
    --max-lag 48 --out "$out/render.wav"
run 381 --set "Cab Sw=1" --set "Volume=0.5" --max-lag 48
exit $status
