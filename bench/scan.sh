#!/usr/bin/env bash
# Times `ictag scan` against the simulated reader on COM5, with COM1 to COM4
# absent, and prints two figures with their targets:
#   - wall time over the protocol's floor (500 ms + 100 ms waits and four
#     200 ms read time-outs: 1.4 s), median of the runs;
#   - CPU time (user + system) of the scan as a share of its wall time.
# Usage: bench/scan.sh [RUNS]   (build directory: $ICTAG_BUILD_DIR or build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ICTAG_BUILD_DIR:-build}
runs=${1:-5}
if [ ! -x "$build/cli/ictag" ] || [ ! -x "$build/sim/ictag-reader-sim" ]; then
  bash scripts/build >/dev/null
fi

out=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill -TERM "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$out"
}
trap cleanup EXIT

mkfifo "$out/device"
"$build/sim/ictag-reader-sim" --customer-id 0A1B >"$out/device" &
sim_pid=$!
read -r device <"$out/device"

TIMEFORMAT='%3R %3U %3S'
: >"$out/times"
for _ in $(seq "$runs"); do
  { time ICTAG_PORTS="::::$device" "$build/cli/ictag" scan >/dev/null 2>"$out/scan-err"; } 2>>"$out/times" || {
    echo "scan failed:" >&2
    cat "$out/scan-err" >&2
    exit 1
  }
done

sort -n "$out/times" | awk -v runs="$runs" '
  { wall[NR] = $1; cpu += $2 + $3; total += $1 }
  END {
    median = (runs % 2) ? wall[(runs + 1) / 2] : (wall[runs / 2] + wall[runs / 2 + 1]) / 2
    ratio = median / 1.4; share = 100 * cpu / total
    printf "scan wall time / 1.4 s floor: %.3f (target <= 1.03) %s\n", ratio, ratio <= 1.03 ? "ok" : "MISSED"
    printf "scan CPU time share: %.2f %% (target <= 2 %%) %s\n", share, share <= 2 ? "ok" : "MISSED"
  }'
