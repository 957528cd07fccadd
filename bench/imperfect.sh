#!/usr/bin/env bash
# The fast link on readers that do not answer one frame per request, paced at
# 19200 baud (10 bits a byte) with 30 ms of working time: late bytes (16, 5 ms
# after each reply), 16 trailing bytes, a second frame 5 ms after each reply,
# and a reader that wants 10 ms of quiet before it listens again. One line
# each: `ictag write --fast --repeat 3` on a stack of 3 cards with the guard
# that the link learns, over the same with the fixed guard of 20 ms
# (--fast-guard 20); target <= 1.05 (no slower, give or take the noise of
# real time). One run each (ICTAG_BENCH_IMPERFECT_CARDS sets the cards).
# Usage: bench/imperfect.sh   (build directory: $ICTAG_BUILD_DIR or build/)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
cards=${ICTAG_BENCH_IMPERFECT_CARDS:-3}
bench_build
unset ICTAG_FAST ICTAG_FAST_GUARD_MS ICTAG_TRACE

if [ -w /dev/shm ]; then tmp=$(mktemp -d -p /dev/shm); else tmp=$(mktemp -d); fi
cleanup() {
  bench_stop_sims
  rm -rf "$tmp"
}
trap cleanup EXIT

# seconds FAULT... -- ICTAG-OPTIONS...: the wall time of a stack run, into
# $tmp/seconds (not printed: the simulated reader it starts must be this
# shell's to stop).
seconds() {
  local sim=() start end
  while [ "$1" != -- ]; do
    sim+=("$1")
    shift
  done
  shift
  bench_stop_sims
  rm -rf "$tmp/cards"
  mkdir "$tmp/cards"
  bench_start_sim "$tmp/fifo" --stack "$cards" --card-dir "$tmp/cards" --baud "$baud" --reply-delay "$work_ms" \
    "${sim[@]}"
  start=$(date +%s.%N)
  if ! ICTAG_PORTS=$device "$build/cli/ictag" write --fast --repeat "$cards" "${form[@]}" "$@" \
    >"$tmp/out" 2>"$tmp/err"; then
    echo "run on ${sim[*]} failed:" >&2
    cat "$tmp/out" "$tmp/err" >&2
    exit 1
  fi
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }' >"$tmp/seconds"
}

# reader NAME FAULT...: one line.
reader() {
  local name=$1 learnt fixed
  shift
  seconds "$@" --
  learnt=$(cat "$tmp/seconds")
  seconds "$@" -- --fast-guard 20
  fixed=$(cat "$tmp/seconds")
  awk -v name="$name" -v learnt="$learnt" -v fixed="$fixed" -v n="$cards" 'BEGIN {
    ratio = learnt / fixed
    printf "%s, %d cards: learnt guard %.2f s / guard 20 ms %.2f s: %.3f (target <= 1.05) %s\n", name, n, learnt, fixed,
           ratio, ratio <= 1.05 ? "ok" : "MISSED"
  }'
}

reader "late bytes at 5 ms" --late-bytes 16 5
reader "16 trailing bytes" --trailing-bytes 16
reader "second frame at 5 ms" --second-frame 5
reader "10 ms of quiet" --quiet-before-request 10
