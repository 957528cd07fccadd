#!/usr/bin/env bash
# Runs a command on an X display of its own (Xvfb), for Windows programs
# under Wine that make windows:  with_display.sh COMMAND ARGS...
set -euo pipefail
command -v Xvfb >/dev/null || { echo "needs Xvfb (scripts/setup installs it)" >&2; exit 1; }
tmp=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$tmp"' EXIT
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "Xvfb did not start:" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
DISPLAY=":$(head -n 1 "$tmp/display")" "$@"
