#!/usr/bin/env bash
# Times `ictag scan` against the simulated reader on COM5, with COM1 to COM4
# absent, and prints two figures with their targets:
#   - wall time over the protocol's floor (500 ms + 100 ms waits and four
#     200 ms read time-outs: 1.4 s), median of the runs;
#   - CPU time (user + system) of the scan as a share of its wall time.
# Usage: bench/scan.sh [RUNS]   (build directory: $ICTAG_BUILD_DIR or build/)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
runs=${1:-5}
bench_build

out=$(mktemp -d)
cleanup() {
  bench_stop_sims
  rm -rf "$out"
}
trap cleanup EXIT

bench_start_sim "$out/device" --customer-id 0A1B

TIMEFORMAT='%3R %3U %3S'
: >"$out/times"
for _ in $(seq "$runs"); do
  { time ICTAG_PORTS="::::$device" "$build/cli/ictag" scan >/dev/null 2>"$out/scan-err"; } 2>>"$out/times" || {
    echo "scan failed:" >&2
    cat "$out/scan-err" >&2
    exit 1
  }
done

awk -v median="$(bench_median "$out/times")" '
  { cpu += $2 + $3; total += $1 }
  END {
    ratio = median / 1.4; share = 100 * cpu / total
    printf "scan wall time / 1.4 s floor: %.3f (target <= 1.03) %s\n", ratio, ratio <= 1.03 ? "ok" : "MISSED"
    printf "scan CPU time share: %.2f %% (target <= 2 %%) %s\n", share, share <= 2 ? "ok" : "MISSED"
  }' "$out/times"
