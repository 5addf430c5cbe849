#!/bin/sh
# editor_test.sh WINE_RUN PREFIX EDITOR_HOST MODULE OUTDIR SCREENSHOT
# Runs the Windows editor host under Wine on the X display in DISPLAY (an Xvfb server), drags
# "Gain" upwards and clicks "Cab Sw" through XTest (xdotool), saves a screenshot of the editor's
# window and lets the host check the edits it received. Exit 77 (skipped) when xdotool or
# ImageMagick is missing.
set -u
wine_run=$1 prefix=$2 host=$3 module=$4 out=$5 shot=$6
for tool in xdotool import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool not found: editor test skipped"; exit 77; }
done
rm -rf "$out"
mkdir -p "$out"
log=$out/host.log

host_pid=""
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
}
trap cleanup EXIT

# Windows paths for the module and the folder the host watches for its quit file.
win_module=$(WINEPREFIX=$prefix WINEDEBUG=-all "$wine_run" "$prefix" winepath -w "$module" 2>/dev/null | tr -d '\r')
win_out=$(WINEPREFIX=$prefix WINEDEBUG=-all "$wine_run" "$prefix" winepath -w "$out" 2>/dev/null | tr -d '\r')
"$wine_run" "$prefix" "$host" "$win_module" "$win_out" >"$log" 2>&1 &
host_pid=$!

wait_for() { # PATTERN SECONDS
  n=0
  while ! grep -q "$1" "$log" 2>/dev/null; do
    kill -0 "$host_pid" 2>/dev/null || return 1
    [ $n -ge $(($2 * 10)) ] && return 1
    sleep 0.1
    n=$((n + 1))
  done
}
if ! wait_for '^ready' 90; then
  echo "the editor did not show"; cat "$log"; exit 1
fi
set -- $(grep '^ready' "$log" | head -n1)
x0=$2 y0=$3
sleep 1

# Drag "Gain" (knob centre 187, 118) upwards by 40 pixels in steps, then click "Cab Sw" (771, 211).
xdotool mousemove $((x0 + 187)) $((y0 + 118))
sleep 0.2
xdotool mousedown 1
for dy in 8 16 24 32 40; do
  sleep 0.1
  xdotool mousemove $((x0 + 187)) $((y0 + 118 - dy))
done
sleep 0.2
xdotool mouseup 1
sleep 0.3
xdotool mousemove $((x0 + 771)) $((y0 + 211)) click 1
wait_for '^edit p 38 ' 20 || echo "no edit of Cab Sw arrived"
# Let a few idle ticks redraw the editor, then photograph it on the screen.
sleep 1
import -window root -crop "855x325+$x0+$y0" +repage "$shot" || echo "screenshot failed"
touch "$out/quit"
wait "$host_pid"
status=$?
host_pid=""
cat "$log"
exit $status
