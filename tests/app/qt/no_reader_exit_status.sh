#!/usr/bin/env bash
# ictag-dirora as a process with no reader: the no-reader box ("ICTag Dirora",
# Retry/Cancel) appears, the operator presses Escape (Cancel), and the
# process ends with status 1. Runs on its own Xvfb display.
# Usage: no_reader_exit_status.sh PROGRAM [XVFB [XDOTOOL]]
set -uo pipefail
program=$1
xvfb_bin=${2:-Xvfb}
xdotool_bin=${3:-xdotool}
tmp=$(mktemp -d)
# Xvfb picks a free display itself and writes its number once it is ready.
"$xvfb_bin" -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; [ -n "${app:-}" ] && kill "$app" 2>/dev/null; rm -rf "$tmp"' EXIT
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
display=$(head -n 1 "$tmp/display" 2>/dev/null)
if [ -z "$display" ]; then
  echo "Xvfb did not start" >&2
  cat "$tmp/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display" XDG_RUNTIME_DIR="$tmp"

ICTAG_PORTS="$tmp/no-such-port" "$program" >"$tmp/out.log" 2>&1 &
app=$!
box=$(timeout 60 "$xdotool_bin" search --sync --name '^ICTag Dirora$' | head -n 1)
if [ -z "$box" ]; then
  echo "no message box appeared" >&2
  cat "$tmp/out.log" >&2
  exit 1
fi
# Escape is Cancel; pressed again each second in case the box was not yet
# ready for keys.
for _ in $(seq 30); do
  "$xdotool_bin" windowfocus --sync "$box" key Escape 2>/dev/null
  for _ in $(seq 10); do kill -0 "$app" 2>/dev/null || break 2; sleep 0.1; done
done
if kill -0 "$app" 2>/dev/null; then
  echo "ictag-dirora did not end after Cancel" >&2
  exit 1
fi
wait "$app"
status=$?
app=
echo "exit status $status"
[ "$status" -eq 1 ]
