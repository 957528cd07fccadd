#!/usr/bin/env bash
# The fast link against the simulated reader paced like a UART at 19200 baud
# (10 bits a byte) with 30 ms of working time before each reply, one line per
# figure with its target:
#   - fast write and fast dump: wall time over their floor <= 1.10. The floor
#     is the handshake's 0.6 s of waits plus, for every exchange, the wire
#     time of its request and reply, the working time and the 20 ms guard;
#     the exchanges and their bytes are taken from a trace of the run, which
#     must hold no fallback;
#   - the default write over the fast write on the same simulated reader,
#     measured side by side: >= 3;
#   - the fast write with guard 0 on a reader with no working time, over the
#     line's physical floor (0.6 s of waits plus the wire time alone) <= 1.10.
# Wall times are medians of $ICTAG_BENCH_RUNS runs (default 3).
# Usage: bench/fast.sh   (build directory: $ICTAG_BUILD_DIR or build/)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
runs=${ICTAG_BENCH_RUNS:-3}
bench_build
unset ICTAG_FAST ICTAG_FAST_GUARD_MS ICTAG_TRACE  # only what each run asks for
guard_ms=20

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

# floor WORK_MS GUARD_MS TRACE: 0.6 s plus, per exchange of the trace, its
# wire time, the working time and the guard (200 ms where silence ended it).
floor() {
  awk -v exchanges="$(bench_trace_floor "$@")" 'BEGIN { printf "%.3f\n", 0.6 + exchanges }'
}

# figure NAME TRACE FLOOR TARGET: the ratio of NAME's median to FLOOR.
figure() {
  local name=$1 what=$2 floor=$3 fallbacks
  fallbacks=$(grep -c fallback "$tmp/$name.trace" || true)
  awk -v what="$what" -v wall="$(cat "$tmp/$name.median")" -v floor="$floor" -v fallbacks="$fallbacks" '
    BEGIN {
      ratio = wall / floor
      ok = ratio <= 1.10 && fallbacks == 0
      printf "%s wall time / %.2f s floor: %.3f (target <= 1.10; %d fallbacks) %s\n", what, floor, ratio, fallbacks,
             ok ? "ok" : "MISSED"
    }'
}

run fast-write paced "$build/cli/ictag" write --fast "${form[@]}"
run default-write paced "$build/cli/ictag" write "${form[@]}"
run fast-dump paced "$build/cli/ictag" dump --fast
run bare-write bare "$build/cli/ictag" write --fast --fast-guard 0 "${form[@]}"

figure fast-write "fast write (19200 baud, 30 ms work)" "$(floor "$work_ms" "$guard_ms" "$tmp/fast-write.trace")"
figure fast-dump "fast dump (19200 baud, 30 ms work)" "$(floor "$work_ms" "$guard_ms" "$tmp/fast-dump.trace")"
awk -v fast="$(cat "$tmp/fast-write.median")" -v slow="$(cat "$tmp/default-write.median")" 'BEGIN {
  speedup = slow / fast
  printf "default write %.2f s / fast write %.2f s: %.2f (target >= 3) %s\n", slow, fast, speedup,
         (speedup >= 3 ? "ok" : "MISSED")
}'
figure bare-write "fast write, guard 0, no work (physical)" "$(floor 0 0 "$tmp/bare-write.trace")"
