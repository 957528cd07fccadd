#!/usr/bin/env bash
# Several readers at one desk: `ictag write --fast --records` of a 20-row
# list on 1, 2, 4 and 8 simulated readers at once (each paced at 19200 baud,
# 10 bits a byte, with 30 ms of working time before each reply, and a stack
# of cards of its own), one line per figure:
#   - the run's wall time on N readers over that on one reader (the ideal
#     is 1/N); target <= 0.30 for 4 readers, the others without a target;
#   - the CPU time (user + system) of ictag per reader, and its share of the
#     wall time;
#   - ictag's peak memory, and what each reader beyond the first adds.
# Medians of $ICTAG_BENCH_READERS_RUNS runs (default 1; a round of the four
# counts takes about three minutes); the counts: $ICTAG_BENCH_READERS
# (default "1 2 4 8").
# Usage: bench/readers.sh   (build directory: $ICTAG_BUILD_DIR or build/)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
runs=${ICTAG_BENCH_READERS_RUNS:-1}
counts=${ICTAG_BENCH_READERS:-1 2 4 8}
rows=20
bench_build
unset ICTAG_FAST ICTAG_FAST_GUARD_MS ICTAG_TRACE

bench_memory_tmp

{
  echo "url,popup"
  for row in $(seq "$rows"); do printf 'http://tag.example.jp/m/%04d?IDm=[IM],会員%03d\n' "$row" "$row"; done
} >"$tmp/rows.csv"

# run N: the list written on N fresh simulated readers; "wall user system
# peak-KiB" appended to $tmp/N.times.
run() {
  local n=$1 ports=() r ids
  bench_stop_sims
  rm -rf "$tmp/cards"
  mkdir "$tmp/cards"
  for r in $(seq "$n"); do
    # Enough cards for the whole list on every reader: one reader never
    # waits for a card while another is slow.
    ids=$(for c in $(seq "$rows"); do printf '%02d%014d,' "$r" "$c"; done)
    bench_start_sim "$tmp/fifo$r" --cards "${ids%,}" --card-dir "$tmp/cards" --customer-id "$(printf '0A%02d' "$r")" \
      --baud "$baud" --reply-delay "$work_ms"
    ports+=(--port "$device")
  done
  if ! /usr/bin/time -f '%e %U %S %M' -o "$tmp/time" "$build/cli/ictag" write --fast --yes --records "$tmp/rows.csv" \
    "${ports[@]}" >"$tmp/out" 2>"$tmp/err"; then
    echo "run on $n readers failed:" >&2
    cat "$tmp/out" "$tmp/err" "$tmp/time" >&2
    exit 1
  fi
  if ! grep -q "^cards: $rows written, 0 failed attempts" "$tmp/out"; then
    echo "run on $n readers did not write the list:" >&2
    cat "$tmp/out" "$tmp/err" >&2
    exit 1
  fi
  tail -n 1 "$tmp/time" >>"$tmp/$n.times"
}

for _ in $(seq "$runs"); do
  for n in $counts; do run "$n"; done
done
bench_stop_sims

# One reader's figures first: the others are measured against them.
for n in $counts; do
  sort -n "$tmp/$n.times" | awk -v n="$n" '
    { wall[NR] = $1; cpu[NR] = $2 + $3; mem[NR] = $4 }
    END { m = int((NR + 1) / 2); printf "%d %.3f %.3f %d\n", n, wall[m], cpu[m], mem[m] }'
done | awk -v rows="$rows" '
  function verdict(ok) { return ok ? "ok" : "MISSED" }
  NR == 1 { one = $2; oneMem = $4 }
  {
    n = $1; ratio = $2 / one; perReader = 1000 * $3 / n; share = 100 * $3 / $2
    extra = n > 1 ? ($4 - oneMem) / 1024 / (n - 1) : 0
    target = n == 4 ? sprintf(" (target <= 0.30; ideal %.2f) %s", 1 / n, verdict(ratio <= 0.30)) : sprintf(" (ideal %.2f)", 1 / n)
    printf "readers: %d rows on %d, fast (19200 baud, 30 ms work): %.1f s / %.1f s on one: %.3f%s\n", rows, n, $2, one, ratio, target
    printf "readers: %d, CPU of ictag %.0f ms per reader (%.2f %% of wall time); peak memory %.1f MiB", n, perReader, share, $4 / 1024
    if (n > 1) printf ", %+.2f MiB per reader beyond the first", extra
    printf "\n"
  }'
