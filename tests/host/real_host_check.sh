#!/bin/sh
# Runs the real-host check (Ardour, headless) on the built bundle:
# - a factory program restored with a session, and parameters set by the host, each with the
#   delay the host compensates: none in "Latency" "Zero" (a new instance's), and in "Block" 444
#   samples with the cabinet, 381 with "Cab Sw" ON;
# - factory programs chosen live through the host's preset menu ("Drums" turns "Cab Sw" on,
#   "Bass" does not): the host must not hang, must show the program's values, must compensate the
#   program's delay, and must render exactly what the same program restored with a session renders.
# usage: real_host_check.sh CHECK BUNDLE OUTDIR
check="$1"; bundle="$2"; out="$3"
mkdir -p "$out"
status=0
fail() { echo "FAIL: $*"; status=1; }

# The delay Ardour compensated when it rendered the stereo track.
compensated() {
    sed -n 's/^RESULT	latency-compensated@Stereo	PASS	.*compensation of \([0-9]*\) .*/\1/p' "$1"
}

run() {
    expected="$1"; name="$2"; shift 2
    log="$out/check-$name.txt"
    "$check" "$bundle" "$@" >"$log" 2>&1
    rc=$?
    grep -v '^PARAM' "$log"
    [ $rc -eq 0 ] || fail "$name: check exited with $rc"
    got=$(compensated "$log")
    [ "$got" = "$expected" ] || fail "$name: the host compensated '$got' samples, not $expected"
}

run 444 preset-444 --mono --preset "Dqn Right Electric Guitar" --set "Gain=0.7" --set "TS Freq=1000" \
    --set "Bass=0.3" --set "Latency=1" --max-lag 48 --out "$out/render.wav"
run 381 set-381 --set "Cab Sw=1" --set "Volume=0.5" --set "Latency=1" --max-lag 48
run 0 zero --preset "Dqn Right Electric Guitar" --set "Volume=0.5" --max-lag 48

# A repeatable input with a sharp onset, so that renders of separate runs can be compared.
input="$out/pluck.wav"
sox -R -n -r 48000 -c 2 -b 32 -e float "$input" synth 2 pluck E2 vol 0.5 || fail "cannot make the input"

# The host's values of the input parameters in one phase of a log; "Latency", which the runs set
# after the program and which programs leave alone, is not among them.
values() {
    awk -F'\t' -v phase="phase=$2" '$1 == "PARAM" && $2 == phase && $3 == "track=Stereo" && $NF ~ /in/ &&
        $6 != "name=Latency" {
        print $4, $6, $7 }' "$1"
}

for case in "Drums 381" "Bass 444"; do
    set -- $case
    preset="$1"; expected="$2"
    run "$expected" "select-$preset" --in "$input" --select-preset "$preset" --set "Latency=1" --max-lag 48 \
        --out "$out/select-$preset.wav"
    grep -q "^RESULT	select-preset@Stereo	PASS" "$out/check-select-$preset.txt" ||
        fail "select-$preset: the program did not reach the host's parameters"
    run "$expected" "restore-$preset" --in "$input" --preset "$preset" --set "Latency=1" --max-lag 48 \
        --out "$out/restore-$preset.wav"
    values "$out/check-select-$preset.txt" saved >"$out/select-$preset.values"
    values "$out/check-restore-$preset.txt" preset >"$out/restore-$preset.values"
    [ -s "$out/select-$preset.values" ] && cmp -s "$out/select-$preset.values" "$out/restore-$preset.values" ||
        fail "$preset: the host shows other values after the preset menu than after a session restore"
    rms=$(sox -m -v 1 "$out/select-$preset.wav" -v -1 "$out/restore-$preset.wav" -n stat 2>&1 |
        sed -n 's/^RMS *amplitude: *//p')
    echo "$preset: difference between the two renders, RMS $rms"
    awk -v r="$rms" 'BEGIN { exit !(r != "" && r + 0 < 1e-5) }' ||
        fail "$preset: the render after the preset menu differs from the restored program's render"
done
exit $status
