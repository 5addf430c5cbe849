#!/bin/sh
# xvfb.sh start FILE | stop FILE | run FILE COMMAND [ARGS...]
# One Xvfb server for the Windows GUI tests, which run one after another on it (Wine shares one
# desktop per prefix, so they use the same display). start writes "DISPLAY PID" to FILE; run
# executes COMMAND with DISPLAY set from FILE; stop ends the server. Exit 77 (skipped) when Xvfb
# is missing.
set -u
action=$1 file=$2
shift 2
case $action in
start)
  command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb not found"; exit 77; }
  mkdir -p "$(dirname "$file")"
  rm -f "$file" "$file.fd"
  # The server picks a free display itself and writes its number to the descriptor.
  setsid sh -c 'exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$1"' sh "$file.fd" \
    >/dev/null 2>&1 </dev/null &
  pid=$!
  i=0
  while [ ! -s "$file.fd" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  [ -s "$file.fd" ] || { echo "Xvfb did not start"; kill "$pid" 2>/dev/null; exit 1; }
  echo ":$(head -n1 "$file.fd") $pid" >"$file"
  echo "Xvfb on $(cut -d' ' -f1 "$file")"
  ;;
stop)
  [ -s "$file" ] && kill "$(cut -d' ' -f2 "$file")" 2>/dev/null
  rm -f "$file" "$file.fd"
  ;;
run)
  [ -s "$file" ] || { echo "no Xvfb running (windows_xvfb_start skipped or failed)"; exit 77; }
  DISPLAY=$(cut -d' ' -f1 "$file")
  export DISPLAY
  # The output goes through a file: the first Windows program on the display starts Wine's
  # desktop process, which inherits the descriptors and lives as long as the display.
  log=$(mktemp)
  "$@" >"$log" 2>&1
  status=$?
  cat "$log"
  rm -f "$log"
  exit $status
  ;;
esac
