#!/usr/bin/env bash
# Runs a command on an X display of its own (Xvfb), for the dialogs' tests
# (the Qt shell's on xcb, the Win32 shell's under Wine):
#   with_display.sh COMMAND ARGS...
set -euo pipefail
command -v Xvfb >/dev/null || { echo "needs Xvfb (scripts/setup installs it)" >&2; exit 1; }
source "$(dirname "$0")/../../scripts/sim-env"
tmp=$(mktemp -d)
xvfb=
trap 'kill $xvfb 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$tmp"' EXIT
ictag_start_xvfb "$tmp" 1024x768x24 || exit 1
xvfb=$!
"$@"
