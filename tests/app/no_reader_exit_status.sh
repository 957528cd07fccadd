#!/usr/bin/env bash
# ictag-dirora as a process with no reader: the no-reader box ("Error",
# Retry/Cancel) appears, the operator presses Escape (Cancel), and the
# process ends with status 1. Runs on its own Xvfb display.
# Usage: no_reader_exit_status.sh PROGRAM [XVFB [XDOTOOL]]
set -uo pipefail
program=$1
xvfb_bin=${2:-Xvfb}
xdotool_bin=${3:-xdotool}
tmp=$(mktemp -d)
display=$((100 + RANDOM % 400))
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
"$xvfb_bin" ":$display" -screen 0 800x600x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; [ -n "${app:-}" ] && kill "$app" 2>/dev/null; rm -rf "$tmp"' EXIT
export DISPLAY=":$display" XDG_RUNTIME_DIR="$tmp"
for _ in $(seq 50); do "$xdotool_bin" getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

ICTAG_PORTS="$tmp/no-such-port" "$program" >"$tmp/out.log" 2>&1 &
app=$!
box=$(timeout 60 "$xdotool_bin" search --sync --name '^Error$' | head -n 1)
if [ -z "$box" ]; then
  echo "no message box appeared" >&2
  cat "$tmp/out.log" >&2
  exit 1
fi
sleep 0.3
"$xdotool_bin" windowfocus --sync "$box" key Escape
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  echo "ictag-dirora did not end after Cancel" >&2
  exit 1
fi
wait "$app"
status=$?
app=
echo "exit status $status"
[ "$status" -eq 1 ]
