#!/usr/bin/env bash
# ictag-reader-sim --background: returns once the device and the link are
# ready, printing only the ID of the process that serves; that process
# answers on the link at once, keeps telling on the caller's standard error,
# and `kill PID` ends it and removes the link. What goes wrong before it is
# in the background is told with an exit status and leaves nothing running.
#   background.sh ICTAG-READER-SIM ICTAG
set -uo pipefail
sim=$1 ictag=$2
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# gone PID: the process has ended (a zombie nobody reaps counts), within 5 s.
gone() {
  local _
  for _ in $(seq 100); do
    kill -0 "$1" 2>/dev/null || return 0
    case $(ps -o stat= -p "$1" 2>/dev/null) in Z*) return 0 ;; esac
    sleep 0.05
  done
  return 1
}
# no_link PATH: the link is removed within 5 s.
no_link() {
  local _
  for _ in $(seq 100); do
    [ -L "$1" ] || return 0
    sleep 0.05
  done
  return 1
}

# Started, then used at once: the link and the device are there when the
# command returns (no waiting, no retry), and the simulator answers on it.
link=$work/reader
out=$(timeout 10 "$sim" --link "$link" --background --customer-id 0A1B --verbose 2>"$work/sim.err")
rc=$?
[ "$rc" = 0 ] || fail "--background exited $rc: $(cat "$work/sim.err")"
if [[ ! $out =~ ^[0-9]+$ ]]; then
  fail "--background printed '$out', not a process ID"
else
  pid=$out
  pids+=("$pid")
  [ -L "$link" ] || fail "the link is not there when --background returns"
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = ictag-reader-si ] || fail "process $pid is not the simulated reader"
  scan=$(ICTAG_PORTS="$link" timeout 20 "$ictag" scan 2>&1)
  rc=$?
  [ "$rc" = 0 ] && grep -qx 'customer-id 0A1B' <<<"$scan" ||
    fail "a scan at once after --background exited $rc: $scan"
  grep -q '^request: ' "$work/sim.err" || fail "the background reader's --verbose log is not on the caller's standard error"

  kill "$pid"
  gone "$pid" || fail "kill $pid did not end the simulated reader"
  no_link "$link" || fail "the link stayed after kill $pid"
fi

# Refused before going to the background: an exit status and a message, no
# process ID, nothing left running.
out=$("$sim" --background 2>"$work/err")
rc=$?
[ "$rc" = 2 ] && [ -z "$out" ] && grep -q -- '--background goes with --link' "$work/err" ||
  fail "--background without --link: exit $rc, output '$out', message: $(cat "$work/err")"

first=$("$sim" --link "$link" --background 2>"$work/err") || fail "a first reader did not start: $(cat "$work/err")"
pids+=("$first")
out=$("$sim" --link "$link" --background 2>"$work/err")
rc=$?
[ "$rc" = 2 ] && [ -z "$out" ] && grep -q 'is held by another simulated reader' "$work/err" ||
  fail "a link held by another reader: exit $rc, output '$out', message: $(cat "$work/err")"
kill "$first"
gone "$first" || fail "kill $first did not end the simulated reader"

# A process ID that cannot be told: exit 1, and the reader that nobody could
# end is stopped (it removes its link as it goes).
"$sim" --link "$link" --background >/dev/full 2>"$work/err"
rc=$?
[ "$rc" = 1 ] || fail "--background with standard output /dev/full exited $rc"
no_link "$link" || fail "a reader whose process ID was not told went on running"

[ "$failures" = 0 ] || exit 1
echo "ok"
