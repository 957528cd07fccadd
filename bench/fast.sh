#!/usr/bin/env bash
# The fast link against the simulated reader paced like a UART at 19200 baud
# (10 bits a byte) with 30 ms of working time before each reply, one line per
# figure with its target:
#   - fast write: wall time over its physical floor, the wire time of every
#     request and reply and the working time, <= 1.30 (the handshake's 0.6 s
#     of waits are in the wall time, not in the floor);
#   - fast dump: wall time over the handshake's 0.6 s of waits and its
#     physical floor <= 1.10;
#   - the default write over the fast write on the same simulated reader,
#     measured side by side: >= 3;
#   - the fast write with guard 0 on a reader with no working time, over the
#     line's physical floor (0.6 s of waits plus the wire time alone) <= 1.10.
# The exchanges and their bytes are taken from a trace of the run, which must
# show no exchange repeated and no reply that was not one per request.
# Wall times are medians of $ICTAG_BENCH_RUNS runs (default 3).
# Usage: bench/fast.sh   (build directory: $ICTAG_BUILD_DIR or build/)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
runs=${ICTAG_BENCH_RUNS:-3}
bench_build
unset ICTAG_FAST ICTAG_FAST_GUARD_MS ICTAG_TRACE  # only what each run asks for

tmp=$(mktemp -d)
cleanup() {
  bench_stop_sims
  rm -rf "$tmp"
}
trap cleanup EXIT

# start_sim NAME OPTIONS...: a simulated reader whose device path is then in
# $tmp/NAME.device. Its card lives in memory only: saving a card file after
# every block can stall on a disk for longer than a reply may take.
start_sim() {
  local name=$1
  shift
  bench_start_sim "$tmp/$name.fifo" "$@"
  echo "$device" >"$tmp/$name.device"
}
start_sim paced --baud "$baud" --reply-delay "$work_ms"
start_sim bare --baud "$baud" --reply-delay 0

# run NAME SIM COMMAND...: runs COMMAND $runs times on that reader with a
# trace; the median wall time goes to $tmp/NAME.median, the last trace stays
# in $tmp/NAME.trace.
run() {
  local name=$1 sim=$2
  shift 2
  : >"$tmp/$name.times"
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    if ! ICTAG_PORTS=$(cat "$tmp/$sim.device") "$@" --trace "$tmp/$name.trace" >/dev/null 2>"$tmp/err"; then
      echo "$name failed:" >&2
      cat "$tmp/err" >&2
      exit 1
    fi
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }' >>"$tmp/$name.times"
  done
  bench_median "$tmp/$name.times" >"$tmp/$name.median"
}

# figure NAME WHAT FLOOR TARGET: the ratio of NAME's median to FLOOR.
figure() {
  local name=$1 what=$2 floor=$3 target=$4 strays
  strays=$(bench_strays "$tmp/$name.trace")
  awk -v what="$what" -v wall="$(cat "$tmp/$name.median")" -v floor="$floor" -v target="$target" -v strays="$strays" '
    BEGIN {
      ratio = wall / floor
      ok = ratio <= target && strays == 0
      printf "%s wall time / %.2f s floor: %.3f (target <= %.2f; %d repeated or stray) %s\n", what, floor, ratio,
             target, strays, ok ? "ok" : "MISSED"
    }'
}
waits() { awk -v s="$1" 'BEGIN { printf "%.3f\n", 0.6 + s }'; }

run fast-write paced "$build/cli/ictag" write --fast "${form[@]}"
run default-write paced "$build/cli/ictag" write "${form[@]}"
run fast-dump paced "$build/cli/ictag" dump --fast
run bare-write bare "$build/cli/ictag" write --fast --fast-guard 0 "${form[@]}"

figure fast-write "fast write (19200 baud, 30 ms work), physical" \
  "$(bench_physical_floor "$work_ms" "$tmp/fast-write.trace")" 1.30
figure fast-dump "fast dump (19200 baud, 30 ms work), waits and physical" \
  "$(waits "$(bench_physical_floor "$work_ms" "$tmp/fast-dump.trace")")" 1.10
awk -v fast="$(cat "$tmp/fast-write.median")" -v slow="$(cat "$tmp/default-write.median")" 'BEGIN {
  speedup = slow / fast
  printf "default write %.2f s / fast write %.2f s: %.2f (target >= 3) %s\n", slow, fast, speedup,
         (speedup >= 3 ? "ok" : "MISSED")
}'
figure bare-write "fast write, guard 0, no work (physical)" "$(waits "$(bench_physical_floor 0 "$tmp/bare-write.trace")")" 1.10
