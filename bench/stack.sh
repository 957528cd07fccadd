#!/usr/bin/env bash
# A run over a stack of cards on the fast link: `ictag write --fast --repeat
# 20` on the simulated reader paced at 19200 baud (10 bits a byte) with 30 ms
# of working time before each reply, laying 20 cards one after another. One
# line: the time per card, from the first card's poll to the end of the run,
# over its physical floor: the card's exchanges (its poll and 64 block
# writes) and the simulator's card change (the two polls that find no card),
# each its wire time and the working time, as the run's trace counts them;
# the trace must show no exchange repeated and no reply that was not one per
# request. Target <= 1.10. The median of $ICTAG_BENCH_STACK_RUNS runs
# (default 1; a run takes about 70 s).
# Usage: bench/stack.sh   (build directory: $ICTAG_BUILD_DIR or build/)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
runs=${ICTAG_BENCH_STACK_RUNS:-1}
cards=20
bench_build
unset ICTAG_FAST ICTAG_FAST_GUARD_MS ICTAG_TRACE

bench_memory_tmp

: >"$tmp/ratios"
for run in $(seq "$runs"); do
  bench_stop_sims
  rm -rf "$tmp/cards"
  mkdir "$tmp/cards"
  bench_start_sim "$tmp/fifo" --stack "$cards" --card-dir "$tmp/cards" --baud "$baud" --reply-delay "$work_ms"
  start=$(date +%s.%N)
  if ! ICTAG_PORTS=$device "$build/cli/ictag" write --fast --repeat "$cards" "${form[@]}" --trace "$tmp/trace" \
    >"$tmp/out" 2>"$tmp/err"; then
    echo "stack run $run failed:" >&2
    cat "$tmp/out" "$tmp/err" >&2
    exit 1
  fi
  end=$(date +%s.%N)
  # The exchanges from the first card's poll on (the handshake's four come first).
  first=$(grep -n '> 02 00 78 02 01 00 ' "$tmp/trace" | head -n 1 | cut -d: -f1)
  first_ms=$(sed -n "${first}p" "$tmp/trace" | awk '{ print $1 }')
  floor=$(bench_physical_floor "$work_ms" "$tmp/trace" "$first")
  fallbacks=$(bench_strays "$tmp/trace")
  awk -v s="$start" -v e="$end" -v first="$first_ms" -v floor="$floor" -v n="$cards" -v f="$fallbacks" \
    'BEGIN { card = (e - s - first / 1000) / n; printf "%.4f %.4f %.4f %d\n", card / (floor / n), card, floor / n, f }' \
    >>"$tmp/ratios"
done
bench_stop_sims

sort -n "$tmp/ratios" | awk -v n="$cards" '
  { ratio[NR] = $1; card[NR] = $2; floor[NR] = $3; fallbacks += $4 }
  END {
    m = int((NR + 1) / 2)
    ok = ratio[m] <= 1.10 && fallbacks == 0
    printf "stack of %d cards, fast (19200 baud, 30 ms work) time per card %.2f s / %.2f s physical floor: %.3f (target <= 1.10; %d repeated or stray) %s\n",
           n, card[m], floor[m], ratio[m], fallbacks, ok ? "ok" : "MISSED"
  }'
